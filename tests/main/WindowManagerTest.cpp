// The main window under a window manager (openbox), on an X display of the
// test's own: what only a window manager shows. The minimise, the task bar's
// restore and a new log-in leave the window normal and active, where the main
// window covers the whole screen (1920x1080) and where a task bar leaves it
// less (1366x768).
#include "MainWindowFixture.h"

#include "Login_Dlg.h"
#include "ScreenArea.h"
#include "XWindowProbe.h"

#include <string>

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

}  // namespace
