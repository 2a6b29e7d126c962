// TThreadedTimer: ticks on the user-interface thread, enabling, intervals, exceptions, and
// destruction in every state without a deadlock.
#include "audio/thdtimer.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <vector>

#include "audiotest.h"

namespace {

using audio::TThreadedTimer;
using audiotest::runEventLoop;
using Clock = std::chrono::steady_clock;

int msSince(Clock::time_point t) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

TEST(ThreadedTimer, NeverEnabledNeverTicks) {
    int calls = 0;
    TThreadedTimer timer;
    timer.SetInterval(20);
    timer.SetOnTimer([&](QObject*) { ++calls; });
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 20u);
    runEventLoop(300);
    EXPECT_EQ(calls, 0);
}

// A clock the test moves by hand: the worker's waits end when the test says, so the timer's
// arithmetic is checked without real time.
class ManualClock : public audio::TimerClock {
public:
    void Bind(std::mutex& m, std::condition_variable& cv) override {
        m_ = &m;
        cv_ = &cv;
    }
    bool WaitFor(std::unique_lock<std::mutex>& lk, std::condition_variable& cv,
                 std::chrono::milliseconds ms, const std::function<bool()>& stop) override {
        const int64_t deadline = now_ + ms.count();  // now_ is guarded by the bound mutex
        ++waitsBegun_;
        waiting_ = true;
        cv.wait(lk, [&] { return stop() || now_ >= deadline; });
        waiting_ = false;
        return stop();
    }
    void Advance(int64_t ms) {
        std::lock_guard<std::mutex> g(*m_);
        now_ += ms;
        cv_->notify_all();
    }
    // Waits (running the event loop) until the worker has begun a wait after the first
    // `after` waits, and is in it.
    bool AwaitWait(int after) {
        return runEventLoop(2000, [&] {
            std::lock_guard<std::mutex> g(*m_);
            return waiting_ && waitsBegun_ > after;
        });
    }
    int WaitsBegun() {
        std::lock_guard<std::mutex> g(*m_);
        return waitsBegun_;
    }

private:
    std::mutex* m_ = nullptr;
    std::condition_variable* cv_ = nullptr;
    int64_t now_ = 0;
    int waitsBegun_ = 0;
    bool waiting_ = false;
};

// One tick for every interval of the clock, and none a millisecond before; each on the
// timer's own thread.
TEST(ThreadedTimer, TicksOnceEveryIntervalOfItsClockOnTheTimersOwnThread) {
    auto clock = std::make_shared<ManualClock>();
    int calls = 0;
    bool elsewhere = false;
    TThreadedTimer timer(nullptr, clock);
    timer.SetOnTimer([&](QObject* sender) {
        ++calls;
        elsewhere |= QThread::currentThread() != QCoreApplication::instance()->thread();
        elsewhere |= sender != &timer;
    });
    timer.SetInterval(400);
    timer.SetEnabled(true);
    for (int k = 1; k <= 5; ++k) {
        ASSERT_TRUE(clock->AwaitWait(k - 1)) << "wait " << k;
        clock->Advance(399);
        runEventLoop(20);
        EXPECT_EQ(calls, k - 1) << "a millisecond before tick " << k;
        clock->Advance(1);
        EXPECT_TRUE(runEventLoop(2000, [&] { return calls == k; })) << "tick " << k;
    }
    timer.SetEnabled(false);
    EXPECT_EQ(calls, 5);
    EXPECT_FALSE(elsewhere);
}

// A new interval restarts the wait: the tick comes a whole new interval after the change,
// not when the old wait would have ended.
TEST(ThreadedTimer, ANewIntervalOnItsClockRestartsTheWait) {
    auto clock = std::make_shared<ManualClock>();
    int calls = 0;
    TThreadedTimer timer(nullptr, clock);
    timer.SetOnTimer([&](QObject*) { ++calls; });
    timer.SetInterval(300);
    timer.SetEnabled(true);
    ASSERT_TRUE(clock->AwaitWait(0));
    clock->Advance(200);
    const int before = clock->WaitsBegun();
    timer.SetInterval(250);
    ASSERT_TRUE(clock->AwaitWait(before));
    clock->Advance(100);  // where the old wait would have ended
    runEventLoop(20);
    EXPECT_EQ(calls, 0);
    clock->Advance(149);
    runEventLoop(20);
    EXPECT_EQ(calls, 0);
    clock->Advance(1);
    EXPECT_TRUE(runEventLoop(2000, [&] { return calls == 1; }));
}

// On the real clock: it ticks, and keeps ticking (no upper bound: a busy machine may be late).
TEST(ThreadedTimer, TicksOnTheRealClock) {
    int calls = 0;
    TThreadedTimer timer;
    timer.SetOnTimer([&](QObject*) { ++calls; });
    timer.SetInterval(50);
    timer.SetEnabled(true);
    EXPECT_TRUE(runEventLoop(5000, [&] { return calls >= 3; }));
    timer.SetEnabled(false);
}

TEST(ThreadedTimer, ChangingTheIntervalRestartsTheWait) {
    std::vector<int> ticks;
    TThreadedTimer timer;
    timer.SetInterval(300);
    Clock::time_point changed{};
    timer.SetOnTimer([&](QObject*) { ticks.push_back(msSince(changed)); });
    timer.SetEnabled(true);
    runEventLoop(200);
    ASSERT_TRUE(ticks.empty());
    changed = Clock::now();
    timer.SetInterval(250);  // the old wait would have ended 100 ms from now
    EXPECT_TRUE(timer.Enabled());
    runEventLoop(1000, [&] { return !ticks.empty(); });
    ASSERT_FALSE(ticks.empty());
    EXPECT_GE(ticks[0], 250);
}

TEST(ThreadedTimer, HandlerExceptionsAreDroppedAndTheNextTickComes) {
    int calls = 0;
    TThreadedTimer timer;
    timer.SetInterval(30);
    timer.SetOnTimer([&](QObject*) {
        ++calls;
        throw std::runtime_error("tick failed");
    });
    timer.SetEnabled(true);
    EXPECT_TRUE(runEventLoop(2000, [&] { return calls >= 3; }));
}

TEST(ThreadedTimer, DisablingInsideTheHandlerStopsTicksAndEnablingWaitsAFullInterval) {
    int calls = 0;
    TThreadedTimer timer;
    timer.SetInterval(100);
    timer.SetOnTimer([&](QObject*) {
        ++calls;
        timer.SetEnabled(false);
    });
    timer.SetEnabled(true);
    runEventLoop(600);
    EXPECT_EQ(calls, 1);
    const Clock::time_point enabled = Clock::now();
    int at = -1;
    timer.SetOnTimer([&](QObject*) {
        at = msSince(enabled);
        timer.SetEnabled(false);
    });
    timer.SetEnabled(true);
    EXPECT_TRUE(runEventLoop(2000, [&] { return at >= 0; }));
    EXPECT_GE(at, 100);
}

TEST(ThreadedTimer, ZeroIntervalTicksOnlyWhenAllowed) {
    int calls = 0;
    TThreadedTimer timer;
    timer.SetOnTimer([&](QObject*) { ++calls; });
    timer.SetInterval(0);
    timer.SetEnabled(true);
    runEventLoop(200);
    EXPECT_EQ(calls, 0);

    TThreadedTimer continuous;
    int continuousCalls = 0;
    continuous.SetOnTimer([&](QObject*) { ++continuousCalls; });
    continuous.SetAllowZero(true);
    continuous.SetInterval(0);
    continuous.SetEnabled(true);
    // Back to back, each one handed over and waited for: far more than the default interval
    // of a second would give.
    EXPECT_TRUE(runEventLoop(3000, [&] { return continuousCalls >= 50; }));
    continuous.SetEnabled(false);
    EXPECT_EQ(calls, 0);
}

TEST(ThreadedTimer, PriorityIsKeptAndTicksGoOn) {
    int calls = 0;
    TThreadedTimer timer;
    timer.SetOnTimer([&](QObject*) { ++calls; });
    timer.SetThreadPriority(audio::TThreadPriority::tpLower);
    EXPECT_EQ(timer.ThreadPriority(), audio::TThreadPriority::tpLower);
    timer.SetThreadPriority(audio::TThreadPriority::tpHighest);  // may be refused by the system
    EXPECT_EQ(timer.ThreadPriority(), audio::TThreadPriority::tpHighest);
    timer.SetInterval(10);
    timer.SetEnabled(true);
    EXPECT_TRUE(runEventLoop(2000, [&] { return calls >= 2; }));
}

// Destroys a timer in a given state; a handler of a destroyed timer must never run.
TEST(ThreadedTimer, DestroyingEndsTheWorkerInEveryState) {
    enum State {
        Disabled,
        EnabledIdle,
        HandOverPending,
        DisabledWithHandOverPending,
        InsideHandler
    };
    for (State state :
         {Disabled, EnabledIdle, HandOverPending, DisabledWithHandOverPending, InsideHandler}) {
        SCOPED_TRACE(state);
        auto calls = std::make_shared<int>(0);
        auto* timer = new TThreadedTimer;
        timer->SetInterval(state == EnabledIdle ? 10000 : 5);
        timer->SetOnTimer([calls, &timer, state](QObject*) {
            ++*calls;
            if (state == InsideHandler) {
                delete timer;
                timer = nullptr;
            }
        });
        if (state != Disabled) timer->SetEnabled(true);
        if (state == HandOverPending || state == DisabledWithHandOverPending) {
            QThread::msleep(60);  // the worker has posted a tick and waits for it
            if (state == DisabledWithHandOverPending) timer->SetEnabled(false);
        }
        if (state == InsideHandler) {
            EXPECT_TRUE(runEventLoop(2000, [&] { return timer == nullptr; }));
            EXPECT_EQ(*calls, 1);
        } else {
            delete timer;  // must return: the worker may be waiting for the hand-over
            runEventLoop(50);
            EXPECT_EQ(*calls, 0);
        }
    }
}

TEST(ThreadedTimer, ManyEnableDisableIntervalDestroyCyclesStaySound) {
    std::mt19937 rng(12345);
    auto pick = [&](int n) { return static_cast<int>(rng() % n); };
    int ticks = 0;
    int ticksOfDead = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<std::unique_ptr<TThreadedTimer>> timers;
        auto alive = std::make_shared<std::vector<bool>>(4, true);
        for (int i = 0; i < 4; ++i) {
            auto t = std::make_unique<TThreadedTimer>();
            t->SetOnTimer([&, alive, i](QObject*) {
                if (!(*alive)[i]) ++ticksOfDead;
                ++ticks;
                if (pick(10) == 0) throw std::runtime_error("x");
            });
            t->SetAllowZero(pick(2) == 0);
            t->SetInterval(static_cast<uint32_t>(pick(3)));
            timers.push_back(std::move(t));
        }
        for (int step = 0; step < 12; ++step) {
            TThreadedTimer& t = *timers[pick(4)];
            switch (pick(5)) {
                case 0:
                    t.SetEnabled(true);
                    break;
                case 1:
                    t.SetEnabled(false);
                    break;
                case 2:
                    t.SetInterval(static_cast<uint32_t>(pick(4)));
                    break;
                case 3:
                    t.SetThreadPriority(pick(2) ? audio::TThreadPriority::tpLower
                                                : audio::TThreadPriority::tpNormal);
                    break;
                case 4:
                    QCoreApplication::processEvents();
                    break;
            }
            if (pick(3) == 0) QThread::usleep(200);
        }
        // Destroy in a random order, some with hand-overs still queued.
        while (!timers.empty()) {
            const size_t k = static_cast<size_t>(pick(static_cast<int>(timers.size())));
            timers.erase(timers.begin() + static_cast<std::ptrdiff_t>(k));
            if (pick(2) == 0) QCoreApplication::processEvents();
        }
        for (size_t i = 0; i < alive->size(); ++i) (*alive)[i] = false;
        QCoreApplication::processEvents();
    }
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(ticksOfDead, 0);
}

}  // namespace
