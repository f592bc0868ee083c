#pragma once
// One terminal operation at a time: collection (the timed one included), the terminal register's
// actions, enrollment transfer, bells and door times all hold this guard while they drive a
// control. The windows pause with Pause_Pump, which serves timers, so without it a timer tick
// could start a collection in the middle of another operation.
//
//   core::Terminal_Guard guard;
//   if (!guard.held()) { show Terminal_Busy_Text(); return; }
//   ... drive the terminal ...          // released when guard leaves scope

#include <QString>

namespace tessaly::core {

class Terminal_Guard {
public:
    // Takes the guard when nobody holds it; held() tells whether this scope got it.
    Terminal_Guard();
    ~Terminal_Guard();
    Terminal_Guard(const Terminal_Guard&) = delete;
    Terminal_Guard& operator=(const Terminal_Guard&) = delete;

    bool held() const { return held_; }
    // Some operation holds the guard now.
    static bool busy();

private:
    bool held_ = false;
};

// "考勤机正在通讯,请稍候再试!" / "Terminals busy, try again later!" by Language_No.
QString Terminal_Busy_Text();

} // namespace tessaly::core
