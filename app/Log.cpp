/*
 * Writes levelled log lines to a file and sends trace lines as datagrams to a port on the loopback
 * address. LogInit or LogStart sets the level and the file path; LogPrint drops lines above that
 * level or made before a path is set, then formats a header, the message and CR LF and appends the
 * line under g_fileLock, opening the file anew for each line. WriteLog keeps one UDP socket under
 * g_traceLock, creating it on first use and closing it after a failed send. LogStart prunes the
 * log folder before naming the day's file.
 */
#include "Log.h"

#include "Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The index is the level number, 0 for Major up to 8 for ALLLOG; kLevelCount must equal the nine
// entries here.
const char* const kLevelNames[] = {"Major", "General", "Suggestive", "Info", "DEBUG0",
                                   "DEBUG1", "DEBUG2", "MORELOG", "ALLLOG"};
constexpr int kLevelCount = 9;
// LogPrint's buffer is this size plus two: the formatted text stops one byte short of this size,
// and CR LF overwrite its terminating NUL and use the two extra bytes.
constexpr size_t kLineBuffer = LOG_LINE_MAX + 1;   // line before CR LF, plus NUL
constexpr int kOpenAttempts = 3;
constexpr int kOpenRetryMs = 50;

// A line passes when its level is at most this one; until LogInit or LogSetLevel changes it, only
// Major lines pass.
std::atomic<int> g_level{0};

// File writes; never nested with another lock.
std::mutex g_fileLock;

// The file's path, never destroyed: a detached helper (a print job's release)
// may still log while the program's static objects are destroyed at its end.
struct LogFile {
    QString path;
    QByteArray encodedPath;
};

LogFile& File()
{
    static LogFile* const file = new LogFile;
    return *file;
}

// The trace socket lives, is used and is closed under this lock.
std::mutex g_traceLock;
// -1 means no socket: WriteLog creates one on its next call.
int g_traceSocket = -1;

int FormatHeader(char* out, size_t size, int level, const WallTime& t)
{
    // Day comes before month in the file header, unlike WriteLog's prefix.
    return snprintf(out, size, " [%s][%02d/%02d %02d:%02d:%02d.%03d]", kLevelNames[level], t.day, t.month,
                    t.hour, t.minute, t.second, t.msec);
}

// vsnprintf that reports the bytes actually in the buffer, never more.
size_t BoundedFormat(char* out, size_t size, const char* format, va_list args)
{
    if (size == 0)
        return 0;
    // vsnprintf returns the length the whole text would need, which exceeds what is stored when it
    // is cut; with size 10 and a 25-character text this returns 9.
    const int n = vsnprintf(out, size, format, args);
    if (n < 0) {
        out[0] = '\0';
        return 0;
    }
    return std::min(size_t(n), size - 1);
}

bool AppendLine(const QByteArray& path, const char* data, size_t length)
{
    // Up to three opens, 50 ms apart, with no wait after the last. Because the path is opened
    // again for every line, a file removed in between is created anew.
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (attempt + 1 < kOpenAttempts)
                std::this_thread::sleep_for(std::chrono::milliseconds(kOpenRetryMs));
            continue;
        }
        // One write per line keeps lines whole even against another writer of the file.
        size_t done = 0;
        while (done < length) {
            const ssize_t n = ::write(fd, data + done, length - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
        ::close(fd);
        // Only a fully written line counts; a failed or short write is not retried with another
        // open.
        return done == length;
    }
    return false;
}

void CloseTraceSocketLocked()
{
    // Must run with g_traceLock held; resetting to -1 lets the next WriteLog start with a new
    // socket.
    if (g_traceSocket >= 0) {
        ::shutdown(g_traceSocket, SHUT_RDWR);
        ::close(g_traceSocket);
        g_traceSocket = -1;
    }
}

}  // namespace

const char* LogLevelName(int level)
{
    return (level >= 0 && level < kLevelCount) ? kLevelNames[level] : "";
}

QByteArray LogLineHeader(int level)
{
    if (level < 0 || level >= kLevelCount)
        return QByteArray();
    char header[64];
    const int n = FormatHeader(header, sizeof header, level, Clock::Now());
    return QByteArray(header, n);
}

void LogPrint(int level, const char* format, ...)
{
    // Out-of-range levels and a null format are dropped before any formatting; higher numbers are
    // more verbose.
    if (level < 0 || level >= kLevelCount || level > g_level.load(std::memory_order_relaxed) || !format)
        return;

    std::vector<char> line(kLineBuffer + 2);
    size_t used = size_t(FormatHeader(line.data(), kLineBuffer, level, Clock::Now()));
    va_list args;
    va_start(args, format);
    used += BoundedFormat(line.data() + used, kLineBuffer - used, format, args);
    va_end(args);
    line[used++] = '\r';
    line[used++] = '\n';

    // The lock spans the path lookup and the whole append, so lines from different threads don't
    // interleave and LogInit cannot swap the path mid-line.
    std::lock_guard<std::mutex> guard(g_fileLock);
    const QByteArray& path = File().encodedPath;
    if (path.isEmpty())
        return;   // logging starts with LogInit
    AppendLine(path, line.data(), used);
}

void LogInit(int level, const QString& path)
{
    if (level >= 0 && level < kLevelCount)
        g_level.store(level);
    // A null path changes only the level; an empty but non-null one clears the path, and LogPrint
    // then drops every line.
    if (!path.isNull()) {
        std::lock_guard<std::mutex> guard(g_fileLock);
        File().path = path;
        File().encodedPath = QFile::encodeName(path);
    }
}

// An invalid level leaves the current one; either way the level in effect is returned.
int LogSetLevel(int level)
{
    if (level >= 0 && level < kLevelCount)
        g_level.store(level);
    return g_level.load();
}

int LogLevel() { return g_level.load(); }

QString LogPath()
{
    std::lock_guard<std::mutex> guard(g_fileLock);
    return File().path;
}

int WriteLog(const char* format, ...)
{
    if (!format)
        return -1;
    char message[TRACE_MESSAGE_MAX + 1];
    va_list args;
    va_start(args, format);
    const size_t messageLength = BoundedFormat(message, sizeof message, format, args);
    va_end(args);

    const WallTime t = Clock::Now();
    char prefix[64];
    const int prefixLength = snprintf(prefix, sizeof prefix, "[Vantrel]:%02d-%02d %02d:%02d:%02d:%03d,", t.month,
                                      t.day, t.hour, t.minute, t.second, t.msec);
    QByteArray line;
    line.reserve(int(prefixLength + messageLength + 1));
    line.append(prefix, prefixLength);
    line.append(message, int(messageLength));
    line.append('\n');

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(TRACE_PORT);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    std::lock_guard<std::mutex> guard(g_traceLock);
    // Sent to TRACE_PORT on the loopback address; the socket is made on first use or after a
    // failed send closed it.
    if (g_traceSocket < 0) {
        g_traceSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (g_traceSocket < 0)
            return -1;
    }
    const ssize_t sent = ::sendto(g_traceSocket, line.constData(), size_t(line.size()), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // A short or failed send closes the socket and returns -1.
    if (sent == ssize_t(line.size()))
        return int(sent);
    CloseTraceSocketLocked();
    return -1;
}

void LogPruneFolder(const QString& logDir)
{
    QDir dir(logDir);
    // A missing folder is created; subfolders are then removed with all they hold.
    if (!dir.exists())
        QDir().mkpath(logDir);
    const QFileInfoList folders =
        dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& f : folders)
        QDir(f.absoluteFilePath()).removeRecursively();

    // Directory order is not date order: sort by name ourselves.
    QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::NoSort);
    // Date-named logs sort oldest first under a case-insensitive name order.
    std::sort(names.begin(), names.end(),
              [](const QString& l, const QString& r) { return l.compare(r, Qt::CaseInsensitive) < 0; });
    QStringList logs;
    for (const QString& name : names) {
        if (name.endsWith(QLatin1String(".log")))
            logs.append(name);
        else
            dir.remove(name);
    }
    // Only the two last .log names stay: with five logs the first three are removed. Every other
    // file was already removed above.
    for (int i = 0; i + 2 < logs.size(); ++i)
        dir.remove(logs[i]);
}

void LogStart(const QString& appDir, int logSwitch)
{
    const QString logDir = appDir + "/Log_Dir/";
    LogPruneFolder(logDir);
    const WallTime t = Clock::Now();
    const QString name = QString::asprintf("%04d-%02d-%02d.log", t.year, t.month, t.day);
    // A switch of 1 logs up to Info and writes a start line; any other value logs only Major and
    // General lines.
    if (logSwitch == 1) {
        LogInit(LOG_INFO, logDir + name);
        LogPrint(LOG_INFO, "############## Start Software Version:(%s)#################", "V1.0.6.4");
    } else {
        LogInit(LOG_GENERAL, logDir + name);
    }
}
