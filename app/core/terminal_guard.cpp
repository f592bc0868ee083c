/*
 * Keeps one process-wide flag that a guard sets when it is free and clears when it leaves scope.
 */
#include "app/core/terminal_guard.h"
#include "app/core/state.h"

#include <atomic>

namespace tessaly::core {
namespace {
std::atomic<bool> taken{false};
}

Terminal_Guard::Terminal_Guard()
{
    bool expected = false;
    held_ = taken.compare_exchange_strong(expected, true);
}

Terminal_Guard::~Terminal_Guard()
{
    // A refused guard must leave the flag to its holder.
    if (held_) taken.store(false);
}

bool Terminal_Guard::busy() { return taken.load(); }

QString Terminal_Busy_Text()
{
    return state().Language_No == 0 ? QString::fromUtf8("考勤机正在通讯,请稍候再试!")
                                    : QStringLiteral("Terminals busy, try again later!");
}

} // namespace tessaly::core
