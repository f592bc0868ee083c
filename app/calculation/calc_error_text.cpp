/*
 * Turns an error of the month calculation into a message for the operator, choosing a Chinese and
 * English pair by the kind of error and filling in the record number.
 */
#include "app/calculation/calc_error_text.h"
#include "app/core/state.h"

namespace tessaly::calculation {

QString Calc_Error_Text(const calc::CalcError& e)
{
    using Kind = calc::CalcError::Kind;
    const QString id = QString::number(e.id());
    switch (e.kind()) {
    case Kind::PunchTime:
        // Both places are filled by one arg() call, so a "%1" inside the faulty time text is shown
        // as it stands and not replaced.
        return core::Own_Text("编号为 %1 的打卡记录的时间 \"%2\" 无效,统计已停止。",
                              "The punch record No. %1 holds no valid date and time (\"%2\"); the run stopped.")
            .arg(id, QString::fromStdString(e.value()));
    case Kind::PeriodMissing:
        return core::Own_Text("排班所用的编号为 %1 的时间段已不存在,统计已停止。",
                              "The timetable No. %1 that a schedule uses no longer exists; the run stopped.")
            .arg(id);
    case Kind::PeriodTimes:
        return core::Own_Text("编号为 %1 的时间段的上班或下班时间无效,统计已停止。",
                              "The timetable No. %1 holds no valid in or out time; the run stopped.")
            .arg(id);
    case Kind::PeriodFreeOvertime:
        return core::Own_Text("编号为 %1 的时间段的自由加班开始时间无效,统计已停止。",
                              "The timetable No. %1 holds no valid free OT start time; the run stopped.")
            .arg(id);
    case Kind::LeaveTimes:
        return core::Own_Text("编号为 %1 的公出/请假登记的开始或结束时间无效,统计已停止。",
                              "The business trip or leave registration No. %1 holds no valid begin or end time; the run "
                              "stopped.")
            .arg(id);
    }
    // Reached for a kind without a case above. The switch has no default, which lets compilers
    // warn when a new kind is left out.
    return QString::fromUtf8(e.what());
}

} // namespace tessaly::calculation
