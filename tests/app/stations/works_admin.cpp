// The works of the terminal, operator and start-up windows a station can run: terminals added,
// modified and deleted through the terminal register and its editor, an operator added through
// the operator manager, the default rows of a start, enrollments moved through the enrollment
// window and punches collected through the collection window, both from a stand-in terminal.
//
//   tessaly_test_station MAIN SETTINGS add-terminal 7 Hall
//   tessaly_test_station MAIN SETTINGS modify-terminal 7 Gate      (then "shown: " the register's numbers)
//   tessaly_test_station MAIN SETTINGS delete-terminal 7           (the same)
//   tessaly_test_station MAIN SETTINGS add-operator Clerk [1 2]    (with the terminals of those numbers ticked)
//   tessaly_test_station MAIN SETTINGS modify-operator Clerk       (selected, Modify, Save as shown)
//   tessaly_test_station MAIN SETTINGS delete-operator Clerk
//   tessaly_test_station MAIN SETTINGS start secret                (the installation's Admin password)
//   tessaly_test_station MAIN SETTINGS upload-finger 1 101         (terminal number, staff number)
//   tessaly_test_station MAIN SETTINGS fingers download 1 101 102  (upload, download, del-mach, del-data)
//   tessaly_test_station MAIN SETTINGS collect new 1 2             (new or all punches of those terminals)
//   tessaly_test_station MAIN SETTINGS import-punches 1 2 7        (a USB export of a punch of each staff number)
//   tessaly_test_station MAIN SETTINGS password Clerk old new      (logged in as Clerk, the password changed)
//
// The stand-in terminal holds fingerprint 1 of every staff number and, on each terminal number m,
// one punch of staff number 1 at 2024-03-08 08:0m; it says each enrollment it is sent or asked to
// delete ("terminal: SetUserName 1 101").

#include "app/core/admin/sys_op_manage.h"
#include "app/core/install_settings.h"
#include "app/core/mainwindow/sys_main.h"
#include "app/core/startup.h"
#include "app/core/state.h"
#include "app/core/sys_op_password.h"
#include "app/terminals/fg_mach.h"
#include "app/terminals/fg_mach_a_u.h"
#include "app/terminals/fg_manage.h"
#include "app/terminals/fg_record.h"
#include "app/terminals/mach_link.h"
#include "station_works.h"
#include "tessaly/automation/dispatch.h"
#include "tessaly/grid/flex_grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QSet>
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
// from the number, so the one stored shows whose it is; and one punch on each terminal number.
class Finger_Terminal : public automation::Dispatch {
public:
    using P = automation::ParamType;
    using V = automation::Variant;
    Finger_Terminal()
    {
        const auto said = [](const char* member) {
            return [member](automation::DispArgs& a) {
                testing::Station_Say(QString("terminal: %1 %2 %3").arg(member).arg(a.i4(0)).arg(a.i4(1)));
                return V::boolean(true);
            };
        };
        addMethod({7, "SetEnrollData", {P::I4, P::I4, P::I4, P::I4, P::Variant, P::I4}, said("SetEnrollData")});
        addMethod({8, "DeleteEnrollData", {P::I4, P::I4, P::I4}, said("DeleteEnrollData")});
        addMethod({9, "SetUserName", {P::I4, P::I4, P::BStr}, said("SetUserName")});
        const auto yes = [](automation::DispArgs&) { return V::boolean(true); };
        addMethod({10, "SetDeviceTime", {P::I4}, yes});
        addMethod({11, "EmptySuperLogData", {P::I4}, yes});
        addMethod({12, "GetDeviceStatus", {P::I4, P::I4, P::I4Ref}, [](automation::DispArgs& a) {
                       if (a.i4Out(2)) *a.i4Out(2) = 1;
                       return V::boolean(true);
                   }});
        // Each read hands the terminal's one punch over once.
        const auto read = [this](automation::DispArgs& a) {
            unread_.insert(a.i4(0));
            return V::boolean(true);
        };
        const auto next = [this](automation::DispArgs& a) {
            if (!unread_.remove(a.i4(0))) return V::boolean(false);
            const int32_t values[8] = {1, 1, 0, 2024, 3, 8, 8, a.i4(0)}; // enroll, verify, in/out, date, hour, minute
            for (size_t k = 0; k < 8; ++k)
                if (a.i4Out(k + 1)) *a.i4Out(k + 1) = values[k];
            return V::boolean(true);
        };
        const std::vector<P> walk{P::I4, P::I4Ref, P::I4Ref, P::I4Ref, P::I4Ref, P::I4Ref, P::I4Ref, P::I4Ref, P::I4Ref};
        addMethod({13, "ReadGeneralLogData", {P::I4}, read});
        addMethod({14, "ReadAllGLogData", {P::I4}, read});
        addMethod({15, "GetGeneralLogData", walk, next});
        addMethod({16, "GetAllGLogData", walk, next});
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

private:
    QSet<int32_t> unread_;
};

// The register's terminal numbers, top to bottom.
void showRegister(const terminals::Fg_Mach& w)
{
    QStringList numbers;
    for (int r = 1; r < w.Grid1->rows(); ++r) numbers << w.Grid1->text(r, 2);
    testing::Station_Show(numbers);
}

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
    showRegister(w);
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
    showRegister(w);
    return true;
});

// The operator manager's terminal list, top to bottom.
void showTerminals(const admin::Sys_Op_Manage& w)
{
    QStringList numbers;
    for (int r = 0; r < w.List2->count(); ++r) numbers << w.List2->item(r)->text();
    testing::Station_Show(numbers);
}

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
    for (const QString& number : args.mid(1)) {
        const QList<QListWidgetItem*> found = w.List2->findItems(number, Qt::MatchExactly);
        if (found.isEmpty()) return false;
        found.front()->setCheckState(Qt::Checked);
    }
    w.Toolbar1_ButtonClick(4);
    testing::Station_Show(testing::Tree_Texts(*w.TV_D));
    showTerminals(w);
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
    showTerminals(w);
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

// The enrollment window of terminal `args[1]` as stored at its opening, with the rows of the staff
// numbers args[2..] ticked and the kind boxes as they open (fingerprint 1 and the name); then the
// operation args[0].
const Station_Work_Registration fingers("fingers", [](const QStringList& args, ui::ScriptedPrompts&) {
    const QStringList operations{"upload", "download", "del-mach", "del-data"};
    const int button = 2 + static_cast<int>(operations.indexOf(args.value(0)));
    if (button < 2) return false;
    Main_Window main;
    main.main->TQ710B1 = std::make_shared<Finger_Terminal>();
    const std::optional<terminals::Mach_Row> mach = terminals::Read_Mach_By_Name(args.value(1).toInt());
    if (!mach) return false;
    terminals::Fg_Manage w(*main.main, mach->ID);
    for (const QString& code : args.mid(2)) {
        int row = 0;
        for (int r = 1; r < w.Grid1->rows(); ++r)
            if (w.Grid1->text(r, 4) == code) row = r;
        if (row == 0) return false;
        w.Grid1->setText(row, 2, "1");
    }
    w.Toolbar1_ButtonClick(button);
    return true;
});

// The collection window with the columns of the terminal numbers args[1..] ticked, then
// "Upload New Log" (args[0] "new") or "Upload All Log" ("all"); then "shown: " its terminals.
const Station_Work_Registration collect("collect", [](const QStringList& args, ui::ScriptedPrompts&) {
    Main_Window main;
    main.main->TQ710B1 = std::make_shared<Finger_Terminal>();
    terminals::Fg_Record w(*main.main);
    for (const QString& number : args.mid(1)) {
        int col = 0;
        for (int c = 1; c < w.Grid2->cols(); ++c)
            if (w.Grid2->text(3, c) == number) col = c;
        if (col == 0) return false;
        w.Grid2->setText(1, col, "1");
    }
    w.Toolbar1_ButtonClick(args.value(0) == "all" ? 3 : 2);
    QStringList numbers;
    for (int c = 1; c < w.Grid2->cols(); ++c) numbers << w.Grid2->text(3, c);
    testing::Station_Show(numbers);
    return true;
});

// The collection window's USB import of an export file holding one punch of each staff number
// args[..], at 2024-03-08 07:40 on terminal 3; then "shown: " its list, "staff number:name" a row.
const Station_Work_Registration importPunches("import-punches", [](const QStringList& args, ui::ScriptedPrompts& prompts) {
    QTemporaryDir folder;
    const QString file = folder.filePath("export.txt");
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write("No\tMchn\tEnNo\tName\t\tMode\tIOMd\tDateTime\t\r\n");
    for (int k = 0; k < args.size(); ++k)
        f.write(QString("%1\t3\t%2\tStaff\t1\t1\t2024-03-08 07:40:00\r\n").arg(k + 1).arg(args[k]).toUtf8());
    f.close();
    Main_Window main;
    terminals::Fg_Record w(*main.main);
    prompts.answerFile(file);
    w.Toolbar1_ButtonClick(4);
    QStringList rows;
    for (int r = 1; r < w.Grid1->rows(); ++r) rows << w.Grid1->text(r, 2) + ":" + w.Grid1->text(r, 1);
    testing::Station_Show(rows);
    return true;
});

// The password window of the live operator args[0], as its login leaves it, with the old password
// args[1] and the new one args[2] typed, then saved.
const Station_Work_Registration password("password", [](const QStringList& args, ui::ScriptedPrompts&) {
    auto& s = core::state();
    const db::Recordset rs = s.Cn_Main->query("SELECT ID FROM Sys_Operator WHERE Op_Name = ? AND Be_Delete = 0", {args.value(0)});
    if (rs.isEmpty()) return false;
    s.Login_ID = static_cast<qint32>(rs.number("ID"));
    s.Login_Name = args.value(0);
    core::Sys_Op_PassWord w;
    w.Text2->setText(args.value(1));
    w.Text3->setText(args.value(2));
    w.Text4->setText(args.value(2));
    w.Toolbar1_ButtonClick(1);
    return true;
});

} // namespace
