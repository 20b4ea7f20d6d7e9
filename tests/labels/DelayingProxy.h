#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

// A socket of the test's own between the print client and the print server, as
// a slow print server looks to the client: it passes the client's bytes on at
// once, but holds the server's answers back (those to requests of chosen IPP
// operations, or every part of every answer). Both ends are Unix sockets.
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

    // Each part of every answer comes this much after the part before it: a
    // server that answers everything slowly.
    void DelayEveryAnswer(Delay delay);
    // The answer to each request of the IPP operation comes this much late.
    void DelayAnswersTo(int operation, Delay delay);
    // Called on the proxy's thread each time a part of the server's answer to a
    // request of the IPP operation reaches the proxy, before it goes on to the
    // client (empty: no longer).
    void OnAnswerTo(int operation, std::function<void()> beforeItGoes);
    // The answers to requests of the IPP operation wait until they are
    // released, then go on at once; so do those that come after them on the
    // same connection.
    void HoldAnswersTo(int operation);
    void ReleaseAnswersTo(int operation);
    // Requests of the IPP operation that went through so far.
    int Requests(int operation) const;
    // Requests of every operation that went through so far.
    int Requests() const;
    // Connections of clients that are open now.
    int OpenConnections() const;
    // Connections of clients made so far.
    int Connections() const;
    // When the last connection that ended did, by the client's end or the server's.
    std::chrono::steady_clock::time_point LastEnd() const;

private:
    struct Connection;

    void Loop();
    void Hold(Connection& c, std::string bytes);
    bool Held(int operation) const;
    void Wake(char why);
    void Release(std::list<Connection>& connections) const;
    void Seen(int operation);
    void Opened();
    void Ended();

    const QString m_listenPath;
    const QString m_serverPath;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;

    mutable std::mutex m_mutex;
    Delay m_every{0};
    std::map<int, Delay> m_byOperation;
    std::map<int, std::function<void()>> m_onAnswer;
    std::set<int> m_held;
    std::map<int, int> m_requests;
    int m_open = 0;
    int m_made = 0;
    std::chrono::steady_clock::time_point m_lastEnd;
};
