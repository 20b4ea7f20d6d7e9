// The operator's session: login, work orders, after-sales mode, the notice
// marquee, the heartbeat, the title-bar buttons and the log-out.
#include "Dravonix.h"
#include "ui_Dravonix.h"

#include "AppGlobals.h"
#include "BackendEndpoint.h"
#include "CDeviceManagement.h"
#include "HttpClient.h"
#include "JsonReply.h"
#include "LeftBottomWidget.h"
#include "LeftTopWidget.h"
#include "LivePlayPath.h"
#include "Log.h"
#include "Login_Dlg.h"
#include "MainviewVideoWidget.h"
#include "ModalHook.h"
#include "OrderChooseDialog.h"
#include "OrderListReply.h"
#include "RightBottomWidget.h"
#include "SysConfigWidget.h"
#include "TestConfig.h"
#include "TestDataManageDialog.h"
#include "UploadTestResultDialog.h"
#include "VideoForm.h"
#include "WIFITestWidget.h"
#include "WidgetHelpers.h"
#include "WindowStartState.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTimer>

#include <json/value.h>

#include <cstring>
#include <new>

// Every modal dialog of this window runs here, so that a close asked for
// meanwhile waits until the dialog has returned.
int Dravonix::RunModal(QDialog* dialog)
{
    // The depth counts nested modal loops, so only the outermost return, at depth 0, acts on a
    // close that was asked for while a dialog was up.
    ++m_iModalDepth;
    const int result = ModalHook::Exec(dialog);
    --m_iModalDepth;
    if (m_iModalDepth == 0 && m_bCloseRequested && !m_bClosed)
        QTimer::singleShot(0, this, [this] { close(); });
    return result;
}

// ---------------------------------------------------------------------------
// Login and work orders

int Dravonix::AutoLogin()
{
    // Without a login dialog no login can happen, and -1 is the same failure a refused dialog
    // gives.
    if (!m_pLoginDlg)
        return -1;
    if (m_pLoginDlg->IsAutoLogin()) {
        m_pLoginDlg->AutoLogin();
        // An automatic login that leaves LoggedIn false falls through to the dialog, so the
        // operator can still log in by hand.
        if (LoggedIn)
            return 0;
    }
    // A close asked for during the automatic login stops here instead of opening the dialog.
    if (IsClosing())
        return -1;
    return RunModal(m_pLoginDlg) == QDialog::Accepted ? 0 : -1;
}

int Dravonix::ChooseTestOrderNumber()
{
    if (!m_pOrderChooseDialog)
        return -1;
    // Cleared first, so a failed read gives the dialog an empty list rather than the previous
    // orders.
    m_vecOrderList.clear();
    ReadOrderList();
    m_pOrderChooseDialog->SetOrderList(m_vecOrderList);
    // The dialog's raw result is returned; callers compare it with 1, the value of
    // QDialog::Accepted, and the -1 for a missing dialog fails that test too.
    return RunModal(m_pOrderChooseDialog);
}

void Dravonix::ReadOrderList()
{
    HttpClient client;
    const HttpResult reply = client.HttpGetOrderInitializeInfo(BackendEndpoint::Station());
    // A rejected request is only logged and leaves the list empty; the order dialog still opens.
    if (!reply.Accepted()) {
        LogPrint(LOG_INFO, "#Dravonix::ChooseTestOrderNumber() HttpGetOrderInitializeInfo return error, ret=%d, "
                           "szRecvBuf=%s", reply.Value(), reply.body.c_str());
        return;
    }
    if (!ReadOrderListReply(reply.body.data(), reply.body.size(), &m_vecOrderList))
        LogPrint(LOG_INFO, "#Dravonix::ChooseTestOrderNumber() reader parase error,  szRecvBuf=%s", reply.body.c_str());
}

void Dravonix::onLoginSignalEimt(QString userName, QString companyName, QString strCompanyId)
{
    ui->m_lbLogin->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255);"));   // see InitData
    ui->m_lbLogin->setText(userName);
    ui->m_lbCompanyName->setText(companyName);
    // Fitted after both texts are set, so the title bar's sizes follow the new names.
    FitTitleBar();
    ui->m_lbLogin->show();
    ui->m_lbCompanyName->show();
    // The names show even without a completed login; the quit button, the order-quit action and
    // the bind button need LoggedIn.
    if (!LoggedIn)
        return;
    ui->m_btnQuit->show();
    // Quitting the current order is offered only in whole-machine order mode.
    m_pQuitOrderAction->setVisible(WholeMachineTestMode);
    if (m_pRightBottomWidget)
        m_pRightBottomWidget->ShowBindDevButton(LoggedIn);
    if (m_pLeftTopWidget)
        m_pLeftTopWidget->SetCurrentCompany(strCompanyId, companyName);
}

void Dravonix::EnterAfterSalesMode()
{
    // The notice label is reused to mark the mode and replaces whatever notice it showed.
    ui->m_lbSystemUpgradeTips->setText(tr("After-sales maintenance test"));
    ui->m_lbSystemUpgradeTips->show();
    // No work order is used here: its quit action, the result dialog and the order display go,
    // while controls and settings become editable.
    m_pQuitOrderAction->setVisible(false);
    if (m_pUploadTestResultDialog)
        m_pUploadTestResultDialog->hide();
    if (m_pLeftBottomWidget)
        m_pLeftBottomWidget->SetOrderDataDisplay(QString());
    if (m_pLeftTopWidget)
        m_pLeftTopWidget->SetControlsEnabled(true);
    if (m_pSysConfigWidget)
        m_pSysConfigWidget->SetEditable(true);
}

void Dravonix::ApplyTestConfig(const TestConfig& config, const QString& packagePath, const QString& alarmPath)
{
    // The flag is set only around the children's updates and cleared before the notice box opens.
    ApplyingOrderConfig = true;
    ShowNotice();
    if (m_pLeftTopWidget)
        m_pLeftTopWidget->ApplyTestConfig(config, packagePath, alarmPath);
    QString settingsNotice;
    // Without a settings panel the count is 0 and no notice is shown; any nonzero count shows the
    // panel's text.
    const int settings = m_pSysConfigWidget ? m_pSysConfigWidget->ApplyTestConfig(config, &settingsNotice) : 0;
    if (m_pUploadTestResultDialog)
        m_pUploadTestResultDialog->SetManualTestItems(config);
    ApplyingOrderConfig = false;
    if (settings != 0)
        ShowOrderSettingsNotice(settingsNotice);
}

void Dravonix::ShowOrderSettingsNotice(const QString& text)
{
    // The order dialog may still be up (the station waits behind it): the box goes above it.
    QWidget* parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this;
    LogPrint(LOG_GENERAL, "Dravonix::ApplyTestConfig() %s", qPrintable(text));
    QMessageBox box(QMessageBox::Information, tr("Hint"), text, QMessageBox::Ok, parent);
    // PlainText keeps the notice from being read as rich text.
    box.setTextFormat(Qt::PlainText);
    RunModal(&box);
}

// ---------------------------------------------------------------------------
// Notice marquee and heartbeat

void Dravonix::ShowNotice()
{
    ui->m_lbSystemUpgradeTips->setText(NoticeText);
    ui->m_lbSystemUpgradeTips->show();
    // Each new notice starts from its first character.
    m_iMarqueeIndex = 0;
    // The marquee runs only when the text, measured in the notice font, is wider than the label;
    // otherwise the timer stops and the text stands whole.
    const int textWidth = QFontMetrics(*m_pNoticeFont).horizontalAdvance(NoticeText);
    if (ui->m_lbSystemUpgradeTips->width() < textWidth)
        m_pMarqueeTimer->start(MARQUEE_INTERVAL_MS);
    else
        m_pMarqueeTimer->stop();
}

void Dravonix::onTimerSystemUpgradeTips()
{
    // Each tick drops one more leading character and wraps after the last: for a 10-character
    // notice the index runs 1 to 9, then 0, which shows the whole text again.
    ++m_iMarqueeIndex;
    if (m_iMarqueeIndex >= NoticeText.length())
        m_iMarqueeIndex = 0;
    ui->m_lbSystemUpgradeTips->setText(NoticeText.mid(m_iMarqueeIndex));
}

void Dravonix::OnHeartbeatTimer()
{
    HttpClient client;
    client.HttpHeartbeat(BackendEndpoint::Station());
    // Restarting after the request returns times the next beat from the end of this one.
    if (HeartbeatTimer)
        HeartbeatTimer->start(HEARTBEAT_INTERVAL_MS);
}

// ---------------------------------------------------------------------------
// Title bar

void Dravonix::onBtnCloseClicked()
{
    LogPrint(LOG_INFO, "#Dravonix::onBtnCloseClicked() xxxxxxxxxx");
    close();
}

void Dravonix::onBtnMinClicked()
{
    showMinimized();
}

void Dravonix::onQuitBtnClicked()
{
    // The grab is paused around the menu's modal loop and resumed once it returns.
    if (m_pMainviewVideoWidget)
        m_pMainviewVideoWidget->PauseKeyboardGrab(true);
    ModalHook::ExecMenu(m_pQuitMenu, QCursor::pos());
    if (m_pMainviewVideoWidget)
        m_pMainviewVideoWidget->PauseKeyboardGrab(false);
}

void Dravonix::onSystemConfigBtnClicked()
{
    if (!m_pSysConfigWidget)
        return;
    ReleaseVideoKeyboard();
    // Back when the form closes (WM_CONFIG_CLOSED).
    if (m_pUploadTestResultDialog)
        m_pUploadTestResultDialog->HoldOffScreen(true);
    m_pSysConfigWidget->ShowWidget();
}

void Dravonix::ShowStation()
{
    // The start state is cleared before showNormal maps the window again.
    ClearIconicStartState();
    showNormal();
    // The video window is restored after the main window, then given the keyboard grab.
    if (m_pMainviewVideoWidget) {
        DropMinimisedState(m_pMainviewVideoWidget);
        m_pMainviewVideoWidget->show();
        m_pMainviewVideoWidget->SetKeyboardGrab(true);
    }
    // Last, so that it maps above the video window, which it partly covers.
    ReleaseResultPanel();
    // A window manager raises the window it activates, with its transients.
    activateWindow();
}

// The minimise button leaves an iconic start state in the window's X hints,
// which a restore by the window manager does not undo: mapped again after a
// log-out, the window would come back minimised.
void Dravonix::ClearIconicStartState()
{
    // Only a hidden window has its start state rewritten; a mapped window keeps what the window
    // manager gave it.
    if (isHidden())
        WindowStartState::SetNormal(*this);
}

// ---------------------------------------------------------------------------
// Log-out and order change

void Dravonix::ResetChildWidgets()
{
    // Both a log-out and an order change reset this same set; each child is touched only if it
    // exists.
    if (m_pLeftBottomWidget)
        m_pLeftBottomWidget->ClearDevInfo();
    if (m_pRightBottomWidget)
        m_pRightBottomWidget->ClearAutoTestResults();
    if (m_pMainviewVideoWidget)
        m_pMainviewVideoWidget->VideoRefresh();
    if (m_pUploadTestResultDialog)
        m_pUploadTestResultDialog->ClearAll();
    if (m_pWIFITestWidget)
        m_pWIFITestWidget->ClearResult();
}

// The station is put away while the login or order dialog is up.
void Dravonix::HideForDialogs()
{
    if (m_pUploadTestResultDialog)
        m_pUploadTestResultDialog->hide();
    if (m_pMainviewVideoWidget) {
        // The keyboard grab is dropped before the video window hides.
        m_pMainviewVideoWidget->SetKeyboardGrab(false);
        m_pMainviewVideoWidget->hide();
    }
    hide();
}

void Dravonix::StopCurrentPlay()
{
    if (!m_pLeftTopWidget)
        return;
    // Audio and rendering stop only when a pane is current; the play list is stopped in any case.
    if (VideoForm* pane = m_pLeftTopWidget->GetCurVideoForm()) {
        LivePlayPath::StopAudioPlay();
        pane->SetStopRender(true);
    }
    m_pLeftTopWidget->stopPlay(&m_pLeftTopWidget->Lists().m_PlayInfo);
}

void Dravonix::ClearLoginState()
{
    // The login and both rights are cleared before the login dialog runs again, so the next login
    // alone decides the mode.
    LoggedIn = false;
    WholeMachineTestMode = false;
    AfterSalesRight = false;
    ui->m_lbLogin->setText(QString());
    ui->m_lbCompanyName->setText(QString());
    ui->m_lbSystemUpgradeTips->setText(QString());
    ui->m_btnQuit->hide();
    if (m_pRightBottomWidget)
        m_pRightBottomWidget->ShowBindDevButton(false);
}

// False when the logout failed and the window is closing.
bool Dravonix::SendLogout()
{
    // At LOGOUT_FAILURE_LIMIT or more upload failures the logout counts as done.
    if (m_pLeftTopWidget && m_pLeftTopWidget->UploadFailures() >= LOGOUT_FAILURE_LIMIT)
        return true;   // the back-end is out of reach: no request
    HttpClient client;
    const HttpResult reply = client.HttpLogout(BackendEndpoint::Station());
    if (reply.Accepted())
        return true;
    // A rejected logout shows the back-end's msg only when the reply parses and holds a nonempty
    // one; the window closes either way.
    Json::Value root;
    std::string msg;
    if (JsonReply::ParseObject(reply.body.data(), reply.body.size(), &root)
        && JsonReply::ReadString(root, "msg", &msg) && !msg.empty()) {
        QMessageBox box(QMessageBox::Information, tr("Error"), QString::fromStdString(msg), QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);   // the back-end's text, never markup
        RunModal(&box);
    }
    close();
    return false;
}

void Dravonix::onLogOut()
{
    // A closing window does no more session work.
    if (IsClosing())
        return;
    // The run stops and the order details clear even when no one is logged in or the logout then
    // fails.
    if (m_pLeftTopWidget) {
        m_pLeftTopWidget->StopRun();
        m_pLeftTopWidget->SetOrderDetail(QString(), QString(), QString());
    }
    if (m_pWIFITestWidget)
        m_pWIFITestWidget->ClearResult();
    // Without a login nothing more happens; a false SendLogout means the window is already
    // closing.
    if (!LoggedIn || !SendLogout())
        return;

    ClearLoginState();
    HideForDialogs();
    m_pLoginDlg->ReadLoginConfig();
    // Refusing the login dialog, or a close asked for during it, closes the window instead of
    // leaving the hidden station without an operator.
    if (RunModal(m_pLoginDlg) != QDialog::Accepted || IsClosing()) {
        close();
        return;
    }
    // Order mode needs a new work order: any result but 1 from the order dialog closes the window.
    if (WholeMachineTestMode) {
        StartUploadCacheData();
        if (ChooseTestOrderNumber() != 1 || IsClosing()) {
            close();
            return;
        }
        if (WholeMachineTestMode && m_pUploadTestResultDialog) {
            m_pUploadTestResultDialog->SetFirstShow();
            m_pUploadTestResultDialog->ShowOnTop(true);
        }
    } else if (AfterSalesRight) {
        EnterAfterSalesMode();
    }
    ShowStation();
    // Outside order mode the run controls and settings are opened and the order display is
    // cleared.
    if (!WholeMachineTestMode) {
        if (m_pLeftTopWidget)
            m_pLeftTopWidget->SetRunControlsEnabled(true);
        if (m_pSysConfigWidget)
            m_pSysConfigWidget->SetEditable(true);
        if (m_pLeftBottomWidget)
            m_pLeftBottomWidget->SetOrderDataDisplay(QString());
    }
    // The panels, the play and the device list are reset after the station is shown again.
    ResetChildWidgets();
    StopCurrentPlay();
    if (m_pDeviceManagement)
        m_pDeviceManagement->ClearDevList();
}

void Dravonix::onQuitCurrentOrder()
{
    // Only order mode has a current order to quit.
    if (!WholeMachineTestMode || IsClosing())
        return;
    if (m_pLeftTopWidget)
        m_pLeftTopWidget->SetOrderDetail(QString(), QString(), QString());
    HideForDialogs();
    // As after a log-out, anything but an accepted order dialog closes the window.
    if (ChooseTestOrderNumber() != 1 || IsClosing()) {
        close();
        return;
    }
    if (m_pUploadTestResultDialog) {
        m_pUploadTestResultDialog->ShowOnTop(false);
        // The mode is read again after the dialog; when it is false the result dialog is hidden.
        if (!WholeMachineTestMode)
            m_pUploadTestResultDialog->hide();
    }
    ShowStation();
    ResetChildWidgets();
    StopCurrentPlay();
    if (m_pDeviceManagement)
        m_pDeviceManagement->ClearDevList();
    if (m_pWIFITestWidget)
        m_pWIFITestWidget->ClearResult();
}
