/*
 * Keeps one process-wide map from window names to opener callbacks, plus the single callback for a
 * due automatic collection. Register_Window fills the map, and Open_Window looks a name up and
 * runs its opener. Only when no opener is found does it try the two names handled here, so a
 * registered opener takes their place.
 */
#include "app/core/mainwindow/window_registry.h"
#include "app/core/mainwindow/sys_main.h"
#include "app/core/sys_op_password.h"
#include "app/core/windows.h"
#include "platform/ui/prompts.h"

#include <map>

namespace tessaly::core {
namespace {

std::map<QString, Window_Opener>& openers()
{
    // Built on the first call, so an opener may be registered even during static initialisation of
    // another file.
    static std::map<QString, Window_Opener> map;
    return map;
}

Timer_Auto_Work& timerWork()
{
    static Timer_Auto_Work work;
    return work;
}

} // namespace

void Register_Window(const QString& name, Window_Opener opener)
{
    // A stored empty function would make Open_Window throw on the call, so the name is dropped
    // instead.
    if (!opener) {
        openers().erase(name);
        return;
    }
    openers()[name] = std::move(opener);
}

void Unregister_Window(const QString& name) { openers().erase(name); }

bool Is_Window_Registered(const QString& name) { return openers().count(name) > 0; }

QStringList Registered_Windows()
{
    QStringList names;
    for (const auto& [name, opener] : openers()) names << name;
    return names;
}

bool Open_Window(const QString& name, Sys_Main& main)
{
    const auto it = openers().find(name);
    if (it != openers().end()) {
        // A copy: the opener may register or remove openers while it runs.
        Window_Opener opener = it->second;
        opener(main);
        return true;
    }
    if (name == QLatin1String("Sys_Op_PassWord")) {
        Sys_Op_PassWord w(main.Showing_Layout());
        w.setWindowIcon(main.windowIcon());
        ui::prompts().showModal(w);
        return true;
    }
    if (name == QLatin1String("Sys_DB_Manage")) {
        Show_DB_Manage();
        return true;
    }
    return false;
}

void Set_Timer_Auto_Work(Timer_Auto_Work work) { timerWork() = std::move(work); }
const Timer_Auto_Work& Timer_Auto_Work_Of() { return timerWork(); }

} // namespace tessaly::core
