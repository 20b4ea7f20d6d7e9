/*
 * A modal settings form that loads the station's configuration record from the CConfigFile
 * singleton into its widgets, checks the operator's edits and writes them back. On Save,
 * RunSaveSequence rereads the store into m_config, runs the checks and copies the widgets back
 * with StoreWidgets. It then calls SaveAll, updates the decode and print-path globals and posts
 * WM_CONFIG_SAVED to the receiver. ApplyTestConfig fills the form from a work order, marks those
 * texts as trusted so the validators pass them, locks the form and saves. m_bWritePending makes
 * the next Save write even when nothing changed, after a write has failed. The four child editors
 * open only once a controller is set and no manual automated test is running.
 */
#include "SysConfigWidget.h"
#include "ui_SysConfigWidget.h"

#include "AppGlobals.h"
#include "CConfigFile.h"
#include "DecodeModes.h"
#include "FileDialogHook.h"
#include "FunctionCodeSetting.h"
#include "LabelPrinter.h"
#include "LeftTopWidget.h"
#include "Log.h"
#include "ManualTestAutomation.h"
#include "ManualTestItemDisplayDlg.h"
#include "ModalHook.h"
#include "QRCodePrintSetting.h"
#include "ScreenArea.h"
#include "TestConfig.h"
#include "TestIpRange.h"
#include "VantrelEvent.h"
#include "WidgetHelpers.h"
#include "WifiSettingCheck.h"

#include <QCloseEvent>
#include <QIcon>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLayout>
#include <QLocale>
#include <QMessageBox>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <initializer_list>

namespace {

// Each limit accepts exactly the range its placeholder and its message state:
// a text outside it would fail every camera in silence. ASCII digits only, as
// the judges' number conversion reads no other.
// -30 to -120.
const char kSignalPattern[] = "^-(3[0-9]|[4-9][0-9]|1[01][0-9]|120)$";
// 0.0 to 1.0, with up to six decimals as an order's value has.
const char kQualityPattern[] = "^(0(\\.[0-9]{1,6})?|1(\\.0{1,6})?)$";
// A 4G limit: any decimal number, which the 4G judge compares with.
const char k4GLimitPattern[] = "^-?[0-9]{1,6}(\\.[0-9]{1,6})?$";

// An integer validator that reads digits as the store's conversion does: a
// locale's group separator ("0,050") would pass as 50 and be saved as 0.
QIntValidator* PlainIntValidator(int bottom, int top, QObject* parent)
{
    // The validator is parented to the form, so Qt deletes it with the form.
    auto* validator = new QIntValidator(bottom, top, parent);
    QLocale plain = QLocale::c();
    plain.setNumberOptions(QLocale::RejectGroupSeparator);
    validator->setLocale(plain);
    return validator;
}

QValidator* PatternValidator(const char* pattern, QObject* parent)
{
    // A text that could still grow into a match, such as "-3" for the signal pattern, is
    // Intermediate rather than Acceptable, and IsMissing counts it as missing.
    return new QRegularExpressionValidator(QRegularExpression(pattern), parent);
}

// Every setting the form edits is equal in both records.
bool SameEditedFields(const ConfigInfo& a, const ConfigInfo& b)
{
    // Only the fields StoreWidgets writes are compared. A difference elsewhere in ConfigInfo, such
    // as m_ManualAutoTest, does not by itself force a write.
    const SystemConfig& sa = a.m_SystemConfig;
    const SystemConfig& sb = b.m_SystemConfig;
    return a.m_UIVerion.bUseVersion == b.m_UIVerion.bUseVersion && a.m_UIVerion.strVersion == b.m_UIVerion.strVersion
        && sa.SSID == sb.SSID && sa.Password == sb.Password && sa.WifiSignal == sb.WifiSignal
        && sa.WifiQuality == sb.WifiQuality && a.m_WifiNet.iDurationTime == b.m_WifiNet.iDurationTime
        && a.m_WifiNet.iAveSpeed == b.m_WifiNet.iAveSpeed && sa.iTestMode == sb.iTestMode
        && sa.HardwareAccelMode == sb.HardwareAccelMode && sa.MultiThreadDecode == sb.MultiThreadDecode
        && a.m_FullOsd.bAutoTest == b.m_FullOsd.bAutoTest && a.m_FullOsd.bManualTest == b.m_FullOsd.bManualTest
        && a.m_FullOsd.bVersionInfo == b.m_FullOsd.bVersionInfo && a.m_Tips.bVesionInfo == b.m_Tips.bVesionInfo
        && a.m_AutoTest.bRTC == b.m_AutoTest.bRTC && a.m_AutoTest.bPTZ == b.m_AutoTest.bPTZ
        && a.m_AutoTest.bWifiSignal == b.m_AutoTest.bWifiSignal
        && a.m_AutoTest.bFunctionCode == b.m_AutoTest.bFunctionCode && a.m_AutoTest.bTFCard == b.m_AutoTest.bTFCard
        && a.m_IpSection.StartIp == b.m_IpSection.StartIp && a.m_IpSection.EndIP == b.m_IpSection.EndIP
        && a.m_IpSection.bUseIpSection == b.m_IpSection.bUseIpSection
        && a.m_PrintQrCode.bAutoPrint == b.m_PrintQrCode.bAutoPrint
        && a.m_PrintQrCode.bCheckQRCode == b.m_PrintQrCode.bCheckQRCode
        && a.m_PrintConfigFilePath == b.m_PrintConfigFilePath && a.m_Config4G.Signal4G == b.m_Config4G.Signal4G
        && a.m_Config4G.Quality4G == b.m_Config4G.Quality4G && a.m_Config4G.SoftVersion == b.m_Config4G.SoftVersion
        && a.m_LightMode.bUseLightModeTest == b.m_LightMode.bUseLightModeTest
        && a.m_LightMode.iLightMode == b.m_LightMode.iLightMode;
}

// A value that names no item leaves the box as it is (a saved -1 would follow).
void SetComboIndex(QComboBox* combo, int index, const char* key)
{
    // With the seven light modes, a stored 7 or -1 is logged and the box keeps its current item.
    if (index >= 0 && index < combo->count()) {
        combo->setCurrentIndex(index);
        return;
    }
    LogPrint(LOG_GENERAL, "SysConfigWidget: %s=%d names no choice of %s, the choice stays", key, index,
             qPrintable(combo->objectName()));
}

// Box i is checked exactly when the comma-separated list holds the number i + 1.
void CheckByList(const QString& list, std::initializer_list<QCheckBox*> boxes)
{
    // For "1,,3" the parts are "1", "" and "3", so boxes 1 and 3 are checked and box 2 is
    // unchecked. " 2" with a space matches nothing.
    const QStringList parts = list.split(',');   // empty parts kept
    int number = 1;
    for (QCheckBox* box : boxes)
        box->setChecked(parts.contains(QString::number(number++)));
}

}  // namespace

SysConfigWidget::SysConfigWidget(QWidget* receiver)
    : QWidget(receiver)
    , ui(std::make_unique<Ui::SysConfigWidget>())
    , m_receiver(receiver)
{
    // The steps run in this order because InitForm must add the combo items before LoadWidgets
    // sets their indexes. Otherwise every stored index would be out of range. Signals are
    // connected only after loading, so the enabled states are applied by hand afterwards.
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog);
    setWindowTitle(tr("System Settings"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    InitForm();
    PlaceWindow();
    CConfigFile::GetInstance()->GetConfigInfo(m_config);
    LoadWidgets();
    CreateEditors();
    ConnectSignals();
    onUserVersionCheck_StateChanged(ui->ckb_UseVersion->checkState());
    onIPSectionStateChanged(ui->ckb_IPSection->checkState());
    // The decode rule then overrides the loaded multi-thread box. It shows 1 with software
    // decoding and 0 with hardware decoding, whatever was stored.
    ApplyDecodeRule(ui->cmb_HardAccel->currentIndex());
    // m_trustedTexts is still empty here, so every non-empty limit is held to its validator.
    LogStoredLimitsRefused();
}

SysConfigWidget::~SysConfigWidget() = default;

void SysConfigWidget::InitForm()
{
    // While shown, the form blocks input to every other window of the application.
    setWindowModality(Qt::ApplicationModal);
    ui->le_DurationTime->setValidator(PlainIntValidator(0, 100, this));
    ui->le_AveSpeed->setValidator(PlainIntValidator(0, 100, this));
    ui->le_TestMode->setValidator(PlainIntValidator(0, 1, this));
    ui->le_Signal->setValidator(PatternValidator(kSignalPattern, this));
    ui->le_Quality->setValidator(PatternValidator(kQualityPattern, this));
    ui->le_4GSignal->setValidator(PatternValidator(k4GLimitPattern, this));
    ui->le_4GQuality->setValidator(PatternValidator(k4GLimitPattern, this));
    ui->le_Signal->setPlaceholderText(tr("Range:-30~-120"));
    ui->le_Quality->setPlaceholderText(tr("Range:0.0~1.0"));
    // An empty text clears the tips bar.
    ShowTipsText(ui->lb_Tips, QString());
    // A refused Wi-Fi network's reason is longer than the bar is wide.
    ui->lb_Tips->setWordWrap(true);
    for (QLineEdit* edit : {ui->le_DurationTime, ui->le_AveSpeed, ui->le_SSID, ui->le_Password, ui->le_TestMode,
                            ui->le_Version, ui->le_Signal, ui->le_Quality})
        edit->setContextMenuPolicy(Qt::NoContextMenu);

    // The item order is the stored number: 0 is software and 1 is hardware. ApplyDecodeRule and
    // SetHardwareDecode depend on this. The multi-thread box uses 0 for disabled and 1 for
    // enabled, and the light modes are stored as 0 to 6.
    ui->cmb_HardAccel->addItems({tr("Software Decode"), tr("Hardware Decode")});
    ui->cmb_HardAccel->setCurrentIndex(0);
    ui->cmb_MultiThreadDecode->addItems({tr("Disabled"), tr("Enable")});
    ui->cmb_MultiThreadDecode->setCurrentIndex(0);
    ui->cmb_LightMode->addItems({tr("Ordinary infrared lamp board"), tr("PWM White light board"),
                                 tr("PMW Warm light panel"), tr("PWM infrared lamp board"),
                                 tr("Ordinary infrared_White light board"), tr("PWM infrared_White light board"),
                                 tr("PWM infrared_Warm light panel")});

    // The timer closes the form CLOSE_DELAY_MS after a successful save. A refused save and
    // ShowWidget both stop it, so the form does not close under a new message or just after
    // reopening.
    m_closeTimer = new QTimer(this);
    m_closeTimer->setSingleShot(true);
    m_closeTimer->setInterval(CLOSE_DELAY_MS);
    connect(m_closeTimer, &QTimer::timeout, this, &SysConfigWidget::onCloseWidget);
}

void SysConfigWidget::PlaceWindow()
{
    FitToArea();
    int screenWidth = 0;
    int screenHeight = 0;
    GetScreenGeometry(screenWidth, screenHeight);
    // The form is centred across on FORM_WIDTH and placed 30 px above centre on its current
    // height. Clamp then moves the whole frame, title bar included, into the available area.
    const QPoint centred((screenWidth - FORM_WIDTH) / 2, (screenHeight - height()) / 2 - 30);
    move(ScreenArea::Clamp(QRect(centred, FrameSize())));
    setWindowIcon(QIcon(AppDirPath() + "/Skin/mw_configA"));
}

void SysConfigWidget::FitToArea()
{
    // With a font wider than the form was drawn for, its rows need more height
    // than the fixed size; the form takes it as far as the area the task bar
    // leaves allows with the window's title bar.
    const QRect area = ScreenArea::Available();
    // The larger of the fixed height and the layout's minimum is taken, then capped. For example,
    // a minimum of 680 with an area 700 high and a 30 px title bar gives min(680, 670) = 670.
    int height = qMax(FORM_HEIGHT, layout() ? layout()->minimumSize().height() : 0);
    // With no area known, the height is left uncapped.
    if (!area.isEmpty())
        height = qMin(height, area.height() - ScreenArea::FrameHeight(this));
    setFixedSize(FORM_WIDTH, height);
}

QSize SysConfigWidget::FrameSize() const
{
    // The title bar's height is added so that Clamp sees the whole window rather than only its
    // client area.
    return QSize(width(), height() + ScreenArea::FrameHeight(this));
}

void SysConfigWidget::CreateEditors()
{
    // Each editor is created only when absent, so a second call makes no duplicates. Every editor
    // is a child of the form.
    if (!m_pManualTestAutomation)
        m_pManualTestAutomation = new ManualTestAutomation(this);
    if (!m_pFunctionCodeSetting)
        m_pFunctionCodeSetting = new FunctionCodeSetting(this);
    if (!m_pQRCodePrintSetting)
        m_pQRCodePrintSetting = new QRCodePrintSetting(this, LabelPrinter::Instance());
    if (!m_pManualTestItemDisplayDlg)
        m_pManualTestItemDisplayDlg = new ManualTestItemDisplayDlg(this);
}

void SysConfigWidget::ConnectSignals()
{
    connect(ui->m_btnManualAutomation, &QPushButton::clicked, this, &SysConfigWidget::onSetManualTestAutomation);
    connect(ui->btn_FunctionCodeSet, &QPushButton::clicked, this, &SysConfigWidget::onFunctionCodeSetBtnClicked);
    connect(ui->btn_QRCodeConfig, &QPushButton::clicked, this, &SysConfigWidget::onQRCodeBtnClicked);
    connect(ui->btn_ManualTestItemDisplay, &QPushButton::clicked, this,
            &SysConfigWidget::onManualTestItemDisplayBtnClicked);
    connect(ui->btn_Save, &QPushButton::clicked, this, &SysConfigWidget::onSaveBtnClicked);
    connect(ui->ckb_UseVersion, &QCheckBox::stateChanged, this, &SysConfigWidget::onUserVersionCheck_StateChanged);
    connect(ui->ckb_IPSection, &QCheckBox::stateChanged, this, &SysConfigWidget::onIPSectionStateChanged);
    connect(ui->btn_browsPrintPath, &QPushButton::clicked, this, &SysConfigWidget::onBrowseBtnClicked);
    // QOverload picks the int signal, because currentIndexChanged has more than one overload in Qt
    // 5.
    connect(ui->cmb_HardAccel, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SysConfigWidget::onHardwareAccel_currentIndexChanged);
}

QVector<QWidget*> SysConfigWidget::ModelessEditors() const
{
    // Only these two editors are listed. The automation and function-code editors are not.
    return {m_pManualTestItemDisplayDlg, m_pQRCodePrintSetting};
}

void SysConfigWidget::SetController(LeftTopWidget* controller)
{
    m_controller = controller;
    // Both editors already exist, because the constructor runs CreateEditors. MayOpenEditor
    // refuses every editor until this has set m_controller.
    m_pFunctionCodeSetting->SetController(controller);
    m_pManualTestAutomation->SetController(controller);
}

// ---------------------------------------------------------------------------
// Widgets and the configuration record

void SysConfigWidget::LoadWidgets()
{
    const ConfigInfo& c = m_config;
    const SystemConfig& s = c.m_SystemConfig;
    ui->le_DurationTime->setText(QString::number(c.m_WifiNet.iDurationTime));
    ui->le_AveSpeed->setText(QString::number(c.m_WifiNet.iAveSpeed));
    ui->le_Signal->setText(s.WifiSignal);
    ui->le_Quality->setText(s.WifiQuality);
    ui->le_SSID->setText(s.SSID);
    ui->le_Password->setText(s.Password);
    ui->le_TestMode->setText(QString::number(s.iTestMode));
    // Decode and light-mode indexes go through SetComboIndex, so an out-of-range stored value is
    // logged instead of being set.
    SetComboIndex(ui->cmb_HardAccel, s.HardwareAccelMode, "CONFIG/HardwareAccelMode");
    SetComboIndex(ui->cmb_MultiThreadDecode, s.MultiThreadDecode, "CONFIG/MultiThreadDecode");
    ui->le_4GSignal->setText(c.m_Config4G.Signal4G);
    ui->le_4GQuality->setText(c.m_Config4G.Quality4G);
    ui->le_4GSoftVer->setText(c.m_Config4G.SoftVersion);
    ui->ckb_UseVersion->setChecked(c.m_UIVerion.bUseVersion);
    ui->le_Version->setText(c.m_UIVerion.strVersion);
    ui->m_ckbVesionInfoTips->setChecked(c.m_Tips.bVesionInfo);
    ui->m_ckbAutomaticTest->setChecked(c.m_FullOsd.bAutoTest);
    ui->m_ckbManualTest->setChecked(c.m_FullOsd.bManualTest);
    ui->m_ckbVersionInfo->setChecked(c.m_FullOsd.bVersionInfo);
    ui->m_ckbRTC_Test->setChecked(c.m_AutoTest.bRTC);
    ui->m_ckbPTZ_Test->setChecked(c.m_AutoTest.bPTZ);
    ui->m_ckbWifiSignal_Test->setChecked(c.m_AutoTest.bWifiSignal);
    ui->m_ckbFunctionCode_Test->setChecked(c.m_AutoTest.bFunctionCode);
    ui->m_ckbTFCard_Test->setChecked(c.m_AutoTest.bTFCard);
    ui->ckb_IPSection->setChecked(c.m_IpSection.bUseIpSection);
    ui->le_StartIP->setText(c.m_IpSection.StartIp);
    ui->le_EndIP->setText(c.m_IpSection.EndIP);
    ui->ckb_LightMode->setChecked(c.m_LightMode.bUseLightModeTest);
    SetComboIndex(ui->cmb_LightMode, c.m_LightMode.iLightMode, "LIGHT_MODE/iLightMode");
    ui->ckb_QRCode->setChecked(c.m_PrintQrCode.bAutoPrint);
    ui->ckb_CheckQRCode->setChecked(c.m_PrintQrCode.bCheckQRCode);
    ui->le_PrintConfigPath->setText(c.m_PrintConfigFilePath);
    // The globals take the stored values, not the combos' values, so they match the file even when
    // a box kept another choice.
    HardwareDecodeMode = s.HardwareAccelMode;
    MultiThreadDecodeMode = s.MultiThreadDecode;
}

void SysConfigWidget::StoreWidgets(ConfigInfo& c) const
{
    SystemConfig& s = c.m_SystemConfig;
    // toInt gives 0 for empty or unparsable text. Before this, RunSaveSequence runs
    // FirstFailedCheck, except in whole-machine test mode.
    c.m_WifiNet.iDurationTime = ui->le_DurationTime->text().toInt();
    c.m_WifiNet.iAveSpeed = ui->le_AveSpeed->text().toInt();
    s.WifiSignal = ui->le_Signal->text();
    s.WifiQuality = ui->le_Quality->text();
    s.SSID = ui->le_SSID->text();
    s.Password = ui->le_Password->text();
    s.iTestMode = ui->le_TestMode->text().toInt();
    // The combo index is saved as the stored number. It is -1 only when the box has no current
    // item.
    s.HardwareAccelMode = ui->cmb_HardAccel->currentIndex();
    s.MultiThreadDecode = ui->cmb_MultiThreadDecode->currentIndex();
    c.m_Config4G.Signal4G = ui->le_4GSignal->text();
    c.m_Config4G.Quality4G = ui->le_4GQuality->text();
    c.m_Config4G.SoftVersion = ui->le_4GSoftVer->text();
    c.m_UIVerion.bUseVersion = ui->ckb_UseVersion->isChecked();
    c.m_UIVerion.strVersion = ui->le_Version->text();
    c.m_Tips.bVesionInfo = ui->m_ckbVesionInfoTips->isChecked();
    c.m_FullOsd.bAutoTest = ui->m_ckbAutomaticTest->isChecked();
    c.m_FullOsd.bManualTest = ui->m_ckbManualTest->isChecked();
    c.m_FullOsd.bVersionInfo = ui->m_ckbVersionInfo->isChecked();
    c.m_AutoTest.bRTC = ui->m_ckbRTC_Test->isChecked();
    c.m_AutoTest.bPTZ = ui->m_ckbPTZ_Test->isChecked();
    c.m_AutoTest.bWifiSignal = ui->m_ckbWifiSignal_Test->isChecked();
    c.m_AutoTest.bFunctionCode = ui->m_ckbFunctionCode_Test->isChecked();
    c.m_AutoTest.bTFCard = ui->m_ckbTFCard_Test->isChecked();
    c.m_IpSection.bUseIpSection = ui->ckb_IPSection->isChecked();
    c.m_IpSection.StartIp = ui->le_StartIP->text();
    c.m_IpSection.EndIP = ui->le_EndIP->text();
    c.m_LightMode.bUseLightModeTest = ui->ckb_LightMode->isChecked();
    c.m_LightMode.iLightMode = ui->cmb_LightMode->currentIndex();
    c.m_PrintQrCode.bAutoPrint = ui->ckb_QRCode->isChecked();
    c.m_PrintQrCode.bCheckQRCode = ui->ckb_CheckQRCode->isChecked();
    c.m_PrintConfigFilePath = ui->le_PrintConfigPath->text();
}

// ---------------------------------------------------------------------------
// Operations for the main window and the controller

void SysConfigWidget::ShowWidget()
{
    // A close that was still pending from the last save is cancelled, so reopening the form does
    // not shut it.
    m_closeTimer->stop();
    ui->lb_Tips->clear();
    // Once shown, the frame's real height is known: the form keeps to the area with it.
    FitToArea();
    // Only now is the real frame height known, so the current position is clamped again with it.
    move(ScreenArea::Clamp(QRect(pos(), FrameSize())));
    DropMinimisedState(this);
    show();
}

void SysConfigWidget::SetEditable(bool editable)
{
    // Anything not reached through this list, such as the Save button, keeps its enabled state.
    for (QWidget* part : {static_cast<QWidget*>(ui->group_WIFI), static_cast<QWidget*>(ui->le_TestMode),
                          static_cast<QWidget*>(ui->group_4G), static_cast<QWidget*>(ui->group_Version),
                          static_cast<QWidget*>(ui->group_FullOSD), static_cast<QWidget*>(ui->group_AutoTest),
                          static_cast<QWidget*>(ui->group_FunctionCodeSet),
                          static_cast<QWidget*>(ui->group_ManualItemDispSet),
                          static_cast<QWidget*>(ui->group_LightMode), static_cast<QWidget*>(ui->ckb_QRCode),
                          static_cast<QWidget*>(ui->ckb_CheckQRCode),
                          static_cast<QWidget*>(ui->m_btnManualAutomation)})
        part->setEnabled(editable);
}

void SysConfigWidget::SetHardwareDecode(int mode)
{
    // Only 0 and 1 name items of the decode box.
    if (mode != 0 && mode != 1) {
        LogPrint(LOG_GENERAL, "SysConfigWidget::SetHardwareDecode() mode=%d is no decode mode, nothing changed", mode);
        return;
    }
    ui->cmb_HardAccel->setCurrentIndex(mode);
    ApplyDecodeRule(mode);
    // The value is read after ApplyDecodeRule has set it, so mode 0 gives 1 and mode 1 gives 0.
    const int multiThread = ui->cmb_MultiThreadDecode->currentIndex();
    // Play ports opened from now on use the new mode, whatever the file says.
    HardwareDecodeMode = mode;
    MultiThreadDecodeMode = multiThread;
    m_config.m_SystemConfig.HardwareAccelMode = mode;
    m_config.m_SystemConfig.MultiThreadDecode = multiThread;

    CConfigFile* store = CConfigFile::GetInstance();
    // The record is reread from the store and only its two decode fields change. The other system
    // fields keep the file's values, not the form's unsaved edits.
    ConfigInfo stored;
    store->GetConfigInfo(stored);
    SystemConfig system = stored.m_SystemConfig;
    system.HardwareAccelMode = mode;
    system.MultiThreadDecode = multiThread;
    if (store->WriteConfig(system) != 0) {
        // The next Save then writes even if the form matches the record.
        m_bWritePending = true;
        LogPrint(LOG_GENERAL, "SysConfigWidget::SetHardwareDecode() mode=%d could not be written to config.ini", mode);
        return;
    }
    LogPrint(LOG_INFO, "SysConfigWidget::SetHardwareDecode() HardwareAccelMode=%d, MultiThreadDecode=%d", mode,
             multiThread);
    // The message is posted only after the write has succeeded.
    PostToReceiver(WM_CONFIG_SAVED, 0, 0);
}

int SysConfigWidget::ApplyTestConfig(const TestConfig& config, QString* notice)
{
    ui->le_DurationTime->setText(QString::number(config.wifi_test_time));
    ui->le_AveSpeed->setText(QString::number(config.wifi_average_speed));
    ui->le_Signal->setText(QString::number(config.wifi_signal_Level));
    ui->le_TestMode->setText(QString::number(config.test_pattern));
    ui->le_4GSignal->setText(QString::number(config.signal_4g));
    // A float of 0.85, widened to double and printed with 'g' and 6, gives "0.85" rather than its
    // long binary expansion.
    ui->le_Quality->setText(QString::number(double(config.wifi_signal_quality), 'g', 6));
    ui->le_4GQuality->setText(QString::number(double(config.quality_4g), 'g', 6));
    ui->le_4GSoftVer->setText(config.soft_version_4g);
    ui->ckb_UseVersion->setChecked(config.is_version_check != 0);
    ui->le_Version->setText(config.config_version);
    ui->m_ckbVesionInfoTips->setChecked(config.is_prompted_mismatch != 0);
    // The order's own values are saved as they are, without the operator's checks.
    TrustCurrentTexts();

    ApplyOrderLists(config);
    ui->ckb_LightMode->setChecked(config.is_lamp_plate_type_check != 0);
    SetComboIndex(ui->cmb_LightMode, config.check_lamp_plate_type, "check_lamp_plate_type");
    ui->ckb_QRCode->setChecked(config.is_auto_print_qrcode != 0);
    ui->ckb_CheckQRCode->setChecked(config.is_auto_check_qrcode != 0);
    QString scriptRefused;
    // A script the editor refuses is reported through scriptRefused, and it turns the result into
    // 1 below.
    if (m_pManualTestAutomation)
        m_pManualTestAutomation->ApplyServerConfig(config.is_manual_auto_test, config.ma_config_name,
                                                   config.stepLists, &scriptRefused);
    // This runs after ApplyServerConfig, so the reread record already holds the order's script.
    ApplyOrderAutoBeginRun(config.is_manual_auto_test != 0);
    // The form stays locked after an order. Nothing here unlocks it.
    SetEditable(false);
    const SaveOutcome outcome = RunSaveSequence();
    // The result is 0 when everything was saved, 1 when saved with problems or a refused script,
    // and -1 when nothing was saved. The notice is filled only for a non-zero result and only when
    // a pointer is given.
    if (outcome.saved && outcome.problems.isEmpty() && scriptRefused.isEmpty())
        return 0;
    if (notice) {
        QStringList lines;
        if (!outcome.saved)
            lines << tr("The work order's settings were not saved to config.ini.");
        else if (!outcome.problems.isEmpty())
            lines << tr("The work order's settings were saved. These settings of the station were kept as they are "
                        "and need correcting in the settings form:");
        lines << outcome.problems;
        if (!scriptRefused.isEmpty())
            lines << scriptRefused;
        *notice = lines.join('\n');
    }
    return outcome.saved ? 1 : -1;
}

void SysConfigWidget::ApplyOrderLists(const TestConfig& config)
{
    // With "1,3", automatic test and version info are checked and manual test is unchecked.
    CheckByList(config.full_osd_show_info, {ui->m_ckbAutomaticTest, ui->m_ckbManualTest, ui->m_ckbVersionInfo});
    CheckByList(config.auto_test_info, {ui->m_ckbRTC_Test, ui->m_ckbPTZ_Test, ui->m_ckbWifiSignal_Test,
                                        ui->m_ckbFunctionCode_Test, ui->m_ckbTFCard_Test});
    if (m_pFunctionCodeSetting)
        ParseFunctionCodeList(m_pFunctionCodeSetting, config.check_func_code);
    if (m_pManualTestItemDisplayDlg)
        m_pManualTestItemDisplayDlg->ApplyServerItemDisplay(config.ma_item_display);
}

void SysConfigWidget::ApplyOrderAutoBeginRun(bool autoBeginRun)
{
    // The scripts editor has just stored the order's script: only the switch
    // changes, the rest of the group is the store's as it is now.
    CConfigFile* store = CConfigFile::GetInstance();
    ConfigInfo stored;
    // The store is reread rather than using m_config, so the script that was just written is kept.
    store->GetConfigInfo(stored);
    ManualAutoTestConfig manual = stored.m_ManualAutoTest;
    manual.bAutoBeginRun = autoBeginRun;
    // A failure is only logged. ApplyTestConfig's result does not show it.
    if (store->WriteManualAutoTest(manual) != 0)
        LogPrint(LOG_GENERAL, "SysConfigWidget::ApplyTestConfig() bAutoBeginRun could not be written to config.ini");
}

// ---------------------------------------------------------------------------
// Save

QVector<QLineEdit*> SysConfigWidget::LimitEdits() const
{
    // These are the seven fields with validators. The SSID, password, version and IP fields are
    // not among them and are neither trusted nor range-checked.
    return {ui->le_DurationTime, ui->le_AveSpeed, ui->le_TestMode, ui->le_Signal,
            ui->le_Quality,      ui->le_4GSignal, ui->le_4GQuality};
}

void SysConfigWidget::TrustCurrentTexts()
{
    // insert replaces an earlier trusted text. Once the operator edits a field, its text no longer
    // matches and is checked again.
    for (const QLineEdit* edit : LimitEdits())
        m_trustedTexts.insert(edit, edit->text());
}

void SysConfigWidget::LogStoredLimitsRefused() const
{
    for (const QLineEdit* edit : LimitEdits()) {
        // Empty fields are skipped here. They fail as empty on Save.
        if (!edit->text().isEmpty() && IsMissing(edit))
            LogPrint(LOG_GENERAL, "SysConfigWidget: config.ini gives %s '%s', outside its range; a Save asks for another",
                     qPrintable(edit->objectName()), qPrintable(edit->text()));
    }
}

bool SysConfigWidget::IsMissing(const QLineEdit* edit) const
{
    // validate takes a non-const QString, hence the local copy.
    QString text = edit->text();
    if (text.isEmpty())
        return true;
    const QValidator* validator = edit->validator();
    // Without a validator, any non-empty text passes.
    if (!validator)
        return false;
    const auto trusted = m_trustedTexts.constFind(edit);
    // An order's value outside the range, such as a Wi-Fi signal of -20, passes while its text is
    // unchanged.
    if (trusted != m_trustedTexts.cend() && trusted.value() == text)
        return false;
    int position = 0;
    // "-45" is Acceptable. "-3" is Intermediate and "-121" is Invalid, so both count as missing.
    return validator->validate(text, position) != QValidator::Acceptable;
}

QString SysConfigWidget::FirstFailedCheck() const
{
    struct Check {
        bool failed;
        const char* message;
    };
    const bool ipRange = ui->ckb_IPSection->isChecked();
    // Every entry is evaluated, and the first one that failed gives the message. The order is
    // version, SSID, password, then each limit's empty check before its range check, then the
    // address fields. A duration of "150" gives the 0-to-100 message unless an earlier entry
    // failed.
    const Check checks[] = {
        {ui->ckb_UseVersion->isChecked() && ui->le_Version->text().isEmpty(), QT_TR_NOOP("Version empty input!")},
        {ui->le_SSID->text().isEmpty(), QT_TR_NOOP("SSID empty input!")},
        {ui->le_Password->text().isEmpty(), QT_TR_NOOP("Password empty input!")},
        // An empty field keeps its own message; a filled one out of its range says the range.
        {ui->le_DurationTime->text().isEmpty(), QT_TR_NOOP("DurationTime empty input!")},
        {IsMissing(ui->le_DurationTime), QT_TR_NOOP("DurationTime must be 0 to 100!")},
        {ui->le_AveSpeed->text().isEmpty(), QT_TR_NOOP("AveSpeed empty input!")},
        {IsMissing(ui->le_AveSpeed), QT_TR_NOOP("AveSpeed must be 0 to 100!")},
        {ui->le_TestMode->text().isEmpty(), QT_TR_NOOP("TestMode empty input!")},
        {IsMissing(ui->le_TestMode), QT_TR_NOOP("TestMode must be 0 or 1!")},
        {ui->le_Signal->text().isEmpty(), QT_TR_NOOP("wifi Signal empty input!")},
        {IsMissing(ui->le_Signal), QT_TR_NOOP("wifi Signal must be -30 to -120!")},
        {ui->le_Quality->text().isEmpty(), QT_TR_NOOP("wifi Quality empty input!")},
        {IsMissing(ui->le_Quality), QT_TR_NOOP("wifi Quality must be 0.0 to 1.0!")},
        {ui->le_4GSignal->text().isEmpty(), QT_TR_NOOP("4G Signal empty input!")},
        {IsMissing(ui->le_4GSignal), QT_TR_NOOP("4G Signal must be a number!")},
        {ui->le_4GQuality->text().isEmpty(), QT_TR_NOOP("4G Quality empty input!")},
        {IsMissing(ui->le_4GQuality), QT_TR_NOOP("4G Quality must be a number!")},
        {ipRange && (ui->le_StartIP->text().isEmpty() || ui->le_EndIP->text().isEmpty()),
         QT_TR_NOOP("start ip or end ip is empty")},
    };
    for (const Check& check : checks) {
        if (check.failed)
            return tr(check.message);
    }
    // The range is checked last, so empty address fields get their own message first.
    return RangeProblem();
}

QString SysConfigWidget::RangeProblem() const
{
    // With the range unchecked, its texts are never examined.
    if (!ui->ckb_IPSection->isChecked())
        return QString();
    return TestIpRange::Problem(ui->le_StartIP->text(), ui->le_EndIP->text());
}

QString SysConfigWidget::WifiProblem() const
{
    // Held to what config.ini can store as the file stands now: an editor may
    // have saved it as UTF-8 since the form was opened.
    return WifiSettingProblem(ui->le_SSID->text(), ui->le_Password->text(), CConfigFile::GetInstance()->TextCodec());
}

void SysConfigWidget::RefuseSave(const QString& why)
{
    // The timer is stopped so a close still pending from an earlier save does not shut the form
    // over this message.
    m_closeTimer->stop();
    ShowTipsText(ui->lb_Tips, why);
    LogPrint(LOG_GENERAL, "SysConfigWidget::onSaveBtnClicked() not saved: %s", qPrintable(why));
}

QStringList SysConfigWidget::StationSettingProblems() const
{
    QStringList problems;
    // Only the Wi-Fi and address-range problems are gathered, not the field limits. Empty results
    // are dropped.
    for (const QString& problem : {WifiProblem(), RangeProblem()}) {
        if (!problem.isEmpty())
            problems << problem;
    }
    return problems;
}

SysConfigWidget::SaveOutcome SysConfigWidget::RunSaveSequence()
{
    CConfigFile* store = CConfigFile::GetInstance();
    // m_config is refreshed from the file, so the comparison and the fields this form does not
    // edit follow what other writers, such as SetHardwareDecode, stored since. In whole-machine
    // test mode no check can refuse the save, and the problems are only gathered.
    store->GetConfigInfo(m_config);
    SaveOutcome outcome;
    if (WholeMachineTestMode.load()) {
        // Nothing stops the save: the order's values always apply. The
        // station's own settings that an order never sets (the network, the
        // address range) go back as the form holds them; what is wrong with
        // them is told, for the operator to correct.
        outcome.problems = StationSettingProblems();
    } else {
        // The network goes to config.ini and to every camera: a value that
        // can't is refused here, with its reason.
        const QString wifiProblem = WifiProblem();
        if (!wifiProblem.isEmpty()) {
            RefuseSave(wifiProblem);
            outcome.problems << wifiProblem;
            return outcome;
        }
        // The old tip is cleared. A failing check shows its own through RefuseSave.
        ui->lb_Tips->clear();
        const QString failed = FirstFailedCheck();
        if (!failed.isEmpty()) {
            RefuseSave(failed);
            outcome.problems << failed;
            return outcome;
        }
        // The edits go into a copy, so m_config stays the file's record for the comparison.
        ConfigInfo edited = m_config;
        StoreWidgets(edited);
        // With nothing changed and no earlier failed write, the file is not written, but the
        // operator sees the same success message and delayed close.
        if (!m_bWritePending && SameEditedFields(edited, m_config)) {
            ShowTipsText(ui->lb_Tips, tr("Save succeed!"));
            m_closeTimer->start();
            outcome.saved = true;
            return outcome;
        }
    }
    // In whole-machine test mode the widgets are stored as they stand, including values that fail
    // the checks.
    StoreWidgets(m_config);
    // The global print path changes before the write and is not restored if the write fails.
    CurrentPrintConfigPath = m_config.m_PrintConfigFilePath;
    if (store->SaveAll(m_config) != 0) {
        m_bWritePending = true;
        m_closeTimer->stop();
        LogPrint(LOG_GENERAL, "SysConfigWidget::onSaveBtnClicked() the settings could not be written to config.ini");
        // The message is "Save failed!" followed by any problems, joined with spaces.
        ShowTipsText(ui->lb_Tips, (QStringList(tr("Save failed!")) + outcome.problems).join(' '));
        return outcome;
    }
    outcome.saved = true;
    m_bWritePending = false;
    // Texts that have just been saved stay accepted while they are unchanged.
    TrustCurrentTexts();
    HardwareDecodeMode = m_config.m_SystemConfig.HardwareAccelMode;
    MultiThreadDecodeMode = m_config.m_SystemConfig.MultiThreadDecode;
    PostToReceiver(WM_CONFIG_SAVED, 0, 0);
    // Problems can reach this point only in whole-machine test mode, because the other branch
    // returns on any problem.
    if (!outcome.problems.isEmpty()) {
        // Saved, but the form stays open on what still needs the operator.
        m_closeTimer->stop();
        for (const QString& problem : outcome.problems)
            LogPrint(LOG_GENERAL, "SysConfigWidget::onSaveBtnClicked() saved; kept as it is: %s", qPrintable(problem));
        ShowTipsText(ui->lb_Tips, tr("Saved; still to correct: %1").arg(outcome.problems.join(' ')));
        return outcome;
    }
    ShowTipsText(ui->lb_Tips, tr("Save succeed!"));
    m_closeTimer->start();
    return outcome;
}

// ---------------------------------------------------------------------------
// Slots

void SysConfigWidget::onSaveBtnClicked()
{
    (void)RunSaveSequence();
}

void SysConfigWidget::onCloseWidget()
{
    PostToReceiver(WM_CONFIG_CLOSED, 0, 1);
    close();
}

void SysConfigWidget::closeEvent(QCloseEvent* event)
{
    // The message is posted on every close, whether from Esc, the title bar or the timer.
    PostToReceiver(WM_CONFIG_CLOSED, 0, 1);
    QWidget::closeEvent(event);
}

// The form has no Cancel button: Esc closes it as the title bar's X does.
void SysConfigWidget::keyPressEvent(QKeyEvent* event)
{
    // QKeySequence::Cancel is Esc on the usual platforms.
    if (event->matches(QKeySequence::Cancel)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SysConfigWidget::onUserVersionCheck_StateChanged(int state)
{
    // Any state other than Unchecked, partially checked included, enables the fields.
    ui->le_Version->setEnabled(state != Qt::Unchecked);
    ui->m_ckbVesionInfoTips->setEnabled(state != Qt::Unchecked);
}

void SysConfigWidget::onIPSectionStateChanged(int state)
{
    // The disabled address fields are still stored by StoreWidgets. Their checks apply only while
    // the box is checked.
    ui->le_StartIP->setEnabled(state != Qt::Unchecked);
    ui->le_EndIP->setEnabled(state != Qt::Unchecked);
}

void SysConfigWidget::onHardwareAccel_currentIndexChanged(int index)
{
    ApplyDecodeRule(index);
}

void SysConfigWidget::ApplyDecodeRule(int hardwareIndex)
{
    // Hardware decoding goes with multi-thread decoding off and locked.
    const bool software = hardwareIndex == 0;
    // Software decoding selects Enable, which the operator may still change. Hardware decoding
    // selects Disabled and locks it.
    ui->cmb_MultiThreadDecode->setCurrentIndex(software ? 1 : 0);
    ui->lb_MultiThradDecode->setEnabled(software);
    ui->cmb_MultiThreadDecode->setEnabled(software);
}

void SysConfigWidget::onBrowseBtnClicked()
{
    const QString path = FileDialogHook::GetOpenFileName(this, tr("select print config file"),
                                                         AppDirPath() + "/PrintConfig/", "*ini");
    // A cancelled dialog returns an empty path and changes nothing.
    if (path.isEmpty())
        return;
    ui->le_PrintConfigPath->setText(path);
    // The global follows the chosen file at once, before any Save.
    CurrentPrintConfigPath = path;
}

void SysConfigWidget::onPrintConfigClose()
{
    ui->le_PrintConfigPath->setText(CurrentPrintConfigPath);
}

void SysConfigWidget::onRefreshManualTestItemUIEimtShot()
{
    PostToReceiver(WM_CONFIG_SAVED, 0, 0);
}

bool SysConfigWidget::MayOpenEditor(QWidget* editor)
{
    // A missing editor, receiver or controller refuses silently, with no message.
    if (!editor || !m_receiver || !m_controller)
        return false;
    // During a manual automated test the operator is told to wait, and the editor does not open.
    if (!m_controller->IsManualAutoTesting())
        return true;
    QMessageBox box(QMessageBox::Information, tr("Error"), tr("it is being automated test, please wait"),
                    QMessageBox::Ok, this);
    ModalHook::Exec(&box);
    return false;
}

void SysConfigWidget::onSetManualTestAutomation()
{
    if (!MayOpenEditor(m_pManualTestAutomation))
        return;
    // This editor loads before it is shown. The QR-code and item-display editors are shown first
    // and loaded after.
    m_pManualTestAutomation->LoadConfig();
    m_pManualTestAutomation->show();
}

void SysConfigWidget::onFunctionCodeSetBtnClicked()
{
    if (!MayOpenEditor(m_pFunctionCodeSetting))
        return;
    m_pFunctionCodeSetting->LoadFunctionCodes();
    m_pFunctionCodeSetting->show();
}

void SysConfigWidget::onQRCodeBtnClicked()
{
    // The global is set from the field before the check, so it changes even when the editor does
    // not open.
    CurrentPrintConfigPath = ui->le_PrintConfigPath->text();
    if (!MayOpenEditor(m_pQRCodePrintSetting))
        return;
    m_pQRCodePrintSetting->show();
    m_pQRCodePrintSetting->LoadCurrentConfig();
}

void SysConfigWidget::onManualTestItemDisplayBtnClicked()
{
    if (!MayOpenEditor(m_pManualTestItemDisplayDlg))
        return;
    m_pManualTestItemDisplayDlg->show();
    m_pManualTestItemDisplayDlg->LoadFlags();
}

void SysConfigWidget::PostToReceiver(int code, qint64 word1, qint64 word2)
{
    // data() is the receiver's current pointer, which is null once the receiver has been deleted.
    PostVantrelEvent(m_receiver.data(), code, word1, word2);
}
