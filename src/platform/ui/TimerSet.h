#pragma once

// Timers by the ids the design gives them. Setting a running id restarts it.
// Posting a timer runs OnTimer once from the event loop (a posted WM_TIMER).

#include <QObject>
#include <QPointer>
#include <map>

class QTimer;

namespace platform {

class TimerSet
{
public:
    explicit TimerSet(QObject* owner);
    virtual ~TimerSet();
    TimerSet(const TimerSet&) = delete;
    TimerSet& operator=(const TimerSet&) = delete;

    void SetTimer(int id, int milliseconds);
    void KillTimer(int id);
    bool IsTimerRunning(int id) const;
    int TimerInterval(int id) const; // 0 when not running
    void PostTimer(int id);
    virtual void OnTimer(int id) = 0;

private:
    QObject* owner;
    // The timers are the owner's children; either may go first.
    std::map<int, QPointer<QTimer>> timers;
    // Context of posted timers: deleted with this set, so a pending one is dropped.
    QPointer<QObject> postContext;
};

} // namespace platform
