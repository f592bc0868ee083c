#include "app/core/timer_auto.h"
#include "app/core/helpers.h"
#include "app/core/state.h"
#include "app/core/terminal_guard.h"
#include "platform/db/connection.h"

#include <QString>
#include <QTime>
#include <cmath>

namespace tessaly::core {
namespace {

// A fixed-time collection that fell due while the terminals were busy.
bool fixedPending = false;

// A collection must wait while a terminal operation runs, or while a window's work holds the
// main connection's transaction: a statistics run lets timers through while it calculates, and
// a collection could store nothing inside that transaction.
bool mustWait()
{
    if (Terminal_Guard::busy()) return true;
    const auto& cn = state().Cn_Main;
    return cn && cn->inTransaction();
}

// Each collection is a step of its own: a failure is passed over and the tick goes on.
void collectOnce(const std::function<void()>& collect)
{
    try {
        if (collect) collect();
    } catch (...) {
    }
}

void intervalTick(const std::function<void()>& collect)
{
    State& s = state();
    ++s.Collect_Ticks;
    int threshold = 0;
    // An interval that is not a number gives no threshold: no collection at all.
    if (!Timer_Auto_Threshold(s.Collect_Times[11], threshold)) return;
    if (s.Collect_Ticks < threshold) return;
    if (mustWait()) return; // still due at the next tick: the count is kept
    collectOnce(collect);
    s.Collect_Ticks = 0;
}

void fixedTick(const std::function<void()>& collect)
{
    const QTime now = Now().time();
    const int nowMinute = now.hour() * 60 + now.minute();
    int due = 0;
    for (int n = 1; n <= 4; ++n) {
        const QTime t = Parse_Time(state().Collect_Times[n]);
        if (!t.isValid()) continue;
        // Minute boundaries from the set time to now, within a day: 23:59 is due at 00:00.
        const int minutes = ((nowMinute - (t.hour() * 60 + t.minute())) % 1440 + 1440) % 1440;
        if (minutes == 1) ++due;
    }
    if (due == 0 && !fixedPending) return;
    if (mustWait()) {
        fixedPending = true;
        return;
    }
    if (due == 0) due = 1; // the one held back
    fixedPending = false;
    for (int k = 0; k < due; ++k) {
        if (mustWait()) {
            fixedPending = true;
            return;
        }
        collectOnce(collect);
    }
}

} // namespace

bool Timer_Auto_Threshold(const QString& interval, int& ticks)
{
    double value = 0;
    if (!Parse_Number(interval, value)) return false;
    ticks = static_cast<int>(std::lround(To_Lng(interval) * 1.2));
    return true;
}

void Timer_Auto_Tick(const std::function<void()>& collect)
{
    if (state().Collect_By_Interval == 1)
        intervalTick(collect);
    else
        fixedTick(collect);
}

void Reset_Timer_Auto_Pending() { fixedPending = false; }

} // namespace tessaly::core
