/*
 * Keeps one QTimer per id, made on first use and reused after a stop, and sends both timeouts and
 * posted calls to OnTimer.
 */
#include "platform/ui/TimerSet.h"

#include <QMetaObject>
#include <QTimer>

namespace platform {

TimerSet::TimerSet(QObject* owner) : owner(owner)
{
    postContext = new QObject(owner);
}

TimerSet::~TimerSet()
{
    // Each timer's lambda holds this, so the timers must go before the set does; a QPointer
    // already cleared by the owner deletes as null.
    for (auto& [id, timer] : timers)
        delete timer.data();
    delete postContext.data();
}

void TimerSet::SetTimer(int id, int milliseconds)
{
    QPointer<QTimer>& timer = timers[id];
    if (!timer) {
        timer = new QTimer(owner);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id] { OnTimer(id); });
    }
    timer->setInterval(std::max(0, milliseconds));
    // start() on a running timer starts it over, as setting a running id does.
    timer->start();
}

void TimerSet::KillTimer(int id)
{
    auto it = timers.find(id);
    if (it != timers.end() && it->second)
        it->second->stop();
}

bool TimerSet::IsTimerRunning(int id) const
{
    auto it = timers.find(id);
    return it != timers.end() && it->second && it->second->isActive();
}

int TimerSet::TimerInterval(int id) const
{
    auto it = timers.find(id);
    return it != timers.end() && it->second && it->second->isActive() ? it->second->interval() : 0;
}

// KillTimer does not withdraw a post: it stops the QTimer alone, so the queued OnTimer still runs.
void TimerSet::PostTimer(int id)
{
    if (postContext)
        QMetaObject::invokeMethod(
            postContext, [this, id] { OnTimer(id); }, Qt::QueuedConnection);
}

} // namespace platform
