#pragma once
// The automatic collection's decision: one tick of the main window's Timer_Auto (every 50 s)
// counts Collect_Ticks in interval mode, or tests the four fixed times of day, and runs the
// collect step for each collection that falls due.
//
//   Timer_Auto.stop();
//   Timer_Auto_Tick([&] { collect(); });   // collect throws? the next step still runs
//   Timer_Auto.start();
//
// While another terminal operation holds the Terminal_Guard, or a window's work (a statistics
// run) holds a transaction on the main connection, no collection starts: the interval count
// goes on counting and a fixed time that falls due stays pending, so the first free tick
// collects (once). The collect step takes the guard itself, as every terminal operation does.

#include <functional>

class QString;

namespace tessaly::core {

// Runs one tick with the time from Now() and the schedule in state().
void Timer_Auto_Tick(const std::function<void()>& collect);

// Ticks needed in interval mode: the interval in whole minutes (To_Lng) times 1.2, rounded;
// false when the interval text is not a number.
bool Timer_Auto_Threshold(const QString& interval, int& ticks);

// Forgets a fixed-time collection held back by a busy terminal (Reset_State calls it).
void Reset_Timer_Auto_Pending();

} // namespace tessaly::core
