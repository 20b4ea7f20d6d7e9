#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// Follows the station's log files (Log_Dir/*.log of its application folder)
// as they grow: each call hands over the whole lines written since the last
// one, reading only what is new, so that a long line's log of many megabytes
// costs no more per call than a short one's.
class StationLogFollower {
public:
    explicit StationLogFollower(const QString& appDir);

    // The complete lines written since the last call, file by file in name
    // order, without their line ends. A line still being written waits for
    // the next call.
    QList<QByteArray> NewLines();

private:
    struct FileState {
        qint64 read = 0;        // bytes taken from the file so far
        QByteArray partial;     // the start of a line not yet ended
    };

    void ReadFile(const QString& path, FileState& state, QList<QByteArray>* lines);

    QString m_dir;
    QMap<QString, FileState> m_files;   // by file name
};
