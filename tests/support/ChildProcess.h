#pragma once

#include <QByteArray>
#include <QProcess>

// For kill tests: a child process that prints "ready\n" once it is at work.
// Reads its standard output into *output until that line or its end; true when
// the line came.
inline bool WaitUntilReady(QProcess& child, QByteArray* output)
{
    while (!output->contains("ready\n") && child.state() == QProcess::Running) {
        child.waitForReadyRead(100);
        *output += child.readAllStandardOutput();
    }
    return output->contains("ready\n");
}
