#pragma once
// The punch classifier on the shared connection: loads the employee's schedule around the
// punch, the shifts and the periods, and classifies the punch against them.

#include <QString>

namespace tessaly::core {

// employeeId: HR_Personnel.ID; punchTime: "yyyy-mm-dd hh:mm:ss". Returns 1 clock-in, 7 late,
// 8 early, 2 clock-out, or 0 when no window holds it or anything fails (nothing is reported).
qint32 Record_State(qint32 employeeId, const QString& punchTime);

} // namespace tessaly::core
