// Stream-test thread (its body: StreamTestWorker), and the manual results and
// Wi-Fi throughput phases that come back for the current device's record.
#include "LeftTopWidget.h"

#include "ControllerHost.h"
#include "CustomItemsText.h"
#include "Log.h"
#include "StreamTestWorker.h"
#include "TestConfig.h"
#include "VantrelEvent.h"

namespace {

// Runs the stream-test thread's body and the GUI-thread steps it calls out to, and writes manual
// test results and Wi-Fi test phases into the current device's record. Record writes go through
// m_lists.UpdateCurrentDevice with the current login handle, which edits the current device and
// reports false when there is none. kCustomItemsBytes is one byte short of custom_manual_items, so
// the joined custom items plus their terminator fit the field.
constexpr int kCustomItemsBytes = int(sizeof(DevTestResult::custom_manual_items)) - 1;

}  // namespace

// All the work is in the worker's Run; this thread body returns only when Run does.
void LeftTopWidget::ExecuteImageStreamTestThread()
{
    m_streamTest->Run();
}

// ---------------------------------------------------------------------------
// The stream-test thread's steps (GUI thread)

void LeftTopWidget::CollectManualTestResult()
{
    // The main window hands the manual result panel's results back through SaveManualTestResult.
    if (m_host)
        m_host->SaveManualTestResult();
}

void LeftTopWidget::LeaveGunBallView()
{
    emit signalGunBallDevice(false, -1);
}

void LeftTopWidget::LeaveManualTest()
{
    // This is read before StopManualAutomation, so the choice below follows the state before the
    // stop. The begin-manual-test(false) signal goes out only when no script was running.
    const bool scriptRan = IsManualAutoTesting();
    StopManualAutomation();
    if (!scriptRan)
        emit siganlBeginManulTest(false);
}

void LeftTopWidget::BeginAutoTest()
{
    PostVantrelEvent(this, WM_BEGIN_AUTO_TEST, 0, 0);
}

void LeftTopWidget::AbandonChain(int64_t login, bool tellNotUploaded)
{
    EndChainOfLeftCamera(login);
    if (tellNotUploaded)
        AddAutoTestItem(tr("The automatic test item has not been completed and will not be uploaded"), false);
}

// ---------------------------------------------------------------------------
// Manual results and throughput phases (GUI thread)

void LeftTopWidget::SaveManualTestResult(const DevTestResult& result, const QVector<CustomizeItem>& items)
{
    // Starts from the stored flag and is only ever cleared here, so a false from an earlier save
    // stays false.
    bool normal = m_bManualObservationTestNormal;
    QStringList leftOut;
    // Items that do not fit in kCustomItemsBytes, or whose mark holds & or =, come back in leftOut
    // and are only logged below.
    const QByteArray custom = JoinCustomItems(items, kCustomItemsBytes, &leftOut);
    for (const CustomizeItem& item : items) {
        // A custom item marked -1 fails the observation even when it was left out of the saved
        // text.
        if (item.result == -1)
            normal = false;
    }
    for (const QString& pair : leftOut)
        LogPrint(LOG_GENERAL, "LeftTopWidget::SaveManualTestResult() custom item \"%s\" left out: it does not fit or its mark holds & or =",
                 pair.toUtf8().constData());
    // When this reports false nothing is stored, but the flag below is still written.
    const bool saved = m_lists.UpdateCurrentDevice(m_lists.CurrentLoginHandle(), [&](DevInfo& dev) {
        DevTestResult& r = dev.TestRuslut;
        auto copy = [&](int32_t DevTestResult::*field) {
            r.*field = result.*field;
            if (r.*field == -1)
                normal = false;
        };
        // The two video results are copied only when nonzero, so a 0 keeps what the record holds.
        // A stored 1 with an incoming 0 stays 1, while an incoming -1 replaces it and clears
        // normal.
        for (int32_t DevTestResult::*field : {&DevTestResult::m_iTestVideo, &DevTestResult::video_result2}) {
            if (result.*field != 0)
                copy(field);
        }
        // Every other result is copied as it comes, 0 included, and each -1 among them clears
        // normal.
        for (int32_t DevTestResult::*field :
             {&DevTestResult::trumpet_result, &DevTestResult::mic_result, &DevTestResult::audio_alarm_file_result,
              &DevTestResult::fill_light_result, &DevTestResult::fill_light_result2,
              &DevTestResult::human_alarm_io_result, &DevTestResult::ircut_day_result,
              &DevTestResult::ircut_day_result2, &DevTestResult::ircut_night_result,
              &DevTestResult::ircut_night_result2, &DevTestResult::ptz_up_result, &DevTestResult::ptz_down_result,
              &DevTestResult::ptz_left_result, &DevTestResult::ptz_right_result, &DevTestResult::ptz_reset_result,
              &DevTestResult::sync_time_result, &DevTestResult::restore_result,
              &DevTestResult::format_sdcard_result, &DevTestResult::focus_add_result,
              &DevTestResult::focus_sub_result, &DevTestResult::zoom_add_result, &DevTestResult::zoom_sub_result,
              &DevTestResult::aper_add_result, &DevTestResult::aper_sub_result,
              &DevTestResult::preset_point_call_result})
            copy(field);
        SetResultText(r.custom_manual_items, custom.constData());
    });
    if (!saved)
        LogPrint(LOG_GENERAL, "LeftTopWidget::SaveManualTestResult() no current device, nothing saved");
    m_bManualObservationTestNormal = normal;
    if (!normal)
        LogPrint(LOG_INFO, "######### SaveManualTestResult() m_bManualObservationTestNormal = false ##########");
}

void LeftTopWidget::SetWifiTestRunning()
{
    // Stores 2 in lWifiTesFinish through DevStore; SetWifiTestFinished stores 3 in the same field.
    m_lists.UpdateCurrentDevice(m_lists.CurrentLoginHandle(),
                                [](DevInfo& dev) { DevStore(dev.lWifiTesFinish, int32_t(2)); });
}

void LeftTopWidget::SetWifiTestFinished(qint64 word1, qint64 word2)
{
    // The two words are only logged, cut to int; no part of them reaches the record.
    LogPrint(LOG_INFO, "LeftTopWidget::SetWifiTestFinished() word1=%d, word2=%d", int(word1), int(word2));
    m_lists.UpdateCurrentDevice(m_lists.CurrentLoginHandle(),
                                [](DevInfo& dev) { DevStore(dev.lWifiTesFinish, int32_t(3)); });
}
