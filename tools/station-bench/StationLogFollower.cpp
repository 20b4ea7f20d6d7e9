/*
 * Reads only the new tail of each .log file in the folder's Log_Dir on every NewLines call. Per
 * file name it keeps how many bytes were taken and the unfinished last line, then cuts what it
 * read at each newline, dropping a trailing carriage return.
 */
#include "StationLogFollower.h"

#include <QDir>
#include <QFile>

namespace {

// One read takes at most 1 MiB, so a large backlog is read over several passes of the loop.
constexpr qint64 kChunk = 1 << 20;

}  // namespace

StationLogFollower::StationLogFollower(const QString& appDir) : m_dir(QDir(appDir).filePath("Log_Dir")) {}

QList<QByteArray> StationLogFollower::NewLines()
{
    QList<QByteArray> lines;
    const QDir dir(m_dir);
    for (const QString& name : dir.entryList({"*.log"}, QDir::Files, QDir::Name))
        ReadFile(dir.filePath(name), m_files[name], &lines);
    return lines;
}

void StationLogFollower::ReadFile(const QString& path, FileState& state, QList<QByteArray>* lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // A file made anew under the same name (a pruned folder's) is read from its start.
    if (file.size() < state.read)
        state = FileState();
    // With nothing new, or a failed seek, the state is kept for the next call.
    if (file.size() == state.read || !file.seek(state.read))
        return;
    for (;;) {
        const QByteArray chunk = file.read(kChunk);
        if (chunk.isEmpty())
            break;
        state.read += chunk.size();
        state.partial += chunk;
        int start = 0;
        for (int end = state.partial.indexOf('\n'); end >= 0; end = state.partial.indexOf('\n', start)) {
            QByteArray line = state.partial.mid(start, end - start);
            if (line.endsWith('\r'))
                line.chop(1);
            lines->append(line);
            start = end + 1;
        }
        // Only the bytes after the last newline stay: "ab\ncd" hands over "ab" and keeps "cd" for
        // the next chunk or call.
        state.partial.remove(0, start);
    }
}
