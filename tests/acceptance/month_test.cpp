// A month of a small company, end to end: start-up on a fresh program folder, the operator's
// set-up through the windows, punches taken by a simulated terminal and collected, records
// typed in, the statistics run, and every figure compared with the table in expected.h.

#include "app/calculation/ta_end.h"
#include "app/calculation/ta_end_view.h"
#include "app/core/admin/sys_db_manage.h"
#include "app/core/grid_output.h"
#include "tessaly/grid/grid_print.h"
#include "app/core/admin/sys_op_manage.h"
#include "app/core/password.h"
#include "app/records/ta_record.h"
#include "app/core/sys_op_password.h"
#include "app/personnel/dept_tree.h"
#include "app/personnel/hr_dept.h"
#include "app/personnel/hr_emp_system.h"
#include "app/personnel/hr_employee.h"
#include "app/personnel/hr_employee_a_u.h"
#include "app/personnel/hr_employee_load.h"
#include "app/setup/ta_paiban.h"
#include "app/setup/ta_paiban_add.h"
#include "app/records/ta_jiaban.h"
#include "app/records/ta_qianka.h"
#include "app/records/ta_qing_dengji.h"
#include "app/setup/ta_gongzhong.h"
#include "app/setup/ta_shift_set.h"
#include "app/setup/ta_sys_set.h"
#include "app/setup/ta_paiban_up.h"
#include "app/terminals/fg_mach.h"
#include "app/terminals/fg_mach_a_u.h"
#include "app/terminals/fg_manage.h"
#include "app/terminals/fg_record.h"
#include "app/terminals/packed_template.h"
#include "expected.h"
#include "scenario.h"
#include "tests/app/terminals/window_shots.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTest>
#include <QTimeEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QLocale>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <cstdio>

using namespace tessaly;
using tessaly::testing::MonthScenario;
using tessaly::testing::Punch;
using tessaly::testing::Run_Copy;
namespace expected = tessaly::testing::expected;

namespace {

// Runs one long scenario against the real windows, once per database engine. A step method usually
// names itself in `step`, registers handlers with whenShown, opens the window through menu(popup,
// position), and then checks the prompts and the stored rows. Handlers and prompt answers have to
// be in place before the call that opens the window or asks the question. The steps share the
// program folder, the database, the prompt queue and the simulated terminals, so each builds on
// what the earlier ones left behind.
class MonthTest : public MonthScenario {
public:
    // 1. The program starts on the fresh folder and the operator logs in as "Admin".
    void startAndLogIn()
    {
        // The name goes into failure texts, so a step that forgets to set it reports its failures
        // under the previous step's name.
        step = "start-up and login";
        // A fatal assertion leaves only this method, not the test. The test body therefore looks
        // at HasFatalFailure() after calling it.
        ASSERT_EQ(core::Main_From(folder.filePath("tessaly")), core::Start_Outcome::Login_Shown)
            << prompts.messages().join("|").toStdString();
        // expectMessages also uses up the prompts it compares. Each later call lists only what has
        // appeared since the one before, and an empty list means that nothing was asked or
        // reported.
        expectMessages({});
        core::Sys_Login* login = core::loginWindow();
        ASSERT_NE(login, nullptr);
        login->Combo1->setEditText("Admin");
        login->PassTxt->setText("");
        // Return in the password field submits the login. The main window existing afterwards is
        // the sign that it was accepted.
        QTest::keyClick(login->PassTxt, Qt::Key_Return);
        expectMessages({});
        ASSERT_NE(core::mainWindow(), nullptr) << where("Sys_Operator", "Admin", "login");
        expectText("state", "Login_Name", "-", "Admin", core::state().Login_Name);
    }

    // Keeps the order of kStaff. personnel() relies on that: the last entry here is the one after
    // which the append window is told to stop.
    static std::vector<expected::Staff> typedStaff()
    {
        std::vector<expected::Staff> out;
        for (const auto& s : expected::kStaff)
            if (!s.imported) out.push_back(s);
        return out;
    }
    // Gives the first employee flagged as imported. With none flagged, the result has null texts
    // and the code 0.
    static expected::Staff importedStaff()
    {
        for (const auto& s : expected::kStaff)
            if (s.imported) return s;
        return {};
    }

    // On PostgreSQL: the database settings window makes the main database on the local server
    // and chooses it; the program ends, starts again on it (the first start writes the default
    // rows) and the operator logs in anew.
    void makeServerDatabase()
    {
        step = "database settings";
        // The Ok is queued before Command5_Click because that click raises the question and takes
        // its answer from the queue.
        whenShown<admin::Sys_DB_Manage>([this](admin::Sys_DB_Manage& w) {
            prompts.answer(ui::Answer::Ok);
            w.Command5_Click();
            w.Option1[1]->setChecked(true);
            w.Option1_Click(1);
            w.Option2[0]->setChecked(true);
            w.Option2_Click(0);
            w.Text2->setText("(local)");
            w.Text3->setText("Main_Data");
            w.Command1_Click();
        });
        menu(0, 1);
        expectMessages({"Are you sure to establish SQL2000 database in the PC?", "Database foundation done, name is [ Main_Data ] .",
                        "Operation done,system will be opened, pls run system again."});
        // Ends the first run inside the same process: both windows are destroyed, then the shared
        // state is reset, and startAndLogIn() starts again on the same folder as a new program run
        // would. It also sets `step` again, so the two checks below it report under "start-up and
        // login".
        delete core::mainWindow();
        delete core::loginWindow();
        core::Reset_State();
        startAndLogIn();
        // The first check shows what the program believes it uses. The second asks the server
        // itself which database the connection is on.
        expectText("state", "DB_Kind", "-", "sql", core::state().DB_Kind);
        expectText("server", "current_database()", "-", "Main_Data", rowsOf("SELECT current_database()").value(0));
    }

    // 2. Company name, departments and employees through the personnel windows.
    void personnel()
    {
        step = "company and departments";
        whenShown<personnel::HR_Dept>([this](personnel::HR_Dept& w) {
            w.Text1->setText("Fernhill Joinery");
            w.Command1_Click();
            // The order of the names matters: kStaff places its first employee under the key
            // beginning with u001, which is Workshop. The root node "u" is clicked again before
            // each append, so the new department is added from the root and not from the one just
            // made.
            for (const char* name : {"Workshop", "Night Shift"}) {
                w.TV_D_NodeClick(personnel::Find_Node(*w.TV_D, "u"));
                prompts.answerInput(QString(name));
                w.Toolbar1_ButtonClick(2);
            }
        });
        menu(1, 1);
        // One message comes from saving the company name, then one for each of the two
        // departments.
        expectMessages({"OK!", "Operation done!", "Operation done!"});
        expectText("Sys_Info", "1", "Unit_Name", "Fernhill Joinery", rowsOf("SELECT Unit_Name FROM Sys_Info").value(0));

        step = "custom field";
        // Queued ahead of the window because Command1_Click(0) asks for the field's name. Index 0
        // in the window is the row with Custom_No 1 in the table.
        prompts.answerInput(QString(expected::kCustomField));
        whenShown<personnel::HR_Emp_System>([](personnel::HR_Emp_System& w) { w.Command1_Click(0); });
        menu(1, 3);
        // The prompts are only printed here, then cleared so that they don't reach the next
        // expectMessages. The stored row below is what decides.
        std::printf("custom field prompts: %s\n", prompts.messages().join(" | ").toStdString().c_str());
        prompts.clear();
        expectText("HR_Custom_Main", "1", "Custom_Name|Be_Open", QString(expected::kCustomField) + "|1",
                   rowsOf("SELECT Custom_Name, Be_Open FROM HR_Custom_Main WHERE Custom_No = 1").value(0));

        step = "employees";
        whenShown<personnel::HR_Employee>([this](personnel::HR_Employee& w) {
            // The inner handler is registered from inside the outer one, ahead of the toolbar
            // click that opens the append window. All employees are typed in during one showing of
            // that window.
            whenShown<personnel::HR_Employee_A_U>([this](personnel::HR_Employee_A_U& e) {
                const auto typed = typedStaff();
                for (const auto& s : typed) {
                    e.TV_D_NodeClick(personnel::Find_Node(*e.TV_D, s.deptKey));
                    e.Text2->setText(QString::fromUtf8(s.name));
                    e.Text3->setText(QString::number(s.code));
                    // This text lands in the custom field made in the previous step and is read
                    // back below as Custom_1, for example "L-1" for employee 1.
                    e.Text1[0]->setText(QString("L-%1").arg(s.code));
                    // Each append ends with the question whether to continue. Ok keeps the window
                    // for the next employee, and Cancel after the last one ends the entry. The
                    // last one is recognised by its code, so codes must be unique in kStaff.
                    prompts.answer(s.code == typed.back().code ? ui::Answer::Cancel : ui::Answer::Ok);
                    e.Toolbar1_ButtonClick(2);
                }
            });
            w.Toolbar1_ButtonClick(2);
        });
        menu(1, 4);
        QStringList appended;
        // The question appears once per employee, also after the last one, where it is answered
        // with Cancel.
        for (std::size_t k = 0; k < typedStaff().size(); ++k) appended << "Append successfully! Continue to append new one?";
        expectMessages(appended);
        // For the first employee the joined row reads "李明|Workshop|L-1". The department name was
        // never typed, so it shows that the clicked node was taken over.
        for (const auto& s : typedStaff())
            expectText("HR_Personnel", QString::number(s.code), "Per_Name|Dept_Name|Custom_1",
                       QString::fromUtf8(s.name) + "|" + QString::fromUtf8(s.dept) + QString("|L-%1").arg(s.code),
                       rowsOf("SELECT Per_Name, Dept_Name, Custom_1 FROM HR_Personnel WHERE Per_Code = ?", {s.code}).value(0));
    }

    // 2. The night worker comes from a workbook through the staff import.
    void importStaff()
    {
        step = "staff import";
        whenShown<personnel::HR_Employee>([this](personnel::HR_Employee& w) {
            whenShown<personnel::HR_Employee_Load>([](personnel::HR_Employee_Load& l) {
                // The folder is a string literal supplied by the build, joined with the file name
                // at compile time.
                l.Text1->setText(QStringLiteral(TESSALY_ACCEPTANCE_DIR "/night_staff.xlsx"));
                // Empties the column choice of rows 1 to 23 first, so that just the three rows set
                // below name a column of the workbook. Anything left from before would map further
                // fields.
                for (int r = 1; r <= 23; ++r) l.Grid1->setText(r, 2, QString());
                l.Grid1->setText(1, 2, "Name");
                l.Grid1->setText(2, 2, "Staff No");
                l.Grid1->setText(3, 2, "Dept");
                l.Command1_Click();
            });
            w.Toolbar1_ButtonClick(8);
        });
        menu(1, 4);
        // The count in the message is fixed at one, so the workbook must hold exactly one employee
        // to import.
        expectMessages({"Import successfully! Imported [ 1 ] staff info!"});
        const auto& s = importedStaff();
        expectText("HR_Personnel", QString::number(s.code), "Per_Name|Dept_Name",
                   QString::fromUtf8(s.name) + "|" + QString::fromUtf8(s.dept),
                   rowsOf("SELECT Per_Name, Dept_Name FROM HR_Personnel WHERE Per_Code = ?", {s.code}).value(0));
    }

    // 3. Periods and shifts.
    void periodsAndShifts()
    {
        step = "periods and shifts";
        whenShown<setup::TA_Shift_Set>([this](setup::TA_Shift_Set& w) {
            // Every period is a round of its own: button 2 begins a new entry, the fields are
            // filled, and button 6 saves it.
            for (const auto& p : expected::kPeriods) {
                w.Toolbar1_ButtonClick(2);
                w.Text2->setText(p.name);
                w.Text5->setText(p.workdays);
                w.Text6->setText(p.minutes);
                w.Text1->setText("30");
                // The pickers are not in the order of their numbers. The two arrays are matched by
                // position, so for "Day" DTPicker4 gets 07:00, DTPicker2 08:00, DTPicker5 09:00,
                // DTPicker6 16:00, DTPicker3 17:00 and DTPicker7 20:00. A change to one array
                // needs the same change in the other and in the loop's bound of 6.
                QTimeEdit* pickers[] = {w.DTPicker4, w.DTPicker2, w.DTPicker5, w.DTPicker6, w.DTPicker3, w.DTPicker7};
                const char* values[] = {p.begin, p.on, p.lateEnd, p.earlyStart, p.off, p.end};
                for (int k = 0; k < 6; ++k) pickers[k]->setTime(QTime::fromString(values[k], "HH:mm"));
                w.Check3->setChecked(p.overtime);
                w.Toolbar1_ButtonClick(6);
            }
            // Shifts come after the periods because each picks its period by name from the list. A
            // name that is not there would give the index -1 and leave nothing selected.
            for (const auto& s : expected::kShifts) {
                w.Toolbar2_ButtonClick(2);
                w.Text11->setText(s.name);
                w.Combo1->setCurrentIndex(w.Combo1->findText(s.period));
                w.Toolbar2_ButtonClick(6);
            }
        });
        menu(2, 4);
        // One message per saved entry: with one period and one shift, two are expected.
        QStringList done;
        for (std::size_t k = 0; k < expected::kPeriods.size() + expected::kShifts.size(); ++k) done << "Operation done!";
        expectMessages(done);
    }

    // 3. The rules: a repeat window of three minutes, lateness counted in minutes, a leave type.
    void rules()
    {
        step = "rules";
        whenShown<setup::TA_Sys_Set>([this](setup::TA_Sys_Set& w) {
            w.Text1->setText(expected::kRepeatMinutes);
            // Selects the entry that the query below reads back as ChiDao. The click and change
            // handlers are called by hand after the fields are set, so that the window takes each
            // value over before the save.
            w.List1->setCurrentRow(1);
            w.List1_Click();
            w.Combo1->setCurrentIndex(0);
            w.Combo1_Click();
            w.Text7->setText("1");
            w.Text7_Change();
            // The name is queued for the question that Command1_Click asks. The leave window later
            // looks this type up by name, so rules() has to run before recordWindows().
            prompts.answerInput(QString(expected::kLeaveType));
            w.Command1_Click();
            w.Toolbar1_ButtonClick(6);
        });
        menu(2, 1);
        expectMessages({"OK!", "Operation done!"});
        // "0|1" is the combo's index 0 followed by the 1 typed into Text7.
        expectText("TA_Sys_Sum", "ChiDao", "Sum_Unit|Sum_Min", "0|1",
                   rowsOf("SELECT Sum_Unit, Sum_Min FROM TA_Sys_Sum WHERE Sum_Type = 'ChiDao'").value(0));
    }

    // 4. A public holiday inside the month.
    void holiday()
    {
        step = "holiday";
        whenShown<setup::TA_GongZhong>([](setup::TA_GongZhong& w) {
            w.Toolbar1_ButtonClick(2);
            w.Text1->setText(expected::kHolidayName);
            // 15 March lies outside the statistics range of 4 to 8 March, so the expected holiday
            // count in kSums stays 0.
            w.DTPicker1->setDate(QDate::fromString(expected::kHoliday, Qt::ISODate));
            w.Combo1->setCurrentIndex(0);
            w.Toolbar1_ButtonClick(6);
        });
        menu(2, 2);
        prompts.clear();
        // All rows are joined, so a second stored holiday fails the comparison just as a wrong
        // date does.
        expectText("TA_Pub_JieRi", expected::kHolidayName, "Pub_JieRi_Date", expected::kHoliday,
                   rowsOf("SELECT Pub_JieRi_Date FROM TA_Pub_JieRi").join(","));
    }

    // 4. Schedules for the month: a week cycle for the day staff, a day cycle for the night
    // worker; then one day changed in the month view.
    void schedules()
    {
        step = "schedules";
        whenShown<setup::Ta_PaiBan>([this](setup::Ta_PaiBan& w) {
            w.DTPicker1->setDate(expected::kFirst);
            w.DTPicker2->setDate(expected::kLast);
            for (const auto& cycle : expected::kCycles) {
                // Column 4 holds the staff number and column 2 the tick. Rows outside the cycle
                // are written as "0" so that no tick from the previous cycle remains.
                for (int r = 1; r < w.Grid1->rows(); ++r)
                    w.Grid1->setText(r, 2, cycle.codes.contains(w.Grid1->text(r, 4).toInt()) ? "1" : "0");
                whenShown<setup::TA_PaiBan_Add>([&cycle](setup::TA_PaiBan_Add& add) {
                    // A week cycle keeps the window's initial choice. A day cycle switches Combo1
                    // and picks its length in a list that starts at one day, so three days are
                    // index 2.
                    if (!cycle.week) {
                        add.Combo1->setCurrentIndex(1);
                        add.Combo2->setCurrentIndex(static_cast<int>(cycle.days.size()) - 1);
                    }
                    // Pick counts the days of the cycle from 1, while the table's list starts at
                    // 0.
                    for (int n = 0; n < static_cast<int>(cycle.days.size()); ++n) add.Pick(n + 1, cycle.days[n]);
                    add.Toolbar1_ButtonClick(1);
                });
                w.Toolbar1_ButtonClick(setup::Ta_PaiBan::Button_Append);
            }
            // Ticks everyone again, because the last cycle left only its own staff ticked and the
            // month view has to show the employee whose day is changed.
            for (int r = 1; r < w.Grid1->rows(); ++r) w.Grid1->setText(r, 2, "1");
            whenShown<setup::TA_PaiBan_Up>([this](setup::TA_PaiBan_Up& up) {
                const auto& c = expected::kDayChange;
                // Stays -1 when the name is not found. The assertion below then leaves the handler
                // before Choose is called with a row that doesn't exist.
                int row = -1;
                for (int r = 2; r < up.Grid1->rows(); ++r)
                    if (up.Grid1->text(r, 2) == staffName(c.code)) row = r;
                ASSERT_GT(row, 0) << where("month view", staffName(c.code), "-");
                // Column 5 is the first day of the range, and each further day is one column to
                // the right. 2024-03-06 is two days after kFirst and so sits in column 7.
                const int col = 5 + static_cast<int>(expected::kFirst.daysTo(QDate::fromString(c.date, Qt::ISODate)));
                up.Choose(row, col, c.shift);
                expectText("month view", staffName(c.code), c.date, c.shift, up.Grid1->text(row, col));
            });
            w.Toolbar1_ButtonClick(setup::Ta_PaiBan::Button_Modify);
        });
        menu(2, 5);
        // One message per cycle. The change in the month view is expected to add none.
        QStringList done;
        for (std::size_t k = 0; k < expected::kCycles.size(); ++k) done << "Operation done!";
        expectMessages(done);
    }

    // The terminal's enrollments as "enroll/backup" texts.
    QStringList terminalEnrollments(int machine)
    {
        // The texts come in the order in which the model iterates its enrollments, for example
        // "1/0" for employee 1 and backup number 0.
        QStringList out;
        terminals.with(static_cast<uint8_t>(machine), [&](sim::tq710b::Model& m) {
            for (const auto& [key, e] : m.enrollments) out << QString("%1/%2").arg(key.first).arg(key.second);
        });
        return out;
    }
    // Uses the same text form as terminalEnrollments(). Both lists are joined and compared as one
    // string, so kEnrollments has to be written in the order the model yields.
    static QStringList enrolled()
    {
        QStringList out;
        for (const auto& e : expected::kEnrollments) out << QString("%1/%2").arg(e.code).arg(e.backup);
        return out;
    }

    // The enrollment window of the terminal, opened by the connection test from the register.
    void enrollmentWindow(terminals::Fg_Mach& w, bool setClock, std::function<void(terminals::Fg_Manage&)> drive)
    {
        // The connection test asks two questions in a fixed order: whether to set the clock, then
        // whether to go on to the enrollments. The answers are queued in that order. The second
        // has to be Ok, or the enrollment window is not opened and `drive` does not run.
        prompts.answer(setClock ? ui::Answer::Ok : ui::Answer::Cancel);
        prompts.answer(ui::Answer::Ok); // on to the enrollments
        whenShown<terminals::Fg_Manage>(drive);
        w.Toolbar1_ButtonClick(6);
    }

    // 5. The terminal registered and its clock set. The enrollments the staff made at the
    // terminal go up into the register, the terminal is emptied, and they go back down with
    // the names.
    void terminal()
    {
        step = "terminal register";
        terminals.add(1);
        // Keeps the exact bytes given to the terminal. They are compared twice: with the register
        // after the upload, and with the terminal again after the download.
        std::map<std::pair<int, int>, sim::Bytes> atTheTerminal;
        for (const auto& e : expected::kEnrollments) atTheTerminal[{e.code, e.backup}] = enrollmentRecord(e.code, e.backup, e.number);
        terminals.with(1, [&](sim::tq710b::Model& m) {
            for (const auto& [key, record] : atTheTerminal) m.enrollments[key] = sim::tq710b::Enrollment{record, true, 0};
        });
        // The handlers capture local data by reference. That holds because they run during menu(4,
        // 1) below, while atTheTerminal still exists.
        whenShown<terminals::Fg_Mach>([&](terminals::Fg_Mach& w) {
            whenShown<terminals::Fg_Mach_A_U>([this](terminals::Fg_Mach_A_U& e) {
                e.Combo_No->setCurrentIndex(0);
                e.Combo_Model->setCurrentIndex(1);
                e.Combo_Model_Click();
                e.Combo_Connent->setCurrentIndex(2);
                // The simulator listens on this machine, so the register gets the local address
                // and the port it was given.
                e.Text_TX->setText(QString::number(tcpPort));
                e.Text_Password->setText("0");
                e.Text_IP->setText("127.0.0.1");
                e.Text_Remark->setText("Gate");
                e.Save();
            });
            w.Toolbar1_ButtonClick(2);
            // Makes the new terminal's row the active one before the toolbar buttons that work on
            // a terminal are used.
            w.Grid1->setActiveCell(1, 2);
            expectMessages({"Append successfully!"});

            step = "enrollment upload";
            enrollmentWindow(w, true, [](terminals::Fg_Manage& m) {
                m.Toolbar1_ButtonClick(12);
                // The upload ticks the first five boxes and clears the sixth. The download further
                // down ticks them all, and the names are looked for on the terminal only after
                // that.
                for (int k = 0; k < 6; ++k) m.Check[static_cast<std::size_t>(k)]->setChecked(k < 5);
                m.Toolbar1_ButtonClick(2);
            });
            expectMessages({"If setting the time of device?",
                            "Communication and Time Synchronization done; \nEnter into fingerprint management?", "Upload done!"});
            // Has to be checked before the terminal is emptied, since from then on the register is
            // the only source for the download.
            checkRegisterEnrollments(atTheTerminal);

            step = "terminal emptied";
            // Two confirmations are asked, a general one and one that names the device, so two
            // answers are queued.
            prompts.answer(ui::Answer::Ok);
            prompts.answer(ui::Answer::Ok);
            w.Toolbar1_ButtonClick(10);
            expectMessages({"It will clear all Log on the terminal, are sure to initialize,Are sure to initialize?",
                            "Are sure to initialize the Dev.No [ 1 ] ?", "Initialization done!"});
            // Without this check, enrollments that had simply stayed on the terminal could pass
            // for downloaded ones.
            expectText("terminal 1", "enrollments", "enroll/backup", "", terminalEnrollments(1).join(","));

            step = "enrollment download";
            // Cancel leaves the clock alone this time. The question is still asked, so the
            // expected messages begin in the same way as at the upload.
            enrollmentWindow(w, false, [](terminals::Fg_Manage& m) {
                m.Toolbar1_ButtonClick(12);
                for (auto* box : m.Check) box->setChecked(true);
                m.Toolbar1_ButtonClick(3);
            });
            expectMessages({"If setting the time of device?",
                            "Communication and Time Synchronization done; \nEnter into fingerprint management?", "Download done!"});
        });
        menu(4, 1);
        // The handler has already compared every message of its stages, so nothing may be left
        // when the window closes.
        expectMessages({});
        expectText("terminal 1", "enrollments", "enroll/backup", enrolled().join(","), terminalEnrollments(1).join(","));
        terminals.with(1, [&](sim::tq710b::Model& m) {
            // Compares each record byte by byte and reports the first difference. An enrollment
            // that is gone counts as empty and shows up as "0 bytes, not ...". A size mismatch
            // fills `diff` at once, which keeps the loop from running and so from reading past the
            // shorter record.
            for (const auto& [key, record] : atTheTerminal) {
                const auto e = m.enrollments.find(key);
                const sim::Bytes got = e == m.enrollments.end() ? sim::Bytes{} : e->second.data;
                QString diff = "the same";
                if (got.size() != record.size()) diff = QString("%1 bytes, not %2").arg(got.size()).arg(record.size());
                for (std::size_t k = 0; k < got.size() && diff == "the same"; ++k)
                    if (got[k] != record[k]) diff = QString("byte %1 is %2, not %3").arg(k).arg(got[k]).arg(record[k]);
                expectText("terminal 1", QString("%1/%2").arg(key.first).arg(key.second), "record bytes", "the same", diff);
            }
            QStringList codes;
            // The names travel with the download, one entry per enroll number, and not one per
            // enrollment.
            for (const auto& [enroll, record] : m.names) codes << QString::number(enroll);
            expectText("terminal 1", "names", "enroll numbers", "1,2,3", codes.join(","));
        });
        // The terminal takes the computer's own clock.
        terminals.with(1, [this](sim::tq710b::Model& m) {
            // Only the date is compared, as the time moves on between setting and checking. Month
            // and day are padded to two digits to match the ISO text, so March gives "03".
            expectText("terminal 1", "clock", "date", QDate::currentDate().toString(Qt::ISODate),
                       QString("%1-%2-%3").arg(m.clock.year).arg(m.clock.month, 2, 10, QChar('0')).arg(m.clock.day, 2, 10, QChar('0')));
        });

        // The month the terminal then took: punches and its management log.
        std::vector<Punch> all;
        // The punches are put in after the emptying, which clears the terminal's logs. The
        // expected states are dropped here, since they belong to the statistics run and not to the
        // terminal.
        for (const auto& p : expected::kPunches) all.push_back(p.punch);
        terminalPunches(1, all);
        terminalManagementLog(1, expected::kManagementLog);
    }

    // The register's enrollment columns after the upload: each kind present (2) with its
    // privilege and data for what the terminal held, absent (0) for the rest.
    void checkRegisterEnrollments(const std::map<std::pair<int, int>, sim::Bytes>& atTheTerminal)
    {
        // Pairs the terminal's backup number with the suffix of the columns that hold it. Backup
        // numbers 0 to 2 go to the suffixes 1 to 3, while 10 and 11 keep their own number.
        static const std::pair<int, const char*> kinds[] = {{0, "1"}, {1, "2"}, {2, "3"}, {10, "10"}, {11, "11"}};
        for (const auto& s : expected::kStaff) {
            for (const auto& [backup, suffix] : kinds) {
                // The single argument fills every %1, so suffix 10 gives
                // "FP_10|FP_Privilige_10|FP_Data_10".
                const QString column = QString("FP_%1|FP_Privilige_%1|FP_Data_%1").arg(suffix);
                const db::Recordset rs = cn().query(QString("SELECT FP_%1, FP_Privilige_%1, FP_Data_%1 FROM HR_Personnel WHERE Per_Code = ?").arg(suffix),
                                                    {s.code});
                // Reads row 0 directly, so every employee in kStaff must already be in
                // HR_Personnel, imported ones included.
                const QVariant data = rs.row(0).at(2);
                QString got = rs.row(0).at(0).toString() + "|" + rs.row(0).at(1).toString() + "|";
                // Backup numbers below 10 hold templates, which are turned into a short verdict
                // instead of raw bytes: empty for no data, a byte count when the size is wrong or
                // unpacking fails, and otherwise whether the elements equal those of the terminal.
                // The other kinds hold a number, compared as text.
                if (backup < 10) {
                    // A stored template must give back the elements the terminal handed out.
                    const auto back = terminals::Unpack_Template(data.toByteArray());
                    const auto held = atTheTerminal.find({s.code, backup});
                    got += data.isNull() ? QString()
                           : !back || data.toByteArray().size() != terminals::kPackedTemplateSize
                               ? QString("%1 bytes").arg(data.toByteArray().size())
                           : held != atTheTerminal.end() && *back == templateElements(held->second) ? QString("the terminal's template")
                                                                                                    : QString("another template");
                } else {
                    got += data.toString();
                }
                QString want = backup < 10 ? "0|0|" : "0|0|0"; // nothing stored: the employee window's zeros
                // A matching enrollment replaces the default of nothing stored. Numbers are
                // expected as signed 32-bit values, so 4294967295 would be expected as -1.
                for (const auto& e : expected::kEnrollments)
                    if (e.code == s.code && e.backup == backup)
                        want = backup < 10 ? QString("2|0|the terminal's template") : QString("2|0|%1").arg(static_cast<qint32>(e.number));
                expectText("HR_Personnel", QString::number(s.code), column, want, got);
            }
        }
    }

    // 6. Collection from the terminal.
    void collect()
    {
        step = "collection";
        whenShown<terminals::Fg_Record>([](terminals::Fg_Record& w) {
            w.Tick_All(true);
            w.Toolbar1_ButtonClick(2);
        });
        menu(5, 1);
        // The program calls the transfer from the terminal to the computer an upload, so this is
        // the message for a finished collection.
        expectMessages({"Upload done!"});
        expectText("TA_Record_Info", "99", "Per_ID|R_State", "-1|0",
                   rowsOf("SELECT Per_ID, R_State FROM TA_Record_Info WHERE Per_Code = 99").join(";"));
        checkTerminalLogs();
    }

    // After a collection the terminal's punches are marked read and its management log is empty.
    void checkTerminalLogs()
    {
        terminals.with(1, [this](sim::tq710b::Model& m) {
            // The size is used on both sides of the slash: with nine punches the text must be
            // "9/9", meaning that nine are held and all nine are marked as read.
            expectText("terminal 1", "punches", "read / held", QString("%1/%1").arg(expected::kPunches.size()),
                       QString("%1/%2").arg(m.generalRead).arg(m.generalLogs.size()));
            expectText("terminal 1", "management log", "records", "0", QString::number(m.superLogs.size()));
        });
    }

    // 6. A second terminal's log, exported to a USB disk, imported through the collection window.
    void usbImport()
    {
        step = "USB-disk import";
        // Mimics the terminal's own text file: a header line, then tab-separated fields with CR LF
        // line ends. An empty punch table still gives a valid file with just the header.
        QString text = "No\tMchn\tEnNo\tName\t\tMode\tIOMd\tDateTime\t\r\n";
        int n = 0;
        for (const auto& p : expected::kUsbPunches) {
            const QDateTime t = QDateTime::fromString(p.punch.when, "yyyy-MM-dd HH:mm");
            // The fields are a running number from 1, terminal number 2, the enroll number, a
            // placeholder name, the mode, the in/out code and the time. The table's times have no
            // seconds, so they are written as :00.
            text += QString("%1\t2\t%2\tx\t1\t%3\t%4\r\n").arg(++n).arg(p.punch.enroll).arg(p.punch.inOut)
                        .arg(t.toString("yyyy/MM/dd HH:mm:ss"));
        }
        const QString path = folder.filePath("usb_export.txt");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        // Closed before the window opens, so that the text is completely on disk when the import
        // reads it.
        f.close();
        whenShown<terminals::Fg_Record>([this, path](terminals::Fg_Record& w) {
            prompts.answerFile(path);
            w.Toolbar1_ButtonClick(4);
        });
        menu(5, 1);
        expectMessages({});
        // The import is expected to remove the file it has read. That is why the step writes its
        // own in the test folder and doesn't use one from the source tree.
        expectText("USB file", path, "-", "gone", QFile::exists(path) ? "still there" : "gone");
    }

    // 1. Admin sets a password and adds an operator of grade 1 with the statistics right and one
    // department.
    void operators()
    {
        step = "Admin's password";
        whenShown<core::Sys_Op_PassWord>([](core::Sys_Op_PassWord& w) {
            w.Text2->setText("");
            w.Text3->setText(expected::kAdminPassword);
            w.Text4->setText(expected::kAdminPassword);
            w.Toolbar1_ButtonClick(1);
        });
        menu(0, 4);
        std::printf("password prompts: %s\n", prompts.messages().join(" | ").toStdString().c_str());
        prompts.clear();
        // The column holds a hash, so the password is tested through Password_Matches and not by
        // comparing texts.
        expectText("Sys_Operator", "Admin", "Op_PassWord", "hashed",
                   core::Password_Matches(rowsOf("SELECT Op_PassWord FROM Sys_Operator WHERE Op_Name = 'Admin'").value(0),
                                          expected::kAdminPassword)
                       ? "hashed"
                       : "not the new password");

        step = "operator of grade 1";
        whenShown<admin::Sys_Op_Manage>([](admin::Sys_Op_Manage& w) {
            w.Toolbar1_ButtonClick(1);
            w.Text1->setText(expected::kClerk);
            w.Combo1->setCurrentIndex(1);
            w.Text2->setText(expected::kClerkPassword);
            w.Text3->setText(expected::kClerkPassword);
            // Walks the whole tree because the node may sit at any depth. The right is found by
            // its key and the department below by its visible name.
            for (QTreeWidgetItemIterator it(w.TV_CD); *it; ++it)
                if (personnel::Node_Key(*it) == "C_1_6") (*it)->setCheckState(0, Qt::Checked);
            for (QTreeWidgetItemIterator it(w.TV_D); *it; ++it)
                if ((*it)->text(0) == expected::kClerkDept) (*it)->setCheckState(0, Qt::Checked);
            w.Toolbar1_ButtonClick(4);
        });
        menu(0, 3);
        expectMessages({"Operation done!"});
    }

    // 10. The operator of grade 1 logs in: the statistics window lists only the staff of the
    // granted department, and the windows the rights refuse do not open.
    void clerk()
    {
        step = "grade-1 operator";
        // The administrator's session ends here and its menus are refused to the next operator, so
        // clerk() has to be the last step. The program is not restarted: a new login window is
        // opened on the same state.
        delete core::mainWindow();
        core::Sys_Login* login = core::Show_Login_Window();
        ASSERT_NE(login, nullptr);
        login->Combo1->setEditText(expected::kClerk);
        login->PassTxt->setText(expected::kClerkPassword);
        QTest::keyClick(login->PassTxt, Qt::Key_Return);
        expectMessages({});
        ASSERT_NE(core::mainWindow(), nullptr);
        expectText("state", "Login_Name", "-", expected::kClerk, core::state().Login_Name);
        QStringList listed;
        whenShown<calculation::TA_End>([&listed](calculation::TA_End& w) {
            // Only reads the list; no run is started. Column 4 holds the staff numbers.
            for (int r = 1; r < w.Grid1->rows(); ++r) listed << w.Grid1->text(r, 4);
        });
        menu(2, 8);
        // Built in the order of kStaff and compared as one string, so the window has to list the
        // staff in that order too.
        QStringList granted;
        for (const auto& s : expected::kStaff)
            if (QString::fromUtf8(s.dept) == expected::kClerkDept) granted << QString::number(s.code);
        expectText("TA_End", "Grid1", "staff numbers", granted.join(","), listed.join(","));
        // Departments, schedules and operator management, all opened by the administrator in
        // earlier steps. No handler is registered, because none of these windows may appear.
        for (const auto& [popup, position] : {std::pair{1, 1}, std::pair{2, 5}, std::pair{0, 3}}) {
            menu(popup, position);
            expectText("menu", QString("%1.%2").arg(popup).arg(position), "refusal", "Right Limited!", prompts.last().text);
            // Cleared in each round, so that a refusal left from one menu entry can't stand in for
            // the next.
            prompts.clear();
        }
    }

    // 10. Collection a second time: nothing new is stored.
    void collectAgain()
    {
        step = "second collection";
        const qint64 before = number("SELECT COUNT(*) FROM TA_Record_Info");
        // Drops the requests of the earlier steps, so that the loop below sees only what this
        // collection sends.
        simulator.clearTranscript();
        whenShown<terminals::Fg_Record>([](terminals::Fg_Record& w) {
            w.Tick_All(true);
            w.Toolbar1_ButtonClick(2);
        });
        menu(5, 1);
        expectMessages({"Upload done!"});
        // The terminal marked its punches read at the first collection: none is read again.
        for (const auto& r : simulator.requests())
            EXPECT_NE(r.command, 0xA1) << where("terminal 1", "-", "commands") << ": the new punches were read again";
        // The row count before and after must agree, which would also reveal punches stored twice.
        expectText("TA_Record_Info", "-", "rows", QString::number(before), QString::number(number("SELECT COUNT(*) FROM TA_Record_Info")));
        checkTerminalLogs();
    }

    // statistics() joins this straight to its step name, so a value has to start with a space.
    QString runSuffix; // names the run in failures: the first, after the second collection, ...

    // Returns standard output followed by the error output, so a script's error message ends up in
    // the failure text. A program that cannot be started gives an empty text, which the callers'
    // comparisons reject.
    static QString runProgram(const QString& program, const QStringList& args)
    {
        QProcess p;
        p.start(program, args);
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
    }

    // 9. Every tab of the viewer exported to a workbook and read back cell by cell; the summary
    // tab printed to PDF and read back as text.
    void exportsReadBack()
    {
        const QString dir = folder.filePath("exports");
        QDir().mkpath(dir);
        // Listed in tab order, because the index selects the tab, the file name and, further down,
        // the grid copy. The `grids` array has to keep the same order.
        static const char* names[] = {"Grid_CQ", "Grid_QQ", "Grid_JB", "Grid_QJ", "Grid_Day", "Grid_Sum"};
        // The exports run inside the viewer's handler, while the window is open. The returned
        // copies were taken just before, so they show the same content that is exported.
        const Run_Copy run = statistics(expected::kFirst, expected::kLast, [this, dir](calculation::TA_End_View& v) {
            for (int k = 0; k < 6; ++k) {
                v.SSTab1->setCurrentIndex(k);
                prompts.answerFile(dir + "/" + names[k] + ".xlsx");
                v.Toolbar1_ButtonClick(8);
            }
            // Print setup and printing both work on the current grid, so the summary tab is
            // selected explicitly.
            v.SSTab1->setCurrentIndex(5);
            const grid::PageSetup setup = core::Grid_Print_Setup(v.Current_Grid(), v.Print_Title(), core::Preview_Margins::Result_View);
            EXPECT_TRUE(grid::printToPdf(v.Current_Grid().data(), setup, dir + "/Grid_Sum.pdf")) << where("print", "Grid_Sum", "-");
        });
        // statistics() has set `step` to its own name; it is changed here so that the checks on
        // the files are reported separately.
        step = "exports read back";
        QStringList exported;
        for (int k = 0; k < 6; ++k) exported << "Export to Excel successfully.";
        expectMessages(exported);
        const tessaly::testing::Grid_Copy* grids[] = {&run.cq, &run.qq, &run.jb, &run.qj, &run.day, &run.sum};
        for (int k = 0; k < 6; ++k) {
            // The grid's texts as JSON; the reader compares every cell of the sheet with them.
            QJsonArray rows;
            // A grid becomes a list of rows of strings, so the script compares texts and not typed
            // values.
            for (const QStringList& row : grids[k]->rows) rows.append(QJsonArray::fromStringList(row));
            QFile json(dir + "/" + names[k] + ".json");
            ASSERT_TRUE(json.open(QIODevice::WriteOnly));
            json.write(QJsonDocument(rows).toJson());
            json.close();
            // In a merged range only the top left cell holds a value, so the others are skipped.
            // Empty cells count as '' and whole floats lose their decimals, so 8.0 matches the
            // grid's "8". openpyxl counts from 1, hence the r + 1 and c + 1. A different number of
            // rows is reported as well. The output is "same" or at most ten differences.
            const QString script = QStringLiteral(R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
grid = json.load(open(sys.argv[2], encoding='utf-8'))
inner = set()
for m in ws.merged_cells.ranges:
    for r in range(m.min_row, m.max_row + 1):
        for c in range(m.min_col, m.max_col + 1):
            if (r, c) != (m.min_row, m.min_col): inner.add((r, c))
def text(v):
    if v is None: return ''
    if isinstance(v, float) and v.is_integer(): return str(int(v))
    return str(v)
bad = []
if ws.max_row != len(grid): bad.append('rows: grid %d, sheet %d' % (len(grid), ws.max_row))
for r, row in enumerate(grid):
    for c, want in enumerate(row):
        if (r + 1, c + 1) in inner: continue
        got = text(ws.cell(r + 1, c + 1).value)
        if got != want: bad.append('row %d, column %d: expected "%s", got "%s"' % (r, c, want, got))
print(chr(10).join(bad[:10]) if bad else 'same')
)");
            // print ends its output with a line break, which trimmed() removes so that the text
            // can equal "same" exactly.
            const QString out = runProgram("/usr/bin/python3", {"-c", script, dir + "/" + names[k] + ".xlsx", json.fileName()}).trimmed();
            expectText(QString(names[k]) + ".xlsx", "-", "every cell", "same", out);
        }
        // -layout keeps the cells of a printed row on one line, which the patterns below depend
        // on.
        const QString pdf = runProgram("pdftotext", {"-layout", dir + "/Grid_Sum.pdf", "-"});
        EXPECT_TRUE(pdf.contains(QRegularExpression("Fernhill Joinery\\s+------\\s+TA Collect Log")))
            << where("Grid_Sum.pdf", "title", "-") << "\n" << pdf.toStdString();
        // Builds one pattern per employee: name, number, then all figures in column order with
        // only white space between them. For employee 1 it begins with the name, 1, 5, 0, 0, 40
        // and 31.47. The figures are escaped so that their decimal point doesn't match any other
        // character.
        for (const auto& sum : expected::kSums) {
            QString pattern = QRegularExpression::escape(staffName(sum.code)) + "\\s+" + QString::number(sum.code);
            for (const QString& f : sum.figures) pattern += "\\s+" + QRegularExpression::escape(f);
            EXPECT_TRUE(pdf.contains(QRegularExpression(pattern)))
                << where("Grid_Sum.pdf", QString::number(sum.code), "figures") << ": no line matching " << pattern.toStdString()
                << "\n" << pdf.toStdString();
        }
    }

    // 9. The punch browser's text export of one employee, byte for byte.
    void punchExport()
    {
        step = "punch browser export";
        // Given without an extension. The export adds ".txt", which is the name opened below.
        const QString name = folder.filePath("li_ming");
        whenShown<records::TA_Record>([this, name](records::TA_Record& w) {
            w.DTPicker1->setDate(expected::kFirst);
            w.DTPicker2->setDate(expected::kLast.addDays(1));
            w.Check2->setChecked(false);
            tickOnly(w, staffName(1));
            whenShown<records::TA_Record_View>([this, name](records::TA_Record_View& v) {
                prompts.answerFile(name);
                v.Toolbar1_ButtonClick(4);
            });
            w.Toolbar1_ButtonClick(2);
        });
        menu(2, 7);
        expectMessages({"Export successfully!"});
        struct Line {
            QString when;
            int order;
            QByteArray text;
        };
        std::vector<Line> lines;
        auto add = [&](int terminal, const Punch& p, int order) {
            // A punch becomes a line with a three-digit terminal number, a ten-digit enroll
            // number, the time with seconds and the in/out code, for example "001 0000000001
            // 2024-03-04 07:55:00 1" with CR LF.
            lines.push_back({p.when, order,
                             QString("%1 %2 %3:00 %4\r\n").arg(terminal, 3, 10, QChar('0')).arg(p.enroll, 10, 10, QChar('0'))
                                 .arg(p.when).arg(p.inOut).toLatin1()});
        };
        for (const auto& p : expected::kPunches)
            if (p.punch.enroll == 1) add(1, p.punch, 0);
        // Manual punches are expected under terminal number 0, as no terminal took them.
        for (const auto& m : expected::kManualPunches)
            if (m.code == 1) add(0, {m.code, m.state, m.when}, 1);
        // The times are written from year down to minute, so comparing them as text puts them in
        // time order. The sort is stable: at the same minute a terminal punch stays ahead of a
        // manual one, because it was added first.
        std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.when < b.when; });
        QByteArray want;
        for (const Line& l : lines) want += l.text;
        QFile f(name + ".txt");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << where("text export", name, "-");
        const QByteArray got = f.readAll();
        // Latin-1 maps every byte to one character, so comparing the strings compares the bytes,
        // line ends included.
        expectText("text export", name + ".txt", "bytes", QString::fromLatin1(want), QString::fromLatin1(got));
    }

    // 11. A backup by database maintenance, an employee deleted, the backup restored.
    void backupAndRestore()
    {
        step = "backup";
        const QString backup = folder.filePath("month_backup");
        // The path is given without an extension. The message shows that ".mdb" was added, and the
        // restore below has to name the file with it.
        prompts.answerFile(backup);
        menu(0, 6);
        expectMessages({"Backup done! The file of backup is: " + backup + ".mdb"});

        step = "a row deleted";
        // Takes the last employee of the table. The row is found by the name in column 2 and
        // clicked first, so that the delete button acts on it.
        const auto gone = expected::kStaff.back();
        whenShown<personnel::HR_Employee>([&gone](personnel::HR_Employee& w) {
            for (int r = 1; r < w.Grid1->rows(); ++r)
                if (w.Grid1->text(r, 2) == QString::fromUtf8(gone.name)) w.Grid1->userClick(r, 2);
            w.Toolbar1_ButtonClick(4);
        });
        menu(1, 4);
        prompts.clear();
        // Deleting keeps the row and sets Be_Power to 1, so the check reads the flag and doesn't
        // look for a missing row.
        expectText("HR_Personnel", QString::number(gone.code), "Be_Power", "1",
                   rowsOf("SELECT Be_Power FROM HR_Personnel WHERE Per_Code = ?", {gone.code}).value(0));

        step = "restore";
        // Two confirmations and then the file: the answers are queued before the menu call that
        // asks for them.
        prompts.answer(ui::Answer::Ok);
        prompts.answer(ui::Answer::Ok);
        prompts.answerFile(backup + ".mdb");
        menu(0, 7);
        std::printf("restore prompts: %s\n", prompts.messages().join(" | ").toStdString().c_str());
        prompts.clear();
        // The flag is back at 0 only if the backup from before the deletion has replaced the
        // current data.
        expectText("HR_Personnel", QString::number(gone.code), "Be_Power", "0",
                   rowsOf("SELECT Be_Power FROM HR_Personnel WHERE Per_Code = ?", {gone.code}).value(0));
    }

    // Pictures after the scenario, in both languages, for a look at them (TESSALY_SHOT_DIR set,
    // under Xvfb): the main window, every tab of the result viewer, the terminal register and its
    // enrollment window.
    void screenshots()
    {
        if (qEnvironmentVariableIsEmpty("TESSALY_SHOT_DIR")) return;
        // 1 is English and 0 is Chinese. The Chinese round comes last, so the language has to be
        // set back after the loop: clerk() compares an English message.
        for (const int language : {1, 0}) {
            const QString suffix = language == 0 ? "zh" : "en";
            core::state().Language_No = language;
            {
                // A main window of its own just for the picture, with its timers stopped so that
                // they don't fire meanwhile. The inner block destroys it before the other windows
                // are opened.
                core::Sys_Main shown;
                shown.Timer_Auto.stop();
                shown.Timer_DT.stop();
                tessaly::testing::Window_Shot(shown, "main_" + suffix);
            }
            statistics(expected::kFirst, expected::kLast, [suffix](calculation::TA_End_View& v) {
                v.resize(1280, 800);
                for (int k = 0; k < 6; ++k) {
                    v.SSTab1->setCurrentIndex(k);
                    tessaly::testing::Window_Shot(v, QString("viewer_%1_tab%2").arg(suffix).arg(k));
                }
            });
            whenShown<terminals::Fg_Mach>([this, suffix](terminals::Fg_Mach& w) {
                w.Grid1->setActiveCell(1, 2);
                tessaly::testing::Window_Shot(w, "terminal_register_" + suffix);
                enrollmentWindow(w, false, [suffix](terminals::Fg_Manage& m) { tessaly::testing::Window_Shot(m, "enrollments_" + suffix); });
            });
            menu(4, 1);
            // The connection test leaves its messages behind. They are dropped here because the
            // next step expects to start with none.
            prompts.clear();
        }
        core::state().Language_No = 1;
    }

    static void tickOnly(records::Record_Window& w, const QString& name)
    {
        // Writes every row, "0" as well as "1", so ticks from an earlier entry are removed. The
        // match is by the name in column 3, so two employees with the same name would both be
        // ticked.
        for (int r = 1; r < w.Grid1->rows(); ++r) w.Grid1->setText(r, 2, w.Grid1->text(r, 3) == name ? "1" : "0");
    }

    // 7. A leave day, a partial leave, an overtime registration and a manual punch.
    void recordWindows()
    {
        step = "leave";
        whenShown<records::TA_Qing_DengJi>([this](records::TA_Qing_DengJi& w) {
            for (const auto& l : expected::kLeaves) {
                w.Combo2->setCurrentIndex(w.Combo2->findText(expected::kLeaveType));
                // Index 1 is leave by the hour and 0 a whole day. Setting the index is followed by
                // the handler call so that the window adapts before the dates are filled in.
                w.Combo1->setCurrentIndex(l.hours ? 1 : 0);
                w.Combo1_Click();
                w.DTPicker1->setDate(QDate::fromString(l.date, Qt::ISODate));
                w.DTPicker2->setDate(QDate::fromString(l.date, Qt::ISODate));
                // Only leave by the hour has times and amounts to fill in. For a whole day those
                // fields are left as they are.
                if (l.hours) {
                    w.DTPicker3->setTime(QTime::fromString(l.from, "HH:mm"));
                    w.DTPicker4->setTime(QTime::fromString(l.to, "HH:mm"));
                    w.Text1->setText(l.minutes);
                    w.Text3->setText(l.workdays);
                }
                w.Text2->setText("flu");
                tickOnly(w, staffName(l.code));
                w.Toolbar1_ButtonClick(2);
            }
        });
        menu(3, 1);
        // Only printed: whether the leave arrived is decided later by checkResults(), in Grid_QJ
        // and in the stored leave rows.
        std::printf("leave prompts: %s\n", prompts.messages().join(" | ").toStdString().c_str());
        prompts.clear();

        step = "manual punch";
        whenShown<records::TA_QianKa>([this](records::TA_QianKa& w) {
            for (const auto& m : expected::kManualPunches) {
                // The punch types count from 1 and the list from 0, so clock-in (1) is index 0.
                w.Combo1->setCurrentIndex(m.state - 1);
                const QDateTime t = QDateTime::fromString(m.when, "yyyy-MM-dd HH:mm");
                w.DTPicker1->setDate(t.date());
                w.DTPicker3->setTime(t.time());
                tickOnly(w, staffName(m.code));
                w.Toolbar1_ButtonClick(2);
            }
        });
        menu(3, 3);
        std::printf("manual punch prompts: %s\n", prompts.messages().join(" | ").toStdString().c_str());
        prompts.clear();

        step = "overtime registration";
        whenShown<records::TA_JiaBan>([this](records::TA_JiaBan& w) {
            for (const auto& o : expected::kOvertime) {
                // Finds the period by name, so it must have been created by periodsAndShifts().
                w.Combo1->setCurrentIndex(w.Combo1->findText(o.period));
                w.DTPicker1->setDate(QDate::fromString(o.date, Qt::ISODate));
                w.DTPicker2->setDate(QDate::fromString(o.date, Qt::ISODate));
                tickOnly(w, staffName(o.code));
                w.Toolbar1_ButtonClick(2);
            }
        });
        menu(3, 5);
        std::printf("overtime prompts: %s\n", prompts.messages().join(" | ").toStdString().c_str());
        prompts.clear();
    }

    // 8. The statistics run over the range for the ticked staff.
    Run_Copy statistics(const QDate& from, const QDate& to, std::function<void(calculation::TA_End_View&)> onViewer = {})
    {
        step = "statistics run" + runSuffix;
        Run_Copy out;
        whenShown<calculation::TA_End>([&, from, to](calculation::TA_End& w) {
            w.DTPicker1->setDate(from);
            w.DTPicker2->setDate(to);
            for (int r = 1; r < w.Grid1->rows(); ++r) w.Grid1->setText(r, 2, "1");
            // The grids are copied inside the handler, while the viewer exists, and before
            // onViewer may change anything in it. The caller works with the copies after the
            // window has closed.
            whenShown<calculation::TA_End_View>([&out, onViewer](calculation::TA_End_View& v) {
                out.shown = true;
                out.cq = tessaly::testing::copyOf("Grid_CQ", *v.Grid_CQ);
                out.qq = tessaly::testing::copyOf("Grid_QQ", *v.Grid_QQ);
                out.jb = tessaly::testing::copyOf("Grid_JB", *v.Grid_JB);
                out.qj = tessaly::testing::copyOf("Grid_QJ", *v.Grid_QJ);
                out.day = tessaly::testing::copyOf("Grid_Day", *v.Grid_Day);
                out.sum = tessaly::testing::copyOf("Grid_Sum", *v.Grid_Sum);
                if (onViewer) onViewer(v);
            });
            w.Toolbar1_ButtonClick(3);
        });
        menu(2, 8);
        // Not fatal: without a viewer the empty copy is returned, and the checks that follow
        // report their missing rows.
        EXPECT_TRUE(out.shown) << "step \"" << step.toStdString() << "\": no result viewer; "
                               << prompts.messages().join("|").toStdString();
        // With an onViewer the messages are left to the caller, since its actions may cause some
        // of their own. exportsReadBack() compares them and screenshots() clears them.
        if (!onViewer) expectMessages({});
        return out;
    }

    // Uses the short format of the default locale, so the expected dates follow the settings the
    // test runs under.
    static QString shortDate(const char* iso) { return QLocale().toString(QDate::fromString(iso, Qt::ISODate), QLocale::ShortFormat); }
    static QString label(const expected::Day_Row& d) { return QString("%1 %2 %3").arg(d.code).arg(d.date, d.period); }
    // The expected row's texts in Grid_CQ's columns 7, 9, 11 to 20.
    static QStringList cqFigures(const expected::Day_Row& d)
    {
        // The positions matter to other methods: Grid_Day shows these twelve texts in the same
        // order in its columns 3 to 14, and figureSums() adds up the entries from index 5 on.
        return {d.period, d.in, d.out, d.otIn, d.otOut, d.work, d.overtime, d.shortTime, d.late, d.early, d.absent, d.leave};
    }
    static QString staffName(int code)
    {
        for (const auto& s : expected::kStaff)
            if (s.code == code) return QString::fromUtf8(s.name);
        return {};
    }
    static QString staffDept(int code)
    {
        for (const auto& s : expected::kStaff)
            if (s.code == code) return QString::fromUtf8(s.dept);
        return {};
    }
    // Hundredths of a figure text, as the stored results hold them.
    static QString hundredths(const QString& figure)
    {
        // Rounds after multiplying, because a decimal such as 7.67 has no exact binary form; it
        // gives "767". An empty figure counts as "0".
        return QString::number(qRound64(figure.isEmpty() ? 0.0 : figure.toDouble() * 100));
    }

    // Every figure of the result grids, the stored results and the punch states against the table.
    void checkResults(const Run_Copy& r)
    {
        // The stored results are checked under a longer step name, so the original is kept and put
        // back at the end.
        const QString stepName = step;
        // Grid_CQ: the period rows in order, then each employee's subtotal.
        std::vector<int> periodRows;
        // Rows 0 and 1 are headings. Rows with no staff number in column 2, such as subtotals, are
        // not period rows.
        for (int row = 2; row < r.cq.count(); ++row)
            if (!r.cq.text(row, 2).trimmed().isEmpty()) periodRows.push_back(row);
        const int expectedCount = static_cast<int>(std::size(expected::kDays));
        expectText("Grid_CQ", "-", "period rows", QString::number(expectedCount), QString::number(periodRows.size()));
        // Matched by position with the twelve texts of cqFigures(). The columns 8 and 10 in
        // between are not compared.
        static const int cqCols[] = {7, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
        // A wrong number of rows has been reported just above. Only the rows present on both sides
        // are compared, which keeps both indexes in range.
        for (int k = 0; k < std::min<int>(expectedCount, static_cast<int>(periodRows.size())); ++k) {
            const auto& d = expected::kDays[k];
            const int row = periodRows[static_cast<std::size_t>(k)];
            const QString at = QString("%1 (%2)").arg(row).arg(label(d));
            expectText("Grid_CQ", at, r.cq.text(0, 1), staffName(d.code), r.cq.text(row, 1));
            expectText("Grid_CQ", at, r.cq.text(0, 2), QString::number(d.code), r.cq.text(row, 2));
            expectText("Grid_CQ", at, r.cq.text(0, 3), staffDept(d.code), r.cq.text(row, 3));
            expectText("Grid_CQ", at, r.cq.text(0, 4), shortDate(d.date), r.cq.text(row, 4));
            expectText("Grid_CQ", at, r.cq.text(0, 6), d.type, r.cq.text(row, 6));
            const QStringList want = cqFigures(d);
            for (int c = 0; c < 12; ++c)
                expectText("Grid_CQ", at, r.cq.text(0, cqCols[c]), want[c], r.cq.text(row, cqCols[c]));
        }

        // Grid_Day: each period row under its "department--------date" header.
        QString header;
        int dayRows = 0;
        // A header row applies to the rows after it until the next header. The grid is grouped by
        // department and day, so expected rows are looked up by number, period and header and not
        // by position.
        for (int row = 2; row < r.day.count(); ++row) {
            if (r.day.text(row, 1).contains("--------")) {
                header = r.day.text(row, 1);
                continue;
            }
            if (r.day.text(row, 2).isEmpty()) continue;
            ++dayRows;
            const expected::Day_Row* match = nullptr;
            for (const auto& d : expected::kDays)
                if (QString::number(d.code) == r.day.text(row, 2) && QString(d.period) == r.day.text(row, 3) &&
                    header == staffDept(d.code) + "--------" + shortDate(d.date))
                    match = &d;
            if (!match) {
                ADD_FAILURE() << where("Grid_Day", QString::number(row), "-") << ": no expected row for "
                              << r.day.rows[static_cast<std::size_t>(row)].join("|").toStdString() << " under " << header.toStdString();
                continue;
            }
            const QStringList want = cqFigures(*match);
            for (int c = 3; c <= 14; ++c)
                expectText("Grid_Day", QString("%1 (%2)").arg(row).arg(label(*match)), r.day.text(0, c), want[c - 3], r.day.text(row, c));
        }
        expectText("Grid_Day", "-", "period rows", QString::number(expectedCount), QString::number(dayRows));

        // Grid_QQ: one row per period with lateness, early leave or absence, in Grid_CQ's order.
        std::vector<const expected::Day_Row*> exceptions;
        // Tests the first character, so it asks whether the text is non-empty. In the table these
        // are 5 March (late), 6 March (early) and 8 March (absent).
        for (const auto& d : expected::kDays)
            if (*d.late || *d.early || *d.absent) exceptions.push_back(&d);
        int qq = 0;
        for (int row = 2; row < r.qq.count(); ++row) {
            if (r.qq.text(row, 2).isEmpty()) continue;
            // Extra rows are still counted, so the comparison of the row counts at the end fails
            // as well.
            if (qq >= static_cast<int>(exceptions.size())) {
                ADD_FAILURE() << where("Grid_QQ", QString::number(row), "-") << ": unexpected row "
                              << r.qq.rows[static_cast<std::size_t>(row)].join("|").toStdString();
                ++qq;
                continue;
            }
            const auto& d = *exceptions[static_cast<std::size_t>(qq++)];
            const QString at = QString("%1 (%2)").arg(row).arg(label(d));
            const QStringList want{QString::number(d.code), shortDate(d.date), d.period, d.in, d.out, d.late, d.early, d.absent};
            const int cols[] = {2, 4, 7, 9, 11, 12, 13, 14};
            for (int c = 0; c < 8; ++c) expectText("Grid_QQ", at, r.qq.text(0, cols[c]), want[c], r.qq.text(row, cols[c]));
        }
        expectText("Grid_QQ", "-", "rows", QString::number(exceptions.size()), QString::number(qq));

        // Grid_Sum: one row per employee.
        for (const auto& s : expected::kSums) {
            int row = -1;
            for (int k = 2; k < r.sum.count(); ++k)
                if (r.sum.text(k, 2) == QString::number(s.code)) row = k;
            if (row < 0) {
                ADD_FAILURE() << where("Grid_Sum", QString::number(s.code), "-") << ": no row";
                continue;
            }
            // The figures begin in column 6, so figures[0], the work days, is compared with column
            // 6 and each further one with the next column.
            for (int c = 0; c < s.figures.size(); ++c)
                expectText("Grid_Sum", QString("%1 (%2)").arg(row).arg(s.code), r.sum.text(0, 6 + c), s.figures[c], r.sum.text(row, 6 + c));
        }

        // Subtotal and total rows: the sums of the table's figures.
        checkSums(r);

        // Grid_JB and Grid_QJ.
        checkRows(r.jb, 2, expected::kOvertimeRows, {2, 4, 7, 8, 9, 10, 11});
        // Grid_QJ has one heading row and Grid_JB two, hence the different first rows.
        checkRows(r.qj, 1, expected::kLeaveRows, {2, 4, 6, 7, 8, 9, 10, 13});
        // Columns 11 and 12 must repeat column 10 of the same row, so the grid is compared with
        // itself here and not with the table.
        for (int row = 1; row < r.qj.count(); ++row)
            for (int c : {11, 12})
                expectText("Grid_QJ", QString::number(row), r.qj.text(0, c), r.qj.text(row, 10), r.qj.text(row, c));

        // Stored day results: per employee and day, the sums of the day's period rows in hundredths.
        step = stepName + " / stored";
        // Each table row is compared directly with the stored row of its employee and date. That
        // requires kDays to have no more than one period per employee and day, and the row count
        // below rests on the same rule. For 5 March the first four values are 800, 780, 0 and 20.
        for (const auto& d : expected::kDays) {
            const QStringList got = rowsOf("SELECT Sum_YD, Sum_SD, Sum_Kuang, Sum_Chi, Sum_Tui, Sum_Jia, Sum_JiaLei_2 "
                                           "FROM TA_Day_End WHERE Per_Code = ? AND QJ_Date = ?",
                                           {d.code, QString(d.date)});
            const QStringList want{hundredths(d.due), hundredths(d.work), hundredths(d.absent), hundredths(d.late),
                                   hundredths(d.early), hundredths(d.overtime), hundredths(d.leave)};
            expectText("TA_Day_End", label(d), "Sum_YD|Sum_SD|Sum_Kuang|Sum_Chi|Sum_Tui|Sum_Jia|Sum_JiaLei_2 (Sick)",
                       want.join("|"), got.join(";"));
        }
        expectText("TA_Day_End", "-", "rows", QString::number(std::size(expected::kDays)),
                   QString::number(number("SELECT COUNT(*) FROM TA_Day_End")));
        // Stored leave results: one per Grid_QJ row.
        for (const QStringList& l : expected::kLeaveRows) {
            expectText("TA_QJ_End", l[0] + " " + l[1], "QJ_Type|QJ_Unit|Time_B|Time_E|ZH_Time",
                       QStringList{l[2], l[3], l[4], l[5], l[6]}.join("|"),
                       rowsOf("SELECT QJ_Type, QJ_Unit, Time_B, Time_E, ZH_Time FROM TA_QJ_End WHERE Per_Code = ? AND QJ_Date = ?",
                              {l[0].toInt(), l[1]})
                           .join(";"));
        }
        // Punch states: the terminal's, the USB disk's and the manual ones.
        std::vector<expected::Stated_Punch> all(expected::kPunches.begin(), expected::kPunches.end());
        all.insert(all.end(), expected::kUsbPunches.begin(), expected::kUsbPunches.end());
        for (const auto& m : expected::kManualPunches) all.push_back({{m.code, m.state, m.when}, m.runState});
        // Stored times have seconds, so ":00" is added to find the punch. A missing punch gives an
        // empty text and one stored twice gives two states, so both fail.
        for (const auto& p : all) {
            const QString when = QString(p.punch.when) + ":00";
            expectText("TA_Record_Info", QString("%1 %2").arg(p.punch.enroll).arg(when), "R_State", QString::number(p.state),
                       rowsOf("SELECT R_State FROM TA_Record_Info WHERE Per_Code = ? AND Date_Time = ?", {p.punch.enroll, when})
                           .join(","));
        }
        step = stepName;
    }

    // The sum of figure texts as the grids write it (shortest decimal, hundredths); empty when
    // no text is a number and `always` is false.
    static QString sumOf(const QStringList& figures, bool always)
    {
        // Adds whole hundredths so that binary rounding can't build up: 800 + 780 + 767 + 800 is
        // 3147, written as "31.47".
        qint64 hundredths = 0;
        bool any = false;
        for (const QString& f : figures) {
            if (f.trimmed().isEmpty()) continue;
            any = true;
            hundredths += qRound64(f.toDouble() * 100);
        }
        if (!any && !always) return {};
        // Trailing zeros go only while a decimal point is present, so "40.00" ends as "40" and
        // doesn't lose the zero of the whole number.
        QString text = QString::number(static_cast<double>(hundredths) / 100.0, 'f', 2);
        while (text.contains('.') && (text.endsWith('0') || text.endsWith('.'))) text.chop(1);
        return text;
    }
    // The seven figures (work .. leave) of the table rows that pass the filter, summed.
    static QStringList figureSums(const std::function<bool(const expected::Day_Row&)>& take, bool always)
    {
        QStringList out;
        // The seven figures are the entries 5 to 11 of cqFigures(), from work to leave, so the
        // offset has to follow any change of order there.
        for (int k = 0; k < 7; ++k) {
            QStringList column;
            for (const auto& d : expected::kDays)
                if (take(d)) column << cqFigures(d)[5 + k];
            out << sumOf(column, always);
        }
        return out;
    }
    void checkSums(const Run_Copy& r)
    {
        // Grid_CQ: a subtotal after each employee's rows, the total last; always numbers.
        int employee = 0;
        // Subtotal rows carry no staff number, so they are assigned to the employees in the order
        // of kStaff. The index is capped at the last employee: surplus subtotals stay in range
        // here and are reported by the count below.
        for (int row = 2; row < r.cq.count(); ++row) {
            const QString label = r.cq.text(row, 13);
            if (label != "Subtotal" && label != "Total") continue;
            QStringList want;
            if (label == "Subtotal") {
                const int code = expected::kStaff[static_cast<std::size_t>(std::min<int>(employee, expected::kStaff.size() - 1))].code;
                ++employee;
                want = figureSums([code](const expected::Day_Row& d) { return d.code == code; }, true);
            } else {
                want = figureSums([](const expected::Day_Row&) { return true; }, true);
            }
            for (int c = 0; c < 7; ++c)
                expectText("Grid_CQ", QString("%1 (%2 %3)").arg(row).arg(label).arg(employee), r.cq.text(0, 14 + c), want[c],
                           r.cq.text(row, 14 + c));
        }
        expectText("Grid_CQ", "-", "subtotal rows", QString::number(expected::kStaff.size()), QString::number(employee));

        // Grid_Day: a subtotal after each department and date group (empty where no figure was
        // added), the total last.
        QString header;
        for (int row = 2; row < r.day.count(); ++row) {
            const QString text = r.day.text(row, 1);
            if (text.contains("--------")) {
                header = text;
                continue;
            }
            const QString label = r.day.text(row, 7);
            if (label != "Subtotal" && label != "Total") continue;
            // A group's subtotal covers the rows whose department and date form the current
            // header, and it stays empty where none has a figure. The total covers the whole table
            // and shows 0 for a column without figures.
            const QStringList want =
                label == "Total" ? figureSums([](const expected::Day_Row&) { return true; }, true)
                                 : figureSums([&header](const expected::Day_Row& d) {
                                       return header == staffDept(d.code) + "--------" + shortDate(d.date);
                                   },
                                              false);
            for (int c = 0; c < 7; ++c)
                expectText("Grid_Day", QString("%1 (%2 %3)").arg(row).arg(label, header), r.day.text(0, 8 + c), want[c],
                           r.day.text(row, 8 + c));
        }

        // Grid_Sum: a subtotal per department, the total last.
        QString dept;
        for (int row = 2; row < r.sum.count(); ++row) {
            const QString first = r.sum.text(row, 1);
            // A department row has a text in column 1 and nothing in column 2. Its name ends at
            // the first run of eight spaces, so whatever follows is cut off before the comparison
            // with staffDept().
            if (!first.isEmpty() && first != "Subtotal" && first != "Total" && r.sum.text(row, 2).isEmpty()) {
                dept = first.section("        ", 0, 0);
                continue;
            }
            const QString label = r.sum.text(row, 2);
            if (label != "Subtotal" && label != "Total") continue;
            // The first summary row sets the number of columns, so every entry in kSums must have
            // at least as many figures.
            for (int c = 0; c < expected::kSums[0].figures.size(); ++c) {
                QStringList column;
                for (const auto& s : expected::kSums)
                    if (label == "Total" || staffDept(s.code) == dept) column << s.figures[c];
                expectText("Grid_Sum", QString("%1 (%2 %3)").arg(row).arg(label, dept), r.sum.text(0, 6 + c),
                           sumOf(column, true), r.sum.text(row, 6 + c));
            }
        }
    }

    // Rows of a grid against a table whose columns are the given grid columns; a date column
    // (4) holds an ISO date in the table.
    void checkRows(const tessaly::testing::Grid_Copy& g, int first, const std::vector<QStringList>& want, const std::vector<int>& cols)
    {
        // Every row after the headings counts, so this suits only grids without subtotal rows.
        const int got = g.count() - first;
        expectText(g.name, "-", "rows", QString::number(want.size()), QString::number(got));
        for (int k = 0; k < std::min<int>(got, static_cast<int>(want.size())); ++k) {
            const int row = first + k;
            for (std::size_t c = 0; c < cols.size(); ++c) {
                // A table row lists its texts in the order of `cols`, with the staff number and
                // the date first, as those two name the row in failures. Dates are turned into the
                // form the grid shows before comparing.
                const QString w = cols[c] == 4 ? shortDate(want[k][c].toLatin1().constData()) : want[k][c];
                expectText(g.name, QString("%1 (%2 %3)").arg(row).arg(want[k][0], want[k][1]), g.text(0, cols[c]), w,
                           g.text(row, cols[c]));
            }
        }
    }

    void dump(const Run_Copy& r)
    {
        // Prints the grids and stored rows only on request. The test calls it before
        // checkResults(), so the output is there when a check fails.
        if (qEnvironmentVariableIsEmpty("TESSALY_ACCEPTANCE_DUMP")) return;
        for (const auto* g : {&r.cq, &r.qq, &r.jb, &r.qj, &r.day, &r.sum}) {
            std::printf("== %s\n", g->name.toStdString().c_str());
            for (int k = 0; k < g->count(); ++k) std::printf("%2d: %s\n", k, g->rows[static_cast<std::size_t>(k)].join(" | ").toStdString().c_str());
        }
        for (const QString& row : rowsOf("SELECT Per_Code, Date_Time, In_Out, R_State FROM TA_Record_Info ORDER BY Date_Time, Per_Code"))
            std::printf("punch %s\n", row.toStdString().c_str());
        for (const QString& row : rowsOf("SELECT * FROM TA_Day_End ORDER BY Per_Code, QJ_Date"))
            std::printf("dayend %s\n", row.toStdString().c_str());
        for (const QString& row : rowsOf("SELECT * FROM TA_QJ_End ORDER BY Per_Code, QJ_Date"))
            std::printf("qjend %s\n", row.toStdString().c_str());
    }
};

// The whole scenario runs separately for each engine, and engineName gives each run its name.
INSTANTIATE_TEST_SUITE_P(Engines, MonthTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

} // namespace

TEST_P(MonthTest, AMonthOfASmallCompanyEndToEnd)
{
    startAndLogIn();
    // A fatal assertion in the step ends only that step. Without this return the test would go on
    // with no main window.
    if (HasFatalFailure()) return;
    // The PostgreSQL run also starts on the fresh folder first and moves to the server database
    // from inside the program.
    if (GetParam() == db::Engine::Postgres) {
        makeServerDatabase();
        if (HasFatalFailure()) return;
    }
    // The order follows what each step needs: operators() the departments, schedules() the staff
    // and shifts, terminal() the staff, collect() the punches that terminal() leaves, and
    // recordWindows() the leave type and periods. From here on a failed step doesn't stop the ones
    // after it.
    personnel();
    importStaff();
    operators();
    rules();
    periodsAndShifts();
    holiday();
    schedules();
    terminal();
    collect();
    usbImport();
    recordWindows();
    const Run_Copy run = statistics(expected::kFirst, expected::kLast);
    dump(run);
    checkResults(run);
    punchExport();
    exportsReadBack();

    collectAgain();
    runSuffix = " after the second collection";
    // The same table is expected again, which shows that neither a repeated collection nor a
    // repeated statistics run changes a figure.
    checkResults(statistics(expected::kFirst, expected::kLast));

    if (GetParam() == db::Engine::Sqlite) {
        backupAndRestore();
        runSuffix = " after the restore";
        // The figures match again only if the restore has brought back the deleted employee along
        // with the punches and schedules.
        checkResults(statistics(expected::kFirst, expected::kLast));
    }
    // Cleared so that the statistics runs made for the pictures aren't named after the restore.
    runSuffix.clear();
    screenshots();
    clerk();
}
