/*
 * Registers an overtime period for the ticked employees on each day of a date range, and lists or
 * deletes such registrations. The window collects period, dates and ticks; Add replaces the stored
 * rows in one transaction, while Open_View builds the view, which reads the window's pickers and
 * ticks directly whenever it loads. Listing and deleting share the query text in kDelete, so the
 * columns the view keeps are the ones a delete reads again to compare.
 */
#include "app/records/ta_jiaban.h"
#include "app/core/helpers.h"
#include "app/core/state.h"
#include "app/core/station_wait.h"
#include "platform/db/bulk_write.h"
#include "platform/db/connection.h"
#include "platform/db/loaded_row.h"
#include "platform/ui/prompts.h"
#include "tessaly/grid/flex_grid.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>

namespace tessaly::records {
namespace {

// The indexes 2 and 3 are the ones TA_JiaBan::Own_Button tests, so they change together.
const Window_Frame kFrame{
    "TA_JiaBan",
    {"员工加班登记", "Staff OT Register"},
    {{2, {"添加加班", "Append"}},
     {3, {"查看删除加班", "Search/Delete"}}},
    "Pls input staff name/No:",
    "Search staff",
    {"请选择员工!", "Pls select staff!"},
    820,
    560};

// The headings stand in the order of the fields TA_JiaBan_View::Form_Load gives to Add_Row: eight
// of each, the blank first one over the hidden ID, the second over the ticks. A new column goes in
// both places, and the date must stay column 6 for the cell data set there.
const View_Frame kViewFrame{
    "TA_JiaBan_View",
    {"查看删除员工加班登记", "Search/Delete Staff OT Register"},
    {{4, {"删除加班登记", "Delete"}}},
    {"    ------    员工加班登记", "    ------    Staff OT Register"},
    {{"", ""},
     Heading_Select,
     Heading_Name,
     Heading_Code,
     Heading_Dept,
     Heading_Date,
     Heading_Week,
     {"加班时间段", "OT Timetable"}},
    400,
    1,
    true,
    980,
    520};

// A listed registration: what its row shows, and its period's key; a delete acts only on rows
// still so.
const Delete_Texts kDelete{"TA_JiaBan",
                           db::WriteLock::Registrations,
                           "SELECT j.ID, j.User_ID, j.Date_Time, t.BD_Name, j.Time_ID FROM TA_JiaBan j "
                           "INNER JOIN TA_TimeTable t ON j.Time_ID = t.BD_ID",
                           "j.ID",
                           {"请选择要删除的加班登记.", "Pls select OT register."},
                           {"确定删除 [ ", "Are you sure to delete [ "},
                           {" ] 条加班登记吗?", " ] OT register?"},
                           true};

void Warn(QWidget* parent, const Lang_Text& t) { ui::prompts().message(t.text(), ui::Icon::Warning, ui::Buttons::Ok, parent); }

} // namespace

TA_JiaBan::TA_JiaBan(QWidget* parent)
    : Record_Window(kFrame, parent)
{
    DTPicker1 = New_Date_Picker(QStringLiteral("DTPicker1"), Fields);
    DTPicker2 = New_Date_Picker(QStringLiteral("DTPicker2"), Fields);
    Line1 = new QFrame(Fields);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setFrameShape(QFrame::HLine);
    Line1->setFixedWidth(16);
    Combo1 = new QComboBox(Fields);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setMinimumWidth(160);
    Label1 = new QLabel(Fields);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(Fields);
    Label2->setObjectName(QStringLiteral("Label2"));
    auto* row = new QHBoxLayout(Fields);
    row->setContentsMargins(4, 2, 4, 2);
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, DTPicker1, Line1, DTPicker2}) row->addWidget(w);
    row->addSpacing(24);
    row->addWidget(Label2);
    row->addWidget(Combo1);
    row->addStretch(1);
    // Comes last because it writes to the labels, pickers and combo created above.
    Form_Load();
}

void TA_JiaBan::Form_Load()
{
    Frame_Captions();
    const bool zh = Chinese();
    Label1->setText(u8(zh ? "加班日期" : "OT Time"));
    Label2->setText(u8(zh ? "加班时间段" : "OT Timetable"));
    // Read once for both pickers, so a load across midnight cannot start them on different days.
    const QDate today = core::Now().date();
    DTPicker1->setDate(today);
    DTPicker2->setDate(today);
    Fill_Periods();
    Picker->Load();
}

// Runs at load and again after a refused save. The list is cleared outside the guard, so a failed
// query leaves it empty and Add then stops at its first test.
void TA_JiaBan::Fill_Periods()
{
    Combo1->clear();
    core::Guarded(this, [&] {
        const db::Recordset rs = Cn_Main().query(
            QStringLiteral("SELECT BD_ID, BD_Name FROM TA_TimeTable WHERE Be_Del = 0 AND Be_JiaBan = 1 ORDER BY BD_ID"));
        // The name is the item's text and BD_ID its data; Add takes both back from the selected
        // item.
        for (int r = 0; r < rs.recordCount(); ++r) Combo1->addItem(rs.row(r).at(1).toString(), rs.row(r).at(0).toLongLong());
    });
    // A refill selects the first period, not the one chosen before it.
    if (Combo1->count() > 0) Combo1->setCurrentIndex(0);
}

void TA_JiaBan::Add()
{
    Combo1->setFocus();
    if (Combo1->count() == 0 || Combo1->currentIndex() < 0) {
        Warn(this, {"请选择加班时间段!", "Pls select OT Timetable!"});
        return;
    }
    const QDate from = DTPicker1->date();
    const QDate to = DTPicker2->date();
    // Equal dates pass and mean a single day.
    if (from > to) {
        Warn(this, {"日期段错误!", "Timetable wrong!"});
        DTPicker1->setFocus();
        return;
    }
    const int count = Count_Ticks();
    if (count == 0) {
        Warn(this, {"请选择要登记加班的员工.", "Pls select staff."});
        return;
    }
    const QString n = QString::number(count);
    const QString period = Combo1->currentText();
    const QString question =
        Chinese() ? u8("确定为 [ ") + n + u8(" ] 个员工添加在 [ ") + Short_Date(from) + u8(" 至 ") + u8(" ") + Short_Date(to) +
                        u8(" ] 的 [ ") + period + u8(" ] 吗?")
                  : QStringLiteral("Are you sure to append [ ") + n + QStringLiteral(" ] staff from [ ") + Short_Date(from) +
                        QStringLiteral(" to ") + QStringLiteral(" ") + Short_Date(to) + QStringLiteral(" ] for [ ") + period +
                        QStringLiteral(" ] ?");
    if (ui::prompts().message(question, ui::Icon::None, ui::Buttons::OkCancel, this) != ui::Answer::Ok) return;
    const qint64 timeId = Combo1->currentData().toLongLong();
    const std::vector<personnel::Picked_Staff> shown = Ticked();
    // Each id once, in grid order: ids 7, 9, 7 give 7, 9. A repeated id would insert the same
    // employee's days twice, since the delete runs once, before all inserts.
    std::vector<qint64> staff;
    for (const personnel::Picked_Staff& p : shown)
        if (std::find(staff.begin(), staff.end(), p.id) == staff.end()) staff.push_back(p.id);
    // One transaction under the registrations' lock: a day's old registration is deleted before
    // the new one is inserted, and neither a failure in between nor another station registering
    // the same days at once leaves an employee-day with none or two. The period and the ticked
    // employees are checked there too, under their own kinds' locks: a period another station
    // deleted, renamed or made no overtime period, or an employee it renamed, renumbered, moved
    // or deleted since the window showed them, is refused, and the window shows them as stored now.
    const bool done = core::Guarded(
        this,
        [&] {
            db::Connection& cn = Cn_Main();
            db::Transaction tx(cn, {db::WriteLock::Staff, db::WriteLock::Setup, db::WriteLock::Registrations},
                               core::Station_Wait_Notice(this));
            // The condition repeats the one in Fill_Periods, so a period passes only while the
            // list would still offer it; change both together.
            db::checkShownNames(cn, QStringLiteral("TA_TimeTable"), QStringLiteral("BD_ID"), QStringLiteral("BD_Name"),
                                {{timeId, period}}, QStringLiteral("Be_Del = 0 AND Be_JiaBan = 1"));
            // Takes the rows as shown, not the bare ids, because names, numbers and departments
            // are compared too. Its refusal makes the handler below reload the staff grid; a
            // refusal of the period, thrown before this call, makes it run Fill_Periods instead.
            Check_Ticked(cn, shown);
            // Time_ID is not in the condition: any period registered for these employees from the
            // first to the last day, both included, is replaced. An employee holding period 2 on a
            // day who is now given period 5 keeps only 5.
            db::runForKeys(cn, QStringLiteral("DELETE FROM TA_JiaBan WHERE Date_Time >= ? AND Date_Time <= ? AND User_ID IN (%1)"),
                           db::BoundValues().text(Stored_Date(from)).text(Stored_Date(to)), staff);
            // The column order here is the order in which the loop binds its values.
            db::BulkInsert insert(cn, QStringLiteral("TA_JiaBan"), {QStringLiteral("User_ID"), QStringLiteral("Time_ID"),
                                                                     QStringLiteral("Date_Time")});
            db::BoundValues row;
            for (const qint64 id : staff) {
                // Two employees from 3 to 5 March give 2 x 3 = 6 rows.
                for (QDate d = from; d <= to; d = d.addDays(1)) {
                    row.clear();
                    insert.add(row.number(id).number(timeId).text(Stored_Date(d)));
                }
            }
            // Must precede the commit, or rows it writes would fall outside the transaction.
            insert.finish();
            tx.commit();
        },
        [this] { Reload_Refused([this] { Fill_Periods(); }); });
    if (done)
        ui::prompts().message(u8(Chinese() ? "操作完成!" : "Operation done!"), ui::Icon::Information, ui::Buttons::Ok, this);
}

// The view takes its range straight from the pickers, and a reversed one would match no rows, so
// it is refused here first.
void TA_JiaBan::Open_View()
{
    if (DTPicker1->date() > DTPicker2->date()) {
        Warn(this, {"日期段错误!", "Timetable wrong!"});
        DTPicker1->setFocus();
        return;
    }
    // The qualifier is needed because this class's own Open_View hides the inherited one. The view
    // is built only after the base has found a tick.
    Record_Window::Open_View([this] { return std::make_unique<TA_JiaBan_View>(*this); });
}

void TA_JiaBan::Own_Button(int index)
{
    if (index == 2) Add();
    else if (index == 3) Open_View();
}

// opener_ gives the view the window's date pickers, which the base's Record_Window reference
// lacks; it is set before Form_Load reads them.
TA_JiaBan_View::TA_JiaBan_View(TA_JiaBan& opener)
    : Record_View(kViewFrame, opener), opener_(opener)
{
    Form_Load();
}

// Also runs again after a refused delete, with the window's dates and ticks as they are then.
// Begin_Load and End_Load stay outside the guard, so a failed query still ends with redraw on and
// just the headings.
void TA_JiaBan_View::Form_Load()
{
    Begin_Load();
    core::Guarded(this, [&] {
        // One query; each ticked employee's rows are picked from it by User_ID.
        const db::Recordset rs = Cn_Main().query(
            QString::fromLatin1(kDelete.listed) +
                QStringLiteral(" WHERE j.Date_Time >= ? AND j.Date_Time <= ? ORDER BY j.Date_Time, j.ID"),
            {Stored_Date(opener_.DTPicker1->date()), Stored_Date(opener_.DTPicker2->date())});
        // Key column 1, counted from 0, is User_ID in kDelete's query. Rows come grouped by
        // employee, each group by date and then ID. Be_Del is not tested, so registrations of a
        // period marked deleted are listed too.
        For_Each_Ticked_Row(rs, 1, opener_.Ticked(), [&](const personnel::Picked_Staff& p, const std::vector<QVariant>& v) {
            const QString stored = v[2].toString();
            const QDate date = QDate::fromString(stored, QStringLiteral("yyyy-MM-dd"));
            // Every row starts unticked ("0"). A stored text that is not a yyyy-MM-dd date is
            // shown as it is, with an empty weekday.
            const int row = Add_Row({v[0].toString(), QStringLiteral("0"), p.name, p.code, p.dept,
                                     date.isValid() ? Short_Date(date) : stored,
                                     date.isValid() ? core::Week_Name(date) : QString(), v[3].toString()});
            Grid1->setCellData(row, 6, stored);
            // Keeps the whole result row, including the undisplayed Time_ID, so a delete also
            // notices a registration moved to another period of the same name.
            Keep_Listed(v[0].toLongLong(), v, p);
        });
    });
    End_Load();
}

void TA_JiaBan_View::Own_Button(int index)
{
    if (index == 4) Delete_Ticked(kDelete);
}

} // namespace tessaly::records
