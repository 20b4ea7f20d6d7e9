// The controller's frame: construction, the panel's options, the run that
// starts and joins the workers, login states under the list locks, hand-offs.
#include "ControllerFixture.h"
#include "LeftTopWidgetTestPeer.h"

#include "ConfigPackage.h"

#include "AuxResponseInfo.h"
#include "BoxRecorder.h"
#include "CheckQRCodeDlg.h"
#include "HostAddressTable.h"
#include "JTimer.h"
#include "Log.h"
#include "ModalHook.h"
#include "SdkCallLog.h"
#include "TestConfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <cstring>

// Created in SetUpTestSuite and deleted in TearDownTestSuite, so it points to the suite's
// temporary application folder only while this suite's tests run.
TempAppDir* ControllerTest::s_dir = nullptr;

namespace {

// Looks up a named descendant of parent of type T and records a non-fatal failure naming the
// object when none matches. It still returns the null result, so a caller that must not go on
// without the widget needs an ASSERT of its own.
template <typename T>
T* Child(QWidget* parent, const char* name)
{
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Answers the next file dialog with path.
void ChooseFileNext(const QString& path)
{
    // The path is captured by value, so it outlives this call. A dialog that is not a file dialog
    // is rejected rather than accepted, so an unexpected box is dismissed instead of confirmed. A
    // file dialog gets the path selected and is accepted, as if the operator had picked it.
    ModalHook::Set([path](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        if (!files)
            return int(QDialog::Rejected);
        files->selectFile(path);
        return int(QDialog::Accepted);
    });
}

// Gathers the argument strings of every logged call to the named SDK function, in logged order. An
// empty list means no such call since the log was last cleared.
QStringList SdkCallsOf(const char* function)
{
    QStringList args;
    for (const SdkCall& call : SdkCallLog::Instance().CallsOf(QString::fromLatin1(function)))
        args << call.arguments;
    return args;
}

// The fixture's adapter list has five rows: two eth0 addresses and three wlan0 addresses, one of
// them 0.0.0.0. The box and the per-adapter address table are built from those rows.
TEST_F(ControllerTest, TheNetworkCardBoxListsEveryAddressOfEveryAdapter)
{
    Make();
    auto* box = Child<QComboBox>(widget.get(), "m_cbbNetworkCard");
    ASSERT_EQ(box->count(), 4);
    EXPECT_EQ(box->itemText(0), "[127.0.0.5]        [eth0]");
    EXPECT_EQ(box->itemText(3), "[127.0.1.8]        [wlan0]");
    EXPECT_EQ(QByteArray(g_DifNetWorkcardIp[1].m_szLocalIpList[0]), "127.0.1.7") << "0.0.0.0 is left out";
    // On construction the first item is current, and it is stored at once as the last used IP.
    EXPECT_EQ(Peer(*widget).CurrentIP(), "127.0.0.5");
    EXPECT_EQ(LastUseIP(), "127.0.0.5");

    // Index 2 is the first wlan0 address, since the two eth0 rows fill indexes 0 and 1. Choosing
    // it updates both the current IP and the stored last used IP.
    box->setCurrentIndex(2);
    EXPECT_EQ(Peer(*widget).CurrentIP(), "127.0.1.7");
    EXPECT_EQ(LastUseIP(), "127.0.1.7");

    // After the switch to a wlan0 address, m_szLocalMac still holds the eth0 bytes in
    // dash-separated form. m_strHostMac holds the wlan0 bytes as upper-case hex with a trailing
    // space.
    EXPECT_STREQ(Peer(*widget).m_szLocalMac, "02-11-22-33-44-55");
    EXPECT_EQ(Peer(*widget).m_strHostMac, "02AABBCCDDEE ");
    EXPECT_EQ(Peer(*widget).m_strToolVersion, "1.0.6.4");
}

// iTestMode is written before Make because the constructor reads it. In mode 0 only the auxiliary
// worker runs, and a request to the ID service is refused because its worker is absent.
TEST_F(ControllerTest, BuiltWithTheOptionsOnAndTheAuxiliaryThreadRunning)
{
    WriteSystemConfig([](SystemConfig& c) { c.iTestMode = 0; });
    Make();
    EXPECT_TRUE(Child<QCheckBox>(widget.get(), "check_AutoPlayVideo")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(widget.get(), "check_AutoUpgradeConfigFile")->isChecked());
    EXPECT_TRUE(Child<QLineEdit>(widget.get(), "le_SelectConfigFile")->isEnabled());
    EXPECT_TRUE(Child<QLineEdit>(widget.get(), "le_SelectConfigFile")->isReadOnly());
    EXPECT_EQ(Child<QComboBox>(widget.get(), "cbx_DevType")->count(), 5);
    EXPECT_EQ(Child<QPushButton>(widget.get(), "btn_BeginRun")->text(), "Begin Run");
    EXPECT_TRUE(Peer(*widget).Workers().IsAlive(StationWorkers::Aux));
    EXPECT_FALSE(Peer(*widget).Workers().IsAlive(StationWorkers::IdService)) << "test mode 0 has no ID service";
    EXPECT_FALSE(Peer(*widget).PostIdServiceRequest("127.0.0.21"));
    EXPECT_EQ(Peer(*widget).m_lstTelecomOperators.size(), 6);

    // The widget is destroyed before the configuration is rewritten, so the next Make reads mode 1
    // and starts the ID service worker.
    widget.reset();
    WriteSystemConfig([](SystemConfig& c) { c.iTestMode = 1; });
    Make();
    EXPECT_TRUE(Peer(*widget).Workers().IsAlive(StationWorkers::IdService));
    EXPECT_TRUE(Peer(*widget).PostIdServiceRequest("127.0.0.21"));
    // Mode 0 is put back because the configuration store is shared by every test in the suite;
    // otherwise later tests would start with an ID service worker.
    WriteSystemConfig([](SystemConfig& c) { c.iTestMode = 0; });
}

TEST_F(ControllerTest, TheLabelEditorIsAHiddenChild)
{
    Make();
    // ASSERT rather than EXPECT, so the two lines below never dereference a null editor.
    ASSERT_NE(Peer(*widget).m_pQRCodePrintSetting.data(), nullptr);
    EXPECT_EQ(Peer(*widget).m_pQRCodePrintSetting->parent(), widget.get());
    EXPECT_FALSE(Peer(*widget).m_pQRCodePrintSetting->isVisible());
}

// ---------------------------------------------------------------------------
// Begin Run

struct RunCase {
    // One Begin Run scenario. prepare changes the freshly built widget; box is the expected
    // message as BoxRecorder records it; running and threads are the expected run flag and worker
    // state after the click.
    const char* name;
    std::function<void(LeftTopWidget*)> prepare;
    const char* box;        // "title|text", or null for none
    bool running;
    bool threads;
};

// Each case builds a new widget, so the defaults (Auto Play and Auto Upgrade checked) hold unless
// prepare changes them. The cases run in order and share one package path: the third removes the
// file and the last writes it.
TEST_F(ControllerTest, BeginRunStartsOnlyWhatItMay)
{
    // No case before the third puts this path in the box, so with Auto Upgrade on the second case
    // sees an empty path and gets the "please select config file" error.
    const QString package = s_dir->file("order.tgz");
    const RunCase cases[] = {
        {"without Auto Play the flag toggles and no thread starts",
         [](LeftTopWidget* w) { Child<QCheckBox>(w, "check_AutoPlayVideo")->setChecked(false); }, nullptr, true,
         false},
        {"Auto Upgrade with an empty package path", [](LeftTopWidget*) {}, "Error|please select config file", false,
         false},
        {"a package that fails to unpack",
         [&](LeftTopWidget* w) {
             // The path is set and then the file is removed, so the unpack step fails and the run
             // does not start.
             Child<QLineEdit>(w, "le_SelectConfigFile")->setText(package);
             QFile::remove(package);
         },
         "|config file uncompress failed!", false, false},
        {"alarm upload without an alarm file",
         [](LeftTopWidget* w) {
             // Auto Upgrade is turned off so the package check cannot fire first. The alarm option
             // is on with an empty alarm box.
             Child<QCheckBox>(w, "check_AutoUpgradeConfigFile")->setChecked(false);
             Child<QCheckBox>(w, "check_AutoUploadAudioWarnFile")->setChecked(true);
         },
         "Error|please select audio alarm file", false, false},
        {"Extreme IPC needs no alarm file",
         [](LeftTopWidget* w) {
             // Index 4 is the type whose panel hides the alarm row (see the layout test). With it
             // selected, the checked alarm option demands no file and both workers start.
             Child<QComboBox>(w, "cbx_DevType")->setCurrentIndex(4);
             Child<QCheckBox>(w, "check_AutoUpgradeConfigFile")->setChecked(false);
             Child<QCheckBox>(w, "check_AutoUploadAudioWarnFile")->setChecked(true);
         },
         nullptr, true, true},
        {"a test range the search cannot use",
         [](LeftTopWidget* w) {
             // "abc.999.1" is not an IPv4 address, so Begin Run refuses with the message naming
             // the start IP and starts nothing.
             ConfigInfo config = w->ConfigSnapshot();
             config.m_IpSection = {true, "abc.999.1", "10.0.0"};
             w->SetConfig(config);
         },
         "Error|The test IP range of the settings cannot be used: start ip is not an IPv4 address like "
         "192.168.1.100. Correct it in the settings, then press Begin Run again.",
         false, false},
        {"a usable test range",
         [](LeftTopWidget* w) {
             ConfigInfo config = w->ConfigSnapshot();
             config.m_IpSection = {true, "127.0.0.10", "127.0.0.20"};
             w->SetConfig(config);
             Child<QCheckBox>(w, "check_AutoUpgradeConfigFile")->setChecked(false);
         },
         nullptr, true, true},
        {"a package that unpacks",
         [&](LeftTopWidget* w) {
             // Writes a package that does unpack at the same path the third case removed.
             s_dir->writeFile("order.tgz", ConfigPackage::Fixture());
             Child<QLineEdit>(w, "le_SelectConfigFile")->setText(package);
         },
         nullptr, true, true},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        c.prepare(widget.get());
        // Built after prepare, so boxes raised while preparing the case are not counted against
        // it.
        BoxRecorder boxes;
        // Delivers and drops events from construction and preparation, so host.events.back() below
        // comes from the click.
        ClearEvents();
        Peer(*widget).onBeginRunBtnClicked();
        // The click only posts its events; delivering them here lets FakeHost::customEvent record
        // them.
        QCoreApplication::sendPostedEvents(&host);
        EXPECT_EQ(boxes.texts, c.box ? QStringList{c.box} : QStringList());
        EXPECT_EQ(Peer(*widget).IsRunning(), c.running);
        // The search and stream-test workers start together or not at all; the Auto Play case
        // shows a run can be on with neither.
        EXPECT_EQ(Peer(*widget).Workers().IsAlive(StationWorkers::Search), c.threads);
        EXPECT_EQ(Peer(*widget).Workers().IsAlive(StationWorkers::StreamTest), c.threads);
        auto* button = Child<QPushButton>(widget.get(), "btn_BeginRun");
        EXPECT_EQ(button->text(), c.running ? "Stop Run" : "Begin Run");
        if (c.running) {
            // After a start the last event posted to the host is WM_RUN_STATE with word1 0. The
            // stop test shows word1 1 after a stop.
            EXPECT_EQ(host.events.back(), std::make_pair(int(WM_RUN_STATE), qint64(0)));
            EXPECT_FALSE(Child<QComboBox>(widget.get(), "cbx_DevType")->isEnabled());
            // A second click stops the run, so no workers outlive the case before the widget is
            // destroyed.
            Peer(*widget).onBeginRunBtnClicked();
            EXPECT_FALSE(Peer(*widget).IsRunning());
            EXPECT_EQ(button->text(), "Begin Run");
        }
        // Destroyed on every pass, so the next case's Make builds a fresh widget with default
        // options.
        widget.reset();
    }
}

TEST_F(ControllerTest, TheFileButtonsPutTheChosenFileInTheirBoxes)
{
#ifdef __SANITIZE_THREAD__
    // Skipped under the thread sanitizer only; other builds run the dialogs through ModalHook.
    GTEST_SKIP() << "Qt's file dialog runs a file-information thread whose locking the thread sanitizer cannot see";
#endif
    Make();
    Child<QCheckBox>(widget.get(), "check_AutoUploadAudioWarnFile")->setChecked(true);
    s_dir->writeFile("order.tgz", "x");
    s_dir->writeFile("alarm.mp3", "x");
    // Each answer is installed just before the click that opens its dialog. The alarm option was
    // checked first so the alarm button has a box to fill.
    ChooseFileNext(s_dir->file("order.tgz"));
    Child<QPushButton>(widget.get(), "btn_SelectConfigFile")->click();
    ChooseFileNext(s_dir->file("alarm.mp3"));
    Child<QPushButton>(widget.get(), "btn_SelectAudioWarnFile")->click();
    // A hook that rejects any dialog stands for the operator cancelling; the path chosen earlier
    // must survive it.
    ModalHook::Set([](QDialog*) { return int(QDialog::Rejected); });
    Child<QPushButton>(widget.get(), "btn_SelectConfigFile")->click();
    // Cleared so dialogs in later tests are not answered by this hook.
    ModalHook::Clear();
    EXPECT_EQ(Peer(*widget).ConfigFilePathText(), s_dir->file("order.tgz")) << "a cancelled choice keeps the path";
    EXPECT_EQ(Peer(*widget).AlarmFilePathText(), s_dir->file("alarm.mp3"));
}

TEST_F(ControllerTest, AStopJoinsBothWorkersAndReportsTheRunState)
{
    Make();
    Child<QCheckBox>(widget.get(), "check_AutoUpgradeConfigFile")->setChecked(false);
    Peer(*widget).onBeginRunBtnClicked();
    ASSERT_TRUE(Peer(*widget).Workers().IsAlive(StationWorkers::Search));
    // The stop must raise the lists' generation above this value.
    const uint64_t generation = widget->Lists().Generation();
    // Created after the start, so it counts only the emission made by the stop; that emission
    // carries -1 as its second argument.
    QSignalSpy gunBall(widget.get(), &LeftTopWidget::signalGunBallDevice);
    // Events from the start are dropped, so EventCodes below holds exactly the stop's three
    // events, in this order.
    ClearEvents();

    Peer(*widget).onBeginRunBtnClicked();
    QCoreApplication::sendPostedEvents(&host);
    EXPECT_FALSE(Peer(*widget).Workers().IsAlive(StationWorkers::Search));
    EXPECT_FALSE(Peer(*widget).Workers().IsAlive(StationWorkers::StreamTest));
    EXPECT_FALSE(Peer(*widget).IsStopping());
    EXPECT_GT(widget->Lists().Generation(), generation);
    ASSERT_EQ(gunBall.count(), 1);
    EXPECT_EQ(gunBall.at(0).at(1).toInt(), -1);
    EXPECT_EQ(EventCodes(), (std::vector<int>{WM_RESET_UI, WM_AUTO_PLAY_CHANGED, WM_RUN_STATE}));
    EXPECT_EQ(host.events.back().second, 1);
    EXPECT_TRUE(Child<QComboBox>(widget.get(), "cbx_DevType")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(widget.get(), "btn_BeginRun")->isEnabled());

    // A start after the stop gets fresh workers.
    Peer(*widget).onBeginRunBtnClicked();
    // The stop leaves no workers behind, so a new click starts new ones.
    EXPECT_TRUE(Peer(*widget).Workers().IsAlive(StationWorkers::StreamTest));
}

TEST_F(ControllerTest, ANetworkFailureStopsTheRunOnlyAfterTheReportingThreadWentOn)
{
    Make();
    // A run whose stream-test worker is ours: the stop must join the very
    // thread that reports the failure.
    Child<QCheckBox>(widget.get(), "check_AutoPlayVideo")->setChecked(false);
    // With Auto Play off the run starts but no worker threads are created (see the Begin Run
    // table), so the StreamTest slot is free for the test's own thread below.
    Peer(*widget).onBeginRunBtnClicked();
    ASSERT_TRUE(Peer(*widget).IsRunning());
    BoxRecorder boxes;
    bool runningWhileBoxOpen = false;
    // Runs while the error box is open and records whether the run was still on at that moment.
    boxes.whileOpen = [&] { runningWhileBoxOpen = Peer(*widget).IsRunning(); };
    bool stoppedAtLogOut = false;
    // Records whether the run had already stopped when the host's LogOut was called. Together with
    // the line above, this checks the order: box first, then the stop, then the logout.
    host.onLogOut = [&] { stoppedAtLogOut = !Peer(*widget).IsRunning(); };
    std::atomic<bool> reported{false};
    // The thread hands onUploadDataNetworkAnomalies to the GUI thread and blocks until it returns.
    // It then sets reported and sleeps in 50 ms steps while the run lasts, so the stop must end
    // that loop and join this thread.
    ASSERT_TRUE(Peer(*widget).Workers().Start(StationWorkers::StreamTest, [&] {
        Peer(*widget).HandOffs().Call([&] { Peer(*widget).StreamTestSide().onUploadDataNetworkAnomalies(); });
        reported = true;
        while (Peer(*widget).Workers().SleepWhileRunning(50)) {
        }
    }));

    // WaitFor pumps GUI events, which lets the hand-off be served. It gives up after the default
    // 10 seconds.
    ASSERT_TRUE(WaitFor([&] { return host.logOuts == 1; }));
    // True means the hand-off returned to the worker before the stop joined it, so the stop did
    // not block while that worker was still inside the hand-off.
    EXPECT_TRUE(reported.load());
    EXPECT_EQ(boxes.texts, QStringList{"Error|there is a problem with network connection. Please log in again"});
    EXPECT_TRUE(runningWhileBoxOpen);
    EXPECT_TRUE(stoppedAtLogOut);
    EXPECT_FALSE(Peer(*widget).Workers().IsAlive(StationWorkers::StreamTest));
}

TEST_F(ControllerTest, AStopAskedForInsideAHandOffJoinsOnceTheHandOffReturned)
{
    Make();
    Child<QCheckBox>(widget.get(), "check_AutoUpgradeConfigFile")->setChecked(false);
    Peer(*widget).onBeginRunBtnClicked();
    // As a submission box would: the operator stops the run while the GUI
    // thread serves a worker's hand-off.
    bool stoppingInside = false;
    bool buttonEnabledInside = true;
    // The stop is asked for inside a hand-off, where the workers cannot be joined yet. It is only
    // marked as stopping, and Begin Run is disabled until the join is done.
    Peer(*widget).HandOffs().Call([&] {
        Peer(*widget).onBeginRunBtnClicked();
        stoppingInside = Peer(*widget).IsStopping();
        buttonEnabledInside = Child<QPushButton>(widget.get(), "btn_BeginRun")->isEnabled();
    });
    EXPECT_TRUE(stoppingInside);
    EXPECT_FALSE(buttonEnabledInside) << "Begin Run stays disabled until the stop is over";
    EXPECT_FALSE(Peer(*widget).IsRunning());
    // Pumps events until the stop that was put off has joined the workers; only then is Begin Run
    // enabled again.
    ASSERT_TRUE(WaitFor([&] { return !Peer(*widget).IsStopping(); }));
    EXPECT_FALSE(Peer(*widget).Workers().IsAlive(StationWorkers::Search));
    EXPECT_TRUE(Child<QPushButton>(widget.get(), "btn_BeginRun")->isEnabled());
}

// ---------------------------------------------------------------------------
// Order configuration and panel rules

TEST_F(ControllerTest, AnOrderSetsTheTestTypeAndTheFourBoxesAndLocksThem)
{
    struct OrderCase {
        // Each field is copied into the TestConfig member of the same meaning below; type is the
        // device-type box index.
        int autoBegin, type, lock, autoPlay, upgrade, alarm;
    };
    // Four orders that vary every flag; types 2, 4, 0 and 3 are also the indexes the box must
    // show.
    const OrderCase cases[] = {{1, 2, 1, 1, 1, 0}, {0, 4, 0, 1, 0, 1}, {1, 0, 0, 0, 0, 0}, {0, 3, 1, 1, 1, 1}};
    const QString package = s_dir->file("order-package.tgz");
    // The package file exists, so its path goes into the box. missing.mp3 is never written, so the
    // alarm box stays empty.
    s_dir->writeFile("order-package.tgz", "x");
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.type);
        Make();
        BoxRecorder boxes;
        TestConfig config;
        config.is_manual_auto_test = c.autoBegin;
        config.test_dev_type = c.type;
        config.lock_param = c.lock;
        config.auto_test_mode = c.autoPlay;
        config.upload_config_file = c.upgrade;
        config.upload_audio_alarm_file = c.alarm;
        // 0 is returned in every case, even with the alarm file missing.
        EXPECT_EQ(widget->ApplyTestConfig(config, package, s_dir->file("missing.mp3")), 0);
        EXPECT_EQ(widget->ConfigSnapshot().m_ManualAutoTest.bAutoBeginRun, c.autoBegin != 0);
        EXPECT_EQ(Child<QComboBox>(widget.get(), "cbx_DevType")->currentIndex(), c.type);
        EXPECT_EQ(CurrentTestType.load(), c.type);
        EXPECT_EQ(Child<QCheckBox>(widget.get(), "check_LockParameter")->isChecked(), c.lock != 0);
        EXPECT_EQ(Child<QCheckBox>(widget.get(), "check_AutoPlayVideo")->isChecked(), c.autoPlay != 0);
        EXPECT_EQ(Child<QCheckBox>(widget.get(), "check_AutoUpgradeConfigFile")->isChecked(), c.upgrade != 0);
        EXPECT_EQ(Child<QCheckBox>(widget.get(), "check_AutoUploadAudioWarnFile")->isChecked(), c.alarm != 0);
        EXPECT_EQ(Peer(*widget).ConfigFilePathText(), package);
        EXPECT_EQ(Peer(*widget).AlarmFilePathText(), QString()) << "a missing file is not put in the box";
        // All five controls end disabled whatever lock_param says, because the order itself locks
        // them.
        for (const char* name : {"cbx_DevType", "check_LockParameter", "check_AutoPlayVideo",
                                 "check_AutoUpgradeConfigFile", "check_AutoUploadAudioWarnFile"})
            EXPECT_FALSE(Child<QWidget>(widget.get(), name)->isEnabled()) << name;
        // Setting the lock from an order shows no box, unlike the operator's click in the next
        // test.
        EXPECT_TRUE(boxes.texts.isEmpty()) << "the lock warning is for the operator's own click";
        widget.reset();
    }
}

TEST_F(ControllerTest, TheOperatorsLockClickWarnsAndTheTypeBoxResetsTheOptions)
{
    Make();
    BoxRecorder boxes;
    // A change made here fires the same handler as an operator's click, so the red hint box
    // appears and the lock flag is set.
    Child<QCheckBox>(widget.get(), "check_LockParameter")->setChecked(true);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].startsWith("Hint|<font size='20' color='red'> When checked"));
    EXPECT_TRUE(Peer(*widget).m_bLockParameter);

    ClearEvents();
    // Choosing type 3 unchecks the lock, checks alarm upload, and posts WM_TEST_TYPE_CHANGED to
    // the host with word1 3.
    Child<QComboBox>(widget.get(), "cbx_DevType")->setCurrentIndex(3);
    QCoreApplication::sendPostedEvents(&host);
    EXPECT_FALSE(Child<QCheckBox>(widget.get(), "check_LockParameter")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(widget.get(), "check_AutoUploadAudioWarnFile")->isChecked());
    EXPECT_TRUE(std::find(host.events.begin(), host.events.end(), std::make_pair(int(WM_TEST_TYPE_CHANGED), qint64(3))) !=
                host.events.end());

    // Unchecking Auto Play also unchecks Auto Upgrade and disables Begin Run.
    Child<QCheckBox>(widget.get(), "check_AutoPlayVideo")->setChecked(false);
    EXPECT_FALSE(Child<QCheckBox>(widget.get(), "check_AutoUpgradeConfigFile")->isChecked());
    EXPECT_FALSE(Child<QPushButton>(widget.get(), "btn_BeginRun")->isEnabled());
}

TEST_F(ControllerTest, ThePanelLayoutFollowsItsSizeAndTestType)
{
    Make();
    // 480 x 376 is the panel's size on a 1920 x 1040 screen, as the NeededHeight check below
    // states.
    widget->resize(480, 376);
    widget->InitComboBoxStyle();
    EXPECT_EQ(Child<QPushButton>(widget.get(), "btn_BeginRun")->geometry(), QRect(0, 5, 120, 30));
    auto* group = Child<QGroupBox>(widget.get(), "group_ConfigItem");
    EXPECT_EQ(group->geometry(), QRect(0, 37, 470, 326));
    // The network-card box follows its caption, which takes its text's width,
    // and takes the rest of the row.
    const QRect caption = Child<QLabel>(widget.get(), "m_lbNetworkCard")->geometry();
    const QRect box = Child<QComboBox>(widget.get(), "m_cbbNetworkCard")->geometry();
    EXPECT_EQ(caption.topLeft(), QPoint(124, 10));
    EXPECT_EQ(box.y(), 10);
    EXPECT_EQ(box.x(), caption.right() + 4);
    // The box's right edge ends 11 pixels inside the 480-pixel width, that is at x 469.
    EXPECT_EQ(box.right(), 480 - 11);
    // The rows keep the form's spacing and start below the group's title, which
    // a wider font makes taller.
    const int shift = Child<QWidget>(widget.get(), "check_LockParameter")->y() - 15;
    EXPECT_GE(shift, 0);
    EXPECT_GE(shift + 15, group->contentsRect().top());
    // Form position y 132 plus the shift, with a fixed width of 430.
    EXPECT_EQ(Child<QLineEdit>(widget.get(), "le_SelectConfigFile")->geometry(), QRect(10, 132 + shift, 430, 22));
    const QRect browse = Child<QPushButton>(widget.get(), "btn_SelectAudioWarnFile")->geometry();
    // The browse button's top-right corner is fixed at x 466, and it is at least 22 pixels wide,
    // so it grows leftwards with the font.
    EXPECT_EQ(browse.topRight(), QPoint(466, 207 + shift));
    EXPECT_GE(browse.width(), 22);
    EXPECT_FALSE(Child<QWidget>(widget.get(), "le_SelectAudioWarnFile")->isHidden());
    EXPECT_LE(widget->NeededHeight(), 376);   // the form's rows fit the panel of a 1920 x 1040 screen
    // Captions are never cut, whatever the font's width.
    for (const char* name : {"check_LockParameter", "check_AutoPlayVideo", "check_AutoUpgradeConfigFile",
                             "lb_SelectConfigFile", "check_AutoUploadAudioWarnFile", "lb_SelectAudioFWarnFile"}) {
        const QWidget* text = Child<QWidget>(widget.get(), name);
        // Each caption is at least as wide as its size hint and ends by x 460, so no text is cut.
        EXPECT_GE(text->width(), text->sizeHint().width()) << name;
        EXPECT_LE(text->geometry().right(), 460) << name;
    }

    // Type index 4 hides the whole alarm row and unchecks the alarm option once the style is
    // applied again.
    Child<QComboBox>(widget.get(), "cbx_DevType")->setCurrentIndex(4);
    widget->InitComboBoxStyle();
    for (const char* name : {"check_AutoUploadAudioWarnFile", "lb_SelectAudioFWarnFile", "le_SelectAudioWarnFile",
                             "btn_SelectAudioWarnFile"})
        EXPECT_TRUE(Child<QWidget>(widget.get(), name)->isHidden()) << name;
    EXPECT_FALSE(Child<QCheckBox>(widget.get(), "check_AutoUploadAudioWarnFile")->isChecked());
}

// ---------------------------------------------------------------------------
// Login states and the list locks

TEST_F(ControllerTest, LoginEventsWhileAWorkerWalksTheLists)
{
    Make();
    constexpr int kDevices = 40;
    for (int i = 1; i <= kDevices; ++i) {
        // Device i gets serial VT plus 1000000000000 + i (for example VT1000000000007 for i = 7),
        // address 127.0.2.i and login handle i.
        const QByteArray sn = "VT" + QByteArray::number(qint64(1000000000000) + i);
        const QByteArray ip = "127.0.2." + QByteArray::number(i);
        const DevInfo dev = MakeDevice(sn.constData(), ip.constData(), i, 0);
        // The same device goes into all three lists, so one status change must reach every copy.
        Lists(*widget).m_vecSearchDevsInfo.push_back(dev);
        Lists(*widget).m_vecSearchReadyDevsInfo.push_back(dev);
        Lists(*widget).m_vecImageStreamTestDevsInfo.push_back(dev);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> passes{0};
    // A second thread reads the lists through the lookups that take their locks, and takes
    // m_lockReady then m_lockStream itself, while this thread writes login statuses.
    std::thread walker([&] {
        while (!stop.load()) {
            // The probe reuses device 7's serial with an address that is in no list.
            const DevInfo probe = MakeDevice("VT1000000000007", "127.0.3.1", 0, 0);
            widget->Lists().IsExitDevByIP(probe);
            widget->Lists().IsDevInSearchReadyDevsInfo(probe);
            widget->Lists().IsDevInImageStreamTestDevsInfo(probe);
            {
                std::lock_guard<ListLock> ready(Lists(*widget).m_lockReady);
                std::lock_guard<ListLock> stream(Lists(*widget).m_lockStream);
                for (const DevInfo& dev : Lists(*widget).m_vecSearchReadyDevsInfo)
                    (void)dev.lLoginStatus;
            }
            ++passes;
        }
    });
    SdkCallLog::Instance().Clear();
    // 20 rounds over the 40 handles. Round 19 decides each final status: for i = 2, (19 + 2) % 2
    // is 1, so 1; for i = 1 it is 0, so -1.
    for (int round = 0; round < 20; ++round) {
        for (int i = 1; i <= kDevices; ++i)
            Peer(*widget).SetDevLoginStatus(i, (round + i) % 2 ? 1 : -1);
    }
    // Handle 999 is in no list, so it changes nothing and sends no SDK call.
    Peer(*widget).SetDevLoginStatus(999, 1);
    // Makes sure the walker finished some full passes before it is stopped and joined.
    ASSERT_TRUE(WaitFor([&] { return passes.load() > 10; }));
    stop = true;
    walker.join();
    for (int i = 1; i <= kDevices; ++i) {
        const int64_t expected = (19 + i) % 2 ? 1 : -1;
        EXPECT_EQ(Lists(*widget).m_vecSearchDevsInfo[i - 1].lLoginStatus, expected);
        EXPECT_EQ(Lists(*widget).m_vecSearchReadyDevsInfo[i - 1].lLoginStatus, expected);
        EXPECT_EQ(Lists(*widget).m_vecImageStreamTestDevsInfo[i - 1].lLoginStatus, expected);
    }
    // No current device: no serial-number query; an unknown handle sends nothing.
    EXPECT_TRUE(SdkCallsOf("FC_Loc_IoTQuery").isEmpty());
    // One FC_Loc_SetLoginOption per call with a known handle: 20 x 40 = 800; handle 999 adds none.
    EXPECT_EQ(SdkCallsOf("FC_Loc_SetLoginOption").size(), 20 * kDevices);
}

TEST_F(ControllerTest, ALoginOfASearchedDeviceAsksTheCurrentDeviceForItsSerialNumber)
{
    Make();
    Lists(*widget).m_vecSearchDevsInfo.push_back(MakeDevice("VT1000000000001", "127.0.2.1", 31, 0));
    // The current device has handle 32; the searched device that logs in has handle 31.
    widget->Lists().SetCurrentDevice(MakeDevice("VT1000000000002", "127.0.2.2", 32, 1));
    SdkCallLog::Instance().Clear();
    // The login of handle 31 sends one FC_Loc_IoTQuery, addressed to the current device's handle
    // 32.
    Peer(*widget).SetDevLoginStatus(31, 1);
    EXPECT_EQ(SdkCallsOf("FC_Loc_IoTQuery").size(), 1);
    EXPECT_TRUE(SdkCallsOf("FC_Loc_IoTQuery").value(0).startsWith("32,1019,"));
    // A status of -1 sends no further query.
    Peer(*widget).SetDevLoginStatus(31, -1);
    EXPECT_EQ(SdkCallsOf("FC_Loc_IoTQuery").size(), 1);
}

TEST_F(ControllerTest, SingleFixedAddressModeBeginsTheTestOrAsksForTheAlarmFileOutsideTheLock)
{
    Make();
    ConfigInfo config = widget->ConfigSnapshot();
    config.m_SystemConfig.iSingleFixedIPTestMode = 1;
    widget->SetConfig(config);
    DevInfo streaming = MakeDevice("VT1000000000001", "127.0.2.1", 41, 0);
    // The device is given a non-zero real handle before it enters the search and ready lists.
    DevStore(streaming.lRealHandle, int64_t(7));
    Lists(*widget).m_vecSearchDevsInfo.push_back(streaming);
    Lists(*widget).m_vecSearchReadyDevsInfo.push_back(streaming);

    // Counts WM_BEGIN_AUTO_TEST events as they reach the widget. It returns false so the widget
    // still handles them.
    struct BeginCounter : QObject {
        int begins = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == static_cast<QEvent::Type>(WM_BEGIN_AUTO_TEST))
                ++begins;
            return false;
        }
    } counter;
    widget->installEventFilter(&counter);

    ClearEvents();
    // A login in single fixed address mode posts one begin event to the widget and only
    // WM_RESET_UI to the host.
    Peer(*widget).SetDevLoginStatus(41, 1);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(counter.begins, 1);
    EXPECT_EQ(EventCodes(), std::vector<int>{WM_RESET_UI});
    EXPECT_EQ(Lists(*widget).m_vecSearchReadyDevsInfo[0].lLoginStatus, 1);

    // Alarm upload on without a file: the box, shown with the search list free.
    Child<QCheckBox>(widget.get(), "check_AutoUploadAudioWarnFile")->setChecked(true);
    BoxRecorder boxes;
    bool searchLockHeld = true;
    // Checks whether this thread holds the search list lock while the box is open; the box must be
    // shown with that lock free.
    boxes.whileOpen = [&] { searchLockHeld = Lists(*widget).m_lockSearch.RankHeldByThisThread(); };
    // The logout writes -1; the login after it finds alarm upload on with no file, so it shows the
    // error instead of posting a begin, and the count stays 1.
    Peer(*widget).SetDevLoginStatus(41, -1);
    Peer(*widget).SetDevLoginStatus(41, 1);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(boxes.texts, QStringList{"Error|please select audio alarm file"});
    EXPECT_FALSE(searchLockHeld);
    EXPECT_EQ(counter.begins, 1);
    EXPECT_EQ(Lists(*widget).m_vecSearchDevsInfo[0].lLoginStatus, 1);
    // The error ends the pass after the search list got 1, so the ready list keeps the -1 from the
    // logout.
    EXPECT_EQ(Lists(*widget).m_vecSearchReadyDevsInfo[0].lLoginStatus, -1) << "the pass ends before the ready list";
    widget->removeEventFilter(&counter);
}

// ---------------------------------------------------------------------------
// Events, waits and the QR dialog

TEST_F(ControllerTest, BeginAutoTestClearsTheStepTimersOfALoggedInDevice)
{
    Make();
    // Ten-minute timers, so neither fires during the test; their ids show whether the begin
    // handler killed them.
    Peer(*widget).m_AutoSteps[STEP_SN].iTimerId = widget->startTimer(600000);
    Peer(*widget).m_AutoSteps[STEP_4G].iTimerId = widget->startTimer(600000);
    Peer(*widget).m_bManalAutoTesting = true;
    // With no current device the handler leaves the timers alone.
    QCoreApplication::postEvent(widget.get(), new VantrelEvent(WM_BEGIN_AUTO_TEST, 0, 0));
    QCoreApplication::sendPostedEvents(widget.get());
    EXPECT_NE(Peer(*widget).m_AutoSteps[STEP_SN].iTimerId, 0) << "no device is logged in";

    // A stopped device: the chain's start sends nothing and starts no step.
    DevInfo stopped = MakeDevice("VT1000000000001", "127.0.2.1", 51, 1);
    // The device is logged in but its stop flag is set. The begin handler then clears every step
    // timer and requests a manual stop.
    DevStore(stopped.lStopFlag, int64_t(1));
    widget->Lists().SetCurrentDevice(stopped);
    QCoreApplication::postEvent(widget.get(), new VantrelEvent(WM_BEGIN_AUTO_TEST, 0, 0));
    QCoreApplication::sendPostedEvents(widget.get());
    for (const AutoStepSlot& slot : Peer(*widget).m_AutoSteps)
        EXPECT_EQ(slot.iTimerId, 0);
    EXPECT_TRUE(Peer(*widget).m_bManualAutoStopRequest);
}

TEST_F(ControllerTest, AWaitForThePictureTellsWhetherItStillServesTheSameDevice)
{
    Make();
    widget->Lists().SetCurrentDevice(MakeDevice("VT1000000000001", "127.0.2.1", 61, 1));
    // A video result of 1 means the picture was already seen, so the wait returns true at once.
    widget->Lists().UpdateCurrentDevice(61, [](DevInfo& dev) { dev.TestRuslut.m_iTestVideo = 1; });
    EXPECT_TRUE(Peer(*widget).WaitWithEventLoop()) << "a picture already seen needs no wait";

    widget->Lists().UpdateCurrentDevice(61, [](DevInfo& dev) { dev.TestRuslut.m_iTestVideo = 0; });
    // A 1 ms video timer ends the wait; its time-out writes -1 to the video result, and the
    // current device is unchanged, so the result is true.
    Peer(*widget).m_pVideoTimer->start(1);
    EXPECT_TRUE(Peer(*widget).WaitWithEventLoop()) << "ended by the video time-out, same device";
    EXPECT_EQ(widget->Lists().CurrentDevice().TestRuslut.m_iTestVideo, -1) << "the time-out judged the video";
    widget->Lists().UpdateCurrentDevice(61, [](DevInfo& dev) { dev.TestRuslut.m_iTestVideo = 0; });

    // Once the wait runs, the stream-test thread moves on to the next device.
    std::thread next;
    // The zero-delay timer fires inside the wait's event loop and starts a thread that makes
    // handle 62 current, so the wait returns false.
    QTimer::singleShot(0, widget.get(), [&] {
        next = std::thread(
            [&] { widget->Lists().SetCurrentDevice(MakeDevice("VT1000000000002", "127.0.2.2", 62, 1)); });
    });
    EXPECT_FALSE(Peer(*widget).WaitWithEventLoop()) << "another device became current meanwhile";
    // Joined before reading the current device, so the thread's write has finished.
    next.join();
    EXPECT_EQ(widget->Lists().CurrentLoginHandle(), 62);
}

TEST_F(ControllerTest, TheModelFillsItsFieldAndAMismatchedTypeFailsTheDevice)
{
    Make();
    DevInfo dev = MakeDevice("VT1000000000001", "127.0.2.1", 81, 1);
    // "IPC_" + 80 'M' + "_V2". The model part is longer than the model field.
    const QByteArray identify = "IPC_" + QByteArray(80, 'M') + "_V2";
    SetResultText(dev.szFileSystemIdentify, identify.constData());
    // Filled with 'x' so any byte the model fill does not write stays visible.
    std::memset(dev.szModel, 'x', sizeof(dev.szModel));
    widget->Lists().SetCurrentDevice(dev);
    // The model is cut to the first 63 'M's and terminated in the 64-byte field.
    EXPECT_EQ(Peer(*widget).IsSpecialModel(), 0);
    const DevInfo after = widget->Lists().CurrentDevice();
    EXPECT_EQ(QByteArray(after.szModel, 63), QByteArray(63, 'M'));
    EXPECT_EQ(after.szModel[63], '\0') << "64-byte field, terminator kept";

    widget->Lists().ClearCurrentDevice();
    // -1 with no current device.
    EXPECT_EQ(Peer(*widget).IsSpecialModel(), -1) << "no current device";

    DevTypeInfo type;
    // Type 4 passes when the current test type is 1 and fails the device when it is 0.
    type.eType = 4;
    CurrentTestType = 1;
    Peer(*widget).m_bTestNormal = true;
    Peer(*widget).JudgeTestModel(type);
    EXPECT_TRUE(Peer(*widget).m_bTestNormal);
    CurrentTestType = 0;
    Peer(*widget).JudgeTestModel(type);
    EXPECT_FALSE(Peer(*widget).m_bTestNormal);
}

TEST_F(ControllerTest, TheQrScanDialogFollowsThePanelAndLendsItTheKeyboard)
{
    Make();
    widget->show();
    // Opening a scan shows the dialog and lends it the video keyboard through the host.
    Peer(*widget).onQRCodeCheckSignalEmit("code", "part");
    QPointer<CheckQRCodeDlg> dialog = Peer(*widget).m_pCheckQRCodeDlg;
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(host.lentTo, dialog.data()) << "the video window lends it the keyboard";
    // While the scan is open, the dialog hides and shows with the panel.
    widget->hide();
    EXPECT_FALSE(dialog->isVisible());
    widget->show();
    EXPECT_TRUE(dialog->isVisible()) << "an open scan comes back with the panel";

    // Closing clears the open flag, so the dialog no longer comes back with the panel.
    dialog->close();
    EXPECT_FALSE(Peer(*widget).m_bCheckQRCodeDlgOpen);
    widget->hide();
    widget->show();
    EXPECT_FALSE(dialog->isVisible()) << "a closed scan stays closed";

    // The next scan's dialog takes the loan; the one it replaces is off the screen at once.
    Peer(*widget).onQRCodeCheckSignalEmit("code", "part");
    EXPECT_TRUE(dialog->isHidden());
    EXPECT_EQ(host.lentTo, Peer(*widget).m_pCheckQRCodeDlg.data());
}

TEST_F(ControllerTest, JobsOfEveryKindAreFreedWhetherTakenOrRefused)
{
    Make();
    // Posts one job of each kind and returns only the talk job's result. The response buffer is
    // allocated with new[] and owned by the job.
    auto jobs = [&] {
        Peer(*widget).PostQRCodeJob(AUX_MSG_PRINT_QRCODE, AUX_SOURCE_AUTO);
        Peer(*widget).PostQRCodeJob(AUX_MSG_CHECK_QRCODE, AUX_SOURCE_MANUAL);
        Peer(*widget).Post4GJob(true);
        Peer(*widget).PostBindJob();
        Peer(*widget).PostAuthorizeJob();
        AuxResponsePtr status(new AuxResponseInfo);
        status->pResponse = new char[16]();
        return Peer(*widget).PostTalkJob(std::move(status));
    };
    EXPECT_TRUE(jobs());
    // Closing the auxiliary worker's queue makes the second round's posts be refused.
    Peer(*widget).Workers().RequestStop(StationWorkers::Aux);
    EXPECT_FALSE(jobs()) << "a closed queue refuses the post, which frees the job";
    // The leak check of the test build proves every job was freed.
}

}  // namespace
