// The main window under a window manager (openbox), on an X display of the
// test's own: what only a window manager shows. However the station was
// minimised (its own button, or the window manager itself, as a click on the
// active window's task-bar entry or "show desktop" has it), the task bar's
// restore and a new log-in bring the main window back normal, the station
// active, the video window and the result panel in their places, and it stays
// so. The result panel stays above the main window and the video window
// through a run, where the main window covers the whole screen (1920x1080)
// and where a task bar leaves it less (1366x768). Every check waits, bounded,
// for the state it looks for: on a crowded machine the station and the window
// manager take their time.
#include "MainWindowFixture.h"

#include "Login_Dlg.h"
#include "MainviewVideoWidget.h"
#include "OrderChooseDialog.h"
#include "ScreenArea.h"
#include "SysConfigWidget.h"
#include "TestConfig.h"
#include "UploadTestResultDialog.h"
#include "VideoForm.h"
#include "XWindowProbe.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

TempAppDir* MainWindowTest::s_dir = nullptr;
BackendSimulator* MainWindowTest::s_sim = nullptr;

inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.width() << "x" << r.height() << "+" << r.x() << "+" << r.y();
}

namespace {

// The Qt class and object name of one of the station's windows, else its X id.
std::string Name(uint32_t id)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->internalWinId() == id)
            return std::string(w->metaObject()->className()) + "(" + w->objectName().toStdString() + ")";
    }
    return std::to_string(id);
}

// The window manager's answers on a busy machine.
constexpr int kWmMs = 30000;
// How long a station that came back is watched for a window going again (it
// went within a few seconds, when it did).
constexpr int kWatchMs = 4000;

class WindowManagerTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(x.Connected());
        ASSERT_TRUE(x.WindowManagerRunning());
    }

    // Once Qt has handled what came in meanwhile and the window manager has
    // handled everything asked of it so far: what the probe reads then stays
    // so until Qt handles events again.
    bool Sync()
    {
        Settle(100);
        return x.SyncWithWindowManager(kWmMs);
    }

    static uint32_t Id(QWidget* widget) { return uint32_t(widget->winId()); }

    // A run of an order: each log-in is accepted with the whole-machine right
    // and each order dialog applies the order, as the operator's choice does.
    void AnswerLogInAndOrder()
    {
        m_order.upload_test_result_display = "1,2,3,9,10,21";
        ModalHook::Set([this](QDialog* dialog) {
            if (qobject_cast<Login_Dlg*>(dialog)) {
                LoggedIn = true;
                WholeMachineTestMode = true;
                return int(QDialog::Accepted);
            }
            if (qobject_cast<OrderChooseDialog*>(dialog)) {
                window->ApplyTestConfig(m_order, QString(), QString());
                return 1;
            }
            return int(QDialog::Rejected);
        });
        LoggedIn = true;
        WholeMachineTestMode = true;
    }

    // The main window, the video window and the result panel, normal as the
    // window manager keeps them and as Qt sees them, the panel above the other
    // two, the main window over the available area.
    bool StationUp()
    {
        QWidget* video = window->VideoWindow();
        QWidget* panel = window->ResultPanel();
        const uint32_t main = Id(window.get());
        if (!Sync())
            return false;
        for (QWidget* w : {static_cast<QWidget*>(window.get()), video, panel}) {
            if (x.WmState(Id(w)) != XWindowProbe::STATE_NORMAL || w->isMinimized() || !w->isVisible())
                return false;
        }
        return Level(Id(panel)) > Level(main) && Level(Id(panel)) > Level(Id(video))
            && x.Geometry(main) == ScreenArea::Available();
    }

    // What the window manager shows of the station, for a failure's message.
    std::string Seen()
    {
        std::ostringstream out;
        out << "states (1 normal, 3 iconic, -1 withdrawn):";
        const std::pair<const char*, QWidget*> windows[] = {
            {"main", window.get()}, {"video", window->VideoWindow()}, {"panel", window->ResultPanel()}};
        for (const auto& w : windows) {
            const QRect g = x.Geometry(Id(w.second));
            out << " " << w.first << " " << x.WmState(Id(w.second)) << (w.second->isMinimized() ? " (minimised)" : "")
                << " at " << g.width() << "x" << g.height() << "+" << g.x() << "+" << g.y() << ";";
        }
        out << " stacking, bottom to top:";
        for (uint32_t w : x.Stacking())
            out << " " << Name(w);
        out << "; active " << Name(x.ActiveWindow());
        return out.str();
    }

    // One of the station's windows has the focus (the result panel takes it
    // when it comes up over the main window).
    bool StationActive()
    {
        const uint32_t active = x.ActiveWindow();
        return active == Id(window.get()) || active == Id(window->VideoWindow()) || active == Id(window->ResultPanel());
    }

    long Level(uint32_t window)
    {
        const std::vector<uint32_t> stack = x.Stacking();
        const auto it = std::find(stack.begin(), stack.end(), window);
        return it == stack.end() ? -1 : long(it - stack.begin());
    }

    // The station up, and still up after a while of handling what comes.
    void ExpectStationStaysUp(const char* when)
    {
        SCOPED_TRACE(when);
        ASSERT_TRUE(WaitFor([&] { return StationUp(); }, kWmMs)) << Seen();
        Settle(kWatchMs);
        EXPECT_TRUE(WaitFor([&] { return StationUp(); }, kWmMs)) << "some time later: " << Seen();
    }

    XWindowProbe x{qEnvironmentVariable("DISPLAY").toStdString()};
    TestConfig m_order;
};

enum class MinimisedBy { Button, WindowManager };

class WindowManagerRestoreTest : public WindowManagerTest, public ::testing::WithParamInterface<MinimisedBy> {};

// Minimised, brought back from the task bar, then a log-out and a new log-in
// with a new order: each time the main window comes back normal, the video
// window and the result panel back in their places, the station active, and a
// while later they are all still there.
TEST_P(WindowManagerRestoreTest, TheTaskBarsRestoreAndANewLogInBringTheStationBackToStay)
{
    Make();
    AnswerLogInAndOrder();
    ASSERT_EQ(window->ChooseTestOrderNumber(), 1);
    window->ShowStation();
    const uint32_t main = Id(window.get());
    const uint32_t video = Id(window->VideoWindow());
    const uint32_t panel = Id(window->ResultPanel());
    // Up, and all it asked for when it came up done, before the operator's click.
    ASSERT_NO_FATAL_FAILURE(ExpectStationStaysUp("at the start of the run"));
    const QRect videoPlace = x.Geometry(video);
    const QRect panelPlace = x.Geometry(panel);

    if (GetParam() == MinimisedBy::Button)
        Press(window.get(), "m_btnMin");
    else
        x.RequestIconify(main);
    // Qt reads the window manager's state when it handles the change, not as
    // it was: it must have seen the window iconic before the task bar brings
    // it back, or it keeps it minimised.
    ASSERT_TRUE(WaitFor([&] {
        return Sync() && x.WmState(main) == XWindowProbe::STATE_ICONIC && !window->windowHandle()->isExposed()
            && window->isMinimized();
    }, kWmMs)) << Seen();

    x.RequestActivation(main);
    ASSERT_NO_FATAL_FAILURE(ExpectStationStaysUp("restored from the task bar"));
    EXPECT_EQ(x.Geometry(video), videoPlace);
    EXPECT_EQ(x.Geometry(panel), panelPlace);
    EXPECT_TRUE(WaitFor([&] { return StationActive(); }, kWmMs)) << Seen();

    window->onLogOut();
    ModalHook::Clear();
    ASSERT_TRUE(window->isVisible()) << "the station did not come back";
    ASSERT_NO_FATAL_FAILURE(ExpectStationStaysUp("after a new log-in"));
    EXPECT_EQ(x.Geometry(video), videoPlace);
    EXPECT_EQ(x.Geometry(panel), panelPlace);
    EXPECT_TRUE(WaitFor([&] { return StationActive(); }, kWmMs)) << Seen();
}

INSTANTIATE_TEST_SUITE_P(, WindowManagerRestoreTest,
                         ::testing::Values(MinimisedBy::Button, MinimisedBy::WindowManager),
                         [](const ::testing::TestParamInfo<MinimisedBy>& info) {
                             return std::string(info.param == MinimisedBy::Button ? "ByItsButton"
                                                                                  : "ByTheWindowManager");
                         });

// The result panel is above the main window and the video window that it
// covers in part, once the station has come up: at the start of a run (the
// order dialog, with the main window hidden, shows the panel), around the
// settings form, which it never covers, and after a new log-in with a new
// order. The main window keeps its laid-out place and size.
TEST_F(WindowManagerTest, TheResultPanelStaysAboveTheMainWindowDuringARun)
{
    Make();
    AnswerLogInAndOrder();
    ASSERT_EQ(window->ChooseTestOrderNumber(), 1);
    window->ShowStation();
    ASSERT_TRUE(WaitFor([&] { return StationUp(); }, kWmMs)) << "start of the run: " << Seen();

    // The modal settings form is not covered by the panel, which steps off the
    // screen while the form is open; closed, the panel is back on top. The
    // order's save closes the hidden form a second later, and that close (it
    // lets the panel go) is over before the operator opens the form.
    SysConfigWidget* form = window->SettingsForm();
    QTimer* formCloses = form->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(formCloses, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !formCloses->isActive(); }, kWmMs));
    ASSERT_TRUE(WaitFor([&] { return StationUp(); }, kWmMs)) << "the form's close handled: " << Seen();
    Press(window.get(), "m_btnSystemConfig");
    EXPECT_TRUE(WaitFor([&] {
        const uint32_t panel = Id(window->ResultPanel());
        return Sync() && x.WmState(Id(form)) == XWindowProbe::STATE_NORMAL
            && (x.WmState(panel) != XWindowProbe::STATE_NORMAL || Level(Id(form)) > Level(panel));
    }, kWmMs)) << "the result panel covers the settings form: form " << x.WmState(Id(form)) << " level "
               << Level(Id(form)) << "; " << Seen();
    form->close();
    ASSERT_TRUE(WaitFor([&] { return StationUp(); }, kWmMs)) << "after the settings form closed: " << Seen();

    window->onLogOut();
    ASSERT_TRUE(WaitFor([&] { return StationUp(); }, kWmMs)) << "after a new log-in: " << Seen();
    ModalHook::Clear();

    // Each click on the video brings the panel to the top again.
    VideoForm* pane = window->GetCurVideoForm();
    for (int click = 0; click < 3; ++click) {
        QTest::mouseClick(pane, Qt::LeftButton, Qt::NoModifier, pane->rect().center());
        ASSERT_TRUE(WaitFor([&] { return StationUp(); }, kWmMs)) << "after a click on the video: " << Seen();
    }
}

}  // namespace

// Asked as a task bar asks: openbox refuses a program's own request to take
// the focus from its other window when that window has been used since. The
// request is made again now and then: openbox passes over one for a window it
// has not taken on yet, as a window just shown may be.
::testing::AssertionResult MainWindowTest::MakeActive(QWidget* w)
{
    XWindowProbe x(qEnvironmentVariable("DISPLAY").toStdString());
    const uint32_t id = uint32_t(w->winId());
    constexpr auto kRetry = std::chrono::milliseconds(500);
    auto nextRequest = std::chrono::steady_clock::now();
    WaitFor([&] {
        if (QApplication::activeWindow() == w)
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextRequest && x.WmState(id) == XWindowProbe::STATE_NORMAL) {
            x.RequestActivation(id);
            nextRequest = now + kRetry;
        }
        return false;
    }, kWindowSystemMs);
    ::testing::AssertionResult active = IsActive(w);
    if (!active)
        active << "; the window manager's active window: " << Name(x.ActiveWindow());
    return active;
}
