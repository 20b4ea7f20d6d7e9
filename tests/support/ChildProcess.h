#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>

// For kill tests: a child process that prints "ready\n" once it is at work.
// Reads its standard output into *output until that line, its end, or
// timeoutMs in all (a child that hangs before the line fails the test rather
// than stalling it); true when the line came.
inline bool WaitUntilReady(QProcess& child, QByteArray* output, int timeoutMs = 60000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!output->contains("ready\n") && child.state() == QProcess::Running && !deadline.hasExpired()) {
        child.waitForReadyRead(int(qMin<qint64>(100, deadline.remainingTime())));
        *output += child.readAllStandardOutput();
    }
    return output->contains("ready\n");
}
