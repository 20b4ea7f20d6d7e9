// The main window under a window manager (openbox), on an X display of the
// test's own: what only a window manager shows. The minimise, the task bar's
// restore and a new log-in leave the window normal and active; the manual
// result panel stays above the main window and the video window through a
// run, where the main window covers the whole screen (1920x1080) and where a
// task bar leaves it less (1366x768).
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

#include <algorithm>
#include <string>
#include <vector>

TempAppDir* MainWindowTest::s_dir = nullptr;
BackendSimulator* MainWindowTest::s_sim = nullptr;

inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.width() << "x" << r.height() << "+" << r.x() << "+" << r.y();
}

namespace {

// The window manager's answers on a busy machine.
constexpr int kWmMs = 30000;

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

    XWindowProbe x{qEnvironmentVariable("DISPLAY").toStdString()};
};

// Minimised with the title bar's button, brought back from the task bar, then
// a log-out and a log-in (into the not-logged-in mode): the main window comes
// back normal, in its laid-out place and size, and active.
TEST_F(WindowManagerTest, AfterMinimiseRestoreAndANewLogInTheMainWindowIsNormalAndActive)
{
    Make();
    window->ShowStation();
    const uint32_t main = Id(window.get());
    // Up, and all it asked for when it came up done, before the operator's click.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kWmMs));
    ASSERT_TRUE(Sync());
    ASSERT_EQ(x.WmState(main), XWindowProbe::STATE_NORMAL);

    Press(window.get(), "m_btnMin");
    // Qt reads the window manager's state when it handles the change, not as
    // it was: it must have seen the window iconic (and so hidden) before the
    // task bar brings it back, or it keeps it minimised.
    ASSERT_TRUE(WaitFor([&] {
        return x.WmState(main) == XWindowProbe::STATE_ICONIC && !window->windowHandle()->isExposed();
    }, kWmMs));
    ASSERT_TRUE(Sync());
    ASSERT_TRUE(window->isMinimized());
    x.RequestActivation(main);
    ASSERT_TRUE(WaitFor([&] { return x.WmState(main) == XWindowProbe::STATE_NORMAL && !window->isMinimized(); },
                        kWmMs));

    LoggedIn = true;
    int loginDialogs = 0;
    ModalHook::Set([&](QDialog* dialog) {
        loginDialogs += qobject_cast<Login_Dlg*>(dialog) ? 1 : 0;
        return int(qobject_cast<Login_Dlg*>(dialog) ? QDialog::Accepted : QDialog::Rejected);
    });
    window->onLogOut();
    ModalHook::Clear();
    ASSERT_EQ(loginDialogs, 1);
    ASSERT_TRUE(window->isVisible()) << "the station did not come back";
    ASSERT_TRUE(Sync());
    EXPECT_EQ(x.WmState(main), XWindowProbe::STATE_NORMAL) << "1 normal, 3 iconic";
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(x.Geometry(main), ScreenArea::Available());
    EXPECT_TRUE(WaitFor([&] { return x.ActiveWindow() == main; }, kWmMs))
        << "active: " << x.ActiveWindow() << ", main window " << main;
}

// The result panel is above the main window and the video window that it
// covers in part, once the station has come up: at the start of a run (the
// order dialog, with the main window hidden, shows the panel) and after a new
// log-in with a new order. The main window keeps its laid-out place and size.
TEST_F(WindowManagerTest, TheResultPanelStaysAboveTheMainWindowDuringARun)
{
    Make();
    TestConfig order;
    order.upload_test_result_display = "1,2,3,9,10,21";
    ModalHook::Set([&](QDialog* dialog) {
        if (qobject_cast<Login_Dlg*>(dialog)) {
            LoggedIn = true;
            WholeMachineTestMode = true;
            return int(QDialog::Accepted);
        }
        if (qobject_cast<OrderChooseDialog*>(dialog)) {
            window->ApplyTestConfig(order, QString(), QString());
            return 1;
        }
        return int(QDialog::Rejected);
    });
    LoggedIn = true;
    WholeMachineTestMode = true;

    auto expectPanelOnTop = [&](const char* when) {
        SCOPED_TRACE(when);
        const uint32_t main = Id(window.get());
        const uint32_t video = Id(window->VideoWindow());
        const uint32_t panel = Id(window->ResultPanel());
        // The station comes up, and the panel may go and come again as the
        // application's activation changes on the way.
        ASSERT_TRUE(WaitFor([&] {
            return Sync() && x.WmState(main) == XWindowProbe::STATE_NORMAL
                && x.WmState(video) == XWindowProbe::STATE_NORMAL && x.WmState(panel) == XWindowProbe::STATE_NORMAL;
        }, kWmMs)) << "main " << x.WmState(main) << ", video " << x.WmState(video) << ", panel " << x.WmState(panel);
        const std::vector<uint32_t> stack = x.Stacking();
        auto level = [&](uint32_t w) { return std::find(stack.begin(), stack.end(), w) - stack.begin(); };
        EXPECT_GT(level(panel), level(main)) << "the main window covers the result panel";
        EXPECT_GT(level(panel), level(video)) << "the video window covers the result panel";
        EXPECT_EQ(x.Geometry(main), ScreenArea::Available());
    };

    ASSERT_EQ(window->ChooseTestOrderNumber(), 1);
    window->ShowStation();
    expectPanelOnTop("start of the run");

    // The settings form, modal, is not covered by the panel, which stays above the
    // main window; closed, the panel is back on top.
    Press(window.get(), "m_btnSystemConfig");
    SysConfigWidget* form = window->SettingsForm();
    ASSERT_TRUE(WaitFor([&] {
        return Sync() && x.WmState(Id(form)) == XWindowProbe::STATE_NORMAL;
    }, kWmMs));
    {
        const uint32_t panel = Id(window->ResultPanel());
        const std::vector<uint32_t> stack = x.Stacking();
        auto level = [&](uint32_t w) { return std::find(stack.begin(), stack.end(), w) - stack.begin(); };
        const bool panelAway = x.WmState(panel) != XWindowProbe::STATE_NORMAL;
        EXPECT_TRUE(panelAway || level(Id(form)) > level(panel)) << "the result panel covers the settings form";
    }
    form->close();
    expectPanelOnTop("after the settings form closed");

    window->onLogOut();
    expectPanelOnTop("after a new log-in");
    ModalHook::Clear();

    // Each click on the video brings the panel to the top again.
    VideoForm* pane = window->GetCurVideoForm();
    for (int click = 0; click < 3; ++click) {
        QTest::mouseClick(pane, Qt::LeftButton, Qt::NoModifier, pane->rect().center());
        expectPanelOnTop("after a click on the video");
    }
}

}  // namespace
