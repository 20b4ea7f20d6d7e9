// Construction, layout, configuration hand-out and the services the panels use.
#include "Dravonix.h"
#include "ui_Dravonix.h"

#include "AppGlobals.h"
#include "CConfigFile.h"
#include "CDeviceManagement.h"
#include "DevTestResult.h"
#include "DeviceEventBridge.h"
#include "FuncLib.h"
#include "LabelPrinter.h"
#include "LeftBottomWidget.h"
#include "LeftTopWidget.h"
#include "Login_Dlg.h"
#include "MainLayout.h"
#include "MainviewVideoWidget.h"
#include "OrderChooseDialog.h"
#include "RightBottomWidget.h"
#include "ScreenArea.h"
#include "SysConfigWidget.h"
#include "TestConfig.h"
#include "TestDataManageDialog.h"
#include "TextFit.h"
#include "UploadTestResultDialog.h"
#include "VideoForm.h"
#include "WIFITestWidget.h"
#include "WidgetHelpers.h"
#include "sim/SimLan.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QTimer>
#include <QTranslator>

namespace {

constexpr int kWorkMode = 6;                // the device SDK's mode for the station
constexpr Qt::WindowFlags kVideoWindowFlags = Qt::Dialog | Qt::FramelessWindowHint;   // 0x803

// The trailing slash lets callers add a bare file name, as in SkinDir() + "Logo2.png".
QString SkinDir()
{
    return AppDirPath() + "/Skin/";
}

}  // namespace

// The order matters here. The translator is installed before setupUi, so the form's texts come out
// translated. The screen is read before InitData, because InitData takes the window's fixed size
// from m_iScreenWidth and m_iScreenHeight.
Dravonix::Dravonix(QWidget* parent)
    : QMainWindow(parent)
    , m_pTranslator(new QTranslator)
{
    m_vecOrderList.clear();
    // Tests point AppDir at a folder of their own before the window is made.
    if (AppDir.isEmpty())
        AppDir = QCoreApplication::applicationDirPath();
    SimLan::SetProfileFolder(AppDir);   // the SDK stand-in's cameras live beside the program
    LoadTranslator(0);
    ui = new Ui::DravonixClass;
    ui->setupUi(this);

    // This global is set before InitData creates the child panels, several of which receive this
    // window as well.
    MainWindowInstance = this;
    // These stay zero only until the available screen area is read below.
    m_iScreenWidth = 0;
    m_iScreenHeight = 0;
    LoggedIn = false;
    m_iMarqueeIndex = 0;
    InitUI();
    FC_Loc_SetWorkMode(kWorkMode);

    const QRect available = ScreenArea::Available();
    m_iScreenWidth = available.width();
    m_iScreenHeight = available.height();
    move(available.topLeft());
    // The millimetre and pixel scale factors come from the physical DPI in each direction and are
    // kept in process-wide globals.
    const ScreenFactors factors = ScreenFactors::FromDpi(physicalDpiX(), physicalDpiY());
    ScreenMmScaleX = factors.mmScaleX;
    ScreenPxScaleX = factors.pxScaleX;
    ScreenMmScaleY = factors.mmScaleY;
    ScreenPxScaleY = factors.pxScaleY;
    // InitData must follow the screen read above: setFixedSize and MainLayout::Compute both use
    // the stored screen size.
    InitData();
    // Only Qt::ApplicationActive passes true. Inactive, hidden and suspended states all pass
    // false.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { OnApplicationActivation(state == Qt::ApplicationActive); });
}

Dravonix::~Dravonix()
{
    // Every way out runs the close sequence once; leaving without a close
    // (a refused login at start-up) runs it here.
    RunCloseSequence();
    m_vecOrderList.clear();
    // The translator is uninstalled before the object this window owns is deleted.
    QCoreApplication::removeTranslator(m_pTranslator);
    delete m_pTranslator;
    m_pTranslator = nullptr;
    // The notice font is created only once in InitData and freed here; deleting a null pointer
    // does nothing.
    delete m_pNoticeFont;
    delete ui;
}

// m_iLanguage records the value even when it is neither 0 nor 1. For those other values nothing is
// loaded or installed. Language 1 loads an empty file name, which names no translation file.
void Dravonix::LoadTranslator(int language)
{
    m_iLanguage = language;
    if (language == 0)
        m_pTranslator->load(AppDirPath() + "/dravonix_zh.qm");
    else if (language == 1)
        m_pTranslator->load(QString());
    else
        return;
    // Installation is reached only for languages 0 and 1.
    QCoreApplication::installTranslator(m_pTranslator);
}

void Dravonix::InitUI()
{
    // The window has no system frame. The title bar's own close, minimise and quit buttons take
    // the frame's place.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint);
    setWindowIcon(QIcon(SkinDir() + "mv_logo"));
    // The label is sized first because the logo below is scaled to that size.
    // KeepAspectRatioByExpanding keeps the proportions and covers the whole label, so one side of
    // the pixmap may overhang it. A logo file that does not load leaves the label without a
    // pixmap.
    ui->m_lblTitleLogo->setGeometry(0, 0, 132, 55);
    const QPixmap logo(SkinDir() + "Logo2.png");
    if (!logo.isNull())
        ui->m_lblTitleLogo->setPixmap(
            logo.scaled(ui->m_lblTitleLogo->size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    setWindowTitle(tr("Tolvane"));
    ui->m_lblTitle->setText(tr("Tolvane") + "V1.0.6.4" + "_X64");
    // Word wrap lets the title break over lines. TitleBarNeedsNow measures the height this takes
    // with heightForWidth.
    ui->m_lblTitle->setWordWrap(true);

    // (normal, pressed, hover) in SetButtonSkin's order.
    SetButtonSkin(ui->m_btnQuit, "mw_loginOut.png", "mw_loginOutA.png", "mw_loginOutA.png");
    SetButtonSkin(ui->m_btnClose, "mw_close.png", "mw_closA.png", "mw_closeA.png");
    SetButtonSkin(ui->m_btnMin, "mw_minsize.png", "mw_minsizeA.png", "mw_minsizeA.png");
    SetButtonSkin(ui->m_btnSystemConfig, "mw_config.png", "mw_configA.png", "mw_configA.png");

    connect(ui->m_btnQuit, &QPushButton::clicked, this, &Dravonix::onQuitBtnClicked);
    connect(ui->m_btnSystemConfig, &QPushButton::clicked, this, &Dravonix::onSystemConfigBtnClicked);
    connect(ui->m_btnClose, &QPushButton::clicked, this, &Dravonix::onBtnCloseClicked);
    connect(ui->m_btnMin, &QPushButton::clicked, this, &Dravonix::onBtnMinClicked);
    // The quit button is hidden from the start.
    ui->m_btnQuit->hide();

    // The menu is a child of this window, and its two actions belong to the menu.
    m_pQuitMenu = new QMenu(this);
    m_pLogOutAction = m_pQuitMenu->addAction(tr("Log Out"));
    m_pQuitOrderAction = m_pQuitMenu->addAction(tr("quit current order"));
    // Queued: both run modal dialogs, which should not nest inside the menu's own loop.
    connect(m_pLogOutAction, &QAction::triggered, this, &Dravonix::onLogOut, Qt::QueuedConnection);
    connect(m_pQuitOrderAction, &QAction::triggered, this, &Dravonix::onQuitCurrentOrder, Qt::QueuedConnection);
}

void Dravonix::InitData()
{
    // The window's fixed size is the available screen area read in the constructor.
    setFixedSize(m_iScreenWidth, m_iScreenHeight);
    // The heartbeat timer is created and connected here but not started.
    HeartbeatTimer = new QTimer(this);
    connect(HeartbeatTimer, &QTimer::timeout, this, &Dravonix::OnHeartbeatTimer);

    ui->m_lbSystemUpgradeTips->setAlignment(Qt::AlignVCenter);
    ui->m_lbSystemUpgradeTips->hide();
    // The window's flags are set (InitUI) once its style sheet has its children:
    // the sheet then keeps each child's palette as it was and puts it back when
    // the child is first polished, which for most labels is their first show.
    // A palette set in between is lost; the title bar's coloured texts (these
    // two and the login name) go by style sheet, which that polish applies.
    ui->m_lbSystemUpgradeTips->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    ui->m_lblTitle->setStyleSheet(QStringLiteral("color: rgb(29, 168, 56);"));
    // The null checks here and in CreateChildWidgets create each object only once.
    if (!m_pNoticeFont) {
        m_pNoticeFont = new QFont(QStringLiteral("Microsoft YaHei"));
        m_pNoticeFont->setPixelSize(18);
        m_pNoticeFont->setWeight(QFont::Bold);
        ui->m_lbSystemUpgradeTips->setFont(*m_pNoticeFont);
    }
    if (!m_pMarqueeTimer) {
        m_pMarqueeTimer = new QTimer(this);
        connect(m_pMarqueeTimer, &QTimer::timeout, this, &Dravonix::onTimerSystemUpgradeTips);
    }

    // Panels must exist before ResizeLayout places them. The device event bridge starts only once
    // the layout is in place.
    CreateChildWidgets();
    ResizeLayout();
    StartDeviceEventBridge();
    // The video window starts without the keyboard grab.
    if (m_pMainviewVideoWidget)
        m_pMainviewVideoWidget->SetKeyboardGrab(false);
}

void Dravonix::CreateChildWidgets()
{
    if (!m_pDeviceManagement)
        m_pDeviceManagement = new CDeviceManagement(this, this);
    if (!m_pWIFITestWidget) {
        m_pWIFITestWidget = new WIFITestWidget(this);
        connect(m_pWIFITestWidget, &WIFITestWidget::neededHeightChanged, this, &Dravonix::LayoutLeftColumn);
    }
    if (!m_pLeftBottomWidget)
        m_pLeftBottomWidget = new LeftBottomWidget(this);
    if (!m_pMainviewVideoWidget) {
        m_pMainviewVideoWidget = new MainviewVideoWidget(this);
        // With these flags the video panel is a top-level window of its own, so its geometry is in
        // screen coordinates (see PlaceRightArea).
        m_pMainviewVideoWidget->setWindowFlags(kVideoWindowFlags);
    }
    if (!m_pRightBottomWidget) {
        m_pRightBottomWidget = new RightBottomWidget(this);
        connect(m_pRightBottomWidget, &RightBottomWidget::signalSwitchChannel, this, &Dravonix::slotSwitchChannel);
    }
    if (!m_pLeftTopWidget) {
        m_pLeftTopWidget = new LeftTopWidget(this, this);
        connect(m_pLeftTopWidget, &LeftTopWidget::signalGunBallDevice, this, &Dravonix::slotGunBallDevice);
        connect(m_pLeftTopWidget, &LeftTopWidget::siganlBeginManulTest, this, &Dravonix::slotBeginManulTest);
    }
    if (!m_pSysConfigWidget)
        m_pSysConfigWidget = new SysConfigWidget(this);
    if (!m_pLoginDlg)
        m_pLoginDlg = new Login_Dlg(this, this);
    if (!m_pTestDataManageDialog)
        m_pTestDataManageDialog = new TestDataManageDialog(this);
    if (!m_pOrderChooseDialog)
        m_pOrderChooseDialog = new OrderChooseDialog(this);
    if (!m_pUploadTestResultDialog) {
        m_pUploadTestResultDialog = new UploadTestResultDialog(this);
        // Off the screen until this window is on it (see showEvent).
        m_pUploadTestResultDialog->HoldOffScreen(true);
    }
    // ConnectChildren uses every panel without null checks, so it must run after all of them are
    // created above.
    ConnectChildren();
}

// What the panels reach of each other, each through its own small seam.
void Dravonix::ConnectChildren()
{
    // Both panels take the left top widget as their controller.
    m_pRightBottomWidget->SetController(m_pLeftTopWidget);
    m_pSysConfigWidget->SetController(m_pLeftTopWidget);
    m_pMainviewVideoWidget->SetResultPanel(m_pUploadTestResultDialog);
    // The form's editors that stay open beside the station keep what is typed
    // into them, also once the form has closed (its 1 s close after a Save
    // gives the video window its keyboard back).
    for (QWidget* editor : m_pSysConfigWidget->ModelessEditors())
        m_pMainviewVideoWidget->LendKeyboard(editor);
    m_pUploadTestResultDialog->SetVideoWindow(m_pMainviewVideoWidget);
    // UniqueConnection keeps a repeated call from connecting the login slot twice. The two
    // result-dialog connections below have no such guard.
    connect(m_pLoginDlg, &Login_Dlg::login, this, &Dravonix::onLoginSignalEimt, Qt::UniqueConnection);
    connect(m_pUploadTestResultDialog, &UploadTestResultDialog::sig_SaveManualTestResult, this,
            [this](const DevTestResult& result, const QVector<CustomizeItem>& items) {
                SaveManualTestResult(result, items);
            });
    connect(m_pUploadTestResultDialog, &UploadTestResultDialog::sig_UploadTestResult, this,
            &Dravonix::UploadCurrentDevTestResult);
    // A longer result or order text may need a taller panel.
    connect(m_pRightBottomWidget, &RightBottomWidget::heightNeedChanged, this, &Dravonix::LayoutRightArea,
            Qt::ConnectionType(Qt::UniqueConnection | Qt::QueuedConnection));
    connect(m_pLeftBottomWidget, &LeftBottomWidget::heightNeedChanged, this, &Dravonix::LayoutLeftColumn,
            Qt::ConnectionType(Qt::UniqueConnection | Qt::QueuedConnection));
}

void Dravonix::StartDeviceEventBridge()
{
    // The bridge is a child of this window. It is registered as the global instance before Start,
    // so the instance is already set once it runs.
    m_pBridge = new DeviceEventBridge(this);
    DeviceEventBridge::SetInstance(m_pBridge);
    m_pBridge->Start();
}

void Dravonix::ResizeLayout()
{
    // The layout starts from the screen size and the window's current size. FitLeftColumn then
    // adjusts it to the heights the left panels need at the controller's width.
    MainLayout l = MainLayout::Compute(m_iScreenWidth, m_iScreenHeight, width(), height());
    l.FitLeftColumn(LeftColumnNeedsAt(l.controller.width()));
    ui->m_btnClose->setGeometry(l.close);
    ui->m_btnMin->setGeometry(l.minimize);
    ui->m_btnSystemConfig->setGeometry(l.systemConfig);
    ui->m_btnQuit->setGeometry(l.quit);
    ui->m_lbSystemUpgradeTips->setGeometry(l.upgradeTips);
    ui->m_lblTitleLogo->move(l.titleLogo);
    ui->m_lblTitle->setAlignment(Qt::AlignBottom);
    // The 20-pixel title font must be set before TitleBarNeedsNow measures the title, since the
    // measured height depends on it.
    QFont titleFont = ui->m_lblTitle->font();
    titleFont.setPixelSize(20);
    ui->m_lblTitle->setFont(titleFont);
    l.FitTitleBar(TitleBarNeedsNow(l));
    PlaceTitleBar(l);

    // The left column is placed only after FitLeftColumn has adjusted l.
    PlaceLeftColumn(l);
    // Item visibility is refreshed before PlaceRightArea asks the panel for its height.
    if (m_pRightBottomWidget)
        m_pRightBottomWidget->UpdateItemVisibility();
    PlaceRightArea(l, true);
    // The floating result panel first comes up below the title bar's texts.
    if (m_pUploadTestResultDialog)
        m_pUploadTestResultDialog->KeepFirstPlacementBelow(mapToGlobal(QPoint(0, l.titleBarBottom)).y());
}

void Dravonix::LayoutRightArea()
{
    MainLayout l = MainLayout::Compute(m_iScreenWidth, m_iScreenHeight, width(), height());
    // While the video window is full screen it is left where it is. The manual panel is still
    // placed.
    PlaceRightArea(l, !(m_pMainviewVideoWidget && m_pMainviewVideoWidget->IsFullScreen()));
}

void Dravonix::PlaceRightArea(MainLayout& l, bool placeVideo)
{
    // The manual panel's items decide its height, and so the video window's.
    if (m_pRightBottomWidget)
        l.FitManualPanel(m_pRightBottomWidget->LayOutAcross(l.manualPanel.width()));
    // A window of its own: its place is on the screen, in the main window's
    // frame. Its pane follows each size it takes (its resize event).
    if (m_pMainviewVideoWidget && placeVideo)
        m_pMainviewVideoWidget->setGeometry(QRect(mapToGlobal(l.videoWindow.topLeft()), l.videoWindow.size()));
    if (m_pRightBottomWidget)
        m_pRightBottomWidget->setGeometry(l.manualPanel);
}

void Dravonix::LayoutLeftColumn()
{
    // Each call recomputes the whole layout from scratch. It runs queued when a left panel's
    // needed height changes.
    MainLayout l = MainLayout::Compute(m_iScreenWidth, m_iScreenHeight, width(), height());
    l.FitLeftColumn(LeftColumnNeedsAt(l.controller.width()));
    PlaceLeftColumn(l);
}

void Dravonix::PlaceLeftColumn(const MainLayout& l)
{
    if (m_pLeftTopWidget) {
        m_pLeftTopWidget->setGeometry(l.controller);
        m_pLeftTopWidget->InitComboBoxStyle();
    }
    if (m_pDeviceManagement) {
        m_pDeviceManagement->setGeometry(l.deviceTable);
        m_pDeviceManagement->ResizeLayout();
    }
    if (m_pWIFITestWidget) {
        m_pWIFITestWidget->setGeometry(l.wifiPanel);
        m_pWIFITestWidget->UpdateLayout();
        // The WiFi panel is shown only while the atomic CurrentTestType reads 0.
        m_pWIFITestWidget->setVisible(CurrentTestType.load() == 0);
    }
    if (m_pLeftBottomWidget) {
        m_pLeftBottomWidget->setGeometry(l.infoPanel);
        m_pLeftBottomWidget->UpdateLayout();
    }
}

// A field keeps its default when its panel does not exist. The compact heights are gathered too,
// so FitLeftColumn has both sizes to choose from.
LeftColumnNeeds Dravonix::LeftColumnNeedsAt(int width) const
{
    LeftColumnNeeds needs;
    if (m_pLeftTopWidget)
        needs.controller = m_pLeftTopWidget->NeededHeight();
    if (m_pDeviceManagement)
        needs.deviceTable = m_pDeviceManagement->NeededHeight(width);
    if (m_pWIFITestWidget) {
        needs.wifiPanel = m_pWIFITestWidget->NeededHeight(width);
        needs.wifiPanelCompact = m_pWIFITestWidget->NeededHeight(width, true);
    }
    if (m_pLeftBottomWidget) {
        needs.infoPanel = m_pLeftBottomWidget->NeededHeight(width, false);
        needs.infoPanelCompact = m_pLeftBottomWidget->NeededHeight(width, true);
    }
    return needs;
}

TitleBarNeeds Dravonix::TitleBarNeedsNow(const MainLayout& l) const
{
    TitleBarNeeds needs;
    needs.login = TextFit::Needed(ui->m_lbLogin);
    needs.companyName = TextFit::Needed(ui->m_lbCompanyName);
    // The title is measured at no less than its longest word. For example, a 150-pixel slot with a
    // 180-pixel word is measured at 180.
    const int titleWidth = qMax(l.title.width(), TextFit::LongestWord(ui->m_lblTitle));
    needs.title = QSize(titleWidth, ui->m_lblTitle->heightForWidth(titleWidth));
    // This is the last pixel column of the logo. With x 0 and width 132 it is 131.
    needs.logoRight = l.titleLogo.x() + ui->m_lblTitleLogo->width() - 1;
    return needs;
}

void Dravonix::PlaceTitleBar(const MainLayout& l)
{
    ui->m_lbLogin->setGeometry(l.login);
    ui->m_lbCompanyName->setGeometry(l.companyName);
    ui->m_lblTitle->setGeometry(l.title);
}

// Only the title bar is fitted and placed again; the panels keep their geometry.
void Dravonix::FitTitleBar()
{
    MainLayout l = MainLayout::Compute(m_iScreenWidth, m_iScreenHeight, width(), height());
    l.FitTitleBar(TitleBarNeedsNow(l));
    PlaceTitleBar(l);
}

void Dravonix::RefreshWidgetsConfig()
{
    // The configuration is read once, and the same values go to every panel that exists.
    ConfigInfo config;
    CConfigFile::GetInstance()->GetConfigInfo(config);
    if (m_pLeftBottomWidget)
        m_pLeftBottomWidget->SetConfig(config);
    if (m_pLeftTopWidget)
        m_pLeftTopWidget->SetConfig(config);
    if (m_pWIFITestWidget)
        m_pWIFITestWidget->SetConfig(config);
    if (m_pMainviewVideoWidget)
        m_pMainviewVideoWidget->SetDeviceInfo(config);
    if (m_pRightBottomWidget)
        m_pRightBottomWidget->SetConfig(config);
}

// ---------------------------------------------------------------------------
// Services of the panels

VideoForm* Dravonix::GetCurVideoForm() const
{
    // This is null when the video widget has not been created.
    return m_pMainviewVideoWidget ? m_pMainviewVideoWidget->GetVideoForm() : nullptr;
}

void Dravonix::GrabVideoKeyboard()
{
    if (m_pMainviewVideoWidget)
        m_pMainviewVideoWidget->SetKeyboardGrab(true);
}

void Dravonix::ReleaseVideoKeyboard()
{
    if (m_pMainviewVideoWidget)
        m_pMainviewVideoWidget->SetKeyboardGrab(false);
}

void Dravonix::LendVideoKeyboard(QWidget* window)
{
    if (m_pMainviewVideoWidget)
        m_pMainviewVideoWidget->LendKeyboard(window);
}

void Dravonix::BeginWifiTest(const QString& cameraAddress, int durationSeconds)
{
    if (m_pWIFITestWidget)
        m_pWIFITestWidget->BeginTest(cameraAddress, durationSeconds);
}

void Dravonix::ClearWifiTestResult()
{
    if (m_pWIFITestWidget)
        m_pWIFITestWidget->ClearResult();
}

void Dravonix::SetHardwareDecode(int mode)
{
    if (m_pSysConfigWidget)
        m_pSysConfigWidget->SetHardwareDecode(mode);
}

void Dravonix::SetOrderDetail(const QString& orderSn, const QString& moduleModel, const QString& cloudModuleAlias)
{
    if (m_pLeftTopWidget)
        m_pLeftTopWidget->SetOrderDetail(orderSn, moduleModel, cloudModuleAlias);
}

void Dravonix::SetOrderCustomization(const QString& regions, const QString& logoPath, int customMac)
{
    if (m_pLeftTopWidget)
        m_pLeftTopWidget->SetOrderCustomization(regions, logoPath, customMac);
}

void Dravonix::SetOrderDataDisplay(const QString& orderText)
{
    if (m_pLeftBottomWidget)
        m_pLeftBottomWidget->SetOrderDataDisplay(orderText);
}

void Dravonix::SaveManualTestResult(const DevTestResult& result, const QVector<CustomizeItem>& items)
{
    if (m_pLeftTopWidget)
        m_pLeftTopWidget->SaveManualTestResult(result, QVector<CustomizeItem>(items));
}

// The return value is 0 whether or not the upload was started.
int Dravonix::UploadCurrentDevTestResult()
{
    if (m_pLeftTopWidget)
        m_pLeftTopWidget->slot_UploadCurrentDevTestResult();
    return 0;
}

LabelPrinter* Dravonix::GetLabelPrinter() const
{
    // The printer is the process-wide LabelPrinter instance, not a member of this window.
    return LabelPrinter::Instance();
}

void Dravonix::AddCacheTestData(const DevTestResult& record)
{
    if (m_pTestDataManageDialog)
        m_pTestDataManageDialog->AddCacheTestData(record);
}

uint64_t Dravonix::HoldCacheTestData(const DevTestResult& record)
{
    // This returns 0 when the data dialog does not exist.
    return m_pTestDataManageDialog ? m_pTestDataManageDialog->HoldCacheTestData(record) : 0;
}

void Dravonix::ReleaseCacheTestData(uint64_t id, bool upload)
{
    if (m_pTestDataManageDialog)
        m_pTestDataManageDialog->ReleaseCacheTestData(id, upload);
}

int Dravonix::StartUploadCacheData()
{
    if (m_pTestDataManageDialog)
        m_pTestDataManageDialog->StartUploadCacheData();
    // The return value is 0 whether or not the upload was started.
    return 0;
}

void Dravonix::slot_SaveManualTestResult()
{
    if (m_pUploadTestResultDialog)
        m_pUploadTestResultDialog->CommitManualTestResult();
}

void Dravonix::slotBeginManulTest(bool begin)
{
    // Item 32 of the manual panel is disabled while a manual test runs and enabled again when
    // begin is false.
    if (m_pRightBottomWidget)
        m_pRightBottomWidget->SetItemEnabled(32, !begin);
}

void Dravonix::slotGunBallDevice(bool isGunBallDev, int channelIdx)
{
    // The panel receives 2 for a gun-ball device and 1 otherwise, plus the flag itself. The result
    // dialog gets the same flag.
    if (m_pRightBottomWidget)
        m_pRightBottomWidget->SetChannelInfo(channelIdx, isGunBallDev ? 2 : 1, isGunBallDev);
    if (m_pUploadTestResultDialog)
        m_pUploadTestResultDialog->SetBallCameraMode(isGunBallDev);
}

void Dravonix::slotSwitchChannel(int curChannelIdx)
{
    // Connected in CreateChildWidgets to the manual panel's signalSwitchChannel, this hands the
    // channel index to the controller.
    if (m_pLeftTopWidget)
        m_pLeftTopWidget->SwitchChannel(curChannelIdx);
}
