// Labels through a real print server: the test's own cupsd with a PDF queue.

#include "BoxRecorder.h"
#include "CheckQRCodeDlg.h"
#include "ChildProcess.h"
#include "CupsPrintSystem.h"
#include "DotGrid.h"
#include "EditorHooks.h"
#include "LabelPrinter.h"
#include "Log.h"
#include "PrintServerFixture.h"
#include "QRCodePrintSetting.h"
#include "SampleLabel.h"
#include "SilentListener.h"
#include "StalledListener.h"
#include "TempAppDir.h"
#include "WaitUntil.h"
#include "ZbarReader.h"
#include "ui_QRCodePrintSetting.h"

#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kQueueDpi = 300;   // the cups-pdf driver's default resolution
constexpr int kJobMs = 120000;   // a busy machine's filters may be slow; the wait ends at once when they are done
// The station's wait for the print server is a few seconds; this is that with
// room for a busy machine. A label the print server refuses at once is not
// held to it: the drawing of the label, which a busy machine may take long
// over, comes before the refusal.
constexpr qint64 kOperatorBoundMs = 8000;

class PrintServerTest : public PrintServerFixture {
protected:
    // One application folder for the process: the configuration store is made once.
    static void SetUpTestSuite() { s_app = new TempAppDir(); }
    static void TearDownTestSuite()
    {
        delete s_app;
        s_app = nullptr;
    }

    void SetUp() override
    {
        PrintServerFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        std::printf("print server: %s\n", m_server.UsesCupsPdf() ? "cups-pdf queue in a mount namespace of its own"
                                                                 : "PDF driver's queue printing to a file");
    }

    // Prints and reports the result, the reason of a failure and the time PrintLabel took.
    int Print(LabelPrintJob job, QString* why, qint64* ms = nullptr)
    {
        QElapsedTimer clock;
        clock.start();
        const int result = LabelPrinter::Instance()->PrintLabel(&job, why);
        if (ms)
            *ms = clock.elapsed();
        return result;
    }

    // The page the queue printed last, rendered at the queue's resolution.
    QImage PrintedPage(int dpi = kQueueDpi)
    {
        QString error;
        EXPECT_TRUE(m_server.WaitIdle(kJobMs, &error)) << error.toStdString();
        const QString pdf = m_server.TakePrinted(&error);
        EXPECT_FALSE(pdf.isEmpty()) << error.toStdString();
        if (pdf.isEmpty())
            return QImage();
        const QImage page = PrivatePrintServer::RenderPage(pdf, dpi, &error);
        EXPECT_FALSE(page.isNull()) << error.toStdString();
        return page;
    }

    // The job printed and its page carries the sample's QR code.
    void ExpectTheNextLabelPrints(const char* after)
    {
        QString why;
        ASSERT_EQ(Print(SampleJob(), &why), 0) << after << ": " << why.toStdString();
        const QImage page = PrintedPage();
        EXPECT_EQ(DecodeImage(WithQuietZone(page), "QR-Code"), QStringList{kBindText}) << after;
    }

    // A job on the print server, as any client lists it.
    struct QueuedJob {
        int id = 0;
        std::string title;
        std::string user;
        int state = 0;
    };

    // Every job on the label queue not completed yet, of every user. libcups
    // keeps the server of its first use for the thread: each test's own is
    // asked on a connection of its own.
    static std::vector<QueuedJob> NotCompletedJobs()
    {
        cupsSetServer(nullptr);
        http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1,
                                    kJobMs, nullptr);
        cups_job_t* jobs = nullptr;
        const int count = http ? cupsGetJobs2(http, &jobs, "label", 0, CUPS_WHICHJOBS_ACTIVE) : 0;
        httpClose(http);
        std::vector<QueuedJob> found;
        for (int i = 0; i < count; ++i)
            found.push_back({jobs[i].id, jobs[i].title ? jobs[i].title : "", jobs[i].user ? jobs[i].user : "",
                             int(jobs[i].state)});
        cupsFreeJobs(count, jobs);
        return found;
    }

    static const QueuedJob* Find(const std::vector<QueuedJob>& jobs, const std::string& title)
    {
        for (const QueuedJob& job : jobs) {
            if (job.title == title)
                return &job;
        }
        return nullptr;
    }

    static TempAppDir* s_app;
};
TempAppDir* PrintServerTest::s_app = nullptr;

TEST_F(PrintServerTest, TheSampleLabelReadsBackFromThePrintedPage)
{
    QString why;
    qint64 ms = 0;
    ASSERT_EQ(Print(SampleJob(), &why, &ms), 0) << why.toStdString();
    std::printf("accepted job: PrintLabel took %lld ms\n", static_cast<long long>(ms));
    const QImage page = PrintedPage();
    ASSERT_FALSE(page.isNull());
    // The label's own size, not the driver's default paper.
    EXPECT_NEAR(page.width(), 70 * kQueueDpi / 25.4, 3);
    EXPECT_NEAR(page.height(), 40 * kQueueDpi / 25.4, 3);
    const QImage framed = WithQuietZone(page);
    const QStringList qr = DecodeImage(framed, "QR-Code");
    EXPECT_EQ(qr, QStringList{kBindText});
    QStringList barcodes = DecodeImage(framed, "CODE-128");
    barcodes.sort();
    EXPECT_EQ(barcodes, (QStringList{"027c41af0a3f", "VT0123456789"}));

    // What a scanner reads off the printed label passes the station's scan check.
    BoxRecorder boxes;
    CheckQRCodeDlg check(kFullPayload, kBindText);
    QSignalSpy verdict(&check, &CheckQRCodeDlg::addCheckItem);
    check.show();
    QTest::keyClicks(check.ScanEdit(), qr.value(0));
    QTest::keyClick(check.ScanEdit(), Qt::Key_Return);
    ASSERT_EQ(verdict.count(), 1);
    EXPECT_TRUE(verdict.at(0).at(0).toBool());
}

// A queue whose driver prints coarser than the usual 300 dpi: the station draws
// every bar edge on the printer's dots. Drawn at any other resolution (the 72 dpi
// a print dialog reports, a fixed 300) the edges fall between them.
TEST_F(PrintServerTest, TheLabelIsDrawnOnTheDotsOfThePrinter)
{
    constexpr int kCoarseDpi = 150;
    constexpr int kScale = 4;   // the received document is rendered at four times the printer's dots
    QString error;
    ASSERT_TRUE(m_server.Admin("lpadmin", {"-p", "label", "-o", QString("Resolution=%1dpi").arg(kCoarseDpi)}, &error))
        << error.toStdString();
    QString why;
    ASSERT_EQ(Print(SampleJob(), &why), 0) << why.toStdString();
    ASSERT_TRUE(m_server.WaitIdle(kJobMs, &error)) << error.toStdString();
    const QString received = m_server.TakeReceived(&error);
    ASSERT_FALSE(received.isEmpty()) << error.toStdString();
    const QImage page = PrivatePrintServer::RenderPage(received, kCoarseDpi * kScale, &error, true);
    ASSERT_FALSE(page.isNull()) << error.toStdString();
    for (const ItemRect& barcode : {kSnBarcode, kMacBarcode}) {
        int edges = 0;
        const QList<int> offGrid = OffGridBarEdges(page, barcode, kCoarseDpi, kScale, &edges);
        EXPECT_GT(edges, 40) << "barcode " << barcode.index;
        EXPECT_TRUE(offGrid.isEmpty()) << "barcode " << barcode.index << ": " << offGrid.size() << " of " << edges
                                       << " bar edges between the printer's dots";
    }
    EXPECT_EQ(DecodeImage(WithQuietZone(PrintedPage(kCoarseDpi)), "QR-Code"), QStringList{kBindText});
}

// The default printer as lp finds it: LPDEST, then PRINTER, then the user's
// lpoptions, then the machine's, and only then the print server's. A choice
// that names no queue the print server has, or nothing, fails the label and
// says where the choice came from.
TEST_F(PrintServerTest, TheLabelGoesToTheDefaultPrinterAsLpFindsIt)
{
    using Lpoptions = PrivatePrintServer::Lpoptions;
    QString error;
    ASSERT_TRUE(m_server.AddQueue("office", &error)) << error.toStdString();
    ASSERT_TRUE(m_server.Admin("lpadmin", {"-d", "office"}, &error)) << error.toStdString();
    struct Choice {
        const char* lpdest;
        const char* printer;
        const char* user;     // the user's lpoptions Default; nullptr: no file
        const char* system;   // the machine's
    };
    const struct {
        const char* name;
        Choice choice;
        const char* queue;     // where the label goes; nullptr: it fails
        const char* failure;   // part of the reason
    } cases[] = {
        {"the print server's", {nullptr, nullptr, nullptr, nullptr}, "office", nullptr},
        {"the machine's", {nullptr, nullptr, nullptr, "label"}, "label", nullptr},
        {"the user's over the machine's", {nullptr, nullptr, "label", "office"}, "label", nullptr},
        {"an instance of the user's", {nullptr, nullptr, "label/wide", nullptr}, "label", nullptr},
        {"PRINTER over the user's", {nullptr, "label", "office", nullptr}, "label", nullptr},
        {"PRINTER=lp names none", {nullptr, "lp", nullptr, nullptr}, "office", nullptr},
        {"LPDEST over PRINTER", {"label", "office", nullptr, nullptr}, "label", nullptr},
        {"the user's names a queue the server lacks", {nullptr, nullptr, "ghost", "label"}, nullptr,
         "the default printer ghost (the default in "},
        {"the user's names nothing", {nullptr, nullptr, "", nullptr}, nullptr, "is not a printer name"},
        {"LPDEST names a queue the server lacks", {"ghost", nullptr, nullptr, nullptr}, nullptr,
         "the default printer ghost (named by LPDEST) is not set up on the print server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.ClearDefaults();
        if (c.choice.user) {
            ASSERT_TRUE(m_server.SetDefault(Lpoptions::User, c.choice.user));
        }
        if (c.choice.system) {
            ASSERT_TRUE(m_server.SetDefault(Lpoptions::System, c.choice.system));
        }
        const int label = m_server.CompletedJobs("label");
        const int office = m_server.CompletedJobs("office");
        QString why;
        int result = 0;
        {
            ScopedEnv lpdest("LPDEST", c.choice.lpdest ? QByteArray(c.choice.lpdest) : QByteArray());
            ScopedEnv printer("PRINTER", c.choice.printer ? QByteArray(c.choice.printer) : QByteArray());
            result = Print(SampleJob(), &why);
        }
        ASSERT_TRUE(m_server.WaitIdle(kJobMs, &error)) << error.toStdString();
        if (!c.queue) {
            EXPECT_EQ(result, -1);
            EXPECT_TRUE(why.contains(c.failure)) << why.toStdString();
            EXPECT_EQ(m_server.CompletedJobs("label"), label);
            EXPECT_EQ(m_server.CompletedJobs("office"), office);
            continue;
        }
        EXPECT_EQ(result, 0) << why.toStdString();
        EXPECT_EQ(m_server.CompletedJobs("label"), label + (std::string(c.queue) == "label" ? 1 : 0));
        EXPECT_EQ(m_server.CompletedJobs("office"), office + (std::string(c.queue) == "office" ? 1 : 0));
        if (std::string(c.queue) == "label")
            m_server.TakePrinted(&error);
    }
    m_server.ClearDefaults();
}

TEST_F(PrintServerTest, ALabelThePrintSystemDoesNotTakeIsNotPrinted)
{
    struct Case {
        const char* name;
        std::function<bool(PrivatePrintServer&, QString*)> refuse;
        const char* reason;   // part of the print system's words in the failure
        std::function<bool(PrivatePrintServer&, QString*)> restore;
    };
    const Case cases[] = {
        {"queue rejecting jobs",
         [](PrivatePrintServer& s, QString* e) { return s.Admin("cupsreject", {"label"}, e); }, "not accepting jobs",
         [](PrivatePrintServer& s, QString* e) { return s.Admin("cupsaccept", {"label"}, e); }},
        {"queue deleted", [](PrivatePrintServer& s, QString* e) { return s.Admin("lpadmin", {"-x", "label"}, e); },
         "no printer is set up", [](PrivatePrintServer& s, QString* e) { return s.AddDefaultQueue("label", e); }},
        {"print server stopped",
         [](PrivatePrintServer& s, QString*) {
             s.Stop();
             return true;
         },
         "no print server is running at", [](PrivatePrintServer& s, QString* e) { return s.Start(e); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        ASSERT_TRUE(c.refuse(m_server, &error)) << error.toStdString();
        QString why;
        qint64 ms = 0;
        EXPECT_EQ(Print(SampleJob(), &why, &ms), -1);
        std::printf("%s: PrintLabel took %lld ms: %s\n", c.name, static_cast<long long>(ms), qPrintable(why));
        EXPECT_FALSE(why.isEmpty());
        EXPECT_TRUE(why.contains(c.reason)) << why.toStdString();
        ASSERT_TRUE(c.restore(m_server, &error)) << error.toStdString();
        ASSERT_TRUE(m_server.WaitIdle(kJobMs, &error)) << error.toStdString();
        EXPECT_TRUE(m_server.OutputEmpty());
        ExpectTheNextLabelPrints(c.name);
    }
}

// The print server takes the connection and never answers, or never completes
// it: the operator waits a few seconds, the label fails, and the next one
// prints once the print server is back.
TEST_F(PrintServerTest, APrintServerThatDoesNotAnswerCostsAFewSeconds)
{
    SilentListener silent;
    StalledListener stalled;
    ASSERT_NE(silent.Port(), 0);
    const struct {
        const char* name;
        uint16_t port;
        bool usable;
    } cases[] = {
        {"accepts and stays silent", silent.Port(), true},
        {"never completes the connection", stalled.Port(), stalled.Stalled()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.usable) {
            std::printf("%s: no such listener could be made here, case left out\n", c.name);
            continue;
        }
        QString why;
        qint64 ms = 0;
        {
            ScopedEnv server("CUPS_SERVER", QString("127.0.0.1:%1").arg(c.port).toUtf8());
            EXPECT_EQ(Print(SampleJob(), &why, &ms), -1);
        }
        std::printf("print server that %s: PrintLabel took %lld ms: %s\n", c.name, static_cast<long long>(ms),
                    qPrintable(why));
        EXPECT_LT(ms, kOperatorBoundMs);
        EXPECT_FALSE(why.isEmpty());
        ExpectTheNextLabelPrints(c.name);
    }
}

// Another station on this machine, printing as the same user: one that holds
// its label's job until it is told to release it ("release-on-cue"), or one
// that never releases it and is killed.
class OtherStation {
public:
    explicit OtherStation(bool releaseOnCue)
    {
        m_process.start(HELD_JOB_CHILD, releaseOnCue ? QStringList{"release-on-cue"} : QStringList());
    }
    ~OtherStation()
    {
        m_process.kill();
        m_process.waitForFinished(kJobMs);
    }

    // Once its label was booked as printed, its job held.
    bool WaitReady() { return m_process.waitForStarted(kJobMs) && WaitUntilReady(m_process, &m_output, kJobMs); }
    // Its release goes now; what became of it.
    QByteArray Release()
    {
        m_process.write("release\n");
        m_process.waitForBytesWritten(kJobMs);
        WaitUntil([&] {
            m_process.waitForReadyRead(100);
            m_output += m_process.readAllStandardOutput();
            return m_output.contains("released");
        }, kJobMs);
        return m_output.mid(m_output.indexOf("ready\n") + 6);
    }
    void Kill()
    {
        m_process.kill();
        m_process.waitForFinished(kJobMs);
    }
    QByteArray Output() const { return m_output; }

private:
    QProcess m_process;
    QByteArray m_output;
};

// The log of the station starting in the test.
class StartLog {
public:
    StartLog() { LogInit(LOG_INFO, m_dir.file("start.log")); }
    ~StartLog() { LogInit(LOG_GENERAL, QString("")); }
    QString Text() const { return QString::fromUtf8(m_dir.readFile("start.log")); }
    bool WaitFor(const QString& text) const
    {
        return WaitUntil([&] { return Text().contains(text); }, kJobMs);
    }

private:
    TempAppDir m_dir;
};

// A start while another station on this machine holds its label's job at the
// hand-over leaves that job alone, and it prints once released; so does it
// with a held job of a label from another host.
TEST_F(PrintServerTest, AStartLeavesTheJobsOfALiveStationAndOfAnotherHostHeld)
{
    QString error;
    ASSERT_TRUE(s_app->writeFile("letter.txt", "not a label\n"));
    ASSERT_TRUE(m_server.Admin("lp", {"-d", "label", "-H", "hold", "-t", "Label VT0000000002", "-o",
                                      "job-originating-host-name=assembly-2", s_app->file("letter.txt")},
                               &error))
        << error.toStdString();
    const std::vector<QueuedJob> before = NotCompletedJobs();
    ASSERT_NE(Find(before, "Label VT0000000002"), nullptr);
    const int elsewhereId = Find(before, "Label VT0000000002")->id;
    OtherStation live(true);
    ASSERT_TRUE(live.WaitReady()) << live.Output().constData();

    const StartLog log;
    LabelPrinter next(std::make_shared<CupsPrintSystem>());
    next.WithdrawLeftJobs();
    ASSERT_TRUE(log.WaitFor("found on label")) << log.Text().toStdString();
    const QByteArray released = live.Release();
    EXPECT_TRUE(released.startsWith("released")) << released.constData() << log.Text().toStdString();
    next.AwaitJobsAtEnd();
    const QString started = log.Text();
    EXPECT_FALSE(started.contains("left held by an earlier run, withdrawn")) << started.toStdString();
    EXPECT_TRUE(started.contains(QString("job %1 of SN=VT0000000002 on label came from assembly-2").arg(elsewhereId)))
        << started.toStdString();
    const std::vector<QueuedJob> after = NotCompletedJobs();
    ASSERT_NE(Find(after, "Label VT0000000002"), nullptr);
    EXPECT_EQ(Find(after, "Label VT0000000002")->state, IPP_JSTATE_HELD);
    ASSERT_TRUE(m_server.Admin("cancel", {"label-" + QString::number(elsewhereId)}, &error)) << error.toStdString();
    const QImage page = PrintedPage();
    EXPECT_EQ(DecodeImage(WithQuietZone(page), "QR-Code"), QStringList{kBindText}) << "the live station's label";
}

// A station killed after the print server accepted its label's job and before
// it released it leaves the job held; the next start, though it comes at once,
// withdraws it within a minute, in the log, once the job is older than a live
// station holds one. It withdraws only the held jobs of the station's labels
// by its user: a held job of another name, or another user's, stays, and so
// does a live station's job, which that station releases while the start waits.
TEST_F(PrintServerTest, TheNextStartWithdrawsTheJobAKilledStationLeftHeld)
{
    QString error;
    ASSERT_TRUE(s_app->writeFile("letter.txt", "not a label\n"));
    const QString letter = s_app->file("letter.txt");
    ASSERT_TRUE(m_server.Admin("lp", {"-d", "label", "-H", "hold", "-t", "Office letter", letter}, &error))
        << error.toStdString();
    ASSERT_TRUE(m_server.Admin("lp", {"-d", "label", "-U", "clerk", "-H", "hold", "-t", "Label VT0000000001", letter},
                               &error))
        << error.toStdString();

    OtherStation killed(false);
    ASSERT_TRUE(killed.WaitReady()) << killed.Output().constData();
    killed.Kill();
    const std::vector<QueuedJob> left = NotCompletedJobs();
    ASSERT_EQ(left.size(), 3u);
    const QueuedJob* killedJob = Find(left, "Label VT0123456789");
    ASSERT_NE(killedJob, nullptr);
    EXPECT_EQ(killedJob->state, IPP_JSTATE_HELD);
    const int killedId = killedJob->id;
    OtherStation live(true);
    ASSERT_TRUE(live.WaitReady()) << live.Output().constData();
    int liveId = 0;
    for (const QueuedJob& job : NotCompletedJobs()) {
        if (job.title == "Label VT0123456789" && job.id != killedId)
            liveId = job.id;
    }
    ASSERT_NE(liveId, 0);

    const StartLog log;
    QElapsedTimer sinceStart;
    sinceStart.start();
    LabelPrinter next(std::make_shared<CupsPrintSystem>());
    next.WithdrawLeftJobs();
    ASSERT_TRUE(log.WaitFor("found on label")) << log.Text().toStdString();
    const QByteArray released = live.Release();
    EXPECT_TRUE(released.startsWith("released")) << released.constData() << log.Text().toStdString();
    const QString withdrawn =
        QString("job %1 of SN=VT0123456789 on label, left held by an earlier run, withdrawn").arg(killedId);
    ASSERT_TRUE(log.WaitFor(withdrawn)) << log.Text().toStdString();
    const qint64 withdrawnAfterMs = sinceStart.elapsed();
    std::printf("the killed station's job was withdrawn %lld ms after the next start\n",
                static_cast<long long>(withdrawnAfterMs));
    EXPECT_LT(withdrawnAfterMs, 60000);
    EXPECT_TRUE(log.WaitFor(QString("job %1 of SN=VT0123456789 on label is no longer held").arg(liveId)))
        << log.Text().toStdString();
    next.AwaitJobsAtEnd();
    const QString started = log.Text();
    EXPECT_TRUE(started.contains("0 label job(s) left held by an earlier run found on label")) << started.toStdString();
    EXPECT_TRUE(started.contains("2 held label job(s) on label are younger than")) << started.toStdString();

    const std::vector<QueuedJob> after = NotCompletedJobs();
    for (const QueuedJob& job : after)
        EXPECT_NE(job.id, killedId) << "the killed station's job is withdrawn";
    for (const char* kept : {"Office letter", "Label VT0000000001"}) {
        const QueuedJob* job = Find(after, kept);
        ASSERT_NE(job, nullptr) << kept;
        EXPECT_EQ(job->state, IPP_JSTATE_HELD) << kept;
        EXPECT_EQ(job->user, std::string(kept) == "Office letter" ? "root" : "clerk");
        ASSERT_TRUE(m_server.Admin("cancel", {"label-" + QString::number(job->id)}, &error)) << error.toStdString();
    }
    // The live station's label is the one page printed.
    const QImage page = PrintedPage();
    EXPECT_EQ(DecodeImage(WithQuietZone(page), "QR-Code"), QStringList{kBindText}) << "the live station's label";
    EXPECT_TRUE(m_server.OutputEmpty()) << "a held job printed";
}

TEST_F(PrintServerTest, TheEditorsTestPrintShowsWhyItWasNotPrinted)
{
    QString error;
    ASSERT_TRUE(m_server.Admin("cupsreject", {"label"}, &error)) << error.toStdString();
    const QString previous = CurrentPrintConfigPath;
    CurrentPrintConfigPath.clear();
    EditorHooks hooks;
    {
        QWidget owner;
        auto* editor = new QRCodePrintSetting(&owner, LabelPrinter::Instance());
        editor->Form()->btn->click();
    }
    CurrentPrintConfigPath = previous;
    ASSERT_EQ(hooks.boxes.size(), 1);
    EXPECT_TRUE(hooks.boxes[0].startsWith("error|The test label could not be printed")) << hooks.boxes[0].toStdString();
    EXPECT_TRUE(hooks.boxes[0].contains("not accepting jobs")) << hooks.boxes[0].toStdString();
    EXPECT_TRUE(m_server.OutputEmpty());
}

}  // namespace
