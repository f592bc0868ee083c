// The works of the terminal, operator and start-up windows a station can run: terminals added,
// modified and deleted through the terminal register and its editor, an operator added through
// the operator manager, the default rows of a start, and a fingerprint uploaded through the
// enrollment window from a stand-in terminal.
//
//   tessaly_test_station MAIN SETTINGS add-terminal 7 Hall
//   tessaly_test_station MAIN SETTINGS modify-terminal 7 Gate
//   tessaly_test_station MAIN SETTINGS delete-terminal 7
//   tessaly_test_station MAIN SETTINGS add-operator Clerk
//   tessaly_test_station MAIN SETTINGS modify-operator Clerk   (selected, Modify, Save as shown)
//   tessaly_test_station MAIN SETTINGS delete-operator Clerk
//   tessaly_test_station MAIN SETTINGS start secret               (the installation's Admin password)
//   tessaly_test_station MAIN SETTINGS upload-finger 1 101     (terminal number, staff number)

#include "app/core/admin/sys_op_manage.h"
#include "app/core/install_settings.h"
#include "app/core/mainwindow/sys_main.h"
#include "app/core/startup.h"
#include "app/core/state.h"
#include "app/terminals/fg_mach.h"
#include "app/terminals/fg_mach_a_u.h"
#include "app/terminals/fg_manage.h"
#include "app/terminals/mach_link.h"
#include "station_works.h"
#include "tessaly/automation/dispatch.h"
#include "tessaly/grid/flex_grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <functional>
#include <memory>

using namespace tessaly;
using tessaly::testing::Station_Work_Registration;

namespace {

// The main window the terminal windows need, with no controls of its own and its timers off.
struct Main_Window {
    Main_Window()
    {
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        core::state().App_Dir = config.path() + "/";
        core::Sys_Main::Set_Control_Factory([](const std::string&) { return nullptr; });
        main = std::make_unique<core::Sys_Main>();
        core::Sys_Main::Set_Control_Factory({});
        main->Timer_Auto.stop();
        main->Timer_DT.stop();
    }
    QTemporaryDir config;
    std::unique_ptr<core::Sys_Main> main;
};

// A terminal on the network that holds fingerprint 1 of every staff number: a template made
// from the number, so the one stored shows whose it is.
class Finger_Terminal : public automation::Dispatch {
public:
    using P = automation::ParamType;
    using V = automation::Variant;
    Finger_Terminal()
    {
        const auto yes = [](automation::DispArgs&) { return V::boolean(true); };
        addMethod({1, "SetIPAddress", {P::BStr, P::I4, P::I4}, yes});
        addMethod({2, "OpenCommPort", {P::I4, P::I4, P::I4}, yes});
        addMethod({3, "EnableDevice", {P::I4, P::Bool}, yes});
        addMethod({4, "CloseCommPort", {}, yes});
        addMethod({5, "GetLastError", {P::I4Ref}, [](automation::DispArgs& a) {
                       if (a.i4Out(0)) *a.i4Out(0) = 0;
                       return V::boolean(true);
                   }});
        addMethod({6, "GetEnrollData", {P::I4, P::I4, P::I4, P::I4Ref, P::VariantRef, P::I4Ref}, [](automation::DispArgs& a) {
                       if (a.i4(2) != 0) return V::boolean(false);
                       std::vector<int32_t> elements(459);
                       for (size_t i = 0; i < elements.size(); ++i) elements[i] = a.i4(1) * 1000 + static_cast<int32_t>(i);
                       if (a.variantOut(4)) *a.variantOut(4) = V::i4Array(std::move(elements));
                       if (a.i4Out(3)) *a.i4Out(3) = 0;
                       return V::boolean(true);
                   }});
    }
};

// Selects the register's row of that terminal number; false when the list has none.
bool selectTerminal(terminals::Fg_Mach& w, const QString& number)
{
    for (int r = 1; r < w.Grid1->rows(); ++r)
        if (w.Grid1->text(r, 2) == number) {
            w.Grid1->setActiveCell(r, 2);
            return true;
        }
    return false;
}

// The register's Append (button 2) or Modify (button 3) with the editor's boxes set by `fill`,
// then Save.
bool editTerminal(ui::ScriptedPrompts& prompts, int button, const QString& number,
                  const std::function<void(terminals::Fg_Mach_A_U&)>& fill)
{
    Main_Window main;
    terminals::Fg_Mach w(*main.main);
    if (button == 3 && !selectTerminal(w, number)) return false;
    prompts.onModal([&](QDialog& d) {
        auto& e = dynamic_cast<terminals::Fg_Mach_A_U&>(d);
        fill(e);
        e.Toolbar1_ButtonClick(2);
    });
    w.Toolbar1_ButtonClick(button);
    return true;
}

const Station_Work_Registration addTerminal("add-terminal", [](const QStringList& args, ui::ScriptedPrompts& prompts) {
    return editTerminal(prompts, 2, args.value(0), [&](terminals::Fg_Mach_A_U& e) {
        e.Combo_No->setCurrentIndex(args.value(0).toInt() - 1);
        e.Combo_Connent->setCurrentIndex(0);
        e.Text_Remark->setText(args.value(1));
    });
});

const Station_Work_Registration modifyTerminal("modify-terminal", [](const QStringList& args, ui::ScriptedPrompts& prompts) {
    return editTerminal(prompts, 3, args.value(0), [&](terminals::Fg_Mach_A_U& e) { e.Text_Remark->setText(args.value(1)); });
});

const Station_Work_Registration deleteTerminal("delete-terminal", [](const QStringList& args, ui::ScriptedPrompts& prompts) {
    Main_Window main;
    terminals::Fg_Mach w(*main.main);
    if (!selectTerminal(w, args.value(0))) return false;
    prompts.answer(ui::Answer::Ok);
    w.Toolbar1_ButtonClick(4);
    return true;
});

const Station_Work_Registration addOperator("add-operator", [](const QStringList& args, ui::ScriptedPrompts&) {
    admin::Sys_Op_Manage w;
    w.Toolbar1_ButtonClick(1);
    w.Text1->setText(args.value(0));
    w.Combo1->setCurrentIndex(1);
    w.Text2->setText("pw");
    w.Text3->setText("pw");
    // A right of each kind, so the rights go in with the operator.
    w.TV_CD->topLevelItem(0)->setCheckState(0, Qt::Checked);
    w.TV_D->topLevelItem(0)->setCheckState(0, Qt::Checked);
    w.Toolbar1_ButtonClick(4);
    testing::Station_Show(testing::Tree_Texts(*w.TV_D));
    return true;
});

// Selects the operator in the list as a click does; false when the list has none of that name.
bool selectOperator(admin::Sys_Op_Manage& w, const QString& name)
{
    const QList<QListWidgetItem*> found = w.List1->findItems(name, Qt::MatchExactly);
    if (found.isEmpty()) return false;
    w.List1->setCurrentItem(found.front());
    w.List1_Click();
    return true;
}

const Station_Work_Registration modifyOperator("modify-operator", [](const QStringList& args, ui::ScriptedPrompts&) {
    admin::Sys_Op_Manage w;
    if (!selectOperator(w, args.value(0))) return false;
    w.Toolbar1_ButtonClick(2);
    w.Toolbar1_ButtonClick(4);
    testing::Station_Show(testing::Tree_Texts(*w.TV_D));
    return true;
});

const Station_Work_Registration deleteOperator("delete-operator", [](const QStringList& args, ui::ScriptedPrompts& prompts) {
    admin::Sys_Op_Manage w;
    if (!selectOperator(w, args.value(0))) return false;
    prompts.answer(ui::Answer::Ok);
    w.Toolbar1_ButtonClick(3);
    QStringList names;
    for (int r = 0; r < w.List1->count(); ++r) names << w.List1->item(r)->text();
    testing::Station_Show(names);
    return true;
});

const Station_Work_Registration start("start", [](const QStringList& args, ui::ScriptedPrompts&) {
    core::Install_Settings install;
    install.Initial_Admin_Password = args.value(0);
    core::setInstallSettings(install);
    std::optional<db::DbError> failure;
    if (core::Init_Data(&failure)) return true;
    ui::prompts().critical(failure ? failure->description() : QStringLiteral("The default rows were not written."));
    return false;
});

const Station_Work_Registration uploadFinger("upload-finger", [](const QStringList& args, ui::ScriptedPrompts&) {
    Main_Window main;
    main.main->TQ710B1 = std::make_shared<Finger_Terminal>();
    const std::optional<terminals::Mach_Row> mach = terminals::Read_Mach_By_Name(args.value(0).toInt());
    if (!mach) return false;
    terminals::Fg_Manage w(*main.main, mach->ID);
    bool ticked = false;
    for (int r = 1; r < w.Grid1->rows(); ++r)
        if (w.Grid1->text(r, 4) == args.value(1)) {
            w.Grid1->setText(r, 2, "1");
            ticked = true;
        }
    if (!ticked) return false;
    w.Toolbar1_ButtonClick(2);
    return true;
});

} // namespace
