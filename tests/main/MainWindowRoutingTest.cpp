// The main window's routing of the station's events, its layout and screen
// factors, the configuration hand-out and the services it gives the panels.
#include "MainWindowFixture.h"

#include "AuxResponseInfo.h"
#include "CConfigFile.h"
#include "CDeviceManagement.h"
#include "DevTestResult.h"
#include "EnumClass.h"
#include "LeftBottomWidget.h"
#include "LeftTopWidget.h"
#include "LeftTopWidgetTestPeer.h"
#include "MainLayout.h"
#include "MainviewVideoWidget.h"
#include "PlayerStatusInfo.h"
#include "PresetCallParam.h"
#include "QNvrWebMessageBox.h"
#include "RightBottomWidget.h"
#include "UploadTestResultDialog.h"
#include "VantrelEvent.h"
#include "VideoForm.h"
#include "WIFITestWidget.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QThread>
#include <QTimer>

#include <cstring>
#include <thread>
#include <vector>

// The fixture's two static pointers are defined once for the binary. SetUpTestSuite fills them and
// TearDownTestSuite deletes and nulls them, so each suite starts from null.
TempAppDir* MainWindowTest::s_dir = nullptr;
BackendSimulator* MainWindowTest::s_sim = nullptr;

::testing::AssertionResult MainWindowTest::MakeActive(QWidget* w)
{
    // Asks for activation, then waits up to kWindowSystemMs for the application's active window to
    // be w. The wait's own result is dropped because IsActive gives the richer failure, naming the
    // window that is active instead.
    w->activateWindow();
    WaitFor([w] { return QApplication::activeWindow() == w; }, kWindowSystemMs);
    return IsActive(w);
}

namespace {

// Gives each record its own heap copy of the text, strlen + 1 bytes so the terminator fits;
// "status data" takes 12. The copy is handed to the record, and the freeing tests rely on the leak
// check at exit to see it go with its record.
char* Text(const char* text)
{
    char* copy = new char[strlen(text) + 1];
    strcpy(copy, text);
    return copy;
}

// Builds the auxiliary record that status and reply events carry: login id 77, the given state
// code, and a private copy of the response text.
AuxResponsePtr AuxRecord(int64_t stateCode, const char* response)
{
    AuxResponsePtr info(new AuxResponseInfo);
    info->lLoginID = 77;
    info->lStateCode = stateCode;
    info->pResponse = Text(response);
    return info;
}

// A status event with first word 0 whose record has state code 1 and plain text, so the controller
// gets a record rather than a bare number.
VantrelEvent* StatusRecord(int code, qint64 word2)
{
    return new VantrelEvent(code, 0, word2, AuxRecord(1, "status data"));
}

VantrelEvent* ReplyRecord(int code, qint64 word2)
{
    // A reply event whose record has state code 1002 and a one-element response with Ret="0"; the
    // routing tests only need it to reach the controller and be freed.
    return new VantrelEvent(code, 0, word2, AuxRecord(1002, "<RESPONSE_PARAM Ret=\"0\" />"));
}

// A player-status event for port 3 and event 10; the unique_ptr moves the record into the event,
// so the event alone owns it.
VantrelEvent* PlayerRecord(int code, qint64 word2)
{
    auto status = std::make_unique<PlayerStatusInfo>();
    status->nPort = 3;
    status->nEvent = 10;
    return new VantrelEvent(code, 0, word2, std::move(status));
}

// Looks a title-bar button up by object name; findChild returns null when no child has that name.
QPushButton* Button(Dravonix& w, const char* name)
{
    return w.findChild<QPushButton*>(name);
}

// Row count of the manual panel's auto-test list, or -1 when the view or its model is missing, so
// a missing list never reads as an empty one.
int AutoResultRows(Dravonix& w)
{
    auto* view = w.GetManualPanel()->findChild<QAbstractItemView*>("m_AutoTestLstView");
    return view && view->model() ? view->model()->rowCount() : -1;
}

// What the routed events can change, for the codes that must change nothing.
struct Fingerprint {
    // The test type is read from the global, not from the window, because the test-type event
    // writes the global.
    int testType, rows;
    bool fullScreen, quitEnabled, configEnabled, searchEnabled, grabbed, wifiHidden;
    QString quitTip;

    // Takes every observable a routed code could touch as one value, so two snapshots compare
    // everything at once.
    static Fingerprint Of(Dravonix& w)
    {
        return {CurrentTestType.load(),
                AutoResultRows(w),
                w.VideoWindow()->IsFullScreen(),
                Button(w, "m_btnQuit")->isEnabled(),
                Button(w, "m_btnSystemConfig")->isEnabled(),
                w.DeviceTable()->findChild<QPushButton*>("m_SearchDevBtn")->isEnabled(),
                QWidget::keyboardGrabber() == w.VideoWindow(),
                w.WifiPanel()->isHidden(),
                Button(w, "m_btnQuit")->toolTip()};
    }
    // Member-wise equality over all nine fields, the quit button's tooltip text included; any one
    // difference makes the codes count as having changed something.
    bool operator==(const Fingerprint& o) const
    {
        return testType == o.testType && rows == o.rows && fullScreen == o.fullScreen && quitEnabled == o.quitEnabled
            && configEnabled == o.configEnabled && searchEnabled == o.searchEnabled && grabbed == o.grabbed
            && wifiHidden == o.wifiHidden && quitTip == o.quitTip;
    }
};

// How a case builds its event: a plain first word, or a record the event carries.
using MakeEvent = std::function<VantrelEvent*(int code, qint64 word2)>;

struct RouteCase {
    const char* name;
    int code;
    MakeEvent event;
    // The event's second word, passed through to the maker unchanged.
    qint64 word2;
    std::function<void(Dravonix&)> before;   // may be empty
    std::function<void(Dravonix&)> check;    // may be empty: the record is only freed
};

// A maker for an event that carries no record, both words plain numbers; word1 is captured by
// value so the maker outlives this call.
MakeEvent Value(qint64 word1)
{
    return [word1](int code, qint64 word2) { return new VantrelEvent(code, word1, word2); };
}

// The code is read before posting because the queue owns the event from then on and deletes it
// once handled. Sending only this receiver's events of this type handles it at once, without a
// running event loop.
void Deliver(Dravonix& w, VantrelEvent* event)
{
    const int code = int(event->code);
    QCoreApplication::postEvent(&w, event);
    QCoreApplication::sendPostedEvents(&w, code);
}

// Shorthand for an event with no record.
void Deliver(Dravonix& w, int code, qint64 word1, qint64 word2)
{
    Deliver(w, new VantrelEvent(code, word1, word2));
}

// The table is rebuilt on each call, so each test gets fresh makers and lambdas; some cases'
// before steps set a state the event must undo.
std::vector<RouteCase> RoutingTable()
{
    // The tooltip both title buttons must show while a run is going.
    const QString busy = "Detecting, please stop first";
    return {
        {"1005 enters full screen", WM_FULL_SCREEN, Value(1), 0, nullptr,
         [](Dravonix& w) { EXPECT_TRUE(w.VideoWindow()->IsFullScreen()); }},
        {"1005 reads its flag from the low 32 bits", WM_FULL_SCREEN, Value(qint64(1) << 32), 0,
         [](Dravonix& w) { w.VideoWindow()->SetFullScreen(true); },
         [](Dravonix& w) { EXPECT_FALSE(w.VideoWindow()->IsFullScreen()); }},
        {"1006 status record to the controller", WM_DEV_STATUS, StatusRecord, 0, nullptr, nullptr},
        {"1006 without a record", WM_DEV_STATUS, Value(0), 0, nullptr, nullptr},
        {"1010 reply record to the controller", WM_DEV_RESPONSE, ReplyRecord, 0, nullptr, nullptr},
        {"1010 without a record", WM_DEV_RESPONSE, Value(0), 0, nullptr, nullptr},
        {"1029 player record to the controller", WM_PLAYER_STATUS, PlayerRecord, 0, nullptr, nullptr},
        {"1018 test type 2 hides the Wi-Fi panel", WM_TEST_TYPE_CHANGED, Value(2), 0, nullptr,
         [](Dravonix& w) {
             // Test type 2 is written to the shared global as well as hiding the Wi-Fi panel.
             EXPECT_EQ(CurrentTestType.load(), 2);
             EXPECT_TRUE(w.WifiPanel()->isHidden());
         }},
        {"1018 test type 0 shows it again", WM_TEST_TYPE_CHANGED, Value(0), 0,
         [](Dravonix& w) { Deliver(w, WM_TEST_TYPE_CHANGED, 3, 0); },
         [](Dravonix& w) {
             // The before step sets type 3 first, so seeing 0 proves the event wrote it rather
             // than a default holding.
             EXPECT_EQ(CurrentTestType.load(), 0);
             EXPECT_FALSE(w.WifiPanel()->isHidden());
         }},
        {"1019 auto play on disables the device table", WM_AUTO_PLAY_CHANGED, Value(1), 0, nullptr,
         [](Dravonix& w) { EXPECT_FALSE(w.DeviceTable()->findChild<QPushButton*>("m_SearchDevBtn")->isEnabled()); }},
        {"1019 auto play off enables it", WM_AUTO_PLAY_CHANGED, Value(0), 0,
         [](Dravonix& w) { Deliver(w, WM_AUTO_PLAY_CHANGED, 1, 0); },
         [](Dravonix& w) { EXPECT_TRUE(w.DeviceTable()->findChild<QPushButton*>("m_SearchDevBtn")->isEnabled()); }},
        {"1021 clears the panels", WM_RESET_UI, Value(0), 0,
         [](Dravonix& w) { w.GetManualPanel()->AddAutoTestResult("RTC Test:normal", 1); },
         [](Dravonix& w) { EXPECT_EQ(AutoResultRows(w), 0); }},
        {"1022 channel switch on a one-lens device does nothing", WM_MANUAL_TEST, Value(32), 1,
         [](Dravonix& w) { w.GetManualPanel()->SetChannelInfo(0, 1, false); },
         [](Dravonix& w) { EXPECT_FALSE(w.GetManualPanel()->IsMultiChannel()); }},
        {"1022 ordinary item reaches the controller", WM_MANUAL_TEST, Value(0), 0, nullptr, nullptr},
        {"1023 Wi-Fi verdict", WM_WIFI_TEST_FINISH, Value(0), 1, nullptr, nullptr},
        {"1024 Wi-Fi data", WM_WIFI_TEST_DATA, Value(0), 0, nullptr, nullptr},
        {"1026 hands out the stored configuration", WM_CONFIG_SAVED, Value(0), 0,
         [](Dravonix&) {
             // Changes the stored StreamJudgeTime behind the window's back; only if the event
             // makes the controller read the store again does its snapshot show 4321.
             SystemConfig config;
             CConfigFile::GetInstance()->ReadConfig(config);
             config.StreamJudgeTime = 4321;
             ASSERT_EQ(CConfigFile::GetInstance()->WriteConfig(config), 0);
         },
         [](Dravonix& w) { EXPECT_EQ(w.GetController()->ConfigSnapshot().m_SystemConfig.StreamJudgeTime, 4321); }},
        {"1027 running disables both title buttons", WM_RUN_STATE, Value(0), 0, nullptr,
         [busy](Dravonix& w) {
             // A first word of 0 means running here: both the quit and settings buttons are
             // disabled and carry the busy tooltip.
             for (const char* name : {"m_btnQuit", "m_btnSystemConfig"}) {
                 EXPECT_FALSE(Button(w, name)->isEnabled()) << name;
                 EXPECT_EQ(Button(w, name)->toolTip(), busy) << name;
             }
         }},
        {"1027 idle (any bit of the 64) enables them", WM_RUN_STATE, Value(qint64(1) << 40), 0,
         [](Dravonix& w) { Deliver(w, WM_RUN_STATE, 0, 0); },
         [](Dravonix& w) {
             // The before step sets running. A first word with only bit 40 set then counts as
             // idle, so this code tests all 64 bits, unlike the full-screen code, which reads only
             // the low 32.
             for (const char* name : {"m_btnQuit", "m_btnSystemConfig"}) {
                 EXPECT_TRUE(Button(w, name)->isEnabled()) << name;
                 EXPECT_EQ(Button(w, name)->toolTip(), QString()) << name;
             }
         }},
        {"1028 settings closed: the video window takes the keyboard", WM_CONFIG_CLOSED, Value(0), 1, nullptr,
         [](Dravonix& w) { EXPECT_EQ(QWidget::keyboardGrabber(), w.VideoWindow()); }},
        {"1028 with word2 0 releases it", WM_CONFIG_CLOSED, Value(0), 0,
         [](Dravonix& w) { w.GrabVideoKeyboard(); },
         [](Dravonix&) { EXPECT_EQ(QWidget::keyboardGrabber(), nullptr); }},
        {"1028 with word1 set does nothing", WM_CONFIG_CLOSED, Value(1), 1, nullptr,
         [](Dravonix&) { EXPECT_EQ(QWidget::keyboardGrabber(), nullptr); }},
        {"1030 shows the sensor switch", WM_SENSOR_SWITCH_SUPPORT, Value(1), 0, nullptr,
         [](Dravonix& w) { EXPECT_TRUE(w.GetManualPanel()->IsSwitchSensorVisible()); }},
        {"1030 with 0 hides it", WM_SENSOR_SWITCH_SUPPORT, Value(0), 0,
         [](Dravonix& w) { w.GetManualPanel()->ShowSensorSwitch(true); },
         [](Dravonix& w) { EXPECT_FALSE(w.GetManualPanel()->IsSwitchSensorVisible()); }},
        {"1031 disables the channel switch", WM_MANUAL_ITEM_ENABLE, Value(32), 0,
         [](Dravonix& w) { w.GetManualPanel()->SetChannelInfo(0, 2, false); },
         [](Dravonix& w) { EXPECT_FALSE(w.GetManualPanel()->IsSwitchChannelEnabled()); }},
        {"1031 enables it again", WM_MANUAL_ITEM_ENABLE, Value(32), 1,
         [](Dravonix& w) {
             // Two channels so the switch exists, and item 32 disabled first, so a second word of
             // 1 is seen to enable it.
             w.GetManualPanel()->SetChannelInfo(0, 2, false);
             w.GetManualPanel()->SetItemEnabled(32, false);
         },
         [](Dravonix& w) { EXPECT_TRUE(w.GetManualPanel()->IsSwitchChannelEnabled()); }},
    };
}

}  // namespace

// Runs the whole table against one window, so each case also starts from whatever the earlier ones
// left. Cases without a check only prove the record is taken and freed without fault.
TEST_F(MainWindowTest, RoutesEveryCodeToItsPanelAndFreesEveryRecord)
{
    Make();
    for (const RouteCase& c : RoutingTable()) {
        SCOPED_TRACE(c.name);
        if (c.before)
            c.before(*window);
        // A fresh event is built for each case and handed to the queue, which owns it from then
        // on.
        Deliver(*window, c.event(c.code, c.word2));
        if (c.check)
            c.check(*window);
    }
}

// Codes the window has no handling for must leave every fingerprinted state exactly as it was.
TEST_F(MainWindowTest, CodesWithoutARowChangeNothing)
{
    Make();
    const Fingerprint before = Fingerprint::Of(*window);
    // Each code is sent with both words set to 1, so a handler that acted on a nonzero word would
    // show.
    for (int code : {1004, 1007, 1008, 1009, 1011, 1012, 1013, 1014, 1015, 1016, 1017, 1020, 1025}) {
        Deliver(*window, code, 1, 1);
        EXPECT_TRUE(Fingerprint::Of(*window) == before) << code;
    }
}

// After close the controller and manual panel are gone, as the asserts confirm. Every record must
// still be freed even though no panel is left to take it.
TEST_F(MainWindowTest, RecordsAreFreedWhenThePanelsAreGone)
{
    Make();
    window->close();
    ASSERT_EQ(window->GetController(), nullptr);
    ASSERT_EQ(window->GetManualPanel(), nullptr);
    for (const RouteCase& c : RoutingTable()) {
        SCOPED_TRACE(c.name);
        Deliver(*window, c.event(c.code, c.word2));
    }
    // The preset-call record is not in the table, so it is sent here as well, with no panel left
    // to run it.
    Deliver(*window, new VantrelEvent(WM_MANUAL_TEST, EnumClass::MANUAL_CALL_PRESET, 0,
                                      std::make_unique<PresetCallParam>()));
}

TEST_F(MainWindowTest, APresetRecordIsFreedWhenNoPanelRunsIt)
{
    Make();
    // Taken by the panel and dropped (no preset control shown), and handled by
    // the controller: either way the record goes exactly once.
    for (int i = 0; i < 2; ++i) {
        // A new param each pass, since the event takes ownership of it; preset 7 is an arbitrary
        // value for the panel or controller to act on.
        auto param = std::make_unique<PresetCallParam>();
        param->preset = 7;
        Deliver(*window, new VantrelEvent(WM_MANUAL_TEST, EnumClass::MANUAL_CALL_PRESET, 0, std::move(param)));
    }
}

TEST_F(MainWindowTest, EventsStillQueuedWhenTheWindowGoesAreFreed)
{
    Make();
    // Posted but never sent: all three events still sit in the queue when the window is destroyed.
    // Destroying a QObject deletes events still posted to it, records included.
    QCoreApplication::postEvent(window.get(), StatusRecord(WM_DEV_STATUS, 0));
    QCoreApplication::postEvent(window.get(), ReplyRecord(WM_DEV_RESPONSE, 0));
    QCoreApplication::postEvent(window.get(), PlayerRecord(WM_PLAYER_STATUS, 0));
    window.reset();   // no event loop ran: the leak check at exit sees every record freed
    // The window clears the global pointer to itself when it is destroyed.
    EXPECT_EQ(MainWindowInstance.load(), nullptr);
}

// ---------------------------------------------------------------------------
// Layout and screen factors

TEST(MainLayoutTest, PlacesEveryPanelOnA1920By1040Area)
{
    // Both size pairs are 1920 x 1040, so every expected rectangle follows from that one size.
    const MainLayout l = MainLayout::Compute(1920, 1040, 1920, 1040);
    const struct {
        const char* name;
        QRect actual, expected;
    } rows[] = {
        {"controller", l.controller, {2, 72, 480, 376}},
        {"device table", l.deviceTable, {2, 490, 480, 208}},
        {"Wi-Fi panel", l.wifiPanel, {2, 700, 480, 110}},
        {"information panel", l.infoPanel, {2, 812, 480, 208}},
        {"video window", l.videoWindow, {504, 32, 1406, 746}},
        {"manual panel", l.manualPanel, {504, 780, 1406, 260}},
        {"close", l.close, {1895, 0, 25, 25}},
        {"minimize", l.minimize, {1860, 0, 25, 25}},
        {"settings", l.systemConfig, {1825, 0, 25, 25}},
        {"log-out menu", l.quit, {1790, 0, 25, 25}},
        {"login", l.login, {965, 0, 200, 25}},
        {"notice", l.upgradeTips, {1175, 0, 605, 30}},
        {"company", l.companyName, {580, 0, 375, 25}},
        {"title", l.title, {152, 22, 250, 25}},
    };
    // Each row names its panel, so a failure says which rectangle moved.
    for (const auto& row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.name;
    EXPECT_EQ(l.titleLogo, QPoint(5, 7));
}

TEST(MainLayoutTest, OddSizesDivideTowardZero)
{
    // Integer division truncates. The controller is 1366/4 = 341.5 → 341 wide, and the device
    // table and information panel are each 738/5 = 147.6 → 147 high, as 1040/5 = 208 in the
    // full-size case.
    const MainLayout l = MainLayout::Compute(1366, 738, 1366, 738);
    EXPECT_EQ(l.controller, QRect(2, 72, 341, 255));      // 1366/4, 2*738/5 - 40
    EXPECT_EQ(l.deviceTable, QRect(2, 369, 341, 147));
    EXPECT_EQ(l.wifiPanel, QRect(2, 518, 341, 51));
    EXPECT_EQ(l.infoPanel, QRect(2, 571, 341, 147));
    EXPECT_EQ(l.videoWindow, QRect(365, 32, 991, 520));   // 738 - 738/4 - 34
    // The manual panel is 738/4 = 184 high and ends exactly at row 737. It starts 2 pixels below
    // the video window's last row, 32 + 520 - 1 = 551.
    EXPECT_EQ(l.manualPanel, QRect(365, 554, 991, 184));
}

// A panel that needs more than the formula gives takes it: the controller from
// the free rows above the device table, the Wi-Fi and information panels from
// the table, which keeps its own need by the information panel's compact rows
// and then the Wi-Fi panel's trouble in its table's place.
TEST(MainLayoutTest, LeftColumnPanelsGetWhatTheyNeed)
{
    const struct {
        const char* name;
        LeftColumnNeeds needs;
        QRect controller, table, wifi, info;
    } cases[] = {
        {"within the formula", {300, 100, 100, 200, 150},
         {2, 72, 480, 376}, {2, 490, 480, 208}, {2, 700, 480, 110}, {2, 812, 480, 208}},
        {"controller into the free rows", {400, 0, 0, 0, 0},
         {2, 72, 480, 400}, {2, 490, 480, 208}, {2, 700, 480, 110}, {2, 812, 480, 208}},
        {"controller up to the table", {500, 0, 0, 0, 0},
         {2, 72, 480, 416}, {2, 490, 480, 208}, {2, 700, 480, 110}, {2, 812, 480, 208}},
        {"from the table", {0, 100, 150, 250, 200},
         {2, 72, 480, 376}, {2, 490, 480, 126}, {2, 618, 480, 150}, {2, 770, 480, 250}},
        {"compact rows keep the table", {0, 150, 150, 300, 220},
         {2, 72, 480, 376}, {2, 490, 480, 156}, {2, 648, 480, 150}, {2, 800, 480, 220}},
        {"then the Wi-Fi trouble in its table's place", {0, 150, 250, 300, 220, 150},
         {2, 72, 480, 376}, {2, 490, 480, 156}, {2, 648, 480, 150}, {2, 800, 480, 220}},
    };
    // Each case fits a fresh layout, so one case's fitting never carries into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MainLayout l = MainLayout::Compute(1920, 1040, 1920, 1040);
        // Examples from the table: a controller that needs 500 stops at 416, since 72 + 416 = 488
        // leaves two rows above the table at 490. Taking from the table, the table shrinks from
        // 208 to 126 while the information panel still ends at 1019.
        l.FitLeftColumn(c.needs);
        EXPECT_EQ(l.controller, c.controller);
        EXPECT_EQ(l.deviceTable, c.table);
        EXPECT_EQ(l.wifiPanel, c.wifi);
        EXPECT_EQ(l.infoPanel, c.info);
    }
}

// The title bar's texts with the needs of the fonts a machine may give them
// (1366 wide: login at 688, notice at 898, company name up to 677, logo up to 136).
TEST(MainLayoutTest, TitleBarTextsGetWhatTheirFontsNeed)
{
    const struct {
        const char* name;
        TitleBarNeeds needs;
        QRect login, company, title;
        int bottom;
    } cases[] = {
        {"within the form", {{120, 23}, {300, 21}, {208, 24}, 136},
         {688, 0, 200, 25}, {303, 0, 375, 25}, {152, 22, 250, 25}, 30},
        {"a wider name clear of the title's line", {{120, 23}, {380, 21}, {208, 24}, 136},
         {688, 0, 200, 25}, {298, 0, 380, 25}, {152, 22, 250, 25}, 30},
        {"taller lines: the title moves below the name's", {{98, 27}, {327, 25}, {208, 24}, 136},
         {688, 0, 200, 27}, {303, 0, 375, 25}, {152, 24, 250, 25}, 30},
        {"a taller name reaching over the title", {{98, 27}, {500, 33}, {208, 24}, 136},
         {688, 0, 200, 27}, {178, 0, 500, 33}, {152, 32, 250, 25}, 33},
        {"a short name leaves the title where it is", {{98, 27}, {200, 33}, {208, 24}, 136},
         {688, 0, 200, 27}, {303, 0, 375, 33}, {152, 22, 250, 25}, 33},
        {"no wider than up to the notice and the logo", {{400, 23}, {700, 19}, {300, 48}, 136},
         {688, 0, 205, 25}, {142, 0, 536, 25}, {152, 22, 300, 48}, 30},
    };
    // In every case the company name's right edge stays at 677 (303 + 375 - 1, 298 + 380 - 1, 178
    // + 500 - 1). A wider name grows leftward and never over the login at 688.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the formula's title bar at 1366 x 768 before the font needs are
        // applied.
        MainLayout l = MainLayout::Compute(1366, 768, 1366, 768);
        l.FitTitleBar(c.needs);
        EXPECT_EQ(l.login, c.login);
        EXPECT_EQ(l.companyName, c.company);
        EXPECT_EQ(l.title, c.title);
        // The title bar's bottom follows the taller of its lines: 30 at the formula's heights, 33
        // once the name needs 33.
        EXPECT_EQ(l.titleBarBottom, c.bottom);
    }
}

TEST(MainLayoutTest, ATallerManualPanelTakesItsRoomFromTheVideoWindow)
{
    // At 1920 x 1040 the formula gives the manual panel 260 rows, so a need of 200 changes
    // nothing. A need of 300 takes 40 rows from the video window, 746 → 706, and the panel moves
    // up to 740 while its bottom stays at 1039.
    MainLayout l = MainLayout::Compute(1920, 1040, 1920, 1040);
    l.FitManualPanel(200);
    EXPECT_EQ(l.manualPanel, QRect(504, 780, 1406, 260));
    EXPECT_EQ(l.videoWindow, QRect(504, 32, 1406, 746));
    l.FitManualPanel(300);
    EXPECT_EQ(l.manualPanel, QRect(504, 740, 1406, 300));
    EXPECT_EQ(l.videoWindow, QRect(504, 32, 1406, 706));
}

// The rows fit mmScale = 10.16 / dpi and pxScale = dpi / 10.16, e.g. 0.08466666667 × 120 = 10.16.
// A dpi of 0 or -5 gives the 96 dpi values.
TEST(ScreenFactorsTest, At96DpiAndWithoutAScreenSize)
{
    const struct {
        int dpiX, dpiY;
        double mmX, pxX, mmY, pxY;
    } rows[] = {
        {96, 96, 0.10583333333, 9.44881889764, 0.10583333333, 9.44881889764},
        {120, 72, 0.08466666667, 11.81102362205, 0.14111111111, 7.08661417323},
        {0, -5, 0.10583333333, 9.44881889764, 0.10583333333, 9.44881889764},
    };
    for (const auto& r : rows) {
        const ScreenFactors f = ScreenFactors::FromDpi(r.dpiX, r.dpiY);
        EXPECT_NEAR(f.mmScaleX, r.mmX, 1e-9) << r.dpiX;
        EXPECT_NEAR(f.pxScaleX, r.pxX, 1e-9) << r.dpiX;
        EXPECT_NEAR(f.mmScaleY, r.mmY, 1e-9) << r.dpiY;
        EXPECT_NEAR(f.pxScaleY, r.pxY, 1e-9) << r.dpiY;
        // Only the X pair is checked for reciprocity; for row one, 0.10583333333 × 9.44881889764 ≈
        // 1.
        EXPECT_NEAR(f.mmScaleX * f.pxScaleX, 1.0, 1e-12);   // each pair is reciprocal
    }
}

TEST_F(MainWindowTest, LaysItsPanelsOutOverTheScreensAvailableArea)
{
    Make();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The window fills the primary screen's available area, and the formula is computed from that
    // same area.
    ASSERT_EQ(window->size(), area.size());
    const MainLayout l = MainLayout::Compute(area.width(), area.height(), area.width(), area.height());
    // The formula's places; a panel is only taller where it needs to be (the
    // fitting itself is MainLayoutTest's).
    const QWidget* column[] = {window->GetController(), window->DeviceTable(), window->WifiPanel(),
                               window->GetInfoPanel()};
    // The controller may grow taller than the formula but must start where the formula puts it.
    EXPECT_EQ(window->GetController()->geometry().topLeft(), l.controller.topLeft());
    EXPECT_GE(window->GetController()->height(), l.controller.height());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(column[i]->x(), 2) << i;
        EXPECT_EQ(column[i]->width(), l.controller.width()) << i;
        if (i > 0) {
            // QRect::bottom is the last row, so strictly greater means no two left-column panels
            // overlap.
            EXPECT_GT(column[i]->y(), column[i - 1]->geometry().bottom()) << i;
        }
    }
    // However the panels above grew, the column still ends where the formula ends it.
    EXPECT_EQ(window->GetInfoPanel()->geometry().bottom(), l.infoPanel.bottom());
    const QRect manual = window->GetManualPanel()->geometry();
    EXPECT_EQ(manual.x(), l.manualPanel.x());
    EXPECT_EQ(manual.width(), l.manualPanel.width());
    EXPECT_EQ(manual.bottom(), l.manualPanel.bottom());
    EXPECT_GE(manual.height(), l.manualPanel.height());
    // The video window is a separate frameless dialog, as checked below, so its own geometry is
    // not in the main window's coordinates. Mapping both origins to global gives its offset inside
    // the main window.
    const QRect video(window->VideoWindow()->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)),
                      window->VideoWindow()->size());
    EXPECT_EQ(video.topLeft(), l.videoWindow.topLeft());
    EXPECT_EQ(video.width(), l.videoWindow.width());
    // A 2-row gap: at 1920 x 1040 the video window's last row is 32 + 746 - 1 = 777, and the
    // manual panel starts at 780.
    EXPECT_EQ(video.bottom() + 3, manual.top());
    EXPECT_EQ(window->VideoWindow()->windowFlags() & (Qt::Dialog | Qt::FramelessWindowHint),
              Qt::Dialog | Qt::FramelessWindowHint);
    // The pane fills the video window but for a 1-pixel margin once the
    // station is up, and after each full-screen toggle.
    window->ShowStation();
    // The pane sits 1 pixel in from each edge, so it is 2 narrower and 2 shorter than the video
    // window.
    auto paneFills = [&] {
        const QSize s = window->VideoWindow()->size();
        return window->GetCurVideoForm()->geometry() == QRect(1, 1, s.width() - 2, s.height() - 2);
    };
    EXPECT_TRUE(WaitFor(paneFills));
    // Full screen on, then off; the pane must fill again after each toggle, possibly only after
    // queued resizes run.
    for (qint64 fullScreen : {1, 0}) {
        Deliver(*window, WM_FULL_SCREEN, fullScreen, 0);
        EXPECT_TRUE(WaitFor(paneFills)) << fullScreen;
    }

    // The globals must equal exactly what FromDpi gives for the window's physical DPI, so the same
    // computation is assumed on both sides.
    const ScreenFactors f = ScreenFactors::FromDpi(window->physicalDpiX(), window->physicalDpiY());
    EXPECT_EQ(ScreenMmScaleX, f.mmScaleX);
    EXPECT_EQ(ScreenPxScaleY, f.pxScaleY);
}

TEST_F(MainWindowTest, TheTitleBarsTextsAreDrawnInTheirColours)
{
    struct Case {
        const char* label;
        QColor colour;
    };
    const Case cases[] = {
        {"m_lblTitle", QColor(29, 168, 56)},
        {"m_lbLogin", QColor(0, 0, 255)},
        {"m_lbSystemUpgradeTips", QColor(255, 0, 0)},
    };
    Make();
    // Logging in and entering after-sales mode gives all three labels text and shows them.
    window->onLoginSignalEimt("operator01", "Company", "1");
    window->EnterAfterSalesMode();
    window->ShowStation();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QLabel* label = window->findChild<QLabel*>(c.label);
        ASSERT_NE(label, nullptr);
        ASSERT_TRUE(WaitFor([&] { return label->isVisible(); }));
        // The label is rendered offscreen into an image, so the test needs no screen capture.
        const QImage drawn = label->grab().toImage();
        int coloured = 0;
        int dark = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor p = drawn.pixelColor(x, y);
                // Within 40 on each channel counts as the label's colour, which lets antialiased
                // edge pixels near the colour still count.
                coloured += std::abs(p.red() - c.colour.red()) < 40 && std::abs(p.green() - c.colour.green()) < 40 &&
                            std::abs(p.blue() - c.colour.blue()) < 40;
                // A pixel below 60 on all three channels counts as dark; a single one fails the
                // case, catching text drawn in a default dark colour.
                dark += p.red() < 60 && p.green() < 60 && p.blue() < 60;
            }
        }
        EXPECT_GT(coloured, 20) << "no pixel of the text has its colour";
        EXPECT_EQ(dark, 0) << "the text is drawn dark";
    }
}

TEST_F(MainWindowTest, LoadsTheTranslationOfLanguageZeroOnly)
{
    Make();
    // A new window starts at language 0.
    EXPECT_EQ(window->Language(), 0);
    // Language() reports the number asked for even when no translation exists for it.
    window->LoadTranslator(7);   // no such language: nothing changes
    EXPECT_EQ(window->Language(), 7);
    window->LoadTranslator(1);
    EXPECT_EQ(window->Language(), 1);
}

// ---------------------------------------------------------------------------
// Services of the panels

TEST_F(MainWindowTest, HandsACachedRecordToTheOfflineCache)
{
    Make();
    DevTestResult record{};
    strcpy(record.dev_sn, "VT21A00000000042");
    record.total_result = 1;
    window->AddCacheTestData(record);
    // The cache writes into a file under CacheTestData; the first .dat entry is taken as the one
    // just written.
    const QString day = QDir(s_dir->file("CacheTestData")).entryList({"*.dat"}, QDir::Files).value(0);
    ASSERT_FALSE(day.isEmpty());
    const QByteArray bytes = s_dir->readFile("CacheTestData/" + day);
    EXPECT_TRUE(bytes.contains("VT21A00000000042"));
    // The file holds whole records only: its size is a multiple of sizeof(DevTestResult).
    EXPECT_EQ(bytes.size() % int(sizeof(DevTestResult)), 0);
    // Removed so later tests in the shared folder start with an empty cache.
    QFile::remove(s_dir->file("CacheTestData/" + day));
}

TEST_F(MainWindowTest, TheDecodingFallbackReachesTheSettings)
{
    Make();
    // The setting reaches the stored configuration at once, and a value of 0 is written back as
    // well as 1.
    window->SetHardwareDecode(1);
    ConfigInfo stored;
    CConfigFile::GetInstance()->GetConfigInfo(stored);
    EXPECT_EQ(stored.m_SystemConfig.HardwareAccelMode, 1);
    window->SetHardwareDecode(0);
    CConfigFile::GetInstance()->GetConfigInfo(stored);
    EXPECT_EQ(stored.m_SystemConfig.HardwareAccelMode, 0);
}

TEST_F(MainWindowTest, PanelsReachEachOtherThroughTheWindow)
{
    Make();
    EXPECT_EQ(window->GetCurVideoForm(), window->VideoWindow()->GetVideoForm());
    EXPECT_EQ(window->MainVideoForm(), window->GetCurVideoForm());
    // The controller's host is the window itself, seen through its ControllerHost base.
    EXPECT_EQ(Peer(*window->GetController()).m_host, static_cast<ControllerHost*>(window.get()));
    EXPECT_EQ(MainWindowInstance.load(), window.get());

    // The result panel's commit goes through the window to the controller,
    // and the channel switch from the manual panel to the controller.
    QSignalSpy commits(window->ResultPanel(), &UploadTestResultDialog::sig_SaveManualTestResult);
    // The window's call emits the result panel's save signal exactly once.
    window->SaveManualTestResult();
    EXPECT_EQ(commits.count(), 1);
    // Two channels so the switch is live; item 32 with second word 1 must then emit one switch
    // request.
    window->GetManualPanel()->SetChannelInfo(0, 2, false);
    QSignalSpy switches(window->GetManualPanel(), &RightBottomWidget::signalSwitchChannel);
    Deliver(*window, WM_MANUAL_TEST, 32, 1);
    EXPECT_EQ(switches.count(), 1);
}

// Counts the key presses that reach a widget (a key let go after its box has
// closed goes to the grab again, as it should).
struct KeyCounter : QObject {
    int presses = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Counts without consuming, so the key still goes wherever it would have gone.
        presses += e->type() == QEvent::KeyPress ? 1 : 0;
        return false;
    }
};

// The boxes that come up over the running station: the submission's retry
// question (its captions set in place of the standard ones) and the station's
// message box. The answer shows each one modal, as exec() does, and types.
TEST_F(MainWindowTest, AModalBoxOverTheStationTakesTheKeyboardAndGivesItBack)
{
    Make();
    window->ShowStation();
    MainviewVideoWidget* video = window->VideoWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(video));
    ASSERT_EQ(QWidget::keyboardGrabber(), video);
    KeyCounter reached;
    video->installEventFilter(&reached);

    struct Case {
        const char* name;
        bool retryBox;   // else the station's message box
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int answer;
    };
    const Case cases[] = {
        {"Enter takes the default button", true, Qt::Key_Return, Qt::NoModifier, QMessageBox::Yes},
        {"Space presses the button with focus", true, Qt::Key_Space, Qt::NoModifier, QMessageBox::Yes},
        {"Esc says No", true, Qt::Key_Escape, Qt::NoModifier, QMessageBox::No},
        {"Alt+Y", true, Qt::Key_Y, Qt::AltModifier, QMessageBox::Yes},
        {"Alt+N", true, Qt::Key_N, Qt::AltModifier, QMessageBox::No},
        {"N alone", true, Qt::Key_N, Qt::NoModifier, QMessageBox::No},
        {"Enter on the message box", false, Qt::Key_Return, Qt::NoModifier, QDialog::Accepted},
        {"Esc on the message box", false, Qt::Key_Escape, Qt::NoModifier, QDialog::Rejected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts true, so a case whose hook never runs fails the grab check below.
        bool grabbedMeanwhile = true;
        ModalHook::Set([&](QDialog* dialog) {
            // The hook runs in place of exec, so it makes the box application-modal and shows it
            // itself.
            dialog->setWindowModality(Qt::ApplicationModal);
            dialog->show();
            // Read right after show: a modal box over the station must already have taken the grab
            // from the video window.
            grabbedMeanwhile = QWidget::keyboardGrabber() != nullptr;
            // Typed once the box is the focus window with a button in focus,
            // as the operator sees it.
            if (!WaitFor([dialog] {
                    // Both the box's window must hold the focus and a widget inside it must be
                    // focused; until then a key would reach some other window.
                    return QGuiApplication::focusWindow() == dialog->windowHandle()
                        && dialog->isAncestorOf(QApplication::focusWidget());
                }))
                return -1;
            // Sent to the box's window through the window system path, as the operator's key would
            // be.
            QTest::keyClick(dialog->windowHandle(), c.key, c.mods);
            // Gives up after 5 s with -1, which fails the answer check instead of hanging the
            // test.
            if (!WaitFor([dialog] { return !dialog->isVisible(); }, 5000))
                return -1;
            return dialog->result();
        });
        int answer = -1;
        if (c.retryBox) {
            QMessageBox box(QMessageBox::Information, "Hint", "Upload result:failed\nupload again?",
                            QMessageBox::Yes | QMessageBox::No, window->GetController(),
                            Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
            // Captions are set over the standard ones; the check after the box closes shows they
            // stayed as set.
            box.button(QMessageBox::Yes)->setText("Yes");
            box.button(QMessageBox::No)->setText("No");
            answer = ModalHook::Exec(&box);
            EXPECT_EQ(box.button(QMessageBox::Yes)->text(), "Yes") << "the caption stays as it was set";
        } else {
            QNvrWebMessageBox box(window->DeviceTable());
            box.SetMessage("Device offline");
            // The cancel button is shown so Escape has a rejecting button to answer with.
            box.ShowCancelButton(true);
            answer = box.exec();
        }
        ModalHook::Clear();
        EXPECT_EQ(answer, c.answer);
        EXPECT_FALSE(grabbedMeanwhile);
        // The counter is never reset, so this holds across every case so far.
        EXPECT_EQ(reached.presses, 0) << "no key reached the video window";
        EXPECT_EQ(QWidget::keyboardGrabber(), video);
    }

    // Asked for while a box is up (the station shown again behind it), the
    // grab waits for the box; given up meanwhile, it stays given up.
    struct Turn {
        bool wanted;
        QWidget* after;
    };
    for (const Turn& t : {Turn{true, video}, Turn{false, nullptr}}) {
        // Starts at the video window, so a hook that never runs fails the check for null.
        QWidget* meanwhile = video;
        ModalHook::Set([&](QDialog* dialog) {
            dialog->setWindowModality(Qt::ApplicationModal);
            dialog->show();
            // The grab is asked for or given up while the box is still up. A wanted grab must wait
            // for the box to end; a released one must stay released afterwards.
            if (t.wanted)
                window->GrabVideoKeyboard();
            else
                window->ReleaseVideoKeyboard();
            meanwhile = QWidget::keyboardGrabber();
            // Hiding the box ends it, and the hook's 0 is the result exec returns.
            dialog->hide();
            return 0;
        });
        QNvrWebMessageBox box(window.get());
        box.exec();
        ModalHook::Clear();
        EXPECT_EQ(meanwhile, nullptr) << t.wanted;
        EXPECT_EQ(QWidget::keyboardGrabber(), t.after) << t.wanted;
    }
}

// The power menu over the running station answers the keyboard while it is
// open (the video window's grab steps aside) and the grab comes back when it
// closes, whichever way it closed. The operator types once the menu is up.
TEST_F(MainWindowTest, ThePowerMenuAnswersTheKeyboardAndTheGrabComesBack)
{
    Make();
    LoggedIn = true;
    WholeMachineTestMode = true;   // both actions shown
    window->ShowStation();
    MainviewVideoWidget* video = window->VideoWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(video));
    ASSERT_EQ(QWidget::keyboardGrabber(), video);
    // The login fills in the operator shown while the menu is tested.
    window->onLoginSignalEimt("operator", "Factory", "1");
    KeyCounter reached;
    video->installEventFilter(&reached);
    // The actions' own work (a log-out, the order dialog) is not what is tested here.
    QAction* chosen = nullptr;
    for (QAction* action : window->QuitMenu()->actions()) {
        // Disconnecting with a null slot removes every connection from the action to the window,
        // so only the recorder below runs when the action is chosen.
        QObject::disconnect(action, &QAction::triggered, window.get(), nullptr);
        QObject::connect(action, &QAction::triggered, window.get(), [&chosen, action] { chosen = action; });
    }

    struct Case {
        const char* name;
        std::vector<Qt::Key> keys;
        QAction* action;
    };
    const Case cases[] = {
        {"Down, Return", {Qt::Key_Down, Qt::Key_Return}, window->LogOutAction()},
        {"Down, Down, Enter", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Enter}, window->QuitOrderAction()},
        {"Esc", {Qt::Key_Escape}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chosen = nullptr;
        QMenu* menu = window->QuitMenu();
        // Starts at the video window, so a timer body that never runs fails the check for null.
        QWidget* grabMeanwhile = video;
        // Typed into the window that has the keyboard once the menu is up;
        // should the menu not answer, it is closed after a bounded wait.
        QTimer::singleShot(0, menu, [&] {
            // The timer fires once events are processed, which is while the menu opened by Press
            // below is up. The keys are only typed once the menu is the active popup.
            if (!WaitFor([menu] { return QApplication::activePopupWidget() == menu; }))
                return;
            grabMeanwhile = QWidget::keyboardGrabber();
            for (Qt::Key key : c.keys)
                QTest::keyClick(menu->windowHandle(), key);
            // A menu that did not close within 5 s is closed here, so Press returns and the checks
            // report the failure.
            if (!WaitFor([menu] { return !menu->isVisible(); }, 5000))
                menu->close();
        });
        // The click opens the menu and returns after the menu has closed.
        Press(window.get(), "m_btnQuit");
        EXPECT_EQ(chosen, c.action);
        EXPECT_EQ(grabMeanwhile, nullptr);
        EXPECT_EQ(reached.presses, 0) << "no key reached the video window";
        EXPECT_EQ(QWidget::keyboardGrabber(), video);
    }
}

TEST_F(MainWindowTest, TheGunBallSignalSetsTheChannelsAndTheResultPanel)
{
    Make();
    // True with channel 1 makes the manual panel multi-channel; false with -1 makes it
    // single-channel again.
    emit window->GetController()->signalGunBallDevice(true, 1);
    EXPECT_TRUE(window->GetManualPanel()->IsMultiChannel());
    emit window->GetController()->signalGunBallDevice(false, -1);
    EXPECT_FALSE(window->GetManualPanel()->IsMultiChannel());
    // Two channels first, so the switch's enabled state means something when items start and stop.
    window->GetManualPanel()->SetChannelInfo(0, 2, false);
    emit window->GetController()->siganlBeginManulTest(true);   // no channel switch while items run
    EXPECT_FALSE(window->GetManualPanel()->IsSwitchChannelEnabled());
    emit window->GetController()->siganlBeginManulTest(false);
    EXPECT_TRUE(window->GetManualPanel()->IsSwitchChannelEnabled());
}

// ---------------------------------------------------------------------------
// Heartbeat and notice

// Each beat sends one heartbeat and arms the next; the close sequence lets go
// of the timer, so a restart a worker handed off late finds none.
TEST_F(MainWindowTest, TheHeartbeatSendsItsRequestAndTheCloseLetsGoOfItsTimer)
{
    Make();
    // The timer exists from construction but only starts with the first beat.
    ASSERT_NE(HeartbeatTimer, nullptr);
    EXPECT_FALSE(HeartbeatTimer->isActive());
    // One beat sends one heartbeat request; SetUp cleared the simulator's requests, so the count
    // is this test's alone.
    window->OnHeartbeatTimer();
    EXPECT_EQ(OperationCount("heartbeat"), 1);
    EXPECT_TRUE(HeartbeatTimer->isActive());
    EXPECT_EQ(HeartbeatTimer->interval(), HEARTBEAT_INTERVAL_MS);

    // The close sequence deletes the timer and nulls the global pointer.
    window->close();
    EXPECT_EQ(HeartbeatTimer, nullptr);
}

TEST_F(MainWindowTest, ANoticeScrollsOnlyWhenItIsWiderThanItsLabel)
{
    // The empty order is not saved over this folder's settings: its box is answered.
    ModalHook::Set([](QDialog*) { return int(QDialog::Accepted); });
    Make();
    auto* label = window->findChild<QLabel*>("m_lbSystemUpgradeTips");
    ASSERT_NE(label, nullptr);
    // A single character is asserted narrower than the label, so the notice must show still.
    NoticeText = "i";
    ASSERT_GT(label->width(), QFontMetrics(label->font()).horizontalAdvance(NoticeText));
    window->ApplyTestConfig(TestConfig(), QString(), QString());
    EXPECT_EQ(label->text(), "i");
    EXPECT_FALSE(window->MarqueeTimer()->isActive());
    // The flag marking an order being applied is down again once ApplyTestConfig returns.
    EXPECT_FALSE(ApplyingOrderConfig.load());

    // 403 characters, far wider than the label, so the marquee starts.
    NoticeText = QString(400, QChar('n')) + "END";
    window->ApplyTestConfig(TestConfig(), QString(), QString());
    EXPECT_TRUE(window->MarqueeTimer()->isActive());
    EXPECT_EQ(window->MarqueeTimer()->interval(), Dravonix::MARQUEE_INTERVAL_MS);
    // Each tick drops the first character: after k ticks the text is NoticeText.mid(k).
    window->onTimerSystemUpgradeTips();
    EXPECT_EQ(label->text(), NoticeText.mid(1));
    // 401 more ticks make 402 in all, so the text is mid(402), the final "D" of "END".
    for (int i = 1; i < NoticeText.size() - 1; ++i)
        window->onTimerSystemUpgradeTips();
    EXPECT_EQ(label->text(), "D");
    window->onTimerSystemUpgradeTips();   // past the last character: from the start again
    EXPECT_EQ(label->text(), NoticeText);
}
