/*
 * Stores one manual punch for each ticked employee at a chosen second, and lists and deletes the
 * punches stored that way. Add reads the fields, asks for confirmation, then tests for duplicates
 * and inserts in a single transaction, so the test still holds when the rows go in. The view takes
 * the ticks and the state texts from the window that opened it and keeps a reference to it, so
 * that window has to outlive the view. Both halves meet in the mark R_Qian = 1: Add writes it and
 * the view selects by it.
 */
#include "app/records/ta_qianka.h"
#include "app/core/helpers.h"
#include "app/core/state.h"
#include "app/core/station_wait.h"
#include "platform/db/bulk_write.h"
#include "platform/db/connection.h"
#include "platform/ui/prompts.h"
#include "tessaly/grid/flex_grid.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QSet>
#include <QTimeEdit>

namespace tessaly::records {
namespace {

const Window_Frame kFrame{
    "TA_QianKa",
    {"忘记签到/签退处理", "Forget to C-In/Out"},
    {{2, {"添加签到/签退", "Append"}},
     {3, {"查看删除签到/签退", "Search/Del"}}},
    "Pls input staff name/No:",
    "Search Staff",
    {"请选择员工!", "Please select staff!"},
    820,
    560};

// The headings stand in the order in which the view's Form_Load passes its texts to Add_Row, with
// the record ID and the tick value first. A column moved here has to move there too, along with
// the column number given to setCellData.
const View_Frame kViewFrame{
    "TA_QianKa_View",
    {"查看删除签到/签退记录", "Search/Delete C-In/Out Log"},
    {{4, {"删除签到/签退", "Delete C-In/C-Out"}}},
    {"    ------    员工签到/签退记录", "    ------    Staff C-In/Out Log"},
    {{"", ""},
     Heading_Select,
     Heading_Name,
     Heading_Code,
     Heading_Dept,
     Heading_Date,
     Heading_Week,
     {"时间", "Time"},
     {"考勤状态", "State"}},
    400,
    1,
    true,
    980,
    520};

// A listed manual punch: what its row shows, and that it is manual; a delete acts only on
// punches still so. (Its punch state, which a statistics run rewrites, is not shown.)
const Delete_Texts kDelete{"TA_Record_Info",
                           db::WriteLock::Punches,
                           "SELECT ID, Per_ID, Date_Time, R_Qian_Type, R_Qian FROM TA_Record_Info",
                           "ID",
                           {"请选择要删除的签卡记录.", "Please select."},
                           {"确定删除 [ ", "Are you sure to delete?"},
                           {" ] 条签卡记录吗?", ""},
                           false};

// The states: texts, R_Qian_Type = entry + 1, In_Out and R_State.
struct State_Entry {
    Lang_Text text;
    int inOut;
};
// The position of an entry ends up in stored data: "OT Out" is entry 3, so it is written as type 4
// with direction 2, and the view turns 4 back into the text of entry 3. Reordering the list would
// relabel punches already stored.
const State_Entry kStates[6] = {{{"上班签到", "Clock-In"}, 1}, {{"下班签退", "Clock-Out"}, 2}, {{"加班到", "OT In"}, 1},
                                {{"加班退", "OT Out"}, 2},     {{"外出", "Break"}, 1},          {{"外出回", "Resume"}, 2}};

} // namespace

TA_QianKa::TA_QianKa(QWidget* parent)
    : Record_Window(kFrame, parent)
{
    Combo1 = new QComboBox(Fields);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setMinimumWidth(120);
    DTPicker1 = New_Date_Picker(QStringLiteral("DTPicker1"), Fields);
    DTPicker3 = New_Time_Picker(QStringLiteral("DTPicker3"), Fields);
    Label1 = new QLabel(Fields);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(Fields);
    Label2->setObjectName(QStringLiteral("Label2"));
    auto* row = new QHBoxLayout(Fields);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(Label2);
    row->addWidget(Combo1);
    row->addSpacing(24);
    row->addWidget(Label1);
    row->addWidget(DTPicker1);
    row->addWidget(DTPicker3);
    row->addStretch(1);
    Form_Load();
}

void TA_QianKa::Form_Load()
{
    Frame_Captions();
    Combo1->clear();
    const bool zh = Chinese();
    Label1->setText(u8(zh ? "签到/签退时间" : "C-In/Out Time"));
    Label2->setText(u8(zh ? "考勤状态" : "State"));
    for (const State_Entry& s : kStates) Combo1->addItem(s.text.text());
    Combo1->setCurrentIndex(0);
    DTPicker1->setDate(core::Now().date());
    DTPicker3->setTime(QTime(8, 0, 0));
    Picker->Load();
}

// The single space leaves the date in the first ten characters and the time in the last eight. The
// view cuts the stored value at those places and the duplicate test compares the whole text, so
// the form must not vary.
QString TA_QianKa::Punch_Time() const { return Stored_Date(DTPicker1->date()) + QLatin1Char(' ') + Stored_Time(DTPicker3->time()); }

int TA_QianKa::In_Out() const
{
    const int k = Combo1->currentIndex();
    // With no entry chosen the index is -1, which would read before the array; 0 then stands for
    // no direction.
    return k >= 0 && k < 6 ? kStates[k].inOut : 0;
}

void TA_QianKa::Add()
{
    // Taking the focus off a date or time field makes Qt finish an edit still being typed there,
    // before the values are read below.
    Combo1->setFocus();
    const QString punch = Punch_Time();
    const int inOut = In_Out();
    const int count = Count_Ticks();
    const bool zh = Chinese();
    if (count == 0) {
        ui::prompts().message(u8(zh ? "请选择要签卡的员工." : "Please staff."), ui::Icon::Warning, ui::Buttons::Ok, this);
        return;
    }
    const QString n = QString::number(count);
    const QString date = Short_Date(DTPicker1->date());
    const QString time = System_Time(DTPicker3->time());
    const QString state = Combo1->currentText();
    const QString question = zh ? u8("确定为 [ ") + n + u8(" ] 个员工添加在 [ ") + date + u8(" ") + u8(" ") + time + u8(" ] 的 [ ") +
                                      state + u8(" ] 吗?")
                                : QStringLiteral("Are you sure [ ") + n + QStringLiteral(" ] staff belonging to [ ") + date +
                                      QStringLiteral("  ") + time + QStringLiteral(" ] for [ ") + state + QStringLiteral(" ] ?");
    if (ui::prompts().message(question, ui::Icon::None, ui::Buttons::OkCancel, this) != ui::Answer::Ok) return;
    const int type = Combo1->currentIndex() + 1;
    const auto staff = Ticked();
    std::vector<qint64> codes;
    // codes[k] belongs to staff[k]; the insert loop relies on both lists having the same order and
    // length.
    for (const personnel::Picked_Staff& p : staff) codes.push_back(core::To_Lng(p.code));
    // The duplicate test and the inserts under the punches' lock: another station's manual punch
    // of the same second, or a collection's test for its own punches, cannot come in between.
    // The ticked employees are checked there as shown, under the Staff lock: a punch stored under
    // a staff number another station changed meanwhile would count for someone else.
    const bool done = core::Guarded(
        this,
        [&] {
            db::Connection& cn = Cn_Main();
            db::Transaction tx(cn, {db::WriteLock::Punches, db::WriteLock::Staff}, core::Station_Wait_Notice(this));
            Check_Ticked(cn, staff);
            // Only a manual punch at the same time blocks: a collected one does not.
            QSet<qint64> stored;
            // Matches on the staff number, not on Per_ID, and on the exact second: a manual punch
            // at 08:00:00 blocks another at 08:00:00 but not one at 08:00:01.
            db::runForKeys(cn,
                           QStringLiteral("SELECT Per_Code FROM TA_Record_Info WHERE R_Qian = 1 AND Date_Time = ? AND Per_Code IN (%1)"),
                           db::BoundValues().text(punch), codes, 1024,
                           [&](const db::RowReader& r) { stored.insert(r.integer(0)); });
            db::BulkInsert insert(cn, QStringLiteral("TA_Record_Info"),
                                  {QStringLiteral("Mach_Name"), QStringLiteral("Per_ID"), QStringLiteral("Per_Code"),
                                   QStringLiteral("Date_Time"), QStringLiteral("R_State"), QStringLiteral("In_Out"),
                                   QStringLiteral("R_Qian"), QStringLiteral("R_Qian_Type"), QStringLiteral("Qian_Op")});
            db::BoundValues row;
            for (size_t k = 0; k < staff.size(); ++k) {
                // An employee sharing a staff number with one listed before is skipped as well.
                if (stored.contains(codes[k])) continue;
                stored.insert(codes[k]);
                row.clear();
                // The values follow the column list above one by one. Mach_Name 0 is what the
                // attendance log shows as PC-Sign, the chosen direction goes into both R_State and
                // In_Out, and the 1 after them is R_Qian.
                insert.add(row.number(0).number(staff[k].id).number(codes[k]).text(punch).number(inOut).number(inOut).number(1)
                               .number(type).number(core::state().Login_ID));
            }
            insert.finish();
            tx.commit();
        },
        [this] { Reload_Refused(); });
    if (done) ui::prompts().message(u8(zh ? "操作完成!" : "OK!"), ui::Icon::Information, ui::Buttons::Ok, this);
}

void TA_QianKa::Own_Button(int index)
{
    if (index != 2 && index != 3) return;
    Combo1->setFocus();
    if (index == 2) Add();
    else Open_View([this] { return std::make_unique<TA_QianKa_View>(*this); });
}

TA_QianKa_View::TA_QianKa_View(TA_QianKa& opener)
    : Record_View(kViewFrame, opener), opener_(opener)
{
    // A virtual call from a constructor reaches this class's own Form_Load, and opener_ is already
    // set by then.
    Form_Load();
}

void TA_QianKa_View::Form_Load()
{
    Begin_Load();
    core::Guarded(this, [&] {
        // Every manual punch, whatever its date, in one query; picked per employee by Per_ID.
        const db::Recordset rs =
            Cn_Main().query(QString::fromLatin1(kDelete.listed) + QStringLiteral(" WHERE R_Qian = 1 ORDER BY Date_Time, ID"));
        // The 1 is the position of Per_ID in the select list of kDelete; changing that list means
        // changing this number and the v[] positions below.
        For_Each_Ticked_Row(rs, 1, opener_.Ticked(), [&](const personnel::Picked_Staff& p, const std::vector<QVariant>& v) {
            const QString stored = v[2].toString();
            const QDate date = QDate::fromString(stored.left(10), QStringLiteral("yyyy-MM-dd"));
            const QTime time = QTime::fromString(stored.right(8), QStringLiteral("HH:mm:ss"));
            const int type = v[3].toInt();
            // A date or time that cannot be read is shown as the raw stored text. Type 3 picks
            // combo entry 2; a type outside the list leaves the state empty.
            const int row = Add_Row({v[0].toString(), QStringLiteral("0"), p.name, p.code, p.dept,
                                     date.isValid() ? Short_Date(date) : stored.left(10),
                                     date.isValid() ? core::Week_Name(date) : QString(),
                                     time.isValid() ? System_Time(time) : stored.right(8),
                                     type >= 1 && type <= opener_.Combo1->count() ? opener_.Combo1->itemText(type - 1) : QString()});
            // Grid columns count from 1 here: the date is the sixth text of the row. Its cell
            // keeps the full stored date and time behind the short date shown.
            Grid1->setCellData(row, 6, stored);
            Keep_Listed(v[0].toLongLong(), v, p);
        });
    });
    End_Load();
}

void TA_QianKa_View::Own_Button(int index)
{
    if (index == 4) Delete_Ticked(kDelete);
}

} // namespace tessaly::records
