#pragma once
// The works a station process (tessaly_test_station) can run: each drives one real window
// through its own handlers, as an operator's clicks would, on the station's own connection
// (core::state().Cn_Main). A works file registers its works by name:
//
//   const tessaly::testing::Station_Work_Registration addDept("add-dept", [](const QStringList& args,
//                                                                            ui::ScriptedPrompts& prompts) {
//       personnel::HR_Dept w;  prompts.answerInput(args.value(0));  w.Toolbar1_ButtonClick(2);  return true;
//   });
//
// A work answers false when it could not do what it was asked; the station then fails. Every
// warning or critical box the window showed fails the station too, with its text.

#include "platform/ui/scripted_prompts.h"

#include <QString>
#include <QStringList>
#include <functional>

class QTreeWidget;

namespace tessaly::testing {

// args: what followed the work's name on the command line.
using Station_Work = std::function<bool(const QStringList& args, ui::ScriptedPrompts& prompts)>;

struct Station_Work_Registration {
    Station_Work_Registration(const char* name, Station_Work work);
};

// Prints a line of the work's own on the station's output.
void Station_Say(const QString& line);
// "shown: A|B|C": what a window shows after the work, such as a list it reloaded.
void Station_Show(const QStringList& items);
// Every node's text of a tree, top to bottom.
QStringList Tree_Texts(const QTreeWidget& tree);

// The work registered under `name`, or null.
const Station_Work* Find_Station_Work(const QString& name);

} // namespace tessaly::testing
