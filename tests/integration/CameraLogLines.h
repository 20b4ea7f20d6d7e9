#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

// What a failed end-to-end case shows of the station's log for each camera:
// where its chain stopped. A line is a camera's when it names the camera's
// serial number, or a login handle while that handle is the camera's (from
// the last line that named both, since the SDK may give a handle to the next
// camera's login).
struct CameraLogLines {
    QString serial;
    QList<QByteArray> lines;   // its last lines, oldest first, without line ends

    // Every camera the log names (by "SN="), in the order it first did, each
    // with at most `last` of its lines.
    static std::vector<CameraLogLines> Split(const QByteArray& log, int last);
};
