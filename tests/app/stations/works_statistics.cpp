// Statistics works a station can run, through the window's own handlers:
//
//   statistics FROM TO CODES   the staff picker's rows whose shown staff number is one of CODES
//                              (comma-separated) ticked, then the run (toolbar button 3); then
//                              shows the picker's rows as "name number department", and says the
//                              viewer's staff rows as "viewer: name number department|..."

#include "app/calculation/ta_end.h"
#include "app/calculation/ta_end_view.h"
#include "station_works.h"
#include "tessaly/grid/flex_grid.h"

#include <QDateEdit>

using namespace tessaly;
using tessaly::testing::Station_Work_Registration;

namespace {

QDate day(const QString& text) { return QDate::fromString(text, Qt::ISODate); }

const Station_Work_Registration statistics("statistics", [](const QStringList& args, ui::ScriptedPrompts&) {
    calculation::TA_End w;
    QStringList viewer;
    bool shown = false;
    w.Show_Viewer = [&](calculation::TA_End_View& v) {
        shown = true;
        // The summary's employee rows: those with a staff number.
        const grid::FlexGrid& sum = *v.Grid_Sum;
        for (int r = 2; r < sum.rows(); ++r)
            if (!sum.text(r, 2).isEmpty() && sum.text(r, 2) != sum.text(r, 1))
                viewer << sum.text(r, 1) + ' ' + sum.text(r, 2) + ' ' + sum.text(r, 3);
    };
    w.DTPicker1->setDate(day(args.value(0)));
    w.DTPicker2->setDate(day(args.value(1)));
    const QStringList codes = args.value(2).split(',');
    for (int r = 1; r < w.Grid1->rows(); ++r) w.Grid1->setText(r, 2, codes.contains(w.Grid1->text(r, 4)) ? "1" : "0");
    w.Toolbar1_ButtonClick(3);
    QStringList listed;
    for (int r = 1; r < w.Grid1->rows(); ++r) listed << w.Grid1->text(r, 3) + ' ' + w.Grid1->text(r, 4) + ' ' + w.Grid1->text(r, 5);
    testing::Station_Show(listed);
    if (shown) testing::Station_Say("viewer: " + viewer.join('|'));
    return shown;
});

} // namespace
