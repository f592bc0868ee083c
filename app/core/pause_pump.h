#pragma once
// Pauses the terminal windows and the settings window take between steps. The wait keeps
// serving window messages (timers included), as the windows expect; tests replace it as
// setNowForTests replaces the clock, so they never sleep.

#include <functional>

namespace tessaly::core {

// Waits ms milliseconds while window messages are served; 0 or less only serves what is pending.
void Pause_Pump(int ms);

// Replaces the wait (the function receives the milliseconds); an empty function restores it.
void setPausePumpForTests(std::function<void(int)> wait);

} // namespace tessaly::core
