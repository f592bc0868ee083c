/*
 * Registers leave and business trips for the ticked employees, lists them and deletes them, with
 * the unit in Combo1 steering each step. Day works over the date range with one row per employee
 * and day; Hour works on the from date alone, with a time span and typed amounts. Add goes through
 * Check_Input and a confirmation before its transaction, while Delete makes its own shorter
 * checks. The view reads unit, dates and ticks from its opener, which has to outlive it. Hours and
 * workdays are held in hundredths, minutes as whole numbers.
 */
#include "app/records/ta_qing_dengji.h"
#include "app/calculation/engine/figures.h"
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
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimeEdit>
#include <optional>

namespace tessaly::records {
namespace {

const Window_Frame kFrame{
    "TA_Qing_DengJi",
    {"员工公出/请假处理", "Away On Business/ Leave"},
    {{2, {"添加公出/请假", "Append"}},
     {3, {"查看公出/请假", "Search"}},
     {4, {"删除公出/请假", "Delete"}}},
    "Pls input Name or Staff No:",
    "Search staff",
    {"请选择员工!", "Please select staff!"},
    820,
    580};

// The fourteen headings match the fourteen texts that Form_Load passes to Add_Row, in the same
// order. The blank heading belongs to the operator's login ID, whose column is given no width.
const View_Frame kViewFrame{
    "TA_Qing_View",
    {"查看公出/请假情况", "Search Business/Asking for Leave"},
    {},
    {"    ------    员工公出/请假情况", "  --  Staff be away on Business & Asking for Leave"},
    {Heading_Name,
     Heading_Code,
     Heading_Dept,
     {"请假类型", "Leave Type"},
     Heading_Date,
     Heading_Week,
     {"请假单位", "Unit"},
     {"开始时间", "From"},
     {"结束时间", "To"},
     {"折合分钟", "Amount to minute(s)"},
     {"折合工作日", "Amount to workday(s)"},
     {"请假原因", "Reason"},
     {"", ""},
     {"登记日期", "Date"}},
    400,
    0,
    false,
    1000,
    560};

constexpr int kOperatorColumn = 13; // CaoZuoYuan, kept but not shown

void Warn(QWidget* parent, const Lang_Text& t) { ui::prompts().message(t.text(), ui::Icon::Warning, ui::Buttons::Ok, parent); }

// Fixed-point reading of a typed figure: "0.5" gives 50 and "90" gives 9000. Text that is no
// number gives no value, which has to be tested before use.
std::optional<std::int64_t> Hundredths(const QString& text) { return calc::parseNumber(text.toStdString()); }

// A whole-number figure held in hundredths as "0.00".
QString Two_Decimals(qint64 hundredths)
{
    // The sign is set aside because -50 / 100 is 0 and would lose it; -50 becomes "-0.50". The
    // remainder is padded to two digits, so 105 reads "1.05" and not "1.5".
    const qint64 a = hundredths < 0 ? -hundredths : hundredths;
    return QStringLiteral("%1%2.%3").arg(hundredths < 0 ? QStringLiteral("-") : QString()).arg(a / 100).arg(a % 100, 2, 10, QLatin1Char('0'));
}

} // namespace

TA_Qing_DengJi::TA_Qing_DengJi(QWidget* parent)
    : Record_Window(kFrame, parent)
{
    Combo2 = new QComboBox(Fields);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    Combo1 = new QComboBox(Fields);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    DTPicker1 = New_Date_Picker(QStringLiteral("DTPicker1"), Fields);
    DTPicker2 = New_Date_Picker(QStringLiteral("DTPicker2"), Fields);
    DTPicker3 = New_Time_Picker(QStringLiteral("DTPicker3"), Fields);
    DTPicker4 = New_Time_Picker(QStringLiteral("DTPicker4"), Fields);
    Line1 = new QFrame(Fields);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setFrameShape(QFrame::HLine);
    Line1->setFixedWidth(16);
    auto box = [this](const char* name, int maxLength) {
        auto* t = new QLineEdit(Fields);
        t->setObjectName(QString::fromLatin1(name));
        t->setMaxLength(maxLength);
        t->setFixedWidth(60);
        return t;
    };
    Text1 = box("Text1", 4);
    Text3 = box("Text3", 4);
    Text2 = box("Text2", 4);
    Text2->setFixedWidth(90);
    Text1->installEventFilter(this);
    Text3->installEventFilter(this);
    // The list holds the addresses of the members, so the loop can store each new label in its own
    // member; the order also gives the object names Label1 to Label7.
    QLabel** labels[] = {&Label1, &Label2, &Label3, &Label4, &Label5, &Label6, &Label7};
    for (int k = 0; k < 7; ++k) {
        *labels[k] = new QLabel(Fields);
        (*labels[k])->setObjectName(QStringLiteral("Label%1").arg(k + 1));
    }

    DTPicker1->setFixedWidth(120);
    DTPicker2->setFixedWidth(120);
    // Two rows: the type, unit and reason; then the dates, or the date with its times and the
    // two amounts. Hidden fields give their place to the others.
    auto* rows = new QVBoxLayout(Fields);
    rows->setContentsMargins(4, 2, 4, 2);
    auto* top = new QHBoxLayout;
    auto* bottom = new QHBoxLayout;
    rows->addLayout(top);
    rows->addLayout(bottom);
    for (QWidget* w : std::initializer_list<QWidget*>{Label5, Combo2, Label1, Combo1, Label6, Text2}) top->addWidget(w);
    top->addStretch(1);
    for (QWidget* w : std::initializer_list<QWidget*>{Label2, DTPicker1, Label3, DTPicker2, DTPicker3, Line1, DTPicker4})
        bottom->addWidget(w);
    bottom->addSpacing(12);
    for (QWidget* w : std::initializer_list<QWidget*>{Label4, Text1, Label7, Text3}) bottom->addWidget(w);
    bottom->addStretch(1);
    Combo2->setMinimumWidth(160);
    // activated fires on a user's choice only, not on setCurrentIndex; that is why Form_Load calls
    // Combo1_Click itself.
    connect(Combo1, qOverload<int>(&QComboBox::activated), this, [this](int) { Combo1_Click(); });
    Form_Load();
}

void TA_Qing_DengJi::Form_Load()
{
    Frame_Captions();
    Combo1->clear();
    Combo2->clear();
    const bool zh = Chinese();
    const char* labels[7][2] = {{"请假单位", "Unit"},           {"从", "From"},
                                {"到", "To"},                   {"折合分钟", "Amount to minutes"},
                                {"请假类型", "Leave Type"},     {"请假原因", "Reason"},
                                {"折合工作日", "Amount to workdays"}};
    QLabel* boxes[] = {Label1, Label2, Label3, Label4, Label5, Label6, Label7};
    for (int k = 0; k < 7; ++k) boxes[k]->setText(u8(labels[k][zh ? 0 : 1]));

    // The positions carry meaning: Hour_Unit takes entry 1 for hours, so another unit cannot be
    // put before it.
    Combo1->addItem(u8(zh ? "天" : "Day"));
    Combo1->addItem(u8(zh ? "小时" : "Hour"));
    const QDate today = core::Now().date();
    DTPicker1->setDate(today);
    DTPicker2->setDate(today);
    DTPicker3->setTime(QTime(0, 0, 0));
    DTPicker4->setTime(QTime(0, 0, 0));
    Fill_Types();
    Combo1->setCurrentIndex(0);
    Combo1_Click();
    Picker->Load();
}

// The trip is added before the query, so it remains available when the query fails. It carries no
// ID, so currentData converts to 0 for it, while a leave type carries its TA_QJ_Type ID. After a
// refused add the list is built again with the earlier ID, which keeps the choice if that type
// still exists.
void TA_Qing_DengJi::Fill_Types(qint64 chosen)
{
    Combo2->clear();
    Combo2->addItem(u8(Chinese() ? "公出" : "Business"));
    core::Guarded(this, [&] {
        const db::Recordset rs = Cn_Main().query(QStringLiteral("SELECT ID, QJ_Name FROM TA_QJ_Type ORDER BY ID"));
        for (int r = 0; r < rs.recordCount(); ++r) Combo2->addItem(rs.row(r).at(1).toString(), rs.row(r).at(0).toLongLong());
    });
    const int k = chosen > 0 ? Combo2->findData(chosen) : -1;
    Combo2->setCurrentIndex(k > 0 ? k : 0);
}

bool TA_Qing_DengJi::Hour_Unit() const { return Combo1->currentIndex() == 1; }

// DTPicker1 stays visible in both units, as the start of the range or as the single day. A hidden
// DTPicker2 keeps its old date, so code for the Hour unit must not use it.
void TA_Qing_DengJi::Combo1_Click()
{
    const bool hour = Hour_Unit();
    Label3->setVisible(!hour);
    DTPicker2->setVisible(!hour);
    for (QWidget* w : std::initializer_list<QWidget*>{DTPicker3, DTPicker4, Line1, Label4, Text1, Label7, Text3})
        w->setVisible(hour);
}

// The checks run in order and stop at the first refusal. The Day unit needs only a proper range
// and a tick. Times and amounts are tested for Hour alone, since Add reads them only then, and it
// dereferences the parsed figures without testing them again.
bool TA_Qing_DengJi::Check_Input()
{
    Text2->setFocus();
    const bool hour = Hour_Unit();
    if (!hour && DTPicker2->date() < DTPicker1->date()) {
        Warn(this, {"日期选择错误!", "Date wrong!"});
        DTPicker1->setFocus();
        return false;
    }
    if (Count_Ticks() == 0) {
        Warn(this, {"请选择要处理的员工!", "Please select staff!"});
        return false;
    }
    if (!hour) return true;
    // Equal times are refused as well, and a span has to lie within one day: 22:00 to 06:00 does
    // not pass, since a single date is stored with it.
    if (DTPicker4->time() <= DTPicker3->time()) {
        Warn(this, {"时间选择错误!", "Time wrong!"});
        DTPicker3->setFocus();
        return false;
    }
    if (!Hundredths(Text1->text())) {
        Warn(this, {"折合分钟不能为空!", "Please input value of [ account to minutes ] !"});
        Text1->setFocus();
        return false;
    }
    const auto workdays = Hundredths(Text3->text());
    if (!workdays) {
        Warn(this, {"折合工作日不能为空!", "Please input value of [ account to workday ] !"});
        Text3->setFocus();
        return false;
    }
    // The figure is in hundredths, so 100 is one workday: 1.00 passes, while 1.01, read as 101,
    // does not.
    if (*workdays > 100) {
        Warn(this, {"折合工作日不能大于 1 !", "More than is invalid!"});
        Text3->setFocus();
        return false;
    }
    return true;
}

void TA_Qing_DengJi::Add()
{
    Combo1->setFocus();
    if (!Check_Input()) return;
    if (!ui::prompts().confirm(u8(Chinese() ? "确定添加吗?" : "Are you sure to append?"), ui::Icon::Question, this)) return;

    const bool hour = Hour_Unit();
    // Entry 0 is the trip and is stored as Type_Main 2; the leave types after it are stored as 1.
    const int typeMain = Combo2->currentIndex() == 0 ? 2 : 1;
    const qint64 typeId = Combo2->currentData().toLongLong();
    const QString typeZi = Combo2->currentText();
    const QString reason = Text2->text();
    // These defaults serve the Day unit: no minutes or hours, and 100 hundredths, one full
    // workday, for each row.
    qint64 minutes = 0, sumH = 0, sumD = 100;
    QString timeB, timeE;
    if (hour) {
        // A typed 90 is read as 9000 and rounded back to 90 whole minutes; 90 * 100 / 60 then
        // gives 150, that is 1.50 hours. For 100 minutes the quotient is 166.67, stored as 167.
        // The wide integer keeps the product from overflowing before the division.
        minutes = calc::roundHalfEven(*Hundredths(Text1->text()), 100);
        sumH = calc::roundHalfEven(__int128(minutes) * 100, 60);
        sumD = *Hundredths(Text3->text());
        timeB = Stored_Time(DTPicker3->time());
        timeE = Stored_Time(DTPicker4->time());
    }
    const auto staff = Ticked();
    std::vector<QDate> days;
    // Hour takes the from date alone. Day takes each calendar day including both ends, with no
    // look at weekends or holidays: the 3rd to the 5th for four employees makes twelve rows.
    if (hour)
        days.push_back(DTPicker1->date());
    else
        for (QDate d = DTPicker1->date(); d <= DTPicker2->date(); d = d.addDays(1)) days.push_back(d);

    // One transaction: a failure halfway leaves none of this add, so adding again never stores
    // a registration twice. The leave type and the ticked employees are checked there, under
    // their kinds' locks, as the window showed them: the month calculation finds a leave by its
    // type's name byte for byte, so a type another station deleted, renamed (even in case only)
    // or deleted and added again since the list was filled is refused, never registered under a
    // name no type carries. The business trip is the window's own entry: nothing to check.
    const bool leave = typeMain == 1;
    const bool done = core::Guarded(
        this,
        [&] {
            db::Connection& cn = Cn_Main();
            db::Transaction tx(cn, {db::WriteLock::Staff, db::WriteLock::Setup, db::WriteLock::Registrations},
                               core::Station_Wait_Notice(this));
            if (leave)
                db::checkShownNames(cn, QStringLiteral("TA_QJ_Type"), QStringLiteral("ID"), QStringLiteral("QJ_Name"),
                                    {{typeId, typeZi}});
            Check_Ticked(cn, staff);
            db::BulkInsert insert(cn, QStringLiteral("TA_Qing_DengJi"),
                                  {QStringLiteral("User_ID"), QStringLiteral("Type_Main"), QStringLiteral("Type_Zi"),
                                   QStringLiteral("Type_JS"), QStringLiteral("Date_B"), QStringLiteral("Time_B"),
                                   QStringLiteral("Time_E"), QStringLiteral("Sum_XS_M"), QStringLiteral("Sum_XS_H"),
                                   QStringLiteral("Sum_XS_D"), QStringLiteral("Type_Say"), QStringLiteral("CaoZuoYuan"),
                                   QStringLiteral("DJ_Date")});
            db::BoundValues row;
            for (const QDate& day : days) {
                for (const personnel::Picked_Staff& p : staff) {
                    row.clear();
                    // Texts as the driver binds them: the empty times of a whole day are nulls.
                    insert.add(row.number(p.id).number(typeMain).value(typeZi).number(hour ? 1 : 0).text(Stored_Date(day))
                                   .value(timeB).value(timeE).number(minutes).number(sumH).number(sumD).value(reason)
                                   .number(core::state().Login_ID)
                                   .text(core::Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
                }
            }
            insert.finish();
            tx.commit();
        },
        [&] { Reload_Refused([&] { Fill_Types(typeId); }); });
    if (done)
        ui::prompts().message(u8(Chinese() ? "操作完成!" : "Operation done!"), ui::Icon::Information, ui::Buttons::Ok, this);
}

// Works by employee and date only. Neither the chosen type nor the unit of a stored row is
// compared, so in the Hour unit a delete also takes whole-day registrations of that day, and trips
// as well as leaves.
void TA_Qing_DengJi::Delete()
{
    Combo1->setFocus();
    const int count = Count_Ticks();
    if (count == 0) {
        Warn(this, {"请选择员工!", "Please select staff!"});
        return;
    }
    const bool zh = Chinese();
    const QDate from = DTPicker1->date();
    const QDate to = DTPicker2->date();
    const QString n = QString::number(count);
    QString question;
    if (Hour_Unit()) {
        question = zh ? u8("是否删除 [ ") + n + u8(" ] 个员工在 [ ") + Short_Date(from) + u8(" ] ") + u8("的公出/请假记录吗?")
                      : QStringLiteral("Whether to delete Business/Leave Log of [ ") + Short_Date(from) + QStringLiteral(" ] ?");
    } else {
        // Check_Input is not used here because times and amounts do not matter to a delete; only a
        // reversed range is refused, and equal dates mean one day.
        if (from > to) {
            Warn(this, {"日期选择错误!", "Data wrong!"});
            return;
        }
        question = zh ? u8("是否删除 [ ") + n + u8(" ] 个员工从 [ ") + Short_Date(from) + u8(" ] ") + u8("到 [ ") +
                            Short_Date(to) + u8(" ] 的公出/请假记录吗?")
                      : QStringLiteral("Whether to delete Business/Leave Log of [ ") + n + QStringLiteral(" ] staff from [ ") +
                            Short_Date(from) + QStringLiteral(" ] to [ ") + Short_Date(to) + QStringLiteral(" ] ?");
    }
    if (!ui::prompts().confirm(question, ui::Icon::Question, this)) return;
    const bool hour = Hour_Unit();
    const std::vector<personnel::Picked_Staff> shown = Ticked();
    std::vector<qint64> staff;
    for (const personnel::Picked_Staff& p : shown) staff.push_back(p.id);
    // All or none, under the registrations' lock like the adds, and only for the employees as
    // the window showed them.
    const bool done = core::Guarded(
        this,
        [&] {
            db::Connection& cn = Cn_Main();
            db::Transaction tx(cn, {db::WriteLock::Staff, db::WriteLock::Registrations}, core::Station_Wait_Notice(this));
            Check_Ticked(cn, shown);
            // Dates are compared as text, which works because the stored year-month-day form sorts
            // like the calendar. For Hour both bounds are the from date, so the range shrinks to
            // one day.
            db::runForKeys(cn, QStringLiteral("DELETE FROM TA_Qing_DengJi WHERE Date_B >= ? AND Date_B <= ? AND User_ID IN (%1)"),
                           db::BoundValues().text(Stored_Date(from)).text(Stored_Date(hour ? from : to)), staff);
            tx.commit();
        },
        [this] { Reload_Refused(); });
    if (done) ui::prompts().message(u8(zh ? "删除完成!" : "Deletion done!"), ui::Icon::Information, ui::Buttons::Ok, this);
}

void TA_Qing_DengJi::Own_Button(int index)
{
    switch (index) {
    case 2: Add(); break;
    case 3: Open_View([this] { return std::make_unique<TA_Qing_View>(*this); }); break;
    case 4: Delete(); break;
    default: break;
    }
}

// A true result swallows the key before the box sees it. Only printable characters and Backspace
// are judged; other keys keep their normal effect.
bool TA_Qing_DengJi::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || (watched != Text1 && watched != Text3))
        return Record_Window::eventFilter(watched, event);
    const auto* k = static_cast<QKeyEvent*>(event);
    int key = 0;
    if (k->key() == Qt::Key_Backspace)
        key = 8;
    else if (k->text().size() == 1 && k->text().at(0).isPrint())
        key = k->text().at(0).unicode();
    else
        return Record_Window::eventFilter(watched, event); // arrows, Delete, Tab and the like
    // A point typed in Text1 is therefore swallowed, while Text3 accepts it for values such as
    // 0.5.
    const QString allowed = watched == Text1 ? QStringLiteral("0123456789") : QStringLiteral("0123456789.");
    if (core::Key_Filter(static_cast<qint16>(key), allowed, true) == QLatin1String("0")) return true;
    return Record_Window::eventFilter(watched, event);
}

TA_Qing_View::TA_Qing_View(TA_Qing_DengJi& opener)
    : Record_View(kViewFrame, opener), opener_(opener)
{
    Form_Load();
}

void TA_Qing_View::Form_Load()
{
    Begin_Load();
    const bool zh = Chinese();
    // The opener's present unit decides the range, not the unit of the stored rows: rows of both
    // units are listed, as Delete would take them, and Type_JS only picks the text of the unit
    // column.
    const bool hour = opener_.Hour_Unit();
    const QString from = Stored_Date(opener_.DTPicker1->date());
    const QString to = Stored_Date(opener_.DTPicker2->date());
    core::Guarded(this, [&] {
        db::Connection& cn = Cn_Main();
        const QString sql =
            QStringLiteral("SELECT Type_Zi, Date_B, Type_JS, Time_B, Time_E, Sum_XS_M, Sum_XS_D, Type_Say, CaoZuoYuan, DJ_Date "
                           "FROM TA_Qing_DengJi WHERE User_ID = ? ") +
            (hour ? QStringLiteral("AND Date_B = ? ORDER BY ID") : QStringLiteral("AND Date_B >= ? AND Date_B <= ? ORDER BY ID"));
        for (const personnel::Picked_Staff& p : opener_.Ticked()) {
            // The number of bound values has to match the placeholders: two for one day, three for
            // a range. One query per employee keeps each employee's rows together, in ID order.
            const db::Recordset rs = cn.query(sql, hour ? QVariantList{p.id, from} : QVariantList{p.id, from, to});
            for (int r = 0; r < rs.recordCount(); ++r) {
                const auto& v = rs.row(r);
                const QString dateB = v[1].toString();
                const QDate date = QDate::fromString(dateB, QStringLiteral("yyyy-MM-dd"));
                const QString dj = v[9].toString();
                const QDateTime registered = QDateTime::fromString(dj, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                // Minutes are shown as stored. Workdays go from hundredths to text, so 50 reads
                // "0.50" and a whole day "1.00". Dates that cannot be parsed appear as stored.
                const int row = Add_Row({p.name, p.code, p.dept, v[0].toString(), date.isValid() ? Short_Date(date) : dateB,
                                         date.isValid() ? core::Week_Name(date) : QString(),
                                         u8(v[2].toLongLong() == 0 ? (zh ? "天" : "Day") : (zh ? "小时" : "Hour")),
                                         v[3].toString(), v[4].toString(), v[5].toString(), Two_Decimals(v[6].toLongLong()),
                                         v[7].toString(), v[8].toString(),
                                         registered.isValid() ? System_Date_Time(registered) : dj});
                Grid1->setCellData(row, 5, dateB);
                Grid1->setCellData(row, 14, dj);
            }
        }
    });
    End_Load();
    // Comes after End_Load, so that nothing done there to the column widths can bring the
    // operator's column back.
    Grid1->setColumnWidth(kOperatorColumn, 0);
}

} // namespace tessaly::records
