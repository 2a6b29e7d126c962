// The threaded timer's worker: a std::thread waiting on a condition variable, handing ticks
// over through Qt's queued invocation and waiting for them with a cancellable handshake.
#include "audio/thdtimer.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QMetaObject>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace audio {

namespace {

int niceValueOf(TThreadPriority p) {
    switch (p) {
        case TThreadPriority::tpIdle:
            return 19;
        case TThreadPriority::tpLowest:
            return 10;
        case TThreadPriority::tpLower:
            return 5;
        case TThreadPriority::tpNormal:
            return 0;
        case TThreadPriority::tpHigher:
            return -5;
        case TThreadPriority::tpHighest:
            return -10;
        case TThreadPriority::tpTimeCritical:
            return -15;
    }
    return 0;
}

class SteadyTimerClock : public TimerClock {
public:
    bool WaitFor(std::unique_lock<std::mutex>& lk, std::condition_variable& cv,
                 std::chrono::milliseconds ms, const std::function<bool()>& stop) override {
        return cv.wait_for(lk, ms, stop);
    }
};

}  // namespace

// Everything the worker shares with the timer. It is held by shared pointers from the worker
// and from every hand-over in flight, so a hand-over that runs (or is dropped) after the timer
// is gone touches nothing freed. All fields are guarded by m.
struct TimerShared {
    std::mutex m;
    std::condition_variable cv;
    bool terminated = false;
    bool running = false;        // enabled and allowed to tick; false parks the worker
    bool stopSignalled = false;  // the stop event: auto-reset, consumed by one wait
    uint32_t interval = 1000;
    uint64_t handoverSent = 0;  // hand-overs posted
    uint64_t handoverDone = 0;  // hand-overs that have run (or been dropped)
    TThreadPriority priority = TThreadPriority::tpNormal;
    pid_t tid = 0;  // the worker's kernel thread id, once it runs
    std::shared_ptr<TimerClock> clock;  // set before the worker starts, never changed
};

class TTimerThread {
public:
    TTimerThread(TThreadedTimer* owner, std::shared_ptr<TimerClock> clock)
        : shared_(withClock(std::move(clock))),
          worker_([s = shared_, owner] { execute(s, owner); }) {}

    ~TTimerThread() {
        {
            std::lock_guard<std::mutex> g(shared_->m);
            shared_->terminated = true;
            shared_->stopSignalled = true;
        }
        shared_->cv.notify_all();
        worker_.join();
    }

    // Halting parks the worker at its next step; a wait in progress ends without a tick.
    void halt() {
        std::lock_guard<std::mutex> g(shared_->m);
        shared_->running = false;
        shared_->cv.notify_all();
    }
    // Signals the stop event first, so a wait left over from before ends at once, uncounted.
    void signalAndRun() {
        std::lock_guard<std::mutex> g(shared_->m);
        shared_->stopSignalled = true;
        shared_->running = true;
        shared_->cv.notify_all();
    }
    uint32_t interval() const {
        std::lock_guard<std::mutex> g(shared_->m);
        return shared_->interval;
    }
    void setInterval(uint32_t ms) {
        std::lock_guard<std::mutex> g(shared_->m);
        shared_->interval = ms;
    }
    TThreadPriority priority() const {
        std::lock_guard<std::mutex> g(shared_->m);
        return shared_->priority;
    }
    void setPriority(TThreadPriority p) {
        std::lock_guard<std::mutex> g(shared_->m);
        shared_->priority = p;
        if (shared_->tid != 0) applyPriority(shared_->tid, p);
    }

private:
    static std::shared_ptr<TimerShared> withClock(std::shared_ptr<TimerClock> clock) {
        auto s = std::make_shared<TimerShared>();
        s->clock = clock ? std::move(clock) : std::make_shared<SteadyTimerClock>();
        s->clock->Bind(s->m, s->cv);
        return s;
    }

    // Linux threads of an ordinary user run under one policy; their nice value is what we
    // can move. Raising it above normal needs privileges the program usually lacks: refused
    // silently, the worker then simply runs at the level it has.
    static void applyPriority(pid_t tid, TThreadPriority p) {
        setpriority(PRIO_PROCESS, static_cast<id_t>(tid), niceValueOf(p));
    }

    static void execute(std::shared_ptr<TimerShared> s, TThreadedTimer* owner) {
        std::unique_lock<std::mutex> lk(s->m);
        s->tid = static_cast<pid_t>(syscall(SYS_gettid));
        if (s->priority != TThreadPriority::tpNormal) applyPriority(s->tid, s->priority);
        while (!s->terminated) {
            if (!s->running) {
                s->cv.wait(lk, [&] { return s->running || s->terminated; });
                continue;
            }
            // Wait on the stop event for the interval.
            s->clock->WaitFor(lk, s->cv, std::chrono::milliseconds(s->interval),
                              [&] { return s->stopSignalled || s->terminated || !s->running; });
            if (s->terminated) break;
            if (s->stopSignalled) {
                s->stopSignalled = false;
                continue;
            }
            if (!s->running) continue;

            // Timed out: hand the tick over and wait until it has run, or until we are ended.
            // The wait must not be a blocking queued call: the thread that would run it may be
            // the very one destroying us, waiting in join(). The call is queued by name, so
            // nothing of ours travels inside Qt's event; the hand-over reads its state from s
            // under s->m. Qt drops the call if the timer is destroyed before it runs.
            const uint64_t ticket = ++s->handoverSent;
            lk.unlock();
            QMetaObject::invokeMethod(owner, "handOver", Qt::QueuedConnection);
            lk.lock();
            s->cv.wait(lk, [&] { return s->handoverDone >= ticket || s->terminated; });
        }
    }

public:
    const std::shared_ptr<TimerShared>& shared() const { return shared_; }

private:
    std::shared_ptr<TimerShared> shared_;
    std::thread worker_;
};

TThreadedTimer::TThreadedTimer(QObject* owner, std::shared_ptr<TimerClock> clock)
    : QObject(owner), thread_(std::make_unique<TTimerThread>(this, std::move(clock))) {}

TThreadedTimer::~TThreadedTimer() {
    enabled_ = false;
    thread_.reset();  // ends and joins the worker; a queued hand-over dies with this QObject
}

void TThreadedTimer::SetEnabled(bool value) {
    if (value == enabled_) return;
    enabled_ = value;
    if (!enabled_) {
        thread_->halt();
    } else if (thread_->interval() > 0 || allowZero_) {
        thread_->signalAndRun();
    }
}

uint32_t TThreadedTimer::Interval() const {
    return thread_->interval();
}

void TThreadedTimer::SetInterval(uint32_t ms) {
    if (ms == thread_->interval()) return;
    const bool was = enabled_;
    SetEnabled(false);
    thread_->setInterval(ms);
    SetEnabled(was);
}

TThreadPriority TThreadedTimer::ThreadPriority() const {
    return thread_->priority();
}

void TThreadedTimer::SetThreadPriority(TThreadPriority priority) {
    thread_->setPriority(priority);
}

void TThreadedTimer::handOver() {
    const std::shared_ptr<TimerShared> s = thread_->shared();  // outlives a handler that frees us
    DoTimer();  // may destroy this timer: nothing of it is touched afterwards
    std::lock_guard<std::mutex> g(s->m);
    s->handoverDone = s->handoverSent;  // one hand-over is in flight at a time
    s->cv.notify_all();
}

void TThreadedTimer::DoTimer() {
    if (!enabled_ || !onTimer_) return;
    // Called through a copy: a handler may free the timer, and with it onTimer_.
    const TNotifyEvent handler = onTimer_;
    try {
        handler(this);
    } catch (...) {
        // A failing tick reaches nobody; the next tick tries again.
    }
}

}  // namespace audio
