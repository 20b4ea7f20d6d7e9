/*
 * Checks that ThreadMessageQueue hands out message numbers in post order, each with an optional
 * owned ThreadJob, through Peek (no wait) or Wait (with a timeout or none). Close refuses later
 * posts and ends waits once the queue is empty, and TakePending hands out what is left. Every job
 * must be destroyed exactly once: when taken and dropped, on a refused post, when a message is
 * overwritten, with pending messages, or with the queue itself. The other tests cover four posting
 * threads feeding one waiting worker, and a wait without limit.
 */
#include "ThreadMessageQueue.h"

#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// A job that counts its own ends.
class CountedJob : public ThreadJob {
public:
    // The destructor bumps the shared counter, so freed counts destroyed jobs. The counter is
    // declared before both queue scopes, so it outlives every job.
    CountedJob(int value, int* freed) : value(value), m_freed(freed) {}
    ~CountedJob() override { ++*m_freed; }
    const int value;

private:
    int* m_freed;
};

// A second job kind, used to show that Take<T> returns null on a type mismatch and leaves the job
// with its message.
class OtherJob : public ThreadJob {};

TEST(ThreadMessageQueueTest, PostsAreDeliveredInOrderUntilClosedAndEveryJobIsFreedWhereverItEnds)
{
    int freed = 0;
    {
        ThreadMessageQueue q;
        ThreadMessage m;
        EXPECT_FALSE(q.Peek(&m));
        // Posts before the worker first looks are kept, not lost.
        ASSERT_TRUE(q.Post(1125, std::make_unique<CountedJob>(1, &freed)));
        ASSERT_TRUE(q.Post(1126, std::make_unique<CountedJob>(2, &freed)));
        ASSERT_TRUE(q.Peek(&m));
        EXPECT_EQ(m.message, 1125u);
        EXPECT_EQ(m.Take<OtherJob>(), nullptr) << "a job of another kind stays with its message";
        std::unique_ptr<CountedJob> job = m.Take<CountedJob>();
        ASSERT_NE(job, nullptr);
        EXPECT_EQ(job->value, 1);
        job.reset();
        EXPECT_EQ(freed, 1);

        q.Close();
        EXPECT_FALSE(q.Post(1127, std::make_unique<CountedJob>(3, &freed)));
        EXPECT_EQ(freed, 2) << "a refused post frees its job";
        {
            // TakePending moves the messages out; job 2 is freed only when this vector goes at the
            // end of the block.
            const std::vector<ThreadMessage> pending = q.TakePending();
            ASSERT_EQ(pending.size(), 1u);
            EXPECT_EQ(pending[0].message, 1126u);
            const auto* kept = dynamic_cast<const CountedJob*>(pending[0].job.get());
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(kept->value, 2);
            EXPECT_EQ(freed, 2);
        }
        EXPECT_EQ(freed, 3) << "pending jobs go with their messages";
        EXPECT_FALSE(q.Wait(&m, 1000));   // closed and empty: no wait
    }
    {
        ThreadMessageQueue q;
        ASSERT_TRUE(q.Post(1128, std::make_unique<CountedJob>(4, &freed)));
        ASSERT_TRUE(q.Post(1130, std::make_unique<CountedJob>(5, &freed)));
        ThreadMessage m;
        ASSERT_TRUE(q.Peek(&m));
        // Peeking into the same m again overwrites 1128 with 1130 and frees job 4, bringing freed
        // from 3 to 4.
        ASSERT_TRUE(q.Peek(&m));
        EXPECT_EQ(freed, 4) << "a message taken over another frees the job it held";
        EXPECT_EQ(m.message, 1130u);
        ASSERT_TRUE(q.Post(1124, std::make_unique<CountedJob>(6, &freed)));
    }
    // Job 5 goes with m and job 6 with the queue, bringing freed to 6.
    EXPECT_EQ(freed, 6) << "the queue frees what it still holds when it goes";
}

TEST(ThreadMessageQueueTest, AWaitingWorkerGetsEveryMessageOfManyPosters)
{
    ThreadMessageQueue q;
    std::atomic<int> sum{0};
    std::atomic<int> count{0};
    std::thread worker([&] {
        ThreadMessage m;
        // A 50 ms wait that times out just loops again, until all 400 messages are in.
        while (count < 400) {
            if (q.Wait(&m, 50)) {
                sum += int(m.message);
                ++count;
            }
        }
    });
    std::vector<std::thread> posters;
    for (int p = 0; p < 4; ++p) {
        posters.emplace_back([&q] {
            for (int i = 1; i <= 100; ++i)
                q.Post(uint32_t(i), nullptr);
        });
    }
    for (auto& t : posters)
        t.join();
    worker.join();
    EXPECT_EQ(count.load(), 400);
    // Each poster sends 1..100, summing to 5050. The count of 400 and the sum of 20200 together
    // show no message was lost or delivered twice.
    EXPECT_EQ(sum.load(), 4 * 5050);
    EXPECT_EQ(q.Size(), 0u);
}

// A worker that waits without a limit sleeps until a post wakes it, and the
// close ends its wait for good.
TEST(ThreadMessageQueueTest, AWaitWithoutLimitEndsOnlyByAPostOrTheClose)
{
    ThreadMessageQueue q;
    std::atomic<uint32_t> got{0};
    std::atomic<bool> ended{false};
    std::thread worker([&] {
        ThreadMessage m;
        // Wait returns false only after Close, so a false ends the loop.
        while (q.Wait(&m, ThreadMessageQueue::kNoLimit))
            got = m.message;
        ended = true;
    });
    ASSERT_TRUE(q.Post(1125, nullptr));
    EXPECT_TRUE(WaitUntil([&] { return got.load() != 0; }, 10000));
    EXPECT_EQ(got.load(), 1125u) << "the post woke the worker";
    EXPECT_FALSE(ended.load()) << "nothing but the close ends its waiting";
    q.Close();
    worker.join();
    EXPECT_TRUE(ended.load());
}

}  // namespace
