// The end of a camera's way through the station, on the GUI thread: the label
// printed from its template, the scan checked against it, the record submitted
// (or cached) and the order counts refreshed; and the whole way of a 4G and a
// Tuya camera through the chain with the back-end simulator.
#include "ChainFixture.h"
#include "LeftTopWidgetTestPeer.h"

#include "BackendSimulator.h"
#include "BoxRecorder.h"
#include "CConfigFile.h"
#include "CheckQRCodeDlg.h"
#include "CommonHelpers.h"
#include "DeviceEventBridge.h"
#include "FakePrintSystem.h"
#include "FuncLibTypes.h"
#include "LabelPrintConfig.h"
#include "LabelPrinter.h"
#include "LeftBottomWidget.h"
#include "Log.h"
#include "ZbarReader.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <deque>
#include <memory>
#include <thread>

namespace {

constexpr int kDpi = 203;   // the label printers of the line
// The serial of the camera on screen; the other serials in this file differ from it on purpose.
constexpr const char* kSn = "VT21G30000000003";
// The short QR payload; kFull carries it after "s=".
const QString kPart = QString("bind://v1@t3:") + kSn + ":7Q2K9X";
const QString kFull = "http://app.example.test/api/url.php?v=0&s=" + kPart;
// The retry box text must match this exactly, because the tests compare whole box texts and
// suffixes.
const QString kRetryQuestion =
    "Data upload failed, do you want to upload again? (Select No, the data that passed the test will be uploaded to "
    "the background, and the data that failed the test will be discarded)";

// The main window's label printer, over a print system of the test's own: the
// station's PDF of each label is kept, and read back as the printer prints it.
struct PrintCapture {
    // The capture plugs its printer into the host for as long as it lives, and the destructor
    // unplugs it so that the host is never left pointing at a destroyed printer.
    explicit PrintCapture(FakeHost& host) : m_host(host) { host.labelPrinter = &printer; }
    ~PrintCapture() { m_host.labelPrinter = nullptr; }
    // One job per printed label.
    int Pages() const { return int(system->Jobs().size()); }
    // Decodes the QR codes of the last page, with a quiet zone added first. A null page fails the
    // test and reports the print system's error.
    QStringList Decoded() const
    {
        QString error;
        const QImage page = system->LastPage(&error);
        EXPECT_FALSE(page.isNull()) << error.toStdString();
        return DecodeImage(WithQuietZone(page), "QR-Code");
    }

    // system must be declared before printer, because printer is built from it in member order.
    std::shared_ptr<FakePrintSystem> system = std::make_shared<FakePrintSystem>(kDpi);
    LabelPrinter printer{system};

private:
    FakeHost& m_host;
};

// The station's log goes to a file of the test's own while it lives.
struct LogCapture {
    // Saves the current level and path so the destructor can restore them. The old file is removed
    // first, so Text holds only what this capture wrote.
    explicit LogCapture(const QString& path) : m_path(path), m_level(LogLevel()), m_previous(LogPath())
    {
        QFile::remove(path);
        LogInit(LOG_INFO, path);
    }
    ~LogCapture() { LogInit(m_level, m_previous); }
    QString Text() const
    {
        QFile file(m_path);
        // Gives an empty text when the file cannot be opened, for example when nothing has been
        // logged yet.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QString m_path;
    int m_level;
    QString m_previous;
};

// Answers the boxes of a submission: an information box with OK, the retry box
// with the next answer; keeps "title|text" of each.
struct BoxAnswers {
    QStringList texts;
    std::deque<int> answers;             // QMessageBox::Yes / No, in order
    std::function<void()> whileOpen;
    BoxAnswers()
    {
        // Every modal dialog passes through this hook. whileOpen runs before the answer is given,
        // so a test can act while the box is open. A box that has a No button takes the next
        // queued answer, or No once the queue is empty; any other dialog is accepted.
        ModalHook::Set([this](QDialog* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            if (box)
                texts << box->windowTitle() + "|" + box->text();
            if (whileOpen)
                whileOpen();
            if (box && box->button(QMessageBox::No)) {
                if (answers.empty())
                    return int(QMessageBox::No);
                const int answer = answers.front();
                answers.pop_front();
                return answer;
            }
            return int(QDialog::Accepted);
        });
    }
    // Clearing the hook stops later dialogs from reaching a BoxAnswers that no longer exists.
    ~BoxAnswers() { ModalHook::Clear(); }
};

// A record with a passing SN, video and bind result and a version string. The tests turn it into a
// failed device by setting bind_result to -1.
DevTestResult PassingRecord(const char* sn)
{
    DevTestResult r{};
    SetResultText(r.dev_sn, sn);
    r.sn_result = 1;
    SetResultText(r.m_szVersion, "V5.2.0.20261120");
    r.m_iTestVideo = 1;
    r.bind_result = 1;
    return r;
}

class FinishTest : public ChainTestBase {
protected:
    // The chain runs the real job bodies rather than skipping them.
    bool RealJobBodies() const override { return true; }

    // The back end is started first so that ServerHost can take its address. Automatic printing
    // and the QR check are both turned on.
    void SetUp() override
    {
        ChainTestBase::SetUp();
        ASSERT_TRUE(backend.Start());
        ServerHost = QString::fromStdString(backend.HostText());
        widget->SetCurrentCompany("1001", "Vantrel Test Factory");
        SetConfig([](ConfigInfo& c) {
            c.m_PrintQrCode.bAutoPrint = true;
            c.m_PrintQrCode.bCheckQRCode = true;
        });
    }

    // HeartbeatTimer is cleared because a test may point it at a timer on its own stack. The
    // template path is cleared before the base teardown, and the back end is stopped last.
    void TearDown() override
    {
        HeartbeatTimer = nullptr;
        StoreTemplatePath(QString());
        ChainTestBase::TearDown();
        backend.Stop();
    }

public:
    // PRINT_QRCODE_CONFIG/PrintConfigFilePath of the store, which the print reads afresh.
    static void StoreTemplatePath(const QString& path)
    {
        // Reads the whole stored configuration, changes only the template path and saves it all
        // back.
        ConfigInfo info;
        CConfigFile::GetInstance()->GetConfigInfo(info);
        info.m_PrintConfigFilePath = path;
        ASSERT_EQ(CConfigFile::GetInstance()->SaveAll(info), 0);
    }

    // A 40 x 30 mm label with one QR item, chosen as the station's template.
    // fullPayload: the QR code carries the app-download address.
    void UseTemplate(bool fullPayload)
    {
        // A 40 x 30 mm label with the QR item line as given; bSupportJumpDownloadApp decides
        // between kFull and kPart.
        PrintTemplate tpl;
        tpl.width = 40;
        tpl.height = 30;
        tpl.bSupportJumpDownloadApp = fullPayload;
        tpl.labels << "5,4,2,26,26,0,,,0";
        UseTemplate(tpl);
    }

    static void UseTemplate(const PrintTemplate& tpl)
    {
        // Writes the template under the test directory, then points both CurrentPrintConfigPath
        // and the stored path at it.
        const QString path = s_dir->file("PrintConfig/finish.ini");
        QDir().mkpath(QFileInfo(path).path());
        CurrentPrintConfigPath = path;
        LabelPrintConfig store;
        ASSERT_TRUE(store.Save(tpl));
        StoreTemplatePath(path);
    }

    // A camera made current with a new chain.
    void MakeCurrent(const char* sn, int64_t login, const DevTestResult& record = DevTestResult{})
    {
        DevInfo dev = MakeDevice(sn, "127.0.2.91", login, 1);
        dev.TestRuslut = record;
        widget->Lists().SetCurrentDevice(dev);
        Peer(*widget).BeginChain();
        host.panel->ClearAutoTestResults();
        Peer(*widget).m_bTestNormal = true;
    }

    static void Scan(CheckQRCodeDlg* dialog, const QString& text)
    {
        // Types the text into the scan field and presses Return, the way a scanner does.
        dialog->ScanEdit()->setText(text);
        QTest::keyClick(dialog, Qt::Key_Return);
    }

    // Submits as the stream-test thread does: from a worker, waiting in the hand-off.
    void SubmitFromWorker()
    {
        // The worker makes the call through HandOffs().Call and waits there, as the stream-test
        // thread does. This thread waits with a limit of 120000 for the call to return.
        std::atomic<bool> returned{false};
        std::thread worker([&] {
            Peer(*widget).HandOffs().Call([&] { widget->slot_UploadCurrentDevTestResult(); });
            returned = true;
        });
        const bool done = WaitFor([&] { return returned.load(); }, 120000);
        // Joining before the ASSERT means an early return never destroys a thread that is still
        // joinable, which would call std::terminate.
        worker.join();
        ASSERT_TRUE(done);
    }

    int SubmitRequests() const
    {
        // Counts only the submit requests; other operations the chain posts are ignored.
        int n = 0;
        for (const BackendSimulator::Request& r : backend.Requests())
            n += r.operation == "test/data/submit";
        return n;
    }

    BackendSimulator backend;
};

// ---------------------------------------------------------------------------
// The label

struct PrintCase {
    const char* name;
    std::function<void(FinishTest*, PrintCapture&)> setup;
    const char* sn;                      // the label's camera
    // An empty text means no box is expected.
    QString box;                         // "" no box
    int result;
    QString line;
};

TEST_F(FinishTest, ThePrintNeedsATemplateFileTheCameraOnScreenAndAPrinter)
{
    // The capture and the box recorder last through every case; the pages are counted as a
    // difference for each case.
    PrintCapture capture(host);
    BoxRecorder boxes;
    const QString noTemplate =
        "Hint|The print template is not loaded. Please select and load the print template on the system configuration "
        "interface. If there is no print template, you can save and generate a print template in the print template "
        "configuration interface";
    // The cases run in order, and the last one, "printed", leaves the full-payload template in
    // place for the decode check after the loop.
    const PrintCase cases[] = {
        {"no template chosen", [](FinishTest*, PrintCapture&) { StoreTemplatePath(QString()); }, kSn, noTemplate, -1,
         "!print qr_code fail"},
        {"the template file is gone",
         [](FinishTest*, PrintCapture&) { StoreTemplatePath(s_dir->file("PrintConfig/gone.ini")); }, kSn,
         "Hint|The selected print template does not exist, please check and confirm in the system configuration "
         "interface",
         -1, "!print qr_code fail"},
        {"the template file cannot be read",
         [](FinishTest*, PrintCapture&) {
             // A file of the old layout whose line has lost fields.
             const QString path = s_dir->file("PrintConfig/broken.ini");
             // A template file whose item line has lost fields, which the print must refuse to
             // read.
             ASSERT_TRUE(s_dir->writeFile("PrintConfig/broken.ini",
                                          "[BASE_SIZE]\nwidth=40\nheight=30\n[LABELS]\niSize=2\n"
                                          "0=\"5,4,2,26,26,0,,,0\"\n1=\"0,2,28\"\n"));
             StoreTemplatePath(path);
         },
         kSn,
         "Hint|The selected print template cannot be read, please check it in the print template configuration "
         "interface",
         -1, "!print qr_code fail"},
        {"another camera's label", [](FinishTest* t, PrintCapture&) { t->UseTemplate(true); }, "VT21G30000000099",
         "Hint|The SN of the printing device is different from that of the playback device", -1,
         "!print qr_code fail"},
        {"the printer fails",
         [](FinishTest* t, PrintCapture& p) {
             t->UseTemplate(true);
             p.system->SetRefusal("the printer is not accepting jobs");
         },
         kSn, "", -1, "!print qr_code fail"},
        {"printed", [](FinishTest* t, PrintCapture& p) {
             t->UseTemplate(true);
             p.system->SetRefusal(std::string());
         },
         kSn, "", 1, "print qr_code succeed"},
    };
    for (const PrintCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts a new chain for the same camera, login 91.
        MakeCurrent(kSn, 91);
        boxes.texts.clear();
        const int pagesBefore = capture.Pages();
        c.setup(this, capture);
        // Arguments: the full payload, the short payload, the label's serial, the MAC and a code.
        Peer(*widget).onQRCodePrintEmit(kFull, kPart, c.sn, "00:1A:2B:3C:4D:5E", "7Q2K9X");
        EXPECT_EQ(host.Lines(), QStringList{c.line});
        EXPECT_EQ(boxes.texts, c.box.isEmpty() ? QStringList() : QStringList{c.box});
        EXPECT_EQ(widget->Lists().CurrentDevice().TestRuslut.qr_code_print_result, c.result);
        // A page is printed only when the result is 1; every refusal fails before a job is made.
        EXPECT_EQ(capture.Pages() - pagesBefore, c.result == 1 ? 1 : 0);
    }
    // The QR code carries what the template asks for.
    EXPECT_EQ(capture.Decoded(), QStringList{kFull});
    UseTemplate(false);
    Peer(*widget).onQRCodePrintEmit(kFull, kPart, kSn, "00:1A:2B:3C:4D:5E", "7Q2K9X");
    EXPECT_EQ(capture.Decoded(), QStringList{kPart});
}

// A code that cannot be drawn fails the label step before anything goes to the
// print system, without a box that would hold the line: the log names the item
// and the reason.
TEST_F(FinishTest, ALabelWithACodeThatCannotBeDrawnFailsBeforeAnythingIsSent)
{
    // A QR text of 3000 characters.
    const QString longText(3000, 'x');
    const struct {
        const char* name;
        const char* sn;
        const char* mac;
        QString payload;
        QString line;     // the code's item, on a 40 x 30 mm label with a QR code
        QString logged;   // in the log line of the label
    } cases[] = {
        {"the MAC barcode of a camera without a MAC", kSn, "", kPart, "4,2,23,36,5,0,,,6",
         "item 6 (line 1): its barcode cannot be made: there is nothing to encode"},
        {"a custom barcode without text", kSn, "00:1A:2B:3C:4D:5E", kPart, "4,2,23,36,5,0,,,7",
         "item 7 (line 1): its barcode cannot be made: there is nothing to encode"},
        {"a serial number Code 128 cannot hold", "SN 1", "00:1A:2B:3C:4D:5E", kPart, "4,2,23,36,5,0,,,2",
         "item 2 (line 1): its barcode cannot be made: character 3 (U+0020)"},
        {"a QR text too long for any QR code", kSn, "00:1A:2B:3C:4D:5E", longText, "0,2,23,36,5,2,PIN,,7",
         "item 0 (line 0): a text of 3000 bytes does not fit in any QR code"},
        {"a barcode without one dot per module at 203 dpi", kSn, "00:1A:2B:3C:4D:5E", kPart,
         "4,2,23,10,5,0,ABCDEFGHIJ,,7", "item 7 (line 1): its 167 modules do not get one dot each in 10 mm at 203 dpi"},
    };
    // Attempts stays 0 when no call reached the print system.
    PrintCapture capture(host);
    BoxRecorder boxes;
    LogCapture log(s_dir->file("Log_Dir/undrawn.log"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrintTemplate tpl;
        tpl.width = 40;
        tpl.height = 30;
        tpl.bShowSn = tpl.bShowMac = true;
        // The QR item comes first, then the case's code line.
        tpl.labels << "5,4,2,20,20,0,,,0" << c.line;
        UseTemplate(tpl);
        MakeCurrent(c.sn, 91);
        Peer(*widget).onQRCodePrintEmit(c.payload, c.payload, c.sn, c.mac, "7Q2K9X");
        EXPECT_EQ(host.Lines(), QStringList{"!print qr_code fail"});
        EXPECT_EQ(widget->Lists().CurrentDevice().TestRuslut.qr_code_print_result, -1);
        EXPECT_EQ(capture.system->Attempts(), 0);
        EXPECT_TRUE(boxes.texts.isEmpty()) << qPrintable(boxes.texts.join("; "));
        // The log must name the serial, the item and the reason in this exact wording.
        EXPECT_TRUE(log.Text().contains(QString("SN=%1 not printed: a code of the label cannot be drawn: ").arg(c.sn)
                                        + c.logged))
            << qPrintable(log.Text().right(600));
    }
    UseTemplate(true);   // the next controller's template editor loads the usual one
}

// The camera leaves while its label waits on the print server: while the queue
// is looked up (the label is not sent), or while the job is handed over (the
// print server accepted it, and its job is withdrawn, not released). It leaves
// as the stream-test thread sees it (the next camera is made current), as the
// SDK tells its lost link on its own thread, or as the search no longer finds
// it; the GUI thread, waiting in the print, sees no event of it. Nothing of it
// is booked on any camera, and the log does not call it printed: nor is its
// label booked as failed when the print server took its job only after the
// wait ended.
TEST_F(FinishTest, ALabelWhoseCameraLeftWhileItWaitedIsNotSentOrItsJobWithdrawn)
{
    using State = FakePrintSystem::State;
    // The ways in which the camera can leave while its label waits.
    enum class Leaves { NextCamera, LinkLost, NotFound, LinkLostThenLate };
    // The log line written when the label was never sent.
    const QString notSent = "SN=VT21G30000000003 left while its label waited, not printed: the label is no longer wanted";
    // The log line written when an accepted job is withdrawn.
    const QString withdrawn = "job 1 of SN=VT21G30000000003 on label withdrawn, its label was no longer wanted when "
                              "the print server took it";
    const struct {
        const char* name;
        const char* leavesDuring;   // the print system's call
        Leaves leaves;
        int attempts;
        QString logged;
    } cases[] = {
        {"next camera, while the queue is looked up", "DefaultQueue", Leaves::NextCamera, 0, notSent},
        {"next camera, while the job is handed over", "Submit", Leaves::NextCamera, 1, withdrawn},
        {"link lost, while the queue is looked up", "DefaultQueue", Leaves::LinkLost, 0, notSent},
        {"link lost, while the job is handed over", "Submit", Leaves::LinkLost, 1, withdrawn},
        {"not found by the search, while the job is handed over", "Submit", Leaves::NotFound, 1, withdrawn},
        {"link lost, the job taken after the wait", "Submit", Leaves::LinkLostThenLate, 1,
         "SN=VT21G30000000003 left while its label waited, not printed: the print server did not answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrintCapture capture(host);
        BoxRecorder boxes;
        // Each case gets its own log file, named by its position in the array.
        LogCapture log(s_dir->file(QString("Log_Dir/left-%1.log").arg(&c - cases)));
        UseTemplate(true);
        MakeCurrent(kSn, 91);
        // The print result is set to 0 first, so the later check shows that nothing was booked.
        widget->Lists().UpdateCurrentDevice(91, [](DevInfo& dev) { dev.TestRuslut.qr_code_print_result = 0; });
        DevInfoLists& lists = widget->Lists();
        // The case values are copied into the callback, which runs on the print's helper thread.
        const std::string leavesDuring = c.leavesDuring;
        const Leaves leaves = c.leaves;
        // On the print's helper thread, as the library threads tell it.
        capture.system->SetOnCall([&lists, leavesDuring, leaves](const char* call) {
            if (call != leavesDuring)
                return;
            // NextCamera makes login 92 current, NotFound marks login 91 as left, and the other
            // two send a connect-failed event for login 91 through the SDK bridge.
            if (leaves == Leaves::NextCamera)
                lists.SetCurrentDevice(MakeDevice("VT21G30000000099", "127.0.2.92", 92, 1));
            else if (leaves == Leaves::NotFound)
                lists.MarkCurrentDeviceLeft(91);
            else
                DeviceEventBridge::OnSdkMessage(91, EVENT_CONNECTFAILED, nullptr, nullptr);
            // Past the label's wait of 5 s, whatever the machine's speed: the job is taken late.
            if (leaves == Leaves::LinkLostThenLate)
                std::this_thread::sleep_for(std::chrono::seconds(6));
        });
        // The print runs on this thread and waits, so any event of the camera leaving has to come
        // from the helper thread.
        Peer(*widget).onQRCodePrintEmit(kFull, kPart, kSn, "00:1A:2B:3C:4D:5E", "7Q2K9X");
        // The helper settles the job after the hand-over, or once it was taken late.
        EXPECT_TRUE(WaitFor([&] { return capture.system->Attempts() == c.attempts; }, 60000));
        // The callback is cleared only after the print system holds no more jobs, so it cannot
        // fire during the checks that follow.
        EXPECT_TRUE(capture.system->WaitUntilNoneHeld(60000));
        capture.system->SetOnCall(nullptr);
        for (const FakePrintSystem::Job& job : capture.system->Jobs())
            EXPECT_EQ(job.state, State::Cancelled) << "a job of the label prints";
        EXPECT_TRUE(host.Lines().isEmpty()) << qPrintable(host.Lines().join("; "));
        EXPECT_TRUE(boxes.texts.isEmpty());
        EXPECT_EQ(widget->Lists().CurrentDevice().TestRuslut.qr_code_print_result, 0);
        // The left mark is set in every case except NextCamera, where making a new device current
        // clears it.
        EXPECT_TRUE(widget->Lists().CurrentDeviceLeft() || leaves == Leaves::NextCamera);
        EXPECT_TRUE(WaitFor([&] { return log.Text().contains(c.logged); }, 60000)) << qPrintable(log.Text().right(800));
        // Neither of the print's success wordings may appear in the log.
        EXPECT_FALSE(log.Text().contains("printed)")) << qPrintable(log.Text().right(800));
        EXPECT_FALSE(log.Text().contains("the label prints")) << qPrintable(log.Text().right(800));
    }
}

TEST_F(FinishTest, AScanIsBookedOnlyForTheCameraItsDialogWasOpenedFor)
{
    UseTemplate(false);
    MakeCurrent(kSn, 91);
    // Opens the scan dialog for the current camera; it must stay on top of other windows.
    Peer(*widget).onQRCodeCheckSignalEmit(kFull, kPart);
    QPointer<CheckQRCodeDlg> first = Peer(*widget).m_pCheckQRCodeDlg;
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(Peer(*widget).m_bCheckQRCodeDlgOpen);
    // A matching scan books result 1, writes "qrocde is same" and closes the dialog.
    Scan(first, kPart);
    EXPECT_EQ(host.Lines(), QStringList{"qrocde is same"});
    EXPECT_EQ(widget->Lists().CurrentDevice().TestRuslut.qr_code_check_result, 1);
    EXPECT_FALSE(Peer(*widget).m_bCheckQRCodeDlgOpen) << "the dialog closed with the scan";

    // A second check replaces the dialog.
    host.panel->ClearAutoTestResults();
    // Each check replaces the dialog before it. Once the deferred deletes are processed, the first
    // and second dialogs are gone.
    Peer(*widget).onQRCodeCheckSignalEmit(kFull, kPart);
    QPointer<CheckQRCodeDlg> second = Peer(*widget).m_pCheckQRCodeDlg;
    Peer(*widget).onQRCodeCheckSignalEmit(kFull, kPart);
    QPointer<CheckQRCodeDlg> third = Peer(*widget).m_pCheckQRCodeDlg;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    ASSERT_TRUE(third);
    // A trailing space is enough for a mismatch, which books -1.
    Scan(third, kPart + " ");
    EXPECT_EQ(host.Lines(), QStringList{"!qrocde isn't same"});
    EXPECT_EQ(widget->Lists().CurrentDevice().TestRuslut.qr_code_check_result, -1);

    // A new chain of the same camera: still its label.
    MakeCurrent(kSn, 91);
    Peer(*widget).onQRCodeCheckSignalEmit(kFull, kPart);
    Peer(*widget).BeginChain();
    Scan(Peer(*widget).m_pCheckQRCodeDlg, kPart);
    EXPECT_EQ(widget->Lists().CurrentDevice().TestRuslut.qr_code_check_result, 1);

    // The next camera came before the scan: the scan is no verdict for it.
    MakeCurrent(kSn, 91);
    Peer(*widget).onQRCodeCheckSignalEmit(kFull, kPart);
    MakeCurrent("VT21G30000000009", 92);
    Scan(Peer(*widget).m_pCheckQRCodeDlg, kPart);
    EXPECT_TRUE(host.Lines().isEmpty());
    EXPECT_EQ(widget->Lists().CurrentDevice().TestRuslut.qr_code_check_result, 0);
}

TEST_F(FinishTest, TheScanDialogFollowsTheMainWindowOnlyWhileItIsOpen)
{
    MakeCurrent(kSn, 91);
    // With no dialog yet, showing the child windows does nothing.
    widget->ShowChildWindow(true);       // no dialog yet: nothing happens
    Peer(*widget).onQRCodeCheckSignalEmit(kFull, kPart);
    QPointer<CheckQRCodeDlg> dialog = Peer(*widget).m_pCheckQRCodeDlg;
    ASSERT_TRUE(dialog);
    widget->ShowChildWindow(false);
    EXPECT_TRUE(dialog->isHidden());
    EXPECT_TRUE(Peer(*widget).m_bCheckQRCodeDlgOpen) << "hidden with the main window, still waiting for its scan";
    widget->ShowChildWindow(true);
    EXPECT_TRUE(dialog->isVisible());
    Scan(dialog, kPart);
    ASSERT_FALSE(Peer(*widget).m_bCheckQRCodeDlgOpen);
    widget->ShowChildWindow(true);
    // A dialog that has been scanned either no longer exists or stays hidden.
    EXPECT_TRUE(!dialog || dialog->isHidden()) << "a scanned dialog does not come back";
}

// ---------------------------------------------------------------------------
// Submission

struct SubmitCase {
    const char* name;
    std::function<void(BackendSimulator&)> backend;
    bool pass;
    std::deque<int> answers;
    // countBefore and countAfter are UploadFailureCount before and after the submission; posts
    // counts the submit requests and cached the records handed to the cache.
    int countBefore;
    QStringList lines;
    QStringList boxes;
    int posts;
    size_t cached;
    int countAfter;
};

TEST_F(FinishTest, ASubmissionIsAcceptedRefusedRetriedOrCached)
{
    // With unreachable set, no request reaches the back end, so these cases count 0 posts.
    const auto none = [](BackendSimulator&) {};
    const auto unreachable = [](BackendSimulator& b) { b.SetRefusing(true); };
    const QString passed = "Hint|Test result: passed\n";
    const QString failed = "Hint|Test result: failed\n";
    // The failure texts come from GetSocketErrorMessage for -1 and 100, as the station builds
    // them.
    const QString unknown = "Upload result:failed, " + GetSocketErrorMessage(-1);
    const QString serverError = "Upload result:failed, " + GetSocketErrorMessage(100);
    const QString refusedByBackEnd = "Upload result:failed, refused";
    using B = QMessageBox;
    // Tracing the ret-5 case: the count goes from 3 to 4, the box asks whether to retry, and No
    // caches the record. At the fifth failure in a row (4 to 5) no box is shown. A negative ret
    // and an accepted post reset the count to 0. HTTP 500 caches the record without a retry
    // question.
    const SubmitCase cases[] = {
        {"accepted", none, true, {}, 2, {"submit success"}, {}, 1, 0, 0},
        {"accepted, failed device", none, false, {}, 0, {"submit success"}, {}, 1, 0, 0},
        {"refused with a positive ret: failed as in transport, its msg shown, answered No", [](BackendSimulator& b) {
             b.SetFault("test/data/submit", BackendSimulator::Fault::Ret, 5);
         },
         true, {B::No}, 3, {"!" + refusedByBackEnd}, {passed + refusedByBackEnd + "\n" + kRetryQuestion}, 1, 1, 4},
        {"refused with ret 100, the number of an error status: still its retry box, answered No",
         [](BackendSimulator& b) { b.SetFault("test/data/submit", BackendSimulator::Fault::Ret, 100); },
         true, {B::No}, 0, {"!" + refusedByBackEnd}, {passed + refusedByBackEnd + "\n" + kRetryQuestion}, 1, 1, 1},
        {"refused with ret 1 at the fifth failure in a row: silently cached", [](BackendSimulator& b) {
             b.SetFault("test/data/submit", BackendSimulator::Fault::Ret, 1);
         },
         true, {}, 4, {}, {}, 1, 1, 5},
        {"refused with a negative ret", [](BackendSimulator& b) {
             b.SetFault("test/data/submit", BackendSimulator::Fault::Ret, -7);
         },
         true, {}, 1, {"!" + refusedByBackEnd}, {passed + refusedByBackEnd}, 1, 0, 0},
        {"not JSON, answered No", [](BackendSimulator& b) {
             b.SetFault("test/data/submit", BackendSimulator::Fault::NotJson);
         },
         true, {B::No}, 0, {"!" + unknown}, {passed + unknown + "\n" + kRetryQuestion}, 1, 1, 1},
        {"not JSON, failed device dropped", [](BackendSimulator& b) {
             b.SetFault("test/data/submit", BackendSimulator::Fault::NotJson);
         },
         false, {B::No}, 0, {"!" + unknown}, {failed + unknown + "\n" + kRetryQuestion}, 1, 0, 1},
        {"not JSON, then accepted on Yes", [](BackendSimulator& b) {
             b.SetFault("test/data/submit", BackendSimulator::Fault::NotJson, 0, 1);
         },
         true, {B::Yes}, 0, {"submit success"}, {passed + unknown + "\n" + kRetryQuestion}, 2, 0, 0},
        {"HTTP 500: no retry, cached", [](BackendSimulator& b) {
             b.SetFault("test/data/submit", BackendSimulator::Fault::HttpStatus, 500);
         },
         true, {}, 0, {"!" + serverError}, {passed + serverError}, 1, 1, 1},
        {"the fifth failure in a row: silently cached", unreachable, true, {}, 4, {}, {}, 0, 1, 5},
        {"the fifth failure in a row: a failed device dropped", unreachable, false, {}, 4, {}, {}, 0, 0, 5},
    };
    for (const SubmitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The requests, faults and refusal of the back end are reset for each case.
        backend.ClearRequests();
        backend.ClearFaults();
        backend.SetRefusing(false);
        c.backend(backend);
        DevTestResult record = PassingRecord(kSn);
        // A failed bind makes total_result -1, as the last check expects.
        if (!c.pass)
            record.bind_result = -1;
        MakeCurrent(kSn, 91, record);
        host.cached.clear();
        // The failure count is set directly so that each case starts from its own streak.
        Peer(*widget).UploadFailureCount = c.countBefore;
        BoxAnswers boxes;
        boxes.answers = c.answers;
        SubmitFromWorker();
        // The done flag reads 1 after every submission, however it ended.
        EXPECT_EQ(Peer(*widget).m_iUploadDone.load(), 1);
        EXPECT_EQ(host.Lines(), c.lines);
        EXPECT_EQ(boxes.texts, c.boxes);
        EXPECT_EQ(SubmitRequests(), c.posts);
        EXPECT_EQ(host.cached.size(), c.cached);
        // Any cached copy is the camera's passed record, with total_result 1.
        if (!host.cached.empty()) {
            EXPECT_EQ(TextOf(host.cached[0].dev_sn), kSn);
            EXPECT_EQ(host.cached[0].total_result, 1);
        }
        EXPECT_EQ(Peer(*widget).UploadFailureCount.load(), c.countAfter);
        EXPECT_EQ(widget->Lists().CurrentDevice().TestRuslut.total_result, c.pass ? 1 : -1);
    }
    backend.SetRefusing(false);
}

TEST_F(FinishTest, AnUnreachableBackEndAnsweredYesYesNoPostsThreeTimesAndCachesOnce)
{
    // The refusing back end fails three posts in a row. Yes, Yes and No give three boxes, a count
    // of 3 and one cached record.
    backend.SetRefusing(true);
    MakeCurrent(kSn, 91, PassingRecord(kSn));
    host.cached.clear();
    Peer(*widget).UploadFailureCount = 0;
    BoxAnswers boxes;
    boxes.answers = {QMessageBox::Yes, QMessageBox::Yes, QMessageBox::No};
    // Each box's event loop may bring another submission: it is refused, not run inside.
    int nestedDone = -1;
    // Inside each box's event loop a second submission is started on the GUI thread. It is
    // refused, and it leaves m_iUploadDone at 0 while the running submission is still waiting.
    boxes.whileOpen = [&] {
        widget->slot_UploadCurrentDevTestResult();
        nestedDone = Peer(*widget).m_iUploadDone.load();
    };
    SubmitFromWorker();
    EXPECT_EQ(boxes.texts.size(), 3);
    for (const QString& text : boxes.texts) {
        EXPECT_TRUE(text.startsWith("Hint|Test result: passed\nUpload result:failed, ")) << text.toStdString();
        EXPECT_TRUE(text.endsWith(kRetryQuestion));
    }
    EXPECT_EQ(nestedDone, 0) << "the refused one leaves the running submission's wait alone";
    EXPECT_EQ(host.cached.size(), 1u);
    EXPECT_EQ(Peer(*widget).UploadFailureCount.load(), 3);
    EXPECT_EQ(Peer(*widget).m_iUploadDone.load(), 1);
    // The whole submission writes one line.
    EXPECT_EQ(host.Lines().size(), 1);
    backend.SetRefusing(false);
}

TEST_F(FinishTest, APassedRecordIsHeldInTheCacheWhileTheRetryBoxIsOpen)
{
    using B = QMessageBox;
    using F = BackendSimulator::Fault;
    // The first post of every case fails once as not JSON; the case's later fault shapes the posts
    // after it.
    const auto none = [](BackendSimulator&) {};
    const struct {
        const char* name;
        std::function<void(BackendSimulator&)> later;   // the posts after the first, which fails with -1
        bool pass;
        std::deque<int> answers;
        std::vector<size_t> heldWhileOpen;
        int posts;
        size_t cached;   // handed to the upload in the end
    } cases[] = {
        {"No: the held copy is uploaded", none, true, {B::No}, {1}, 1, 1},
        {"Yes, Yes, No: one copy, held throughout",
         [](BackendSimulator& b) { b.SetFault("test/data/submit", F::NotJson); }, true, {B::Yes, B::Yes, B::No},
         {1, 1, 1}, 3, 1},
        {"Yes, then accepted: the held copy is dropped", none, true, {B::Yes}, {1}, 2, 0},
        {"Yes, then refused with -2: the held copy is dropped",
         [](BackendSimulator& b) { b.SetFault("test/data/submit", F::Ret, -2); }, true, {B::Yes}, {1}, 2, 0},
        {"Yes, then HTTP 500: the held copy is uploaded",
         [](BackendSimulator& b) { b.SetFault("test/data/submit", F::HttpStatus, 500); }, true, {B::Yes}, {1}, 2, 1},
        {"Yes, then ret 100: asked again, the same copy held",
         [](BackendSimulator& b) { b.SetFault("test/data/submit", F::Ret, 100); }, true, {B::Yes, B::No}, {1, 1}, 2, 1},
        {"a failed device: nothing held", none, false, {B::No}, {0}, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.ClearRequests();
        backend.ClearFaults();
        // SetFault with 0 and 1 makes only the first post fail, as the "not JSON, then accepted on
        // Yes" case shows.
        backend.SetFault("test/data/submit", F::NotJson, 0, 1);
        c.later(backend);
        DevTestResult record = PassingRecord(kSn);
        if (!c.pass)
            record.bind_result = -1;
        MakeCurrent(kSn, 91, record);
        host.cached.clear();
        host.held.clear();
        // lastHeld counts copies held over all tests, so only the difference for this case is
        // checked.
        const uint64_t holdsBefore = host.lastHeld;
        Peer(*widget).UploadFailureCount = 0;
        BoxAnswers boxes;
        boxes.answers = c.answers;
        std::vector<size_t> heldWhileOpen;
        // Only retry boxes are checked. Each held copy must be this camera's passed record.
        boxes.whileOpen = [&] {
            if (!boxes.texts.last().endsWith(kRetryQuestion))
                return;
            heldWhileOpen.push_back(host.held.size());
            for (const auto& h : host.held) {
                EXPECT_EQ(TextOf(h.second.dev_sn), kSn);
                EXPECT_EQ(h.second.total_result, 1);
            }
        };
        SubmitFromWorker();
        EXPECT_EQ(heldWhileOpen, c.heldWhileOpen);
        EXPECT_EQ(SubmitRequests(), c.posts);
        // A passed record is held once per submission, however many boxes follow; a failed device
        // is never held.
        EXPECT_EQ(host.lastHeld - holdsBefore, c.pass ? 1u : 0u) << "one copy per submission";
        // Every held copy is released by the end, whether it was uploaded or dropped.
        EXPECT_TRUE(host.held.empty()) << "every held copy is released";
        EXPECT_EQ(host.cached.size(), c.cached);
    }
}

TEST_F(FinishTest, TheOrderTextComesFromAGoodReplyOnly)
{
    // The panel lives on the stack, so host.infoPanel is cleared before it goes.
    LeftBottomWidget panel(&host);
    host.infoPanel = &panel;
    auto* label = panel.findChild<QLabel*>("m_lbOrderDataDisplay");
    ASSERT_NE(label, nullptr);
    widget->SetOrderDetail("WO20240301-01", QString(), QString());
    Peer(*widget).slot_RefreshOrderInfo();
    // The text comes from the simulator's default order reply, asked for with order_sn.
    EXPECT_EQ(label->text(), "Order Num:WO20240301-01 \ntotal:500 Completed Num:120 operator:18 ");
    EXPECT_EQ(backend.Requests().back().query, "order_sn=WO20240301-01");

    // A non-zero ret, a num that is not a number and a reply that is not an object all leave the
    // label with its last good text.
    for (const char* reply : {R"({"ret":3,"msg":"no order"})", R"({"ret":0,"data":{"num":"many"}})", "[1,2]"}) {
        backend.SetReply("test/data/order/detail", reply);
        Peer(*widget).slot_RefreshOrderInfo();
        EXPECT_EQ(label->text(), "Order Num:WO20240301-01 \ntotal:500 Completed Num:120 operator:18 ") << reply;
    }
    host.infoPanel = nullptr;
}

TEST_F(FinishTest, EveryJobRequestRestartsTheHeartbeatOnTheGuiThread)
{
    // Runs the bind job's real body.
    const auto BindBody = [](const DevBindJob& job, AuxJobRun& run) { LeftTopWidgetTestPeer::DoBindDevJob(job, run); };
    MakeCurrent(kSn, 91);
    // The request must restart the timer with interval 1200000 in place of 5000.
    QTimer heartbeat;
    heartbeat.setInterval(5000);
    HeartbeatTimer = &heartbeat;
    // Each finished job emits sig_ThreadItemProcEnd once, so the count tells when each job has
    // ended.
    QSignalSpy ends(widget.get(), &LeftTopWidget::sig_ThreadItemProcEnd);
    auto job = std::make_unique<DevBindJob>();
    job->strSN = kSn;
    Peer(*widget).PostAuxJob(MakeAuxJob(AUX_MSG_BIND_DEV, std::move(job), BindBody), AUX_SOURCE_MANUAL);
    ASSERT_TRUE(WaitFor([&] { return ends.count() == 1; }));
    EXPECT_TRUE(heartbeat.isActive());
    EXPECT_EQ(heartbeat.interval(), 1200000);
    EXPECT_EQ(widget->Lists().CurrentDevice().TestRuslut.bind_result, 1);

    // Without a heartbeat timer the request goes all the same.
    HeartbeatTimer = nullptr;
    auto again = std::make_unique<DevBindJob>();
    again->strSN = kSn;
    Peer(*widget).PostAuxJob(MakeAuxJob(AUX_MSG_BIND_DEV, std::move(again), BindBody), AUX_SOURCE_MANUAL);
    ASSERT_TRUE(WaitFor([&] { return ends.count() == 2; }));
}

// ---------------------------------------------------------------------------
// The whole way

TEST_F(FinishTest, A4GAndATuyaCameraGoThroughTheChainToALabelAScanAndASubmittedRecord)
{
    PrintCapture capture(host);
    BoxAnswers boxes;
    UseTemplate(true);
    struct Way {
        TypedCamera camera;
        int testType;
        QString payloadStart;            // of the printed QR code
    };
    const QString backendHost = QString::fromStdString(backend.HostText());
    // The DUAL_LTE way uses test type 2 and its QR code starts with the back end's address. The
    // TUYA way uses test type 0 and its QR code starts with 7Q2K9X.
    const Way ways[] = {
        {DUAL_LTE, 2, "http://" + backendHost + "/api/url.php?v=0&s=bind://v1@t6:VT21G60000000004:"},
        {TUYA, 0, "7Q2K9X"},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.testType);
        // CurrentTestType decides which of the two ways the chain takes.
        CurrentTestType = way.testType;
        const SimCam cam = Camera(way.camera);
        host.panel->ClearAutoTestResults();
        const int pagesBefore = capture.Pages();
        StartChain(cam);
        // The chain must finish and open the scan dialog.
        ASSERT_TRUE(WaitFor([&] { return Finished() && Peer(*widget).m_pCheckQRCodeDlg; }, 60000))
            << host.Lines().join(" | ").toStdString();
        ASSERT_EQ(capture.Pages() - pagesBefore, 1);
        const QStringList decoded = capture.Decoded();
        ASSERT_EQ(decoded.size(), 1);
        EXPECT_TRUE(decoded[0].startsWith(way.payloadStart)) << decoded[0].toStdString();

        // The operator scans the label just printed.
        Scan(Peer(*widget).m_pCheckQRCodeDlg, decoded[0]);
        const QStringList lines = host.Lines();
        EXPECT_TRUE(lines.contains("print qr_code succeed"));
        EXPECT_TRUE(lines.contains("qrocde is same"));
        // No line may start with "!", the sign of a failed step.
        EXPECT_EQ(lines.filter(QRegularExpression("^!")), QStringList()) << lines.join(" | ").toStdString();
        const DevTestResult r = widget->Lists().CurrentDevice().TestRuslut;
        EXPECT_EQ(r.bind_result, 1);
        EXPECT_EQ(r.qr_code_print_result, 1);
        EXPECT_EQ(r.qr_code_check_result, 1);
        if (way.camera == DUAL_LTE) {
            EXPECT_EQ(r.result_4g, 1);
            EXPECT_EQ(r.vrl_result, 1);
            EXPECT_EQ(r.vrl_result2, 1);
        } else {
            EXPECT_EQ(r.tuya_authorize_result, 1);
            EXPECT_EQ(TextOf(r.tuya_uuid), "vt21tuya00000006");
        }

        // The submitted form must hold the camera's serial and total_result=1, with nothing cached
        // and no box shown.
        const size_t before = backend.Results().size();
        SubmitFromWorker();
        ASSERT_EQ(backend.Results().size(), before + 1);
        const QString form = QString::fromStdString(backend.Results().back());
        EXPECT_TRUE(form.contains("dev_sn=" + QString::fromLatin1(cam.sn) + "&")) << form.toStdString();
        EXPECT_TRUE(form.contains("&total_result=1")) << form.toStdString();
        EXPECT_TRUE(host.cached.empty());
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(" | ").toStdString();
    }
}

}  // namespace
