// The statistics window and its result viewer as a clerk uses them: the From and To dates take
// typed digits after one click on a field, and a result grid scrolled fully right keeps its row
// numbers beside their rows; scrolled down and across, its heading rows over their columns.

#include "statistics_fixture.h"
#include "tests/app/core/input_events.h"
#include "tests/platform/ui/field_clicks.h"
#include "tests/support/fixed_strips.h"
#include "tests/support/screen_shots.h"

#include <QScrollBar>
#include <QTabWidget>

#include <functional>

using namespace tessaly;
using tessaly::testing::StatisticsTest;

namespace {

using tessaly::testing::Scroll_Way;

class ClerkViewTest : public StatisticsTest {
protected:
    // Each way of scrolling, tried on the On Duty Log of a finished run shown at a clerk's
    // size, in both languages.
    template <std::size_t N>
    void scrollEachWay(const Scroll_Way (&ways)[N],
                       const std::function<void(calculation::TA_End_View&, grid::FlexGrid&, const Scroll_Way&, qint32)>& check)
    {
        for (const qint32 language : {0, 1}) {
            core::state().Language_No = language;
            for (const Scroll_Way& way : ways) {
                SCOPED_TRACE(std::string(way.name) + " " + std::to_string(language));
                bool seen = false;
                onViewer = [&](calculation::TA_End_View& v) {
                    v.showNormal();
                    v.resize(760, 520);
                    tessaly::testing::showForInput(v);
                    ASSERT_EQ(v.SSTab1->currentIndex(), 0);
                    check(v, *v.Grid_CQ, way, language);
                    seen = true;
                };
                run("2024-03-04", "2024-03-08", {"10", "9", "11", "12"});
                EXPECT_TRUE(seen);
            }
        }
    }
};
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
    scrollEachWay(tessaly::testing::kScrollFullyRight, [](calculation::TA_End_View& v, grid::FlexGrid& g, const Scroll_Way& way,
                                                          qint32 language) {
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
    });
}

TEST_P(ClerkViewTest, AResultGridScrolledDownAndAcrossKeepsItsHeadingsOverTheirColumns)
{
    scrollEachWay(tessaly::testing::kScrollDown, [](calculation::TA_End_View& v, grid::FlexGrid& g, const Scroll_Way& way,
                                                    qint32 language) {
        ASSERT_EQ(g.fixedRows(), 2);
        QScrollBar* down = g.view()->verticalScrollBar();
        QScrollBar* across = g.view()->horizontalScrollBar();
        ASSERT_GT(down->maximum(), 0);
        g.setActiveCell(g.fixedRows(), 1);
        const bool first = way.scroll == tessaly::testing::kScrollDown[0].scroll;
        // Down, then fully across by the scroll bar, then further down: the headings stay on top.
        for (int step = 0; step < 3; ++step) {
            SCOPED_TRACE(step);
            if (step == 1) {
                for (int n = 0; n < 50 && across->value() < across->maximum(); ++n)
                    tessaly::testing::clickTrough(across);
            } else {
                way.scroll(g);
            }
            QApplication::processEvents();
            ASSERT_GT(down->value(), 0);
            tessaly::testing::expectFixedRowsOverTheirColumns(g);
            tessaly::testing::expectFixedColumnsOverTheirRows(g);
            tessaly::testing::expectOneScrollBarEachWay(g);
            tessaly::testing::expectCurrentCellIsData(g);
            if (first && step < 2)
                tessaly::testing::Grab_Shot(v, QString(step == 0 ? "TA_End_View_scrolled_down_%1" : "TA_End_View_scrolled_down_and_across_%1")
                                                   .arg(language));
        }
        // Home brings the columns back to their start, Ctrl+Home the rows too, and the cursor
        // stays on the data.
        int firstColumn = g.fixedCols();
        while (g.columnWidth(firstColumn) == 0) ++firstColumn;
        const int row = g.activeRow();
        g.view()->setFocus();
        QTest::keyClick(g.view(), Qt::Key_End);
        ASSERT_GT(across->value(), 0);
        QTest::keyClick(g.view(), Qt::Key_Home);
        EXPECT_EQ(g.activeRow(), row);
        EXPECT_EQ(g.activeCol(), firstColumn);
        EXPECT_EQ(across->value(), 0);
        QTest::keyClick(g.view(), Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(g.activeRow(), g.fixedRows());
        EXPECT_EQ(g.activeCol(), firstColumn);
        EXPECT_EQ(across->value(), 0);
        EXPECT_EQ(down->value(), 0);
        tessaly::testing::expectFixedRowsOverTheirColumns(g);
    });
}
