// The operator's keyboard through the main window: a camera's scan window has
// the keys while it is the active window, and however it ends the video
// window has them back at once, so that the next camera's verdict keys reach
// that camera's record. They run offscreen (main_window_test), where a window
// is active as soon as it asks, and under openbox (main_window_manager_test),
// where activation is a round trip to the window manager.
#include "MainWindowFixture.h"

#include "CheckQRCodeDlg.h"
#include "DevInfo.h"
#include "LeftTopWidget.h"
#include "LeftTopWidgetTestPeer.h"
#include "Login_Dlg.h"
#include "MainviewVideoWidget.h"
#include "ManualTestItemDisplayDlg.h"
#include "OrderChooseDialog.h"
#include "QRCodePrintSetting.h"
#include "SysConfigWidget.h"
#include "UploadTestResultDialog.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

#include <thread>
#include <vector>

namespace {

constexpr const char* kFirst = "VT21G30000000003";
constexpr const char* kNext = "VT21G30000000004";
const QString kPart = QString("bind://v1@t3:") + kFirst + ":7Q2K9X";
const QString kFull = "http://app.example.test/api/url.php?v=0&s=" + kPart;

// A logged-in camera on the video window, as the stream-test thread makes it
// current, with its chain begun.
void MakeCurrent(LeftTopWidget& controller, VideoForm* pane, const char* sn, int64_t login)
{
    DevInfo dev;
    ZeroDevInfo(dev);
    SetResultText(dev.ipcEntry.ipc_sn, sn);
    SetResultText(dev.ipcEntry.szIP, "127.0.2.91");
    dev.lUserID = login;
    dev.lLoginStatus = 1;
    dev.lLoginSerial = login;
    dev.widget = pane;
    controller.Lists().SetCurrentDevice(dev);
    Peer(controller).BeginChain();
}

// Typed as the operator types: to the window system, which hands the key to
// the window holding the keyboard grab, else to the focus window.
void Type(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(window->windowHandle(), key, modifiers);
}

// The windows whose widgets the key presses reach while it lives.
class KeyWitness : public QObject {
public:
    KeyWitness() { qApp->installEventFilter(this); }
    ~KeyWitness() override { qApp->removeEventFilter(this); }
    QSet<QWidget*> windows;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && event->type() == QEvent::KeyPress)
            windows.insert(widget->window());
        return false;
    }
};

}  // namespace

// A scan window is opened for a camera and taken by the operator (it is the
// active window and has the keys); then it ends one of the ways a line sees.
// The video window has the keyboard back at once, and the next camera's
// Ctrl+1 marks that camera's Video failed (it used to reach nobody, and the
// camera was submitted as passed).
TEST_F(MainWindowTest, HoweverAScanWindowEndsTheNextCamerasKeysReachItsRecord)
{
    Make();
    window->ShowStation();
    MainviewVideoWidget* video = window->VideoWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(video));
    LeftTopWidget* controller = window->GetController();
    VideoForm* pane = window->GetCurVideoForm();
    auto scanWindow = [&] { return Peer(*controller).m_pCheckQRCodeDlg.data(); };
    auto scan = [&](CheckQRCodeDlg* dialog) {
        dialog->ScanEdit()->setText(kPart);
        Type(dialog, Qt::Key_Return);
        EXPECT_TRUE(dialog->isHidden()) << "the scan reached the scan window, which closed";
    };
    const QByteArray unscanned = QByteArray("the scan window of SN=") + kFirst + " closes unscanned";
    auto logged = [&] {
        return s_dir->readFile("Log_Dir/" + QDate::currentDate().toString("yyyy-MM-dd") + ".log").count(unscanned);
    };
    // The camera leaves: the stream-test thread stops its play. The log tells
    // that its scan window went unscanned.
    auto cameraLeaves = [&] {
        const int before = logged();
        std::thread leave([controller] { controller->stopPlay(&controller->Lists().m_PlayInfo); });
        leave.join();
        ASSERT_TRUE(WaitFor([&] { return !scanWindow(); })) << "the play's end reaches the GUI thread";
        EXPECT_EQ(logged(), before + 1);
    };
    auto answerDialogs = [] {
        ModalHook::Set([](QDialog* dialog) {
            if (qobject_cast<Login_Dlg*>(dialog))
                return int(QDialog::Accepted);
            return qobject_cast<OrderChooseDialog*>(dialog) ? 1 : int(QDialog::Rejected);
        });
    };

    struct WayOut {
        const char* name;
        std::function<void(CheckQRCodeDlg*)> end;
    };
    const std::vector<WayOut> ways = {
        {"scanned", [&](CheckQRCodeDlg* dialog) { scan(dialog); }},
        {"its X", [&](CheckQRCodeDlg* dialog) { dialog->close(); }},
        {"the operator goes to the main window and back, then scans",
         [&](CheckQRCodeDlg* dialog) {
             ASSERT_TRUE(MakeActive(window.get()));
             EXPECT_EQ(QWidget::keyboardGrabber(), video) << "keys typed meanwhile go to the video window";
             ASSERT_TRUE(MakeActive(dialog));
             EXPECT_EQ(QWidget::keyboardGrabber(), nullptr) << "back in the scan window, it has the keys";
             scan(dialog);
         }},
        {"its camera leaves", [&](CheckQRCodeDlg*) { cameraLeaves(); }},
        {"Escape keeps it open, then its camera leaves",
         [&](CheckQRCodeDlg* dialog) {
             Type(dialog, Qt::Key_Escape);
             EXPECT_TRUE(dialog->isVisible());
             EXPECT_EQ(QWidget::keyboardGrabber(), nullptr) << "the scan window keeps the keys";
             cameraLeaves();
         }},
        {"the next scan window replaces it and is scanned",
         [&](CheckQRCodeDlg*) {
             Peer(*controller).onQRCodeCheckSignalEmit(kFull, kPart);
             CheckQRCodeDlg* next = scanWindow();
             ASSERT_TRUE(MakeActive(next));
             EXPECT_EQ(QWidget::keyboardGrabber(), nullptr) << "the new scan window has the keys";
             scan(next);
         }},
        {"the run stopped",
         [&](CheckQRCodeDlg*) {
             Peer(*controller).Workers().SetRunFlag(true);
             auto* button = controller->findChild<QPushButton*>("btn_BeginRun");
             ASSERT_TRUE(button && button->isEnabled());
             button->click();
             ASSERT_FALSE(Peer(*controller).IsRunning());
         }},
        {"log-out and log-in",
         [&](CheckQRCodeDlg*) {
             LoggedIn = true;
             answerDialogs();
             window->onLogOut();
             ModalHook::Clear();
         }},
        {"a new order",
         [&](CheckQRCodeDlg*) {
             LoggedIn = true;
             WholeMachineTestMode = true;
             answerDialogs();
             window->onQuitCurrentOrder();
             ModalHook::Clear();
             WholeMachineTestMode = false;
         }},
        {"log-out from the power menu",
         [&](CheckQRCodeDlg*) {
             LoggedIn = true;
             answerDialogs();
             // Chosen inside the menu, as a click would; the log-out runs once the menu has closed.
             ModalHook::SetMenu([&](QMenu*) {
                 window->LogOutAction()->trigger();
                 return window->LogOutAction();
             });
             Press(window.get(), "m_btnQuit");
             ModalHook::ClearMenu();
             QCoreApplication::sendPostedEvents(window.get(), QEvent::MetaCall);
             ModalHook::Clear();
         }},
    };
    for (const WayOut& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_EQ(QWidget::keyboardGrabber(), video) << "the station has the keys before the scan window";
        MakeCurrent(*controller, pane, kFirst, 91);
        Peer(*controller).onQRCodeCheckSignalEmit(kFull, kPart);
        QPointer<CheckQRCodeDlg> dialog = scanWindow();
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(MakeActive(dialog));
        EXPECT_EQ(QWidget::keyboardGrabber(), nullptr) << "the active scan window has the keys";

        way.end(dialog);
        EXPECT_EQ(QWidget::keyboardGrabber(), video) << "at once";

        QCoreApplication::sendPostedEvents();   // the station's own resets
        MakeCurrent(*controller, pane, kNext, 92);
        window->ResultPanel()->ClearAll();
        Type(window.get(), Qt::Key_1, Qt::ControlModifier);
        window->SaveManualTestResult();
        const DevInfo next = controller->Lists().CurrentDevice();
        ASSERT_EQ(QByteArray(next.ipcEntry.ipc_sn), QByteArray(kNext));
        EXPECT_EQ(next.TestRuslut.m_iTestVideo, -1) << "Ctrl+1 marked the next camera's Video failed";
        controller->stopPlay(&controller->Lists().m_PlayInfo);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A case that lost the keyboard does not take the next one with it.
        window->GrabVideoKeyboard();
    }
}

// The loan itself, for any window: the video window's grab steps aside
// exactly while the window it lent the keyboard to is the active window, and
// is back at once however that window ends, unless the station holds it back
// for something else meanwhile (a pop-up menu, the log-in), until that ends.
TEST_F(MainWindowTest, AWindowLentTheKeyboardGivesItBackHoweverItEnds)
{
    Make();
    window->ShowStation();
    MainviewVideoWidget* video = window->VideoWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(video));

    struct Case {
        const char* name;
        // Ends the loan of borrower; may hold the grab back meanwhile and let go of it.
        std::function<void(QPointer<QDialog>& borrower)> end;
        std::function<void()> letGo;   // may be empty: nothing held the grab back
    };
    const Case cases[] = {
        {"hidden", [](QPointer<QDialog>& b) { b->hide(); }, nullptr},
        {"closed by its X", [](QPointer<QDialog>& b) { b->close(); }, nullptr},
        {"deleted", [](QPointer<QDialog>& b) { delete b.data(); }, nullptr},
        {"made active by the window system's late word after its hide, then shown again",
         [&](QPointer<QDialog>& b) {
             b->hide();
             // What the window system's focus event, come after the hide, does.
             QApplication::setActiveWindow(b);
             ASSERT_EQ(QApplication::activeWindow(), b.data());
             EXPECT_EQ(QWidget::keyboardGrabber(), video) << "off the screen, it holds no keys";
             b->show();
             EXPECT_EQ(QWidget::keyboardGrabber(), nullptr) << "back on the screen as the active window";
             b->hide();
         },
         nullptr},
        {"another window made active",
         [&](QPointer<QDialog>& b) {
             ASSERT_TRUE(MakeActive(window.get()));
             EXPECT_TRUE(b->isVisible());
         },
         nullptr},
        {"lent on to the next window, which is hidden",
         [&](QPointer<QDialog>& b) {
             auto* next = new QDialog(window.get());
             window->LendVideoKeyboard(next);
             next->show();
             ASSERT_TRUE(MakeActive(next));
             EXPECT_EQ(QWidget::keyboardGrabber(), nullptr) << "the next window has the keys";
             delete b.data();
             EXPECT_EQ(QWidget::keyboardGrabber(), nullptr) << "the end of the first one changes nothing";
             b = next;
             b->hide();
         },
         nullptr},
        {"a second window lent beside it, the keys moving between the two",
         [&](QPointer<QDialog>& b) {
             QPointer<QDialog> second = new QDialog(window.get());
             window->LendVideoKeyboard(second);
             second->show();
             ASSERT_TRUE(MakeActive(second));
             EXPECT_EQ(QWidget::keyboardGrabber(), nullptr) << "the second window has the keys";
             ASSERT_TRUE(MakeActive(b));
             EXPECT_EQ(QWidget::keyboardGrabber(), nullptr) << "the first one has them again";
             delete second.data();
             EXPECT_EQ(QWidget::keyboardGrabber(), nullptr) << "the second one's end takes nothing from the first";
             b->hide();
         },
         nullptr},
        {"hidden while the power menu is open",
         [&](QPointer<QDialog>& b) {
             video->PauseKeyboardGrab(true);
             b->hide();
         },
         [&] { video->PauseKeyboardGrab(false); }},
        {"hidden while the station is put away for the log-in",
         [&](QPointer<QDialog>& b) {
             window->ReleaseVideoKeyboard();
             b->hide();
         },
         [&] { window->GrabVideoKeyboard(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(QWidget::keyboardGrabber(), video);
        QPointer<QDialog> borrower = new QDialog(window.get());
        window->LendVideoKeyboard(borrower);
        EXPECT_EQ(QWidget::keyboardGrabber(), video) << "lent, but not yet active";
        borrower->show();
        ASSERT_TRUE(MakeActive(borrower));
        EXPECT_EQ(QWidget::keyboardGrabber(), nullptr) << "active, it has the keys";

        c.end(borrower);
        if (c.letGo) {
            EXPECT_EQ(QWidget::keyboardGrabber(), nullptr) << "held back meanwhile";
            c.letGo();
        }
        EXPECT_EQ(QWidget::keyboardGrabber(), video) << "at once";
        delete borrower.data();
        EXPECT_EQ(QWidget::keyboardGrabber(), video);
    }
}

// The settings form closes while a window it opened and left open beside the
// station (the manual item display, the label template editor) is the active
// window: on its own 1 s after a Save, or by its X. That window stays open
// with what it holds, and what is typed into it reaches it (it used to reach
// the video window, which took its grab back and started manual items); the
// video window has the keyboard back as soon as that window ends, however it
// ends, and a scan window's loan meanwhile takes nothing from it.
TEST_F(MainWindowTest, AWindowTheSettingsFormLeftOpenKeepsItsKeysUntilItEnds)
{
    // openbox gives none of the program's other windows the focus while the
    // application-modal form is open, not even one the form opened: there an
    // editor is never the active window as the form closes.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        GTEST_SKIP() << "under a window manager the open settings form keeps the focus from its editors";
    Make();
    window->ShowStation();
    MainviewVideoWidget* video = window->VideoWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(video));
    SysConfigWidget* form = window->SettingsForm();
    LeftTopWidget* controller = window->GetController();
    // Whatever box an editor raises is answered at once.
    ModalHook::Set([](QDialog*) { return int(QDialog::Rejected); });

    struct Opener {
        const char* button;
        std::function<QDialog*()> window;
    };
    const Opener itemDisplay = {"btn_ManualTestItemDisplay",
                                [&] { return form->findChild<ManualTestItemDisplayDlg*>(); }};
    const Opener templateEditor = {"btn_QRCodeConfig", [&] { return form->findChild<QRCodePrintSetting*>(); }};
    const std::function<void()> closeTimerRunsOut = [&] {
        QTimer* timer = form->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_TRUE(timer);
        QMetaObject::invokeMethod(timer, "timeout");
    };
    const std::function<void()> formX = [&] { form->close(); };
    struct Case {
        const char* name;
        const Opener& opener;
        const std::function<void()>& closeForm;
        std::function<void(QDialog*)> end;
    };
    const Case cases[] = {
        {"item display, the form's close timer, its X", itemDisplay, closeTimerRunsOut,
         [](QDialog* w) { w->close(); }},
        {"template editor, the form's close timer, Escape", templateEditor, closeTimerRunsOut,
         [](QDialog* w) { Type(w, Qt::Key_Escape); }},
        {"item display, the form's X, hidden", itemDisplay, formX, [](QDialog* w) { w->hide(); }},
        {"template editor, the form's X, the main window and back, its X", templateEditor, formX,
         [&](QDialog* w) {
             ASSERT_TRUE(MakeActive(window.get()));
             EXPECT_EQ(QWidget::keyboardGrabber(), video) << "keys typed meanwhile go to the video window";
             ASSERT_TRUE(MakeActive(w));
             EXPECT_EQ(QWidget::keyboardGrabber(), nullptr) << "back in the editor, it has the keys";
             w->close();
         }},
        {"item display, the form's close timer, a scan window meanwhile, its X", itemDisplay, closeTimerRunsOut,
         [&](QDialog* w) {
             MakeCurrent(*controller, window->GetCurVideoForm(), kFirst, 91);
             Peer(*controller).onQRCodeCheckSignalEmit(kFull, kPart);
             QPointer<CheckQRCodeDlg> scan = Peer(*controller).m_pCheckQRCodeDlg.data();
             ASSERT_TRUE(scan && MakeActive(scan));
             scan->close();
             EXPECT_EQ(QWidget::keyboardGrabber(), video);
             ASSERT_TRUE(MakeActive(w));
             EXPECT_EQ(QWidget::keyboardGrabber(), nullptr) << "the editor's loan outlasts the scan window's";
             controller->stopPlay(&controller->Lists().m_PlayInfo);
             w->close();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(QWidget::keyboardGrabber(), video);
        window->onSystemConfigBtnClicked();
        ASSERT_TRUE(form->isVisible());
        Press(form, c.opener.button);
        QPointer<QDialog> editor = c.opener.window();
        ASSERT_TRUE(editor && editor->isVisible());
        ASSERT_TRUE(MakeActive(editor));

        c.closeForm();
        QCoreApplication::sendPostedEvents();   // the form's close reaches the main window
        ASSERT_TRUE(form->isHidden());
        ASSERT_TRUE(editor->isVisible()) << "the editor stays open with what it holds";
        ASSERT_EQ(QApplication::activeWindow(), editor.data());
        EXPECT_EQ(QWidget::keyboardGrabber(), nullptr) << "the active editor has the keys";
        {
            KeyWitness witness;
            Type(editor, Qt::Key_2);
            EXPECT_TRUE(witness.windows.contains(editor.data()));
            EXPECT_FALSE(witness.windows.contains(video)) << "a key typed into the editor starts no manual item";
        }

        c.end(editor);
        EXPECT_TRUE(editor->isHidden());
        EXPECT_EQ(QWidget::keyboardGrabber(), video) << "at once";
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A case that lost the keyboard does not take the next one with it.
        window->GrabVideoKeyboard();
    }
}
