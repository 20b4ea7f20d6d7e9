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

    // Every job on the label queue not completed yet, of every user.
    static std::vector<QueuedJob> NotCompletedJobs()
    {
        cups_job_t* jobs = nullptr;
        const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "label", 0, CUPS_WHICHJOBS_ACTIVE);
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

// The operating system's default printer: the user's choice (lpoptions) over the
// print server's.
TEST_F(PrintServerTest, TheLabelGoesToTheUsersDefaultPrinter)
{
    QString error;
    ASSERT_TRUE(m_server.AddQueue("office", &error)) << error.toStdString();
    ASSERT_TRUE(m_server.Admin("lpadmin", {"-d", "office"}, &error)) << error.toStdString();
    ASSERT_TRUE(m_server.SetUserDefault("label"));
    QString why;
    ASSERT_EQ(Print(SampleJob(), &why), 0) << why.toStdString();
    ASSERT_TRUE(m_server.WaitIdle(kJobMs, &error)) << error.toStdString();
    EXPECT_EQ(m_server.CompletedJobs("label"), 1);
    EXPECT_EQ(m_server.CompletedJobs("office"), 0);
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

// A station killed after the print server accepted its label's job and before
// it released it leaves the job held; the next start withdraws it, in the log,
// and only the held jobs of the station's labels by its user: a held job of
// another name, or another user's, stays.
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

    QProcess station;
    station.start(HELD_JOB_CHILD, QStringList());
    ASSERT_TRUE(station.waitForStarted(kJobMs));
    QByteArray output;
    ASSERT_TRUE(WaitUntilReady(station, &output, kJobMs)) << output.constData();
    station.kill();
    ASSERT_TRUE(station.waitForFinished(kJobMs));
    const std::vector<QueuedJob> left = NotCompletedJobs();
    ASSERT_EQ(left.size(), 3u);
    const QueuedJob* killed = Find(left, "Label VT0123456789");
    ASSERT_NE(killed, nullptr);
    EXPECT_EQ(killed->state, IPP_JSTATE_HELD);

    TempAppDir dir;
    LogInit(LOG_INFO, dir.file("start.log"));
    LabelPrinter next(std::make_shared<CupsPrintSystem>());
    next.WithdrawLeftJobs();
    const bool looked = WaitUntil([&] { return dir.readFile("start.log").contains("found on label"); }, kJobMs);
    const QString log = QString::fromUtf8(dir.readFile("start.log"));
    LogInit(LOG_GENERAL, QString(""));
    ASSERT_TRUE(looked) << log.toStdString();
    EXPECT_TRUE(log.contains(QString("job %1 of SN=VT0123456789 on label, left held by an earlier run, withdrawn")
                                 .arg(killed->id)))
        << log.toStdString();
    EXPECT_TRUE(log.contains("1 label job(s) left held by an earlier run found on label")) << log.toStdString();
    const std::vector<QueuedJob> after = NotCompletedJobs();
    EXPECT_EQ(Find(after, "Label VT0123456789"), nullptr) << "the killed station's job is withdrawn";
    ASSERT_NE(Find(after, "Office letter"), nullptr);
    EXPECT_EQ(Find(after, "Office letter")->state, IPP_JSTATE_HELD);
    ASSERT_NE(Find(after, "Label VT0000000001"), nullptr);
    EXPECT_EQ(Find(after, "Label VT0000000001")->user, "clerk");
    EXPECT_EQ(Find(after, "Label VT0000000001")->state, IPP_JSTATE_HELD);

    ASSERT_TRUE(m_server.Admin("cancel", {"-a", "label"}, &error)) << error.toStdString();
    ASSERT_TRUE(m_server.WaitIdle(kJobMs, &error)) << error.toStdString();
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
