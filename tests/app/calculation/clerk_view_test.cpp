// The statistics window and its result viewer as a clerk uses them: the From and To dates take
// typed digits after one click on a field, and a result grid scrolled fully right keeps its row
// numbers beside their rows.

#include "statistics_fixture.h"
#include "tests/app/core/input_events.h"
#include "tests/platform/ui/field_clicks.h"
#include "tests/support/fixed_strips.h"
#include "tests/support/screen_shots.h"

#include <QScrollBar>
#include <QTabWidget>

using namespace tessaly;
using tessaly::testing::StatisticsTest;

namespace {

class ClerkViewTest : public StatisticsTest {};
// Nothing here depends on the database kind.
INSTANTIATE_TEST_SUITE_P(Engines, ClerkViewTest, ::testing::Values(db::Engine::Sqlite), tessaly::testing::engineName);

} // namespace

TEST_P(ClerkViewTest, TheRangeTakesTypedDigitsAfterOneClickOnADay)
{
    for (const qint32 language : {0, 1}) {
        core::state().Language_No = language;
        calculation::TA_End w;
        tessaly::testing::showForInput(w);
        w.DTPicker1->setDate(QDate(2024, 3, 1));
        w.DTPicker2->setDate(QDate(2024, 3, 31));
        tessaly::testing::clickField(*w.DTPicker1, 2); // the day of "From"
        QTest::keyClicks(w.DTPicker1, "15");
        EXPECT_EQ(w.DTPicker1->date(), QDate(2024, 3, 15));
        tessaly::testing::clickField(*w.DTPicker2, 1); // the month of "To", then its day
        QTest::keyClicks(w.DTPicker2, "0420");
        EXPECT_EQ(w.DTPicker2->date(), QDate(2024, 4, 20));
        tessaly::testing::Grab_Shot(w, QString("TA_End_range_%1").arg(language));
    }
}

TEST_P(ClerkViewTest, AResultGridScrolledFullyRightKeepsItsRowNumbersBesideTheirRows)
{
    for (const qint32 language : {0, 1}) {
        core::state().Language_No = language;
        for (const tessaly::testing::Scroll_Way& way : tessaly::testing::kScrollFullyRight) {
            SCOPED_TRACE(std::string(way.name) + " " + std::to_string(language));
            bool seen = false;
            onViewer = [&](calculation::TA_End_View& v) {
                v.showNormal();
                v.resize(760, 520);
                tessaly::testing::showForInput(v);
                grid::FlexGrid& g = *v.Grid_CQ;
                ASSERT_EQ(v.SSTab1->currentIndex(), 0);
                ASSERT_GT(g.rows(), g.fixedRows() + 10);
                ASSERT_GT(g.columnWidth(0), 0);
                QScrollBar* across = g.view()->horizontalScrollBar();
                ASSERT_GT(across->maximum(), 0);
                g.setActiveCell(g.fixedRows(), 1);
                way.scroll(g);
                QApplication::processEvents();
                ASSERT_EQ(across->value(), across->maximum());
                tessaly::testing::expectFixedColumnsOverTheirRows(g);
                if (way.scroll == tessaly::testing::kScrollFullyRight[0].scroll)
                    tessaly::testing::Grab_Shot(v, QString("TA_End_View_scrolled_right_%1").arg(language));
                seen = true;
            };
            run("2024-03-04", "2024-03-08", {"10", "9", "11", "12"});
            EXPECT_TRUE(seen);
        }
    }
}
