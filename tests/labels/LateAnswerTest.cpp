// Labels through a print server that answers late: the test's own cupsd behind
// a socket that holds its answers back.

#include "CupsPrintSystem.h"
#include "DelayingProxy.h"
#include "HeldLabelJobs.h"
#include "LabelPrinter.h"
#include "Log.h"
#include "PrintServerFixture.h"
#include "SampleLabel.h"
#include "ScopedEnv.h"
#include "WaitUntil.h"
#include "ZbarReader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cups/ipp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

using std::chrono::milliseconds;

constexpr int kJobMs = 120000;   // a busy machine's filters may be slow; the wait ends at once when they are done
// What the label printer grants the print server, over both its questions.
constexpr milliseconds kLabelWait(5000);
// Longer than any wait of the label printer: an answer held this long never comes.
constexpr milliseconds kNever(600000);

class LateAnswerTest : public PrintServerFixture {
protected:
    void SetUp() override
    {
        PrintServerFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QString error;
        m_proxy = std::make_unique<DelayingProxy>(m_dir.filePath("late.sock"), m_server.Socket());
        ASSERT_TRUE(m_proxy->Start(&error)) << error.toStdString();
        LogInit(LOG_INFO, m_dir.filePath("station.log"));
    }

    void TearDown() override { LogInit(LOG_GENERAL, QString("")); }

    // Prints the sample label through the late socket; the result, the reason
    // and the time PrintLabel took.
    int PrintThroughProxy(QString* why, qint64* ms)
    {
        ScopedEnv server("CUPS_SERVER", m_proxy->Path().toUtf8());
        LabelPrintJob job = SampleJob();
        QElapsedTimer clock;
        clock.start();
        const int result = LabelPrinter::Instance()->PrintLabel(&job, why);
        *ms = clock.elapsed();
        return result;
    }

    QString Log() const
    {
        QFile file(m_dir.filePath("station.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<DelayingProxy> m_proxy;
};

// The station books a label as printed or failed when its wait ends; whatever
// the print server answers after that, a label booked as failed never prints
// and a label booked as printed does. The log says what became of the job; a
// release or withdrawal whose answer comes after the helper stopped waiting
// for it is not called failed, for the print server may well have done it.
TEST_F(LateAnswerTest, OnlyALabelBookedAsPrintedPrints)
{
    struct Late {
        int operation;   // whose answer comes late
        milliseconds delay;
    };
    const struct {
        const char* name;
        std::vector<Late> late;
        int result;
        const char* logged;   // once the helper settled the job
    } cases[] = {
        {"the job's answer 7 s late", {{IPP_OP_PRINT_JOB, milliseconds(7000)}}, -1,
         "withdrawn, it was accepted after the wait ended"},
        {"the job's answer 5.1 s late", {{IPP_OP_PRINT_JOB, milliseconds(5100)}}, -1,
         "withdrawn, it was accepted after the wait ended"},
        {"the job's answer 1 s late", {{IPP_OP_PRINT_JOB, milliseconds(1000)}}, 0, "released on label"},
        {"the release's answer 7 s late", {{IPP_OP_RELEASE_JOB, milliseconds(7000)}}, 0, "released on label"},
        {"the release's answer after the helper's wait", {{IPP_OP_RELEASE_JOB, milliseconds(12000)}}, 0,
         "was released is unknown, the print server"},
        {"the job's answer 7 s late, the withdrawal's after the helper's wait",
         {{IPP_OP_PRINT_JOB, milliseconds(7000)}, {IPP_OP_CANCEL_JOB, milliseconds(12000)}}, -1,
         "was withdrawn is unknown, the print server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int jobsBefore = m_proxy->Requests(IPP_OP_PRINT_JOB);
        const int logBefore = Log().size();
        for (const Late& late : c.late)
            m_proxy->DelayAnswersTo(late.operation, late.delay);
        QString why;
        qint64 ms = 0;
        EXPECT_EQ(PrintThroughProxy(&why, &ms), c.result);
        std::printf("%s: PrintLabel returned after %lld ms: %s\n", c.name, static_cast<long long>(ms),
                    why.isEmpty() ? "accepted" : qPrintable(why));
        EXPECT_EQ(m_proxy->Requests(IPP_OP_PRINT_JOB), jobsBefore + 1) << "the print server received the job";
        // The answers stay late until the helper is done with the job.
        EXPECT_TRUE(WaitUntil([&] { return Log().mid(logBefore).contains(c.logged); }, kJobMs))
            << qPrintable(Log().mid(logBefore));
        for (const Late& late : c.late)
            m_proxy->DelayAnswersTo(late.operation, milliseconds(0));
        const QString logged = Log().mid(logBefore);
        EXPECT_FALSE(logged.contains("does not print")) << qPrintable(logged);
        EXPECT_FALSE(logged.contains("could not be withdrawn")) << qPrintable(logged);

        // Held, withdrawn or printed: the print server ends up with nothing pending.
        QString error;
        ASSERT_TRUE(m_server.WaitIdle(kJobMs, &error)) << error.toStdString();
        if (c.result != 0) {
            EXPECT_TRUE(m_server.OutputEmpty()) << "a label booked as failed was printed";
            continue;
        }
        const QString pdf = m_server.TakePrinted(&error);
        ASSERT_FALSE(pdf.isEmpty()) << "a label booked as printed did not print: " << error.toStdString();
        const QImage page = PrivatePrintServer::RenderPage(pdf, 300, &error);
        EXPECT_EQ(DecodeImage(WithQuietZone(page), "QR-Code"), QStringList{kBindText});
    }
}

// A print server that answers slowly: the label prints while it can within the
// wait, and when it cannot, the reason says the server did not answer in time
// (not that it has no default printer, nor an unrelated system error). The
// label's questions get three answers (the default printer, its resolution,
// the job), each in parts (the go-ahead, the answer): 2 s each is past the wait
// however fast the machine is.
TEST_F(LateAnswerTest, ASlowPrintServerIsNamedAsSuch)
{
    const struct {
        const char* name;
        milliseconds pause;   // before each part of every answer
        bool mayPrint;
    } cases[] = {
        {"every answer 2 s late", milliseconds(2000), false},
        {"every answer 0.3 s late", milliseconds(300), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_proxy->DelayEveryAnswer(c.pause);
        QString why;
        qint64 ms = 0;
        const int result = PrintThroughProxy(&why, &ms);
        m_proxy->DelayEveryAnswer(milliseconds(0));
        std::printf("%s: %d after %lld ms: %s\n", c.name, result, static_cast<long long>(ms),
                    why.isEmpty() ? "accepted" : qPrintable(why));
        if (result == 0 && c.mayPrint)
            continue;
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(why.contains("did not answer")) << why.toStdString();
        QString error;
        ASSERT_TRUE(m_server.WaitIdle(kJobMs, &error)) << error.toStdString();
        EXPECT_TRUE(m_server.OutputEmpty());
    }
}

// A print server that stops answering: the label's helper lets its connection
// go a moment after the label's wait ended, however far its questions got; no
// question waits a whole wait of its own after that, and none is asked once
// the wait is over (libcups would wait up to 1 s for its go-ahead).
TEST_F(LateAnswerTest, ASilentPrintServerHoldsTheLabelsHelperNoLongerThanItsWait)
{
    // libcups waits up to 1 s for the print server's go-ahead to a request
    // whatever the deadline; the rest is room for a busy machine.
    constexpr milliseconds kMoment(2500);
    struct Late {
        int operation;   // -1: every answer
        milliseconds delay;
    };
    const struct {
        const char* name;
        std::vector<Late> late;
        int questions;   // what the helper asks before its wait ends
    } cases[] = {
        {"silent from the first question", {{-1, kNever}}, 1},
        {"the default printer named 4 s late, its resolution never told",
         {{IPP_OP_CUPS_GET_DEFAULT, milliseconds(4000)}, {IPP_OP_GET_PRINTER_ATTRIBUTES, kNever}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Late& late : c.late) {
            if (late.operation < 0)
                m_proxy->DelayEveryAnswer(late.delay);
            else
                m_proxy->DelayAnswersTo(late.operation, late.delay);
        }
        const auto start = std::chrono::steady_clock::now();
        const int asked = m_proxy->Requests();
        QString why;
        qint64 ms = 0;
        EXPECT_EQ(PrintThroughProxy(&why, &ms), -1);
        EXPECT_TRUE(why.contains("did not answer")) << why.toStdString();
        ASSERT_TRUE(WaitUntil([&] { return m_proxy->OpenConnections() == 0; }, kJobMs));
        const auto held = std::chrono::duration_cast<milliseconds>(m_proxy->LastEnd() - start);
        std::printf("%s: PrintLabel returned after %lld ms, the last connection ended after %lld ms\n", c.name,
                    static_cast<long long>(ms), static_cast<long long>(held.count()));
        EXPECT_LE(held, kLabelWait + kMoment);
        EXPECT_EQ(m_proxy->Requests() - asked, c.questions) << "a question was asked after the wait";
        m_proxy->DelayEveryAnswer(milliseconds(0));
        for (const Late& late : c.late) {
            if (late.operation >= 0)
                m_proxy->DelayAnswersTo(late.operation, milliseconds(0));
        }
        EXPECT_EQ(m_proxy->Requests(IPP_OP_PRINT_JOB), 0) << "no job went out";
    }
}

// An answer that comes after its request's deadline (the clock put past it
// while the answer is on its way) is told in the print server's own words: a
// release the print server refused is not logged as unanswered.
TEST_F(LateAnswerTest, AnAnswerAfterTheDeadlineIsToldInTheServersWords)
{
    using Clock = PrintSystem::Clock;
    std::atomic<bool> pastDeadline{false};
    auto print = std::make_shared<CupsPrintSystem>(
        [&pastDeadline] { return Clock::now() + (pastDeadline ? std::chrono::hours(1) : Clock::duration::zero()); });
    m_proxy->OnAnswerTo(IPP_OP_RELEASE_JOB, [&pastDeadline] { pastDeadline = true; });
    const int noSuchJob = 9999;
    // libcups keeps the server of its first use for the thread: a thread of its own.
    std::thread([&] {
        ScopedEnv server("CUPS_SERVER", m_proxy->Path().toUtf8());
        PrintQueue queue;
        std::string reason;
        ASSERT_TRUE(print->DefaultQueue(Clock::now() + kLabelWait, &queue, &reason)) << reason;
        HeldLabelJobs::Settle(*print, queue, "VT0123456789", noSuchJob, BoundedCall::Handover::Taken,
                              Clock::now() + kLabelWait);
    }).join();
    m_proxy->OnAnswerTo(IPP_OP_RELEASE_JOB, nullptr);
    EXPECT_TRUE(pastDeadline) << "the release was answered";
    const QString logged = Log();
    const QString refused = QString("the label of SN=VT0123456789 was booked as printed, but its job %1 on label was "
                                    "not released and does not print: job %1 on label could not be released: ")
                                .arg(noSuchJob);
    ASSERT_TRUE(logged.contains(refused)) << logged.toStdString();
    const QString words = logged.mid(logged.indexOf(refused) + refused.size()).section('\n', 0, 0);
    std::printf("the print server's words: %s\n", qPrintable(words));
    EXPECT_FALSE(words.contains("did not answer")) << words.toStdString();
    EXPECT_TRUE(words.contains(QString::number(noSuchJob))) << "cupsd names the job it does not have: "
                                                            << words.toStdString();
}

}  // namespace
