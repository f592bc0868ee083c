/*
 * Runs the event loop until a deadline passes, unless a replacement wait is set, which then takes
 * the whole call.
 */
#include "app/core/pause_pump.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <algorithm>

namespace tessaly::core {
namespace {
std::function<void(int)> waitOverride;
}

void Pause_Pump(int ms)
{
    if (waitOverride) {
        waitOverride(ms);
        return;
    }
    if (!QCoreApplication::instance()) return;
    QDeadlineTimer deadline(ms > 0 ? ms : 0);
    do {
        // The floor of 1 covers a deadline that runs out just before this call.
        QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    } while (!deadline.hasExpired());
}

void setPausePumpForTests(std::function<void(int)> wait) { waitOverride = std::move(wait); }

} // namespace tessaly::core
