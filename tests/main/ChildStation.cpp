/*
 * Runs the instance child as a QProcess and keeps everything it has printed on stdout and stderr
 * in two growing buffers, which each wait method refreshes by polling in 50 ms steps against a
 * monotonic deadline. Start must come first. The waits return on a match, when the child has
 * ended, or when the deadline has passed. WaitFinished stamps the end time once, and LifetimeMs
 * compares that stamp with the "start" time the child writes to stderr. The free helpers give each
 * test its own organization name, the matching socket path, and cleanup of its instance key.
 */
#include "ChildStation.h"

#include "SingleApplication.h"

#include <QDir>
#include <QFileInfo>
#include <QSystemSemaphore>
#include <QUuid>

#include <ctime>

long MonotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Whole seconds scaled to milliseconds plus the nanoseconds truncated, e.g. 5 s and 250000000
    // ns give 5250. The child uses the same clock, so its "start" value and this one can be
    // subtracted.
    return long(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

namespace {

QString ChildName() { return QFileInfo(QString::fromLocal8Bit(INSTANCE_CHILD)).fileName(); }

}  // namespace

ChildStation::ChildStation(const QString& appDir, const QString& organization)
    : m_appDir(appDir)
    , m_organization(organization)
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // AddressSanitizer gives threads an alternate signal stack of its own; without
    // it, a dump after a stack overflow shows that the crash writer set up one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":use_sigaltstack=0");
    environment.insert("TZ", "XST-8");   // POSIX form: UTC+8, no daylight saving
    m_process.setProcessEnvironment(environment);
}

ChildStation::~ChildStation()
{
    if (Running()) {
        m_process.kill();
        // The wait keeps the QProcess from being destroyed while its child still runs.
        m_process.waitForFinished(10000);
    }
}

bool ChildStation::Start()
{
    m_process.start(QString::fromLocal8Bit(INSTANCE_CHILD), {m_appDir, m_organization});
    return m_process.waitForStarted(kChildWaitMs);
}

void ChildStation::Read()
{
    m_output += m_process.readAllStandardOutput();
    m_errors += m_process.readAllStandardError();
}

QByteArray ChildStation::WaitForLine(const QByteArray& prefix, int timeoutMs)
{
    const long deadline = MonotonicMs() + timeoutMs;
    for (;;) {
        Read();
        for (const QByteArray& line : m_output.split('\n')) {
            // The line must already be followed by a newline, so a half-received "ready 12" is not
            // taken for "ready 1234". m_output is never cleared, so a later call with the same
            // prefix finds the same earlier line again.
            if (line.startsWith(prefix) && m_output.contains(line + '\n'))
                return line.mid(prefix.size());
        }
        // The output is read before this check, so lines written just before the child exited are
        // still matched.
        if (!Running() || MonotonicMs() > deadline)
            return QByteArray();
        // This returns as soon as data arrives, otherwise after 50 ms, and the loop reads and
        // checks again.
        m_process.waitForReadyRead(50);
    }
}

bool ChildStation::WaitForError(const QByteArray& text, int timeoutMs)
{
    const long deadline = MonotonicMs() + timeoutMs;
    for (;;) {
        Read();
        if (m_errors.contains(text))
            return true;
        if (!Running() || MonotonicMs() > deadline)
            return false;
        m_process.waitForReadyRead(50);
    }
}

void ChildStation::Send(const QByteArray& command)
{
    m_process.write(command + '\n');
    m_process.waitForBytesWritten(5000);
}

bool ChildStation::WaitFinished(int timeoutMs)
{
    // A child that has already ended counts as finished without waiting.
    const bool finished = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
    // The time is stamped only the first time, so later calls do not move the end later.
    if (finished && m_finishedAtMs < 0)
        m_finishedAtMs = MonotonicMs();
    // Reading after the end collects whatever the child wrote last.
    Read();
    return finished;
}

void ChildStation::Kill()
{
    m_process.kill();
    WaitFinished();
}

QByteArray ChildStation::Errors()
{
    Read();
    return m_errors;
}

long ChildStation::LifetimeMs() const
{
    // The child writes "start <ms>" to stderr at the top of main. With start 1000 and an end
    // stamped at 3500, the result is 2500. The result is -1 until WaitFinished has seen the end or
    // if no start line came.
    for (const QByteArray& line : m_errors.split('\n')) {
        if (line.startsWith("start ") && m_finishedAtMs >= 0)
            return m_finishedAtMs - line.mid(6).toLong();
    }
    return -1;
}

QString UniqueOrganization()
{
    return "t" + QUuid::createUuid().toString(QUuid::Id128);
}

QString ChildSocketPath(const QString& organization)
{
    return QDir::cleanPath(QDir::tempPath()) + "/" + SingleApplication::InstanceKey(organization, ChildName());
}

void ReleaseInstanceKey(const QString& organization)
{
    const QString key = SingleApplication::InstanceKey(organization, ChildName());
    SingleApplication::ReleaseAbandonedSegment(key);
    QSystemSemaphore lock(key, 1, QSystemSemaphore::Create);   // removed with its creator
}
