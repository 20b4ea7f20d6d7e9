// The automatic step machine, the item commands and the chain's nested wait.
// A chain belongs to one camera and one run (ChainToken): every tick, single
// shot, job end and return from a nested loop asks IsChainCurrent first, and a
// chain that lost its camera stops without sending anything more. A camera
// that leaves mid-chain (its link lost, or finished by the stream-test thread)
// ends its chain at once, though it stays the current device until the next.
#include "LeftTopWidget.h"
#include "EntryField.h"

#include "AppGlobals.h"
#include "Clock.h"
#include "ControllerHost.h"
#include "DevChecks.h"
#include "DevCommand.h"
#include "EnumClass.h"
#include "FuncLib.h"
#include "BackendEndpoint.h"
#include "HttpClient.h"
#include "ItemJudges.h"
#include "JTimer.h"
#include "JsonReply.h"
#include "Log.h"
#include "RightBottomWidget.h"
#include "VantrelEvent.h"
#include "VideoForm.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QTimerEvent>

#include <cstring>

namespace {

constexpr int kPollMs = 100;
constexpr int k4GPollMs = 1000;
// Measured from m_dwWifiStartTick, which the chain's start sets. StartWifiSignalAfterConnect waits
// only for the remainder: with 3000 ms already gone it waits 5000 ms, and with 9000 ms gone it
// sends at once.
constexpr uint32_t kWifiConnectSettleMs = 8000;
constexpr int kTFCardQueryPauseMs = 300;
constexpr int kUploadPathMax = 259;      // bytes the SDK's path buffer holds before its NUL
// How long the channel and sensor switch items stay disabled before they are posted as enabled
// again.
constexpr int kSwitchSettleMs = 2000;

}  // namespace

// ---------------------------------------------------------------------------
// Chain identity

void LeftTopWidget::BeginChain()
{
    // Bumping the generation makes every token taken earlier unequal to CurrentChainToken. Pending
    // ticks, single shots and jobs of the previous chain then fail IsChainCurrent.
    ++m_uChainGeneration;
    m_chain = CurrentChainToken();
    // Every slot takes the new token, so a step tick checked against it matches this chain until
    // StartStep stamps the slot again.
    for (AutoStepSlot& slot : m_AutoSteps)
        slot.token = m_chain;
    // Nothing of the previous camera may reach this one's label or jobs.
    m_strCustomMac.clear();
    // Cleared so that PostAuthorizeJob and PostQRCodeJob of this chain cannot carry the earlier
    // camera's status, UUID or key.
    m_iAuthorizeReplyStatus = 0;
    m_iAuthorizationStatus = 0;
    m_strAuthorizeUUID.clear();
    m_strAuthorizeKey.clear();
    // The device type is taken from the per-login cache when this login already reported one.
    // Otherwise it is reset, so no job of this chain uses the previous camera's type.
    DevTypeInfo cached;
    if (m_lists.LookupDevType(m_chain.login, &cached))
        m_lists.SetCurrentDevType(cached);
    else
        m_lists.ResetCurrentDevType();
    LogPrint(LOG_INFO, "LeftTopWidget::BeginChain() chain %llu, lUserID=%lld, SN=%s",
             (unsigned long long)m_chain.chain, (long long)m_chain.login, m_chain.sn.constData());
    // A nested wait of the previous chain ends now.
    emit generationChanged();
}

// The token changes when any of four things changes: the chain generation, the device list's
// generation, the current login handle or the current SN. Any of these marks older tokens as
// stale.
ChainToken LeftTopWidget::CurrentChainToken() const
{
    ChainToken token;
    token.chain = m_uChainGeneration;
    token.device = m_lists.Generation();
    m_lists.ReadCurrentDevice([&](const DevInfo& dev) {
        token.login = dev.lUserID;
        token.sn = Field(dev.ipcEntry.ipc_sn);
    });
    return token;
}

bool LeftTopWidget::IsChainCurrent(const ChainToken& token) const
{
    // A token whose login is not positive is never current, even when it equals the present token.
    return token.login > 0 && token == CurrentChainToken();
}

void LeftTopWidget::EndChainOfLeftCamera(int64_t login)
{
    // Acts only for the login of this chain while it is still current. After the first call the
    // bumped generation makes m_chain stale, so a repeated call for the same login returns here.
    if (login <= 0 || m_chain.login != login || !IsChainCurrent(m_chain))
        return;
    LogPrint(LOG_INFO, "LeftTopWidget::EndChainOfLeftCamera() SN=%s, lUserID=%lld left mid-chain, its chain stops",
             m_chain.sn.constData(), (long long)login);
    // Only the generation moves, not m_chain. The old token stays in m_chain but fails
    // IsChainCurrent, and stopping the video timer lets a nested wait quit.
    ++m_uChainGeneration;
    m_pVideoTimer->stop();
    // A nested wait of the chain ends now.
    emit generationChanged();
}

// The posted event of the loss (onStatusEvent) may reach the GUI thread after
// later job ends of the chain, which come through the hand-off queue: a print
// that held the GUI thread meanwhile would see its chain go on to its end. The
// chain's end queued here runs before them. The login serial tells a later
// login that was given the same handle.
void LeftTopWidget::OnLinkLost(int64_t handle)
{
    int64_t loginSerial = 0;
    // When the handle is not marked as the current login's loss, nothing is queued.
    if (!m_lists.MarkCurrentLoginLost(handle, &loginSerial))
        return;
    // The serial is captured now and compared inside the queued job. If a later login got the same
    // handle, the serials differ and its chain is left alone. Once the manual-test tip has been
    // shown, the chain is not ended either.
    m_handOffs.Post([this, handle, loginSerial] {
        bool same = false;
        m_lists.ReadCurrentDevice([&](const DevInfo& dev) { same = dev.lLoginSerial == loginSerial; });
        if (same && !m_bManualTipShown.load())
            EndChainOfLeftCamera(handle);
    });
}

bool LeftTopWidget::IsCurrentDevStopped() const
{
    // A nonzero stop flag makes every Auto* sender return before sending anything.
    int64_t stop = 0;
    m_lists.ReadCurrentDevice([&](const DevInfo& dev) { stop = DevLoad(dev.lStopFlag); });
    return stop != 0;
}

// ---------------------------------------------------------------------------
// Steps and the poll rule

int LeftTopWidget::StepTimeoutMs(AutoStep step)
{
    // Limits in ms, counted from the slot's dwStartTick. Every step not listed gets 3000.
    switch (step) {
    case STEP_TF_CARD: return 5000;
    case STEP_4G: return 90000;
    case STEP_FORMAT: return 18000;
    case STEP_LOGO: return 6000;
    default: return 3000;
    }
}

void LeftTopWidget::StartStep(AutoStep step, int pollMs)
{
    AutoStepSlot& slot = m_AutoSteps[step];
    // A manual item that starts the chain's running step again must not strand the chain.
    const bool chainWaits = slot.iTimerId != 0 && slot.bChainWaits;
    if (slot.iTimerId != 0)
        killTimer(slot.iTimerId);
    // The reply handlers set this flag. A value of 1 ends the step early as replied; any other
    // value keeps it polling until the timeout.
    slot.iReplyFlag = 0;
    slot.token = CurrentChainToken();
    // Held as 32 bits; the unsigned subtraction in HandleStepTick still gives the right span
    // across a wrap of the tick count.
    slot.dwStartTick = uint32_t(Clock::TickMs());
    // A fresh start accepts replies again; IsLateReply drops them only once the step is judged.
    slot.bJudged = false;
    slot.bChainWaits = chainWaits;
    if (pollMs <= 0)
        pollMs = step == STEP_4G ? k4GPollMs : kPollMs;
    // The timer id is stored so that timerEvent can map the tick back to its slot.
    slot.iTimerId = startTimer(pollMs, Qt::CoarseTimer);
}

void LeftTopWidget::StartChainStep(AutoStep step)
{
    StartStep(step);
    // Set after StartStep, which would otherwise keep the old mark. For the function code, TF card
    // and Wi-Fi steps, only this mark makes the step's end continue the chain. For 4G it chooses
    // the job's source.
    m_AutoSteps[step].bChainWaits = true;
}

bool LeftTopWidget::IsLateReply(AutoStep step, int msgCode) const
{
    // bJudged is set only when HandleStepTick judges the step, and StartStep and KillAllStepTimers
    // clear it. Between those points every reply for the step is dropped.
    if (!m_AutoSteps[step].bJudged)
        return false;
    LogPrint(LOG_INFO, "LeftTopWidget::onAuxResponse() reply %d of lUserID=%lld came after its step was judged, dropped",
             msgCode, (long long)m_lists.CurrentLoginHandle());
    return true;
}

void LeftTopWidget::KillAllStepTimers()
{
    // Tokens, reply flags and start ticks are left as they are; only the timers and the two marks
    // are reset.
    for (AutoStepSlot& slot : m_AutoSteps) {
        if (slot.iTimerId != 0)
            killTimer(slot.iTimerId);
        slot.iTimerId = 0;
        slot.bJudged = false;
        slot.bChainWaits = false;
    }
}

void LeftTopWidget::timerEvent(QTimerEvent* event)
{
    // Each slot is searched for the tick's id; a timer that belongs to no step goes to QWidget.
    for (int i = 0; i < AUTO_STEP_COUNT; ++i) {
        if (m_AutoSteps[i].iTimerId == event->timerId()) {
            HandleStepTick(AutoStep(i));
            return;
        }
    }
    QWidget::timerEvent(event);
}

void LeftTopWidget::HandleStepTick(AutoStep step)
{
    AutoStepSlot& slot = m_AutoSteps[step];
    // Copied before endStep clears it, because FinishStep needs the value.
    const bool chainWaits = slot.bChainWaits;
    auto endStep = [&] {
        killTimer(slot.iTimerId);
        slot.iTimerId = 0;
        slot.dwStartTick = 0;
        slot.iReplyFlag = 0;
        slot.bChainWaits = false;
    };
    // A stale token ends the step without FinishStep, so the chain does not move on from it.
    if (!IsChainCurrent(slot.token)) {
        endStep();
        LogPrint(LOG_INFO, "LeftTopWidget::timerEvent() step %d of SN=%s lost its camera, no judge, nothing sent",
                 int(step), slot.token.sn.constData());
        return;
    }
    const int flag = slot.iReplyFlag.load();
    const uint32_t elapsed = uint32_t(Clock::TickMs()) - slot.dwStartTick;
    // Polling continues while there is no positive reply and the limit has not passed. For
    // example, a logo step started at tick 1000 with flag 0 is judged at tick 7000, where elapsed
    // is 6000 and not below 6000, with replied false.
    if (flag != 1 && elapsed < uint32_t(StepTimeoutMs(step))) {
        // The module said "not ready": ask again on every tick.
        if (step == STEP_4G && flag == 2 && !IsCurrentDevStopped())
            SendStepCommand(CMD_GET_4G_INFO, CommandBody::None());
        return;
    }
    endStep();
    // Marked as judged before FinishStep runs, so a reply that arrives while the next step is
    // being set up is dropped for this step.
    slot.bJudged = true;
    FinishStep(step, flag == 1, chainWaits);
}

void LeftTopWidget::FinishStep(AutoStep step, bool replied, bool chainWaits)
{
    // The steps from SN through light mode and RTC always lead on to the next one. Function code,
    // TF card and Wi-Fi lead on only when chainWaits is set, and 4G passes it on as the job's
    // source.
    switch (step) {
    case STEP_SN:
        onTimerSerialNumber();
        AutoGetFactoryTestState();
        break;
    case STEP_FACTORY_STATE:
        AutoGetCapability();
        break;
    case STEP_CAPABILITY:
        PostToMainWindow(WM_SENSOR_SWITCH_SUPPORT, m_bSupportSensorSwitch ? 1 : 0, 0);
        AutoGetSysVersion();
        break;
    case STEP_VERSION: {
        // Copied first because onTimerCheckVersion may end or replace the chain. The customization
        // steps follow only if the same chain is still current.
        const ChainToken token = m_chain;
        onTimerCheckVersion();
        if (IsChainCurrent(token))
            NextCustomizationStep(STEP_VERSION);
        break;
    }
    case STEP_COUNTRY_CITY:
    case STEP_CUSTOM_MAC:
    case STEP_LOGO:
        JudgeCustomizationStep(step);
        NextCustomizationStep(step);
        break;
    case STEP_DEV_TYPE:
        JudgeDevTypeStep();
        // JudgeDevTypeStep itself starts the light-mode step or posts the bind job.
        break;
    case STEP_LIGHT_MODE:
        JudgeLightModeStep(replied);
        PostBindJob();
        break;
    case STEP_AUTHORIZE:
        PostAuthorizeJob();
        break;
    case STEP_FUNCTION_CODE:
        onTimerCheckFunctionCode();
        if (chainWaits)
            AutoTestFinalSteps();
        break;
    case STEP_RTC: {
        int rtc = 0;
        // The RTC reply is kept in the device's test result, and the verdict is written back
        // through ApplyVerdict.
        m_lists.ReadCurrentDevice([&](const DevInfo& dev) { rtc = dev.TestRuslut.rtc_result; });
        ApplyVerdict(JudgeRtc(rtc), &DevTestResult::rtc_result);
        AutoTestTFCard();
        break;
    }
    case STEP_TF_CARD:
        JudgeTFCardStep(chainWaits);
        if (chainWaits)
            ChoiceAfterTFCard();
        break;
    case STEP_WIFI_SIGNAL:
        if (m_iManualWifiSignal != 0)
            JudgeManualWifiSignal();
        else
            JudgeAutoWifiSignal();
        // A manual Wi-Fi check stops after its judgement; only the chain goes on to the QR print
        // or the finish.
        if (!chainWaits)
            break;
        if (LoggedIn.load())
            PostQRCodeJob(AUX_MSG_PRINT_QRCODE);
        else
            AutoTestFinish();
        break;
    case STEP_4G:
        Post4GJob(chainWaits);
        break;
    case STEP_FORMAT:
        FinishFormatStep();
        break;
    default:
        break;
    }
}

void LeftTopWidget::SendStepCommand(int code, const CommandBody& body)
{
    // The command goes to the current login, not to the step's token. A negative return value is
    // only logged, and the caller still starts the step, which then times out.
    const int64_t login = m_lists.CurrentLoginHandle();
    const int ret = SendDevCommand(login, code, body);
    if (ret < 0)
        LogPrint(LOG_DEBUG0, "LeftTopWidget: command %d to lUserID=%lld not sent, ret=%d", code, (long long)login, ret);
}

// ---------------------------------------------------------------------------
// What follows a step

void LeftTopWidget::NextCustomizationStep(AutoStep after)
{
    // Country/city, custom MAC, logo, then the device type; each only when the order asks for it.
    const AutoStep order[] = {STEP_COUNTRY_CITY, STEP_CUSTOM_MAC, STEP_LOGO, STEP_DEV_TYPE};
    // After the version step, the scan starts at country/city. Otherwise the steps up to and
    // including `after` are skipped. For example, after the custom MAC step with an empty logo
    // path, the device type step is reached.
    bool past = after == STEP_VERSION;
    for (AutoStep step : order) {
        if (!past) {
            past = step == after;
            continue;
        }
        switch (step) {
        case STEP_COUNTRY_CITY:
            if (m_strCountryCity.isEmpty())
                continue;
            AutoModifyCountryCity();
            return;
        case STEP_CUSTOM_MAC:
            if (m_iCustomMac != 1)
                continue;
            AutoModifyMac();
            return;
        case STEP_LOGO:
            if (m_strLogoFileSavePath.isEmpty())
                continue;
            AutoUploadLogoFile();
            return;
        // Reached only for STEP_DEV_TYPE, the last entry, so the device type is always asked for
        // once the earlier steps are passed.
        default:
            AutoGetDevType();
            return;
        }
    }
}

void LeftTopWidget::JudgeDevTypeStep()
{
    // Indexed by CurrentTestType, which the range check below keeps between 0 and 2.
    static const char* const kLoginFirst[] = {
        QT_TR_NOOP("wifi device test need login first"),
        QT_TR_NOOP("wire wifi device test need login first"),
        QT_TR_NOOP("4G device test need login first"),
    };
    // The camera's own reply, whichever way it came.
    DevTypeInfo reply;
    // When the chain's login has no cached reply, the current type stays as AutoGetDevType left
    // it.
    if (m_lists.LookupDevType(m_chain.login, &reply))
        m_lists.SetCurrentDevType(reply);
    const int testType = CurrentTestType.load();
    if (testType >= 0 && testType <= 2 && !LoggedIn.load())
        AddAutoTestItem(tr(kLoginFirst[testType]), false);
    JudgeTestModel(m_lists.CurrentDevType());
    // Either path ends in the bind job: directly, or from the end of the light-mode step.
    if (ConfigSnapshot().m_LightMode.bUseLightModeTest)
        AutoGetLightMode();
    else
        PostBindJob();
}

void LeftTopWidget::AfterAuthorization()
{
    if (ConfigSnapshot().m_AutoTest.bFunctionCode)
        AutoTestFunctionCode();
    else
        AutoTestFinalSteps();
}

void LeftTopWidget::ChoiceAfterTFCard()
{
    // Type 0 measures the Wi-Fi signal when configured, otherwise it falls through to type 1. Type
    // 1 prints the QR code when logged in, or finishes. Type 2 runs the 4G item. Any other type
    // finishes.
    switch (CurrentTestType.load()) {
    case 0:
        if (ConfigSnapshot().m_AutoTest.bWifiSignal) {
            StartWifiSignalAfterConnect();
            return;
        }
        [[fallthrough]];
    case 1:
        if (LoggedIn.load())
            PostQRCodeJob(AUX_MSG_PRINT_QRCODE);
        else
            AutoTestFinish();
        return;
    case 2:
        Auto4GTestItem();
        return;
    default:
        AutoTestFinish();
        return;
    }
}

void LeftTopWidget::StartWifiSignalAfterConnect()
{
    // The camera needs time to join the network the chain's start told it.
    const uint32_t elapsed = uint32_t(Clock::TickMs()) - m_dwWifiStartTick;
    const int delay = elapsed < kWifiConnectSettleMs ? int(kWifiConnectSettleMs - elapsed) : 0;
    // Captured so that a chain which ends during the delay sends nothing.
    const ChainToken token = m_chain;
    QTimer::singleShot(delay, this, [this, token] {
        if (!IsChainCurrent(token)) {
            LogPrint(LOG_INFO, "LeftTopWidget::onTimerAutoTestWifiSignal() the chain of SN=%s ended, nothing sent",
                     token.sn.constData());
            return;
        }
        onTimerAutoTestWifiSignal();
    });
}

void LeftTopWidget::onTimerAutoTestWifiSignal()
{
    AutoTestWifiSignal();
}

void LeftTopWidget::FinishFormatStep()
{
    VideoForm* pane = GetCurVideoForm();
    // Without a video pane nothing is judged and no card query follows.
    if (!pane)
        return;
    int formatResult = -1;
    m_lists.ReadCurrentDevice([&](const DevInfo& dev) { formatResult = dev.iFormatResult; });
    const JudgeVerdict verdict = JudgeFormat(formatResult);
    // The verdict's first line gives the text; a verdict with no lines yields an empty string.
    const QString text = verdict.lines.value(0).text;
    const bool ok = verdict.result == 1;
    if (RightBottomWidget* panel = m_host ? m_host->GetManualPanel() : nullptr)
        panel->SetFormatResult(text, ok);
    pane->SetTestResultText(VideoForm::RESULT_MANUAL, text, ok);
    AddAutoTestItem(text, ok);
    // A failed format or a stopped device ends here. After a successful format the card is queried
    // again under the manual marker.
    if (!ok || IsCurrentDevStopped())
        return;
    m_iManualTFCard = 1;
    SendStepCommand(CMD_GET_TF_CARD_INFO, CommandBody::None());
    // StartStep rather than StartChainStep: the card result after a format continues a chain only
    // if a chain-waiting card step was still running.
    StartStep(STEP_TF_CARD);
}

void LeftTopWidget::ChannelSwitchDoneLater()
{
    QTimer::singleShot(kSwitchSettleMs, this, [this] {
        // The channel item is enabled again only while no manual automation is running; the sensor
        // item below is always enabled again.
        if (!m_bManalAutoTesting.load())
            PostToMainWindow(WM_MANUAL_ITEM_ENABLE, EnumClass::MANUAL_SWITCH_CHANNEL, 1);
    });
}

void LeftTopWidget::SensorSwitchDoneLater(int item)
{
    QTimer::singleShot(kSwitchSettleMs, this, [this, item] { PostToMainWindow(WM_MANUAL_ITEM_ENABLE, item, 1); });
}

// ---------------------------------------------------------------------------
// Jobs the chain posts

void LeftTopWidget::PostBindJob()
{
    PostAuxJob(MakeAuxJob(AUX_MSG_BIND_DEV, NewBindJob(), &LeftTopWidget::DoBindDevJob), AUX_SOURCE_AUTO);
}

std::unique_ptr<DevBindJob> LeftTopWidget::NewBindJob() const
{
    // Type, SN, model and local MAC are copied when the job is posted, so the job does not read
    // them from the lists later.
    auto job = std::make_unique<DevBindJob>();
    job->devType = m_lists.CurrentDevType();
    m_lists.ReadCurrentDevice([&](const DevInfo& dev) {
        job->strSN = QString::fromLatin1(Field(dev.ipcEntry.ipc_sn));
        job->szModel = QString::fromLatin1(Field(dev.szModel));
    });
    job->strMacAddr = QString::fromLatin1(Field(m_szLocalMac));
    return job;
}

void LeftTopWidget::PostAuthorizeJob()
{
    auto job = std::make_unique<AuxAuthorizeCheckMsg>();
    job->iReplyStatus = m_iAuthorizeReplyStatus;
    job->AutorizationStatus = m_iAuthorizationStatus;
    job->strUUID = m_strAuthorizeUUID;
    job->strKey = m_strAuthorizeKey;
    m_lists.ReadCurrentDevice([&](const DevInfo& dev) {
        job->strSN = QString::fromLatin1(Field(dev.ipcEntry.ipc_sn));
        job->strModel = QString::fromLatin1(Field(dev.szModel));
    });
    job->iType = 1;
    const QByteArray uuid = m_strAuthorizeUUID.toUtf8();
    // The UUID is written into the chain's device result before the job is posted.
    m_lists.UpdateCurrentDevice(m_chain.login, [&](DevInfo& dev) { SetResultText(dev.TestRuslut.tuya_uuid, uuid.constData()); });
    PostAuxJob(MakeAuxJob(AUX_MSG_AUTHORIZE_CHECK, std::move(job), &LeftTopWidget::DoAuthorizeCheckJob),
               AUX_SOURCE_AUTO);
}

void LeftTopWidget::Post4GJob(bool chainWaits)
{
    // The job's source decides whether its end goes on with the chain.
    auto job = std::make_unique<Dev4GInfo>(m_Dev4GInfo);
    PostAuxJob(MakeAuxJob(AUX_MSG_4G_INFO_TEST, std::move(job), &LeftTopWidget::do4GDevInfoTest),
               chainWaits ? AUX_SOURCE_AUTO : m_iManual4G);
}

bool LeftTopWidget::PostQRCodeJob(uint32_t message, int source)
{
    const DevTypeInfo type = m_lists.CurrentDevType();
    auto job = std::make_unique<AuxPrintQRCodeMsg>();
    job->eType = type.eType;
    job->iSDKType = type.iSDKType;
    m_lists.ReadCurrentDevice(
        [&](const DevInfo& dev) { job->strDevSN = QString::fromLatin1(Field(dev.ipcEntry.ipc_sn)); });
    // Only the print job carries the custom MAC; the check job leaves it empty.
    if (message == AUX_MSG_PRINT_QRCODE)
        job->strMac = m_strCustomMac;
    job->strUUID = m_strAuthorizeUUID;
    auto body = message == AUX_MSG_PRINT_QRCODE ? &LeftTopWidget::DoPrintQRCodeJob : &LeftTopWidget::DoCheckQRCodeJob;
    return PostAuxJob(MakeAuxJob(message, std::move(job), body), source);
}

// ---------------------------------------------------------------------------
// Senders. Each does nothing while the current device is stopped.

void LeftTopWidget::AutoTestSN()
{
    if (IsCurrentDevStopped())
        return;
    m_bTestNormal = true;
    LogPrint(LOG_INFO, "LeftTopWidget::AutoTestSN(), begin Send CMD_GET_IPC_SERIALNUMBER");
    SendStepCommand(CMD_GET_IPC_SERIALNUMBER, CommandBody::Empty());
    StartStep(STEP_SN);
}

void LeftTopWidget::AutoGetFactoryTestState()
{
    if (IsCurrentDevStopped())
        return;
    SendStepCommand(CMD_GET_FACTORY_TEST_STATE, CommandBody::Empty());
    StartStep(STEP_FACTORY_STATE);
}

void LeftTopWidget::AutoGetCapability()
{
    if (IsCurrentDevStopped())
        return;
    // The sensor-switch byte keeps its value until a reply sets it.
    m_bHwCfgInfoIot = false;
    // Both flags start as false, so a capability step that gets no reply leaves them unsupported.
    m_bSupportRestore = false;
    SendStepCommand(CMD_GET_CAPABILITY, CommandBody::None());
    StartStep(STEP_CAPABILITY);
}

void LeftTopWidget::AutoGetSysVersion()
{
    if (IsCurrentDevStopped())
        return;
    SendStepCommand(CMD_GET_SYS_VERSION, CommandBody::Empty());
    StartStep(STEP_VERSION);
}

void LeftTopWidget::AutoGetDevType()
{
    if (IsCurrentDevStopped())
        return;
    LogPrint(LOG_INFO, "LeftTopWidget::AutoGetDevType() Enter");
    DevTypeInfo cached;
    // A cached type starts the step with its flag already at 1. Its first tick, 100 ms later,
    // judges it as replied without sending any command.
    if (m_lists.LookupDevType(m_lists.CurrentLoginHandle(), &cached)) {
        // The type this camera reported earlier; never the previous camera's.
        m_lists.SetCurrentDevType(cached);
        StartStep(STEP_DEV_TYPE);
        m_AutoSteps[STEP_DEV_TYPE].iReplyFlag = 1;
        return;
    }
    // Reset so that a missing reply leaves no type at all rather than an old one.
    m_lists.ResetCurrentDevType();
    SendStepCommand(CMD_GET_DEV_TYPE, CommandBody::None());
    StartStep(STEP_DEV_TYPE);
}

void LeftTopWidget::AutoGetLightMode()
{
    if (IsCurrentDevStopped())
        return;
    m_strLightModeName.clear();
    SendStepCommand(CMD_HARDWARE_CONFIG_GET, CommandBody::None());
    StartStep(STEP_LIGHT_MODE);
}

void LeftTopWidget::AutoModifyCountryCity()
{
    if (IsCurrentDevStopped())
        return;
    const QStringList parts = m_strCountryCity.split(QLatin1Char(';'));
    // A string such as "a;b;c" gives three parts, so nothing is sent. The step still starts and is
    // judged without a reply after 3000 ms.
    if (parts.size() == 2)
        SendStepCommand(CMD_SET_COUNTRY_CITY, CountryCityBody(parts[0].toUtf8(), parts[1].toUtf8()));
    else
        LogPrint(LOG_GENERAL, "LeftTopWidget::AutoModifyCountryCity() '%s' is no country;city pair, nothing sent",
                 m_strCountryCity.toUtf8().constData());
    StartStep(STEP_COUNTRY_CITY);
}

void LeftTopWidget::AutoModifyMac()
{
    if (IsCurrentDevStopped())
        return;
    // Cleared first, so that every failure path leaves no MAC for the QR print to carry.
    m_strCustomMac.clear();
    const QByteArray sn = m_chain.sn;
    HttpClient client;
    const QByteArray order = m_strOrderNumber.toUtf8();
    const HttpResult reply = client.HttpGetCustomMacAddress(BackendEndpoint::Station(), order.constData(), sn.constData());
    const int ret = reply.Value();
    Json::Value root;
    std::string mac;
    bool macOk = false;
    // The MAC counts only when the reply is accepted, parses as an object and holds an object
    // "data" with a string "mac".
    if (reply.Accepted() && JsonReply::ParseObject(reply.body.data(), reply.body.size(), &root)) {
        const Json::Value& data = JsonReply::Member(root, "data", Json::objectValue, &macOk);
        macOk = macOk && JsonReply::ReadString(data, "mac", &mac);
    }
    if (!macOk || mac.empty()) {
        LogPrint(LOG_GENERAL, "LeftTopWidget::AutoModifyMac() no MAC from the back-end for SN=%s, ret=%d",
                 sn.constData(), ret);
    } else {
        const QByteArray macText = QByteArray::fromStdString(mac);
        const CommandBody body = CustomMacBody(macText, QByteArray());
        // A MAC that CustomMacBody refuses is neither sent nor kept.
        if (body.IsRefused()) {
            LogPrint(LOG_GENERAL, "LeftTopWidget::AutoModifyMac() the back-end's MAC for SN=%s is refused", sn.constData());
        } else {
            m_strCustomMac = QString::fromUtf8(macText);
            SendStepCommand(CMD_SET_CUSTOM_MAC, body);
        }
    }
    // The step starts on every path, so the chain goes on after the reply or the timeout.
    StartStep(STEP_CUSTOM_MAC);
}

void LeftTopWidget::AutoUploadLogoFile()
{
    if (IsCurrentDevStopped())
        return;
    // No step starts here, so no judgement and no next step follow this return.
    if (m_strLogoFileSavePath.isEmpty()) {
        LogPrint(LOG_GENERAL, "LeftTopWidget::AutoUploadLogoFile() no logo file");
        return;
    }
    // A cut path would name another file: a path the call cannot hold is refused.
    const QByteArray path = QFile::encodeName(m_strLogoFileSavePath);
    // A path of 260 bytes or more is refused; one of exactly 259 bytes is passed on.
    if (path.size() > kUploadPathMax) {
        LogPrint(LOG_GENERAL, "LeftTopWidget::AutoUploadLogoFile() the logo path has %d bytes, more than %d; not sent",
                 int(path.size()), kUploadPathMax);
    } else {
        const int ret = FC_Loc_UploadLogo(m_lists.CurrentLoginHandle(), path.constData());
        LogPrint(LOG_INFO, "LeftTopWidget::AutoUploadLogoFile() FC_Loc_UploadLogo ret=%d", ret);
    }
    StartStep(STEP_LOGO);
}

void LeftTopWidget::AutoGetAuthorizeCodeInfo()
{
    if (IsCurrentDevStopped())
        return;
    // Cleared before the query, so the authorize job carries only this camera's reply.
    m_iAuthorizeReplyStatus = 0;
    m_iAuthorizationStatus = 0;
    m_strAuthorizeUUID.clear();
    m_strAuthorizeKey.clear();
    SendStepCommand(CMD_GET_AUTHORIZE_CODE_INFO, CommandBody::None());
    StartStep(STEP_AUTHORIZE);
}

void LeftTopWidget::AutoTestFunctionCode()
{
    if (IsCurrentDevStopped())
        return;
    // The function-code fields of the current device are reset before the check.
    m_lists.UpdateCurrentDevice(m_lists.CurrentLoginHandle(), [](DevInfo& dev) {
        dev.iRetCode = 300;
        SetResultText(dev.szFuncCode, "");
        SetResultText(dev.szSupportFuncCode, "");
    });
    // A manual check still in flight keeps its marker: its result goes to the panel too.
    if (m_AutoSteps[STEP_FUNCTION_CODE].iTimerId == 0)
        m_iManualFunctionCode = 0;
    SendStepCommand(CMD_FUNCTION_CODE_CHECK, CommandBody::Empty());
    StartChainStep(STEP_FUNCTION_CODE);
}

void LeftTopWidget::AutoTestRTC()
{
    if (IsCurrentDevStopped())
        return;
    // With RTC off, the card step runs at once, which also carries the chain on.
    if (!ConfigSnapshot().m_AutoTest.bRTC) {
        AutoTestTFCard();
        return;
    }
    SendStepCommand(CMD_GET_RTC, CommandBody::None());
    StartStep(STEP_RTC);
}

void LeftTopWidget::AutoTestTFCard()
{
    if (IsCurrentDevStopped())
        return;
    // With the TF card off, the chain goes straight to the choice of the next item.
    if (!ConfigSnapshot().m_AutoTest.bTFCard) {
        ChoiceAfterTFCard();
        return;
    }
    if (m_AutoSteps[STEP_TF_CARD].iTimerId == 0)
        m_iManualTFCard = 0;
    SendStepCommand(CMD_PRE_TF_CARD_QUERY, CommandBody::None());
    // Cleared before the pause so that no earlier reply is counted. StartChainStep clears it again
    // when the query is sent.
    m_AutoSteps[STEP_TF_CARD].iReplyFlag = 0;
    // The card answers 1105 only once 1505 has woken it.
    const ChainToken token = m_chain;
    QTimer::singleShot(kTFCardQueryPauseMs, this, [this, token] {
        // The token and stop flag are checked again after the pause, since the chain may have
        // ended during it.
        if (!IsChainCurrent(token) || IsCurrentDevStopped()) {
            LogPrint(LOG_INFO, "LeftTopWidget::AutoTestTFCard() the chain of SN=%s ended, 1105 not sent",
                     token.sn.constData());
            return;
        }
        SendStepCommand(CMD_GET_TF_CARD_INFO, CommandBody::None());
        StartChainStep(STEP_TF_CARD);
    });
}

void LeftTopWidget::AutoTestWifiSignal()
{
    if (IsCurrentDevStopped())
        return;
    // The manual marker is zeroed only when no Wi-Fi step is in flight; a manual check still
    // running keeps it.
    if (m_AutoSteps[STEP_WIFI_SIGNAL].iTimerId == 0)
        m_iManualWifiSignal = 0;
    SendStepCommand(CMD_GET_WIFI_SIGNAL, CommandBody::None());
    StartChainStep(STEP_WIFI_SIGNAL);
}

void LeftTopWidget::Auto4GTestItem()
{
    if (IsCurrentDevStopped())
        return;
    if (m_AutoSteps[STEP_4G].iTimerId == 0)
        m_iManual4G = 0;
    m_Dev4GInfo.ClearQueried();
    // For device type 6, a waiting line is added before the query.
    if (m_lists.CurrentDevType().eType == 6)
        AddAutoTestItem(tr("Obtaining dual 4G card information, please wait..."), true);
    SendStepCommand(CMD_GET_4G_INFO, CommandBody::None());
    StartChainStep(STEP_4G);
}

// ---------------------------------------------------------------------------
// The tail of the chain

void LeftTopWidget::AutoTestFinalSteps()
{
    if (IsCurrentDevStopped())
        return;
    const ChainToken token = m_chain;
    // One snapshot serves the whole tail, even if the configuration changes during the nested
    // wait.
    const ConfigInfo config = ConfigSnapshot();
    // In test mode 1, the ID service request is sent with the camera's IP before the picture wait.
    if (config.m_SystemConfig.iTestMode == 1) {
        QByteArray ip;
        m_lists.ReadCurrentDevice([&](const DevInfo& dev) { ip = Field(dev.ipcEntry.szIP); });
        PostIdServiceRequest(ip);
    }
    // The wait returns false when the chain changed; the token is checked again because the chain
    // may end after the loop returns.
    if (!WaitWithEventLoop() || !IsChainCurrent(token)) {
        LogPrint(LOG_INFO, "LeftTopWidget::AutoTestFinalSteps() the chain of SN=%s ended during the picture wait",
                 token.sn.constData());
        return;
    }
    if (m_bLockParameter && !IsCurrentDevStopped()) {
        const CommandBody body = LockParameterBody(1);
        // Sent directly, not as a step, so no reply is polled for; only the return value is
        // logged.
        const int ret = SendDevCommand(m_lists.CurrentLoginHandle(), CMD_IOT_CAMERA_LOCK_PARAMETER, body);
        LogPrint(LOG_INFO, "LeftTopWidget::AutoTestFinalSteps() lock parameter %s, ret=%d", body.Bytes().constData(),
                 ret);
    }
    if (m_bAutoUploadAudio) {
        ManualTestUploadAlarmFile();
        // The chain is checked again after the upload, as after the PTZ reset, before anything
        // more is sent.
        if (!IsChainCurrent(token))
            return;
    }
    const int testType = CurrentTestType.load();
    // Types 0 to 2 go on through RTC, TF card and the type choice. Type 3 prints the QR code only
    // for device type 5 when logged in. Everything else finishes.
    if (testType >= 0 && testType <= 2) {
        if (config.m_AutoTest.bPTZ) {
            dealManualTest(EnumClass::MANUAL_PTZ_RESET, 0);
            if (!IsChainCurrent(token))
                return;
        }
        AutoTestRTC();
        return;
    }
    if (testType == 3 && m_lists.CurrentDevType().eType == 5 && LoggedIn.load()) {
        PostQRCodeJob(AUX_MSG_PRINT_QRCODE);
        return;
    }
    AutoTestFinish();
}

void LeftTopWidget::AutoTestFinish()
{
    LogPrint(LOG_INFO, "LeftTopWidget::AutoTestFinish() SN=%s", m_chain.sn.constData());
    if (ConfigSnapshot().m_ManualAutoTest.bAutoBeginRun) {
        // A running manual automation is asked to restart. A newly started one takes over and no
        // tip is shown.
        if (m_bManalAutoTesting.load()) {
            RequestManualAutoRestart();
            return;
        }
        if (!IsCurrentDevStopped() && StartManualAutomation())
            return;
    }
    bool streaming = false;
    // The stream counts only when both the play handle and the real handle are positive.
    m_lists.ReadCurrentDevice([&](const DevInfo& dev) { streaming = DevLoad(dev.lPlayID) > 0 && DevLoad(dev.lRealHandle) > 0; });
    // The exchange shows the tip only once. After that, OnLinkLost no longer ends the chain for a
    // lost link.
    if (streaming && !m_bManualTipShown.exchange(true))
        AddAutoTestItem(tr("Please Begin Manual Test"), true);
}

// ---------------------------------------------------------------------------
// The nested wait of the final steps

bool LeftTopWidget::WaitWithEventLoop()
{
    const ChainToken token = CurrentChainToken();
    const bool twoLenses = m_lists.m_SvrRetDevTypeInfo.IsMultiChannel();
    // For a multi-channel type on channel 0 the second video result is checked; otherwise
    // m_iTestVideo is checked.
    const bool gunLens = twoLenses && m_lCurrentChannel.load() == 0;
    int videoResult = 0;
    m_lists.ReadCurrentDevice([&](const DevInfo& dev) {
        videoResult = gunLens ? dev.TestRuslut.video_result2 : dev.TestRuslut.m_iTestVideo;
    });
    // A picture result that is already set skips the wait.
    if (videoResult != 0)
        return true;

    QEventLoop loop;
    // The loop quits on the first of four events: the video timer's timeout, a render update of
    // the pane, this 5000 ms limit, or a chain change.
    JTimer limit(5000);
    connect(m_pVideoTimer, &JTimer::signalTimeout, &loop, &QEventLoop::quit);
    if (VideoForm* pane = GetCurVideoForm())
        connect(pane, &OpenglRender::signalUpdateView, &loop, &QEventLoop::quit);
    connect(&limit, &JTimer::signalTimeout, &loop, &QEventLoop::quit);
    connect(this, &LeftTopWidget::generationChanged, &loop, &QEventLoop::quit);
    // A run stop, a new device or a new chain before the connections were made.
    if (CurrentChainToken() != token)
        return false;
    limit.start();
    loop.exec();
    // Returns true after the 5000 ms limit too, so the final steps can go on without a picture; it
    // returns false only when the chain changed.
    return CurrentChainToken() == token;
}
