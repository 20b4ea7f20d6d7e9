#pragma once

#include <QString>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

// A socket of the test's own between the print client and the print server, as
// a slow or far print server looks to the client: it passes every byte on at
// once, but holds the server's answers back for a given time (every answer, or
// those to requests of chosen IPP operations). Both ends are Unix sockets.
class DelayingProxy {
public:
    using Delay = std::chrono::milliseconds;

    // Listens on listenPath (made anew) and passes each connection on to serverPath.
    DelayingProxy(const QString& listenPath, const QString& serverPath);
    ~DelayingProxy();
    DelayingProxy(const DelayingProxy&) = delete;
    DelayingProxy& operator=(const DelayingProxy&) = delete;

    bool Start(QString* error);
    QString Path() const { return m_listenPath; }

    // Every answer of the server, from its first byte, comes this much late.
    void DelayEveryAnswer(Delay delay);
    // The answer to each request of the IPP operation comes this much late.
    void DelayAnswersTo(int operation, Delay delay);
    // Requests of the IPP operation that went through so far.
    int Requests(int operation) const;

private:
    struct Connection;

    void Loop();
    Delay DelayFor(int operation) const;
    void Seen(int operation);

    const QString m_listenPath;
    const QString m_serverPath;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;

    mutable std::mutex m_mutex;
    Delay m_every{0};
    std::map<int, Delay> m_byOperation;
    std::map<int, int> m_requests;
};
