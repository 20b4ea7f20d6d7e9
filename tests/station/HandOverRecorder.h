#pragma once

#include "LeftTopWidgetTestPeer.h"

#include <QStringList>

#include <mutex>

// The controller as the stream-test thread sees it, but for the record's
// upload: the thread's side of the submission is under test here, not the
// request, so the upload ends at once and leaves the failure count as the test
// set it. Each of the thread's waits on the GUI thread is noted once the GUI
// thread has done its work.
class HandOverRecorder final : public StreamTestWorker::Controller {
public:
    explicit HandOverRecorder(LeftTopWidget& widget) : m_widget(widget), m_real(Peer(widget).StreamTestSide()) {}

    ConfigInfo ConfigSnapshot() const override { return m_real.ConfigSnapshot(); }
    int playVideo(DevInfo* dev) override { return m_real.playVideo(dev); }
    int stopPlay(DevInfo* dev) override { return m_real.stopPlay(dev); }
    void RetirePlay(DevInfo& previous) override { m_real.RetirePlay(previous); }
    void CollectManualTestResult() override
    {
        m_real.CollectManualTestResult();
        Note("save");
    }
    void slot_UploadCurrentDevTestResult() override
    {
        Peer(m_widget).m_iUploadDone = 1;
        Note("upload");
    }
    void slot_RefreshOrderInfo() override
    {
        m_real.slot_RefreshOrderInfo();
        Note("refresh");
    }
    void onUploadDataNetworkAnomalies() override
    {
        m_real.onUploadDataNetworkAnomalies();
        Note("network");
    }
    void AbandonChain(int64_t login, bool tellNotUploaded) override { m_real.AbandonChain(login, tellNotUploaded); }
    void LeaveGunBallView() override { m_real.LeaveGunBallView(); }
    void LeaveManualTest() override { m_real.LeaveManualTest(); }
    void BeginAutoTest() override { m_real.BeginAutoTest(); }

    QStringList Handed() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_handed;
    }

private:
    void Note(const QString& step)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_handed << step;
    }

    LeftTopWidget& m_widget;
    StreamTestWorker::Controller& m_real;
    mutable std::mutex m_lock;
    QStringList m_handed;
};
