/*
 * Tests for the engine's basic types: PixelFormat's byte layout and channel lookup, the output
 * range of c_localRandom, MatrixDynamic's storage rules, and the shared TaskPool with its
 * WaitableCounter and Team. The pool tests start caller threads that submit batches, posted jobs
 * and team steps at the same time. Atomics count how often each task ran, so a lost or doubled
 * task shows as a count other than one. They also check that a task's exception comes out of the
 * call that submitted it, and that the pool and team still work afterwards.
 */
#include "Detail.h"
#include "LocalRandom.h"
#include "MatrixDynamic.h"
#include "ParallelRows.h"
#include "PixelFormat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace Selvo;
using namespace Selvo::DataStorage;

// The offsets are checked with static_assert, so reordering or resizing a member of PixelFormat
// breaks the build of this test; SUCCEED only gives the test a body to run.
TEST(PixelFormat, LayoutIsPinned)
{
    static_assert(offsetof(PixelFormat, entries) == 0);
    static_assert(offsetof(PixelFormat, offset) == 128);
    static_assert(offsetof(PixelFormat, indexOf) == 192);
    static_assert(offsetof(PixelFormat, count) == 224);
    static_assert(offsetof(PixelFormat, pixelBytes) == 228);
    static_assert(offsetof(PixelFormat, commonType) == 232);
    SUCCEED();
}

TEST(PixelFormat, FilterFrameFormatIsAlphaRedGreenBlue)
{
    // Each of the four channels takes one byte, at offsets 0 to 3. indexOf maps a channel number
    // back to its entry position, and a channel outside the format maps to -1, as checked for
    // channel 0.
    const PixelFormat f = PixelFormat::argb8();
    ASSERT_EQ(f.count, 4);
    const int channels[] = {13, 2, 3, 4};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(f.entries[k].channel, channels[k]);
        EXPECT_EQ(f.offset[k], k);
    }
    EXPECT_EQ(f.pixelBytes, 4);
    EXPECT_EQ(f.commonType, -1);
    EXPECT_EQ(f.indexOf[13], 0);
    EXPECT_EQ(f.indexOf[2], 1);
    EXPECT_EQ(f.indexOf[0], -1);
}

TEST(PixelFormat, FromSetListsLowestBitFirst)
{
    // A bitmask has no order, so entries come out by ascending bit, with 13 last. With type -3
    // each entry takes four bytes, giving offsets 0, 4, 8, 12 and a 16-byte pixel.
    const ChannelSet set = (1u << 2) | (1u << 3) | (1u << 4) | (1u << 13);
    const PixelFormat f(set, -3);
    ASSERT_EQ(f.count, 4);
    const int channels[] = {2, 3, 4, 13};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(f.entries[k].channel, channels[k]);
        EXPECT_EQ(f.offset[k], 4 * k);
    }
    EXPECT_EQ(f.pixelBytes, 16);
    EXPECT_EQ(f.commonType, -3);
}

TEST(PixelFormat, RepeatedChannelKeepsFirstIndexAndCountsBoth)
{
    // Built from a list, a repeated channel still takes its own slot: three two-byte entries make
    // 6 bytes per pixel. indexOf[2] keeps the first position 0 and is not overwritten by the later
    // position 2.
    const PixelFormat f({2, 3, 2}, -2);
    EXPECT_EQ(f.count, 3);
    EXPECT_EQ(f.indexOf[2], 0);
    EXPECT_EQ(f.indexOf[3], 1);
    EXPECT_EQ(f.pixelBytes, 6);
}

TEST(PixelFormat, MixedTypesAndEmpty)
{
    PixelFormat mixed({2, 3}, -1);
    EXPECT_EQ(mixed.commonType, -1);
    // An empty set gives no entries, zero bytes per pixel and -1 in every indexOf slot.
    PixelFormat empty(ChannelSet(0), -1);
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(empty.pixelBytes, 0);
    for (auto i : empty.indexOf)
        EXPECT_EQ(i, -1);

    struct Case { ChannelType type; int bytes; };
    // These pin channelTypeBytes as a table: -1 to -4 give 1, 2, 4 and 8 bytes, 0 gives 0, and 3
    // gives 3.
    const Case cases[] = {{-1, 1}, {-2, 2}, {-3, 4}, {-4, 8}, {0, 0}, {3, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(channelTypeBytes(c.type), c.bytes) << c.type;
}

TEST(LocalRandom, SeedZeroSequence)
{
    // The first three values from seed 0 are pinned, so any change to the generator's arithmetic
    // shows here. The run from seed 0xFFFFFFFF checks that 1000 outputs stay within 0..32767.
    c_localRandom r(0);
    EXPECT_EQ(r.next(), 38);
    EXPECT_EQ(r.next(), 7719);
    EXPECT_EQ(r.next(), 21238);
    c_localRandom big(0xFFFFFFFFu);
    for (int i = 0; i < 1000; ++i) {
        int v = big.next();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
    }
}

TEST(MatrixDynamic, ZeroFilledRowMajorAndResize)
{
    MatrixDynamic<float> m(3, 2);
    ASSERT_EQ(m.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(m.data[i], 0.0f);
    // With width 3, (2, 1) lands at data[5] = 1 * 3 + 2, which shows row-major order.
    m.at(2, 1) = 7.0f;
    EXPECT_EQ(m.data[5], 7.0f);

    // Resize keeps the first six values in place, so data[5] is still 7, now read under width 4;
    // data must again point into storage.
    m.resize(4, 3);
    EXPECT_EQ(m.width, 4);
    EXPECT_EQ(m.size(), 12u);
    EXPECT_EQ(m.data, m.storage.data());
    EXPECT_EQ(m.data[11], 0.0f);

    // A negative width yields a matrix of size 0.
    MatrixDynamic<unsigned char> neg(-5, 3);
    EXPECT_EQ(neg.size(), 0u);

    // After the move, data must point into the new object's storage, not the source's buffer.
    MatrixDynamic<float> moved(std::move(m));
    EXPECT_EQ(moved.data, moved.storage.data());
    EXPECT_EQ(moved.data[5], 7.0f);
}

// The worker pool every frame shares: batches from several threads at once
// and from inside a task, posted jobs, and waiters that sleep until a
// counter reaches their level.
TEST(TaskPool, BatchesFromSeveralThreadsAndNestedBatchesRunEveryTaskOnce)
{
    // Four callers each run 8 tasks, and each task runs a nested batch of 8. Slot 64 * c + 8 * i +
    // j is unique per caller, outer and inner index, so all 256 slots reading 1 shows that no task
    // was lost or repeated, including batches submitted from inside a worker.
    std::vector<std::atomic<int>> hits(4 * 64);
    for (auto& h : hits)
        h.store(0);
    std::vector<std::thread> callers;
    for (int c = 0; c < 4; ++c)
        callers.emplace_back([&hits, c] {
            Detail::TaskPool::instance().run(8, [&hits, c](int i) {
                Detail::TaskPool::instance().run(8, [&hits, c, i](int j) { hits[64 * c + 8 * i + j].fetch_add(1); });
            });
        });
    for (auto& t : callers)
        t.join();
    for (std::size_t k = 0; k < hits.size(); ++k)
        EXPECT_EQ(hits[k].load(), 1) << k;
}

TEST(TaskPool, PostedJobsRunAndSleepingWaitersWakeAtTheirLevel)
{
    // Shared: the last job may still be waking waiters when they return.
    auto shared = std::make_shared<Detail::WaitableCounter>();
    auto order = std::make_shared<std::mutex>();
    Detail::WaitableCounter& counter = *shared;
    constexpr int kJobs = 50;
    for (int i = 0; i < kJobs; ++i)
        Detail::TaskPool::instance().post([shared, order] {
            // Jobs raise the counter one after another, whatever their order.
            std::lock_guard<std::mutex> lock(*order);
            shared->store(shared->load() + 1);
        });
    std::atomic<int> woke{0};
    std::vector<std::thread> waiters;
    // The waiters at levels 1, 25 and 50 may start before or after the jobs finish; waitFor must
    // return once the counter reaches the level, and all three must wake.
    for (int level : {1, kJobs / 2, kJobs})
        waiters.emplace_back([&counter, &woke, level] {
            counter.waitFor(level);
            EXPECT_GE(counter.load(), level);
            woke.fetch_add(1);
        });
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(woke.load(), 3);
    EXPECT_EQ(counter.load(), kJobs);
}

TEST(TaskPool, BoundedWatchAnswersWhetherTheCounterGotThere)
{
    Detail::WaitableCounter counter;
    counter.store(5);
    // With a zero timeout, a level already reached answers true.
    EXPECT_TRUE(counter.watchFor(5, std::chrono::microseconds(0)));
    const auto t0 = std::chrono::steady_clock::now();
    // A level that is never reached answers false, and only after the full 2 ms bound.
    EXPECT_FALSE(counter.watchFor(6, std::chrono::microseconds(2000)));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::microseconds(2000));
    std::thread raiser([&counter] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        counter.store(9);
    });
    // A store from another thread after 5 ms must end a watch bounded at 60 s.
    EXPECT_TRUE(counter.watchFor(9, std::chrono::seconds(60)));
    raiser.join();
}

TEST(TaskPool, SizedToTheCoresThisProcessMayUse)
{
    // The pool has one worker fewer than hardwareThreads reports.
    EXPECT_EQ(Detail::TaskPool::instance().workerCount(), Detail::hardwareThreads() - 1);
    EXPECT_GE(Detail::hardwareThreads(), 1);
}

// A team keeps a few pool workers for a series of short steps.
TEST(TaskPool, TeamRunsEveryTaskOfEveryStepOnceAcrossIdleGapsAndConcurrentTeams)
{
    // Several teams at once (more helpers wanted than the pool has), steps of
    // different sizes, and gaps long enough for helpers to go back to the
    // pool and be asked for again.
    constexpr int kTeams = 3, kSteps = 60;
    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    for (int c = 0; c < kTeams; ++c)
        callers.emplace_back([&wrong, c] {
            Detail::Team team(7);
            // size counts one more than the helpers requested.
            EXPECT_EQ(team.size(), 8);
            for (int step = 0; step < kSteps; ++step) {
                // Step sizes vary from 1 to 23; for example, step 3 of team 1 gives 1 + 22 % 23 =
                // 23. Every third task sleeps 50 µs, so tasks finish unevenly.
                const int count = 1 + (step * 7 + c) % 23;
                std::vector<std::atomic<int>> hits(static_cast<std::size_t>(count));
                for (auto& h : hits)
                    h.store(0);
                team.run(count, [&hits](int i) {
                    hits[static_cast<std::size_t>(i)].fetch_add(1);
                    std::this_thread::sleep_for(std::chrono::microseconds(i % 3 == 0 ? 50 : 0));
                });
                for (auto& h : hits)
                    if (h.load() != 1)
                        wrong.fetch_add(1);
                // Every twentieth step pauses 5 ms: the idle gap in which helpers may go back to
                // the pool.
                if (step % 20 == 19)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    for (auto& t : callers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(TaskPool, TeamFinishesAloneWhenNoWorkerIsFree)
{
    // Every worker is held by a job until the team's step is done: the
    // calling thread must run the whole step itself.
    const int workers = Detail::TaskPool::instance().workerCount();
    auto release = std::make_shared<Detail::WaitableCounter>();
    auto held = std::make_shared<Detail::WaitableCounter>();
    // One posted job per worker blocks until release reaches 1, and held counts them in, so after
    // waitFor(workers) every worker is occupied.
    for (int i = 0; i < workers; ++i)
        Detail::TaskPool::instance().post([release, held] {
            held->add(1);
            release->waitFor(1);
        });
    held->waitFor(workers);
    int ran = 0;
    {
        Detail::Team team(workers);
        team.run(40, [&ran](int) { ++ran; });  // only this thread: no race
    }
    EXPECT_EQ(ran, 40);
    // This frees the blocked workers; without it the pool would stay occupied for later tests.
    release->store(1);
}

// Tasks that throw: the batch or step ends with one of their exceptions once
// no task runs any more, and a team's next step starts clean.
TEST(TaskPool, AFailedTaskFailsItsBatchAndTheTeamGoesOn)
{
    struct Failure {
        int index;
    };
    // Each task counts itself running for 200 µs, then odd indices throw. running reading 0 after
    // the catch shows that the exception came out only once every started task had finished.
    auto failingOdd = [](std::atomic<int>& running) {
        return [&running](int i) {
            running.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            running.fetch_sub(1);
            if (i % 2 == 1)
                throw Failure{i};
        };
    };
    for (const bool team : {false, true}) {
        SCOPED_TRACE(team ? "team" : "pool");
        Detail::Team helpers(7);
        std::atomic<int> running{0};
        const std::function<void(int)> fn = failingOdd(running);
        int thrown = -1;
        try {
            if (team)
                helpers.run(64, fn);
            else
                Detail::TaskPool::instance().run(64, fn);
        } catch (const Failure& f) {
            thrown = f.index;
        }
        EXPECT_EQ(thrown % 2, 1) << "one of the tasks' own exceptions";
        EXPECT_EQ(running.load(), 0) << "no task runs once the failure is thrown";
        if (team) {
            std::atomic<int> ran{0};
            // The team's next step must run all 64 tasks without throwing the previous step's
            // failure again.
            EXPECT_NO_THROW(helpers.run(64, [&ran](int) { ran.fetch_add(1); }));
            EXPECT_EQ(ran.load(), 64);
        }
    }
}
