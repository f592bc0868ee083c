// Registration works a station can run, every employee ticked, each through its window's own
// handlers (the question answered OK):
//
//   overtime FROM TO PERIOD     the overtime period over the days; then shows the periods' list
//   leave TYPE FROM TO          whole-day leave of the type over the days
//   punch DATE TIME             a manual clock-in

#include "app/records/ta_jiaban.h"
#include "app/records/ta_qianka.h"
#include "app/records/ta_qing_dengji.h"
#include "station_works.h"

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

const Station_Work_Registration overtime("overtime", [](const QStringList& args, ui::ScriptedPrompts&) {
    records::TA_JiaBan w;
    w.Toolbar1_ButtonClick(11);
    w.DTPicker1->setDate(day(args.value(0)));
    w.DTPicker2->setDate(day(args.value(1)));
    if (!choose(*w.Combo1, args.value(2))) return false;
    w.Toolbar1_ButtonClick(2);
    QStringList periods;
    for (int k = 0; k < w.Combo1->count(); ++k) periods << w.Combo1->itemText(k);
    testing::Station_Show(periods);
    return true;
});

const Station_Work_Registration leave("leave", [](const QStringList& args, ui::ScriptedPrompts&) {
    records::TA_Qing_DengJi w;
    w.Toolbar1_ButtonClick(11);
    if (!choose(*w.Combo2, args.value(0))) return false;
    w.DTPicker1->setDate(day(args.value(1)));
    w.DTPicker2->setDate(day(args.value(2)));
    w.Toolbar1_ButtonClick(2);
    return true;
});

const Station_Work_Registration punch("punch", [](const QStringList& args, ui::ScriptedPrompts&) {
    records::TA_QianKa w;
    w.Toolbar1_ButtonClick(11);
    w.DTPicker1->setDate(day(args.value(0)));
    w.DTPicker3->setTime(QTime::fromString(args.value(1), "HH:mm:ss"));
    w.Toolbar1_ButtonClick(2);
    return true;
});

} // namespace
