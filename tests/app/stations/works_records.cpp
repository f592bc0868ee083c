// Registration works a station can run, each through its window's own handlers (every question
// answered OK). CODES, when given, are the staff numbers ticked ("1,4"); otherwise every employee
// is. After the work each shows its staff grid ("shown: Staff 1 1 Assembly|...").
//
//   overtime FROM TO PERIOD [CODES]     the overtime period over the days; then shows the periods' list
//   leave TYPE FROM TO [CODES]          whole-day leave of the type over the days; then shows the types' list
//   leave-delete FROM TO [CODES]        the leave and business trips of the days deleted
//   punch DATE TIME [CODES]             a manual clock-in
//   overtime-view-delete FROM TO CODES  the overtime view's rows, all ticked, deleted; then shows
//                                       the view's rows ("Staff 1 2024-03-04 OT A") while it is open
//   punch-view-delete CODES             the manual punches' view's rows, all ticked, deleted; then
//                                       shows the view's rows ("Staff 1 2024-03-09 08:30:00")

#include "app/records/ta_jiaban.h"
#include "app/records/ta_qianka.h"
#include "app/records/ta_qing_dengji.h"
#include "station_works.h"
#include "tessaly/grid/flex_grid.h"

#include <QComboBox>
#include <QDateEdit>
#include <QTimeEdit>

using namespace tessaly;
using tessaly::testing::Station_Work_Registration;

namespace {

QDate day(const QString& text) { return QDate::fromString(text, Qt::ISODate); }

// Chooses the entry of that text; false when the list has none.
bool choose(QComboBox& list, const QString& text)
{
    const int k = list.findText(text);
    if (k < 0) return false;
    list.setCurrentIndex(k);
    return true;
}

void showList(const QComboBox& list)
{
    QStringList items;
    for (int k = 0; k < list.count(); ++k) items << list.itemText(k);
    testing::Station_Show(items);
}

// Ticks the employees of the staff numbers "1,4", or every one when `codes` is empty.
void tickStaff(records::Record_Window& w, const QString& codes)
{
    if (codes.isEmpty()) {
        w.Toolbar1_ButtonClick(11);
        return;
    }
    const QStringList ticked = codes.split(',');
    for (int r = 1; r < w.Grid1->rows(); ++r) w.Grid1->setText(r, 2, ticked.contains(w.Grid1->text(r, 4)) ? "1" : "0");
}

// The staff grid's rows: name, staff number and department.
void showStaff(const records::Record_Window& w)
{
    QStringList rows;
    for (int r = 1; r < w.Grid1->rows(); ++r) rows << w.Grid1->text(r, 3) + ' ' + w.Grid1->text(r, 4) + ' ' + w.Grid1->text(r, 5);
    testing::Station_Show(rows);
}

// Opens the window's view (button `open`), ticks its every row and deletes them (button 4); while
// the view stays open, shows its rows: the name, then the stored date or time of column 6 and, when
// `last` is given, the text of that column.
void deleteInView(records::Record_Window& w, ui::ScriptedPrompts& prompts, int open, int last)
{
    prompts.onModal([last](QDialog& d) {
        auto& view = static_cast<records::Record_View&>(d);
        view.Toolbar1_ButtonClick(11);
        view.Toolbar1_ButtonClick(4);
        if (!view.isVisible()) return;
        QStringList rows;
        for (int r = 1; r < view.Grid1->rows(); ++r)
            rows << view.Grid1->text(r, 3) + ' ' + view.Grid1->cellData(r, 6) + (last > 0 ? ' ' + view.Grid1->text(r, last) : "");
        testing::Station_Show(rows);
    });
    w.Toolbar1_ButtonClick(open);
}

const Station_Work_Registration overtime("overtime", [](const QStringList& args, ui::ScriptedPrompts&) {
    records::TA_JiaBan w;
    tickStaff(w, args.value(3));
    w.DTPicker1->setDate(day(args.value(0)));
    w.DTPicker2->setDate(day(args.value(1)));
    if (!choose(*w.Combo1, args.value(2))) return false;
    w.Toolbar1_ButtonClick(2);
    showList(*w.Combo1);
    showStaff(w);
    return true;
});

const Station_Work_Registration leave("leave", [](const QStringList& args, ui::ScriptedPrompts&) {
    records::TA_Qing_DengJi w;
    tickStaff(w, args.value(3));
    if (!choose(*w.Combo2, args.value(0))) return false;
    w.DTPicker1->setDate(day(args.value(1)));
    w.DTPicker2->setDate(day(args.value(2)));
    w.Toolbar1_ButtonClick(2);
    showList(*w.Combo2);
    showStaff(w);
    return true;
});

const Station_Work_Registration leaveDelete("leave-delete", [](const QStringList& args, ui::ScriptedPrompts&) {
    records::TA_Qing_DengJi w;
    tickStaff(w, args.value(2));
    w.DTPicker1->setDate(day(args.value(0)));
    w.DTPicker2->setDate(day(args.value(1)));
    w.Toolbar1_ButtonClick(4);
    showStaff(w);
    return true;
});

const Station_Work_Registration punch("punch", [](const QStringList& args, ui::ScriptedPrompts&) {
    records::TA_QianKa w;
    tickStaff(w, args.value(2));
    w.DTPicker1->setDate(day(args.value(0)));
    w.DTPicker3->setTime(QTime::fromString(args.value(1), "HH:mm:ss"));
    w.Toolbar1_ButtonClick(2);
    showStaff(w);
    return true;
});

const Station_Work_Registration overtimeViewDelete("overtime-view-delete", [](const QStringList& args,
                                                                              ui::ScriptedPrompts& prompts) {
    records::TA_JiaBan w;
    tickStaff(w, args.value(2));
    w.DTPicker1->setDate(day(args.value(0)));
    w.DTPicker2->setDate(day(args.value(1)));
    deleteInView(w, prompts, 3, 8);
    showStaff(w);
    return true;
});

const Station_Work_Registration punchViewDelete("punch-view-delete", [](const QStringList& args,
                                                                        ui::ScriptedPrompts& prompts) {
    records::TA_QianKa w;
    tickStaff(w, args.value(0));
    deleteInView(w, prompts, 3, 0);
    showStaff(w);
    return true;
});

} // namespace
