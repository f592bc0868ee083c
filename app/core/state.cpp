/*
 * Holds the one State of the process, the clock and the end action that tests can replace, and the
 * reset that lets a start run again.
 */
#include "app/core/state.h"
#include "app/core/field_captions.h"
#include "app/core/timer_auto.h"
#include "app/core/helpers.h"
#include "app/core/single_instance.h"

#include <QCoreApplication>

namespace tessaly::core {
namespace {
std::function<QDateTime()> nowOverride;
std::function<void()> endAction;
} // namespace

State& state()
{
    // The database layer writes its texts in the operator's language, and names a column by
    // the caption the operator knows it by.
    static State s = [] {
        // The lambda must not be run before this initializer has finished, because its call to
        // state() would enter the same static initialization again.
        db::setMessageLanguage([] { return state().Language_No; });
        db::setColumnCaptions(&Field_Caption);
        return State{};
    }();
    return s;
}

QString Own_Text(const char* chinese, const char* english)
{
    return QString::fromUtf8(state().Language_No == 0 ? chinese : english);
}

void Reset_State()
{
    State& s = state();
    // Comes before the state is replaced, since State{} sets Txt_File_No back to 0.
    Close_Txt();
    for (auto* cn : {&s.Cn_Set, &s.Cn_Main}) {
        if (*cn) {
            try {
                (*cn)->close();
            } catch (...) {
            }
            cn->reset();
        }
    }
    s = State{};
    Forget_Custom_Field_Names();
    Reset_Timer_Auto_Pending();
    Release_Instance_Lock();
}

QDateTime Now() { return nowOverride ? nowOverride() : QDateTime::currentDateTime(); }

void setNowForTests(std::function<QDateTime()> now) { nowOverride = std::move(now); }

void End_Program_Now()
{
    // A replacement action returns to the caller, so code after End_Program_Now can still run.
    if (endAction) {
        endAction();
        return;
    }
    QCoreApplication::exit(0);
}

void setEndProgramAction(std::function<void()> action) { endAction = std::move(action); }

} // namespace tessaly::core
