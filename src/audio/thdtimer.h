// TThreadedTimer: a timer paced by a worker thread (TTimerThread) rather than by the event
// queue; each tick is handed to the thread the timer lives in (the user-interface thread) and
// the worker waits until it has run there, so two ticks never overlap and the handler needs no
// locking against other user-interface code.
#pragma once

#include <QObject>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace audio {

enum class TThreadPriority {
    tpIdle,
    tpLowest,
    tpLower,
    tpNormal,
    tpHigher,
    tpHighest,
    tpTimeCritical
};

class TTimerThread;

// The time the worker waits by. The steady clock of the system unless a timer is given
// another one (tests advance a clock of their own and so check the timer's arithmetic
// without waiting).
class TimerClock {
public:
    virtual ~TimerClock() = default;
    // Called once, before the worker waits: the mutex and the condition the worker waits on.
    virtual void Bind(std::mutex& m, std::condition_variable& cv) { (void)m, (void)cv; }
    // With lk held (the bound mutex): waits on cv until stop() holds or ms of this clock
    // have passed. True when stop() held.
    virtual bool WaitFor(std::unique_lock<std::mutex>& lk, std::condition_variable& cv,
                         std::chrono::milliseconds ms, const std::function<bool()>& stop) = 0;
};

class TThreadedTimer : public QObject {
    Q_OBJECT

public:
    // The tick handler; sender is the timer.
    using TNotifyEvent = std::function<void(QObject* sender)>;

    // Disabled, interval 1000 ms, worker parked at normal priority; it waits by clock, the
    // system's steady clock when none is given.
    explicit TThreadedTimer(QObject* owner = nullptr, std::shared_ptr<TimerClock> clock = nullptr);
    // Ends the worker, whatever it is doing; never waits for a pending tick to run.
    ~TThreadedTimer() override;
    TThreadedTimer(const TThreadedTimer&) = delete;
    TThreadedTimer& operator=(const TThreadedTimer&) = delete;

    bool AllowZero() const { return allowZero_; }
    void SetAllowZero(bool value) { allowZero_ = value; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    uint32_t Interval() const;
    // Restarts the wait: the next tick comes one full new interval later.
    void SetInterval(uint32_t ms);
    const TNotifyEvent& OnTimer() const { return onTimer_; }
    void SetOnTimer(TNotifyEvent handler) { onTimer_ = std::move(handler); }
    TThreadPriority ThreadPriority() const;
    void SetThreadPriority(TThreadPriority priority);

private:
    // Queued by the worker for each tick; runs on the timer's own thread.
    Q_INVOKABLE void handOver();
    // Runs the handler when enabled; its exceptions are dropped.
    void DoTimer();

    std::unique_ptr<TTimerThread> thread_;
    bool enabled_ = false;
    bool allowZero_ = false;
    TNotifyEvent onTimer_;
};

}  // namespace audio
