#pragma once

#include "StationLogFollower.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// The operator of a simulated line, as the station's log shows the line: once
// the station is done with a camera, its chain having ended ("AutoTestFinish()
// SN=<serial>"), the operator takes it off the line, holdMs after it saw that;
// and it takes a camera away at once when a test says so. It names the camera
// by the address the station played it at, in a cue to the station's simulated
// LAN (SimCueChannel; only a camera with leaveOnCue takes it). It follows the
// log on a thread of its own, every kPollMs, which its destructor joins.
class LineOperator {
public:
    static constexpr int kPollMs = 20;   // how soon it sees a chain's end

    // The station of appDir, whose LAN takes cues at cueSocket.
    LineOperator(const QString& appDir, const QString& cueSocket, int holdMs);
    ~LineOperator();
    LineOperator(const LineOperator&) = delete;
    LineOperator& operator=(const LineOperator&) = delete;

    // Takes the camera of serial off the line now; false, with the reason,
    // when the station has not played it yet or the cue could not be sent.
    bool TakeAway(const QString& serial, QString* error);
    // The serial of the camera the station began to play last; empty before any.
    QString Playing() const;
    // The cues that could not be sent, each with its reason.
    QStringList Failures() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Cue {
        QString serial;
        Clock::time_point due;
    };

    void Run();
    void Read(const QByteArray& line, Clock::time_point now);
    void SendDue(Clock::time_point now);

    const QString m_cueSocket;
    const Clock::duration m_hold;
    StationLogFollower m_log;            // the thread's only

    mutable std::mutex m_lock;           // guards what follows
    std::condition_variable m_wake;
    bool m_stop = false;
    QMap<QString, QString> m_addressOf;  // serial -> the address the station played it at
    QString m_playing;
    std::vector<Cue> m_due;              // in the order they fall due
    QStringList m_failures;

    std::thread m_thread;                // last: it starts once the members above are made
};
