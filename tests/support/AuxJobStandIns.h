#pragma once

#include "LeftTopWidgetTestPeer.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>

// The controller's auxiliary jobs with bodies the test chooses. A job carries
// its own body; a test that cannot post the job itself (the chain posts it)
// puts a thread of its own in the place of the controller's auxiliary thread.
// That thread takes the jobs from the controller's queue and hands each to the
// controller's own run and end (RunAuxJob), with the test's body in place of
// the job's own for the messages the test names. Record, context, end and the
// stop stay the job's.
//
// The thread is the controller's worker: the controller's stop joins it. This
// object outlives the controller.
class AuxJobStandIns {
public:
    using Body = std::function<void(const AuxJobEnvelope& job, AuxJobRun& run)>;

    AuxJobStandIns() = default;
    AuxJobStandIns(const AuxJobStandIns&) = delete;
    AuxJobStandIns& operator=(const AuxJobStandIns&) = delete;

    // GUI thread, before the first job is posted: the controller's auxiliary
    // thread gives way to this one. False when this one did not start.
    bool TakeOver(LeftTopWidget& widget)
    {
        StationWorkers& workers = Peer(widget).Workers();
        workers.RequestStop(StationWorkers::Aux);
        workers.Join(StationWorkers::Aux, 1000);
        LeftTopWidget* w = &widget;
        return workers.Start(StationWorkers::Aux, [this, w] { Serve(*w); });
    }

    // Jobs of message run body from now on; null: their own body.
    void Set(uint32_t message, Body body)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (body)
            m_bodies[message] = std::move(body);
        else
            m_bodies.erase(message);
    }

private:
    // The job with another body: everything else is the job's.
    class Replaced final : public AuxJobEnvelope {
    public:
        Replaced(std::unique_ptr<AuxJobEnvelope> job, Body body)
            : AuxJobEnvelope(job->message), m_job(std::move(job)), m_body(std::move(body))
        {
            context = m_job->context;
            end = m_job->end;
        }
        void Run(AuxJobRun& run) const override { m_body(*m_job, run); }
        bool HasRecord() const override { return m_job->HasRecord(); }

    private:
        // The body reads the record through the job it is given.
        void* Find(const std::type_info&) const override { return nullptr; }

        std::unique_ptr<AuxJobEnvelope> m_job;
        Body m_body;
    };

    Body BodyOf(uint32_t message) const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_bodies.find(message);
        return it == m_bodies.end() ? Body() : it->second;
    }

    // The auxiliary thread's loop, but for the bodies.
    void Serve(LeftTopWidget& widget)
    {
        StationWorkers& workers = Peer(widget).Workers();
        ThreadMessageQueue* queue = workers.Queue(StationWorkers::Aux);
        while (queue && !workers.StopRequested(StationWorkers::Aux)) {
            ThreadMessage msg;
            if (!queue->Wait(&msg, 50))
                continue;
            std::unique_ptr<AuxJobEnvelope> job = msg.Take<AuxJobEnvelope>();
            if (!job)
                continue;
            if (Body body = BodyOf(job->message))
                job = std::make_unique<Replaced>(std::move(job), std::move(body));
            Peer(widget).RunAuxJob(*job);
        }
        if (queue)
            queue->TakePending();
    }

    mutable std::mutex m_lock;           // guards m_bodies (GUI thread and the stand-in thread)
    std::map<uint32_t, Body> m_bodies;
};
