#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <mutex>
#include <thread>

// Cues from outside the process to the simulated LAN: a Unix datagram socket
// on which a line operator (a test's or a benchmark's) tells the LAN that a
// camera is taken off the line. One cue is one datagram of a line of text:
//   "leave <address>"   the camera at that address leaves the LAN
// The LAN listens on the path STATION_SIM_CUES names, on a thread of this
// channel's own that waits on the socket and hands each cue to the LAN.
class SimCueChannel {
public:
    static constexpr const char* kPathEnv = "STATION_SIM_CUES";
    static constexpr int kMaxCueBytes = 256;

    using Handler = std::function<void(const QByteArray& cue)>;

    SimCueChannel() = default;
    ~SimCueChannel();
    SimCueChannel(const SimCueChannel&) = delete;
    SimCueChannel& operator=(const SimCueChannel&) = delete;

    // Binds the socket at path and hands every cue that arrives to handler, on
    // the channel's thread. A socket an earlier run left at path is replaced;
    // any other file there is left alone and refused. False with the reason.
    bool Listen(const QString& path, Handler handler, QString* error);
    // Joins the thread and removes the socket; nothing is handed over once this
    // returns. Not from inside the handler.
    void Stop();
    bool Listening() const;

    // The cue that takes the camera at address off the line.
    static QByteArray LeaveCue(const QString& address);
    // The address of a leave cue; false for any other text.
    static bool ParseLeave(const QByteArray& cue, QString* address);
    // Sends one cue to the channel at path; false with the reason (no LAN
    // listens there yet, say).
    static bool Send(const QString& path, const QByteArray& cue, QString* error);

private:
    void Run(int socket, int wake, Handler handler);

    mutable std::mutex m_lock;   // guards the members below
    std::thread m_thread;
    int m_socket = -1;
    int m_wake = -1;             // an eventfd the stop writes to
    QString m_path;
};
