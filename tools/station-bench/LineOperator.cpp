/*
 * Watches the station's log on its own thread and turns what it reads into cues to the simulated
 * LAN. Run polls the log about every kPollMs; Read notes each played camera's address and the
 * latest played serial, and queues a cue holdMs after a chain's end; SendDue sends the cues that
 * have fallen due through TakeAway. Shared state lives under m_lock, which is never held while
 * reading the log or sending a cue.
 */
#include "LineOperator.h"

#include "sim/SimCueChannel.h"

#include <QRegularExpression>

namespace {

// The stream-test thread's line as it begins to play a camera, and the chain's last.
const QRegularExpression kPlayed("Ip=([0-9.]+), SN=(\\w+), Begin Play Dev");
const QRegularExpression kChainEnded("LeftTopWidget::AutoTestFinish\\(\\) SN=(\\w+)");

}  // namespace

LineOperator::LineOperator(const QString& appDir, const QString& cueSocket, int holdMs)
    : m_cueSocket(cueSocket), m_hold(std::chrono::milliseconds(holdMs)), m_log(appDir), m_thread([this] { Run(); })
{
}

LineOperator::~LineOperator()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    // Joined after the notify, so the loop's wait ends at once instead of after up to kPollMs.
    m_thread.join();
}

QString LineOperator::Playing() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_playing;
}

QStringList LineOperator::Failures() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_failures;
}

void LineOperator::Run()
{
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_stop) {
        // The lock is let go here because Read, SendDue and TakeAway each take it themselves.
        lock.unlock();
        const QList<QByteArray> lines = m_log.NewLines();
        const Clock::time_point now = Clock::now();
        for (const QByteArray& line : lines)
            Read(line, now);
        SendDue(now);
        lock.lock();
        // The predicate also catches a stop set before the wait began.
        m_wake.wait_for(lock, std::chrono::milliseconds(kPollMs), [this] { return m_stop; });
    }
}

void LineOperator::Read(const QByteArray& line, Clock::time_point now)
{
    const QString text = QString::fromLatin1(line);
    const QRegularExpressionMatch played = kPlayed.match(text);
    std::lock_guard<std::mutex> guard(m_lock);
    if (played.hasMatch()) {
        // A serial played again keeps only its latest address.
        m_addressOf.insert(played.captured(2), played.captured(1));
        m_playing = played.captured(2);
        return;
    }
    const QRegularExpressionMatch ended = kChainEnded.match(text);
    if (ended.hasMatch())
        m_due.push_back(Cue{ended.captured(1), now + m_hold});
}

void LineOperator::SendDue(Clock::time_point now)
{
    std::vector<Cue> due;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto firstLater = m_due.begin();
        // The cues are in due order: each is a steady-clock time plus the same hold. With a 500 ms
        // hold, cues due at 1500 and 1520 and now at 1510, only the first goes.
        while (firstLater != m_due.end() && firstLater->due <= now)
            ++firstLater;
        due.assign(m_due.begin(), firstLater);
        m_due.erase(m_due.begin(), firstLater);
    }
    for (const Cue& cue : due) {
        QString error;
        if (!TakeAway(cue.serial, &error)) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_failures << error;
        }
    }
}

bool LineOperator::TakeAway(const QString& serial, QString* error)
{
    QString address;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        address = m_addressOf.value(serial);
    }
    // An empty address means Read never saw this serial played.
    if (address.isEmpty()) {
        *error = serial + ": the station has not played it";
        return false;
    }
    QString why;
    if (SimCueChannel::Send(m_cueSocket, SimCueChannel::LeaveCue(address), &why))
        return true;
    *error = serial + " at " + address + ": " + why;
    return false;
}
