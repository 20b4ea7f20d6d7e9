/*
 * Reads /proc/<pid>/task once per Take, recording per thread id its name, its voluntary context
 * switches and its schedstat run time. A later sample subtracts an earlier one's values thread by
 * thread, totals the wake-ups into a rate, and ranks the threads by them into one text line.
 */
#include "ThreadSample.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The number after the field's colon in a status text; 0 when the field is missing.
long long VoluntarySwitches(const QByteArray& status)
{
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return 0;
}

}  // namespace

ThreadSample ThreadSample::Take(long long pid)
{
    ThreadSample sample;
    // An ended process leaves no task folder, so the list and the sample are empty.
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray status = ReadAll(tasks.filePath(tid + "/status"));
        if (status.isEmpty())
            continue;   // ended while listed
        Thread& thread = sample.m_threads[tid.toInt()];
        thread.name = QString::fromUtf8(ReadAll(tasks.filePath(tid + "/comm"))).trimmed();
        thread.wakeups = VoluntarySwitches(status);
        // schedstat: nanoseconds on a processor, then waiting for one, then slices.
        thread.cpuNs = ReadAll(tasks.filePath(tid + "/schedstat")).split(' ').value(0).toLongLong();
    }
    return sample;
}

long long ThreadSample::Since(const ThreadSample& earlier, int tid, long long Thread::*field) const
{
    const auto now = m_threads.find(tid);
    if (now == m_threads.end())
        return 0;
    const auto then = earlier.m_threads.find(tid);
    // A thread absent from the earlier sample counts from 0: 40 switches now and 15 then give 25.
    return now->second.*field - (then == earlier.m_threads.end() ? 0 : then->second.*field);
}

double ThreadSample::WakeupsPerSecondSince(const ThreadSample& earlier, double seconds) const
{
    long long total = 0;
    for (const auto& entry : m_threads)
        total += Since(earlier, entry.first, &Thread::wakeups);
    return seconds > 0 ? double(total) / seconds : 0;
}

QString ThreadSample::BusiestSince(const ThreadSample& earlier, double seconds, int count) const
{
    std::vector<std::pair<long long, int>> byWakeups;
    for (const auto& entry : m_threads)
        byWakeups.emplace_back(Since(earlier, entry.first, &Thread::wakeups), entry.first);
    // Sorting through reverse iterators puts the most wake-ups first, with ties going to the
    // higher tid.
    std::sort(byWakeups.rbegin(), byWakeups.rend());
    QStringList busiest;
    for (const auto& [wakeups, tid] : byWakeups) {
        // Stops at count entries, or at the first thread with no growth (every later one has none
        // either), or when seconds is not positive.
        if (int(busiest.size()) == count || wakeups <= 0 || seconds <= 0)
            break;
        busiest << QStringLiteral("%1[%2] %3/s %4 %")
                       .arg(m_threads.at(tid).name)
                       .arg(tid)
                       .arg(double(wakeups) / seconds, 0, 'f', 1)
                       .arg(double(Since(earlier, tid, &Thread::cpuNs)) / 1e7 / seconds, 0, 'f', 2);
    }
    return busiest.join(", ");
}
