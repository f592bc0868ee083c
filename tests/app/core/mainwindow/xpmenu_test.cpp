// The popup menu's geometry, hit-testing, drawing and click dispatch, measured against the
// layout rules with the real metrics of the menu font.

#include "app/core/mainwindow/xpmenu.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetricsF>
#include <gtest/gtest.h>
#include <cmath>

using namespace tessaly::core;

namespace {

QImage solid(const QColor& c)
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

struct Click {
    QString name;
    qint16 pos = 0;
    QString text;
};

class XPMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        icons = Image_List({solid(Qt::red), solid(Qt::green), solid(Qt::blue)});
        clsXPMenu::setClickTarget([this](const QString& n, qint16 p, const QString& t) { clicks.push_back({n, p, t}); });
        th = qRound(QFontMetricsF(clsXPMenu::menuFont()).height());
    }
    void TearDown() override
    {
        menu.UnloadMenu();
        clsXPMenu::setClickTarget({});
        QApplication::processEvents();
    }
    // Text, separator, text with an icon, separator with an icon, text.
    void buildSample()
    {
        menu.Init(QStringLiteral("Menu_Main_0"), &icons);
        menu.AddItem(1, QStringLiteral("Set Database Connection   "), false, false);
        menu.AddItem(0, QString(), false, true);
        menu.AddItem(2, QStringLiteral("Administrators            "), false, false);
        menu.AddItem(3, QStringLiteral("Backup Database       "), false, true);
        menu.AddItem(0, QStringLiteral("Exit System"), false, false);
    }
    // Tops of the rows of the sample: 3, then + th + 8 for text rows and + 9 for separators.
    int top(int item) const
    {
        const int heights[] = {th + 8, 9, th + 8, 9, th + 8};
        int t = 3;
        for (int i = 1; i < item; ++i) t += heights[i - 1];
        return t;
    }

    Image_List icons;
    clsXPMenu menu;
    std::vector<Click> clicks;
    int th = 0;
};

TEST_F(XPMenuTest, TextHeightIsTheFontsLineHeightAndHeightAddsMargins)
{
    buildSample();
    EXPECT_EQ(menu.textHeight(), th);
    EXPECT_GT(th, 8);
    EXPECT_EQ(menu.GetHeight(), 3 + 3 * (th + 8) + 2 * 9 + 4);
    menu.Init(QStringLiteral("empty"), nullptr);
    EXPECT_EQ(menu.GetHeight(), 7);
}

TEST_F(XPMenuTest, HitTestFollowsRowBoundsWithSharedEdgesGoingToTheUpperRow)
{
    buildSample();
    struct Case {
        float y;
        qint16 item;
    };
    const float last = float(top(5) + th + 8);
    const Case cases[] = {
        {-1.0f, 0},                       // above the window
        {2.99f, 0},                       // top margin
        {3.0f, 1},                        // first row's upper bound
        {float(top(2)), 1},               // the line between rows 1 and 2 belongs to row 1
        {float(top(2)) + 0.01f, 2},       // separator rows are numbered like any other
        {float(top(3)), 2},
        {float(top(3)) + 0.5f, 3},
        {float(top(4) + 9), 4},           // separator's lower bound
        {float(top(5)) + 1, 5},
        {last, 5},                        // last row's lower bound
        {last + 0.01f, 0},                // bottom margin
        {float(menu.GetHeight()), 0},
        {std::nanf(""), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(menu.GetHilightedItem(c.y), c.item) << "y = " << c.y;
}

TEST_F(XPMenuTest, WidthFollowsTheWidestCaptionAndNeverShrinks)
{
    const QFontMetricsF fm(clsXPMenu::menuFont());
    const QString wide = QStringLiteral("Attendance Stat Report ");
    menu.Init(QStringLiteral("a"), &icons);
    menu.AddItem(0, QStringLiteral("Shift"), false, false);
    const int afterNarrow = menu.width();
    EXPECT_EQ(afterNarrow, std::lround(fm.horizontalAdvance(QStringLiteral("Shift")) + 43));
    menu.AddItem(0, wide, false, false);
    const int afterWide = menu.width();
    EXPECT_EQ(afterWide, std::lround(fm.horizontalAdvance(wide) + 43));
    // Trailing blanks are measured: they widen the menu.
    menu.AddItem(0, wide + QStringLiteral("    "), false, true);
    EXPECT_GT(menu.width(), afterWide);
    const int widest = menu.width();
    // A later, narrower menu on the same object keeps the width; Init does not reset it.
    menu.Init(QStringLiteral("b"), nullptr);
    menu.AddItem(0, QStringLiteral("TA Screen"), false, false);
    EXPECT_EQ(menu.width(), widest);
    EXPECT_EQ(menu.Render().width(), widest);
    // A sub-menu entry makes room for its arrow.
    clsXPMenu other;
    other.Init(QStringLiteral("c"), nullptr);
    other.AddItem(0, QStringLiteral("More"), true, false, &menu);
    EXPECT_EQ(other.width(), std::lround(fm.horizontalAdvance(QStringLiteral("More")) + 43) + 8 + clsXPMenu::kArrowWidth);
}

TEST_F(XPMenuTest, OnlyExistingPlainEntriesAreTextItems)
{
    buildSample();
    clsXPMenu sub;
    menu.AddItem(0, QStringLiteral("More"), true, false, &sub);
    const std::pair<qint16, bool> cases[] = {{-1, false}, {0, false}, {1, true}, {2, false}, {3, true},
                                             {4, false},  {5, true},  {6, false}, {7, false}};
    for (auto [n, text] : cases) EXPECT_EQ(menu.IsTextItem(n), text) << n;
    EXPECT_EQ(menu.GetItemText(3), QStringLiteral("Administrators            "));
    EXPECT_EQ(menu.GetItemText(7), QString());
    EXPECT_EQ(menu.GetItemText(0), QString());
    EXPECT_FALSE(menu.IsVisible());
}

TEST_F(XPMenuTest, DrawingShowsFrameIconColumnHighlightSeparatorAndIcons)
{
    buildSample();
    menu.setHilightedItem(3);
    const QImage img = menu.Render();
    const int w = img.width(), h = img.height();
    ASSERT_EQ(h, menu.GetHeight());
    auto at = [&](int x, int y) { return QColor(img.pixel(x, y)); };
    // Frame on all four edges.
    EXPECT_EQ(at(0, 0), clsXPMenu::kFrame);
    EXPECT_EQ(at(w - 1, h - 1), clsXPMenu::kFrame);
    EXPECT_EQ(at(w / 2, 0), clsXPMenu::kFrame);
    EXPECT_EQ(at(0, h / 2), clsXPMenu::kFrame);
    // Icon column from x 1 to 24 down to h - 2; background right of it and in the margins.
    EXPECT_EQ(at(1, 1), clsXPMenu::kIconColumn);
    EXPECT_EQ(at(24, h - 2), clsXPMenu::kIconColumn);
    EXPECT_EQ(at(25, 1), clsXPMenu::kBackground);
    EXPECT_EQ(at(w - 2, h - 2), clsXPMenu::kBackground);
    // Icon of row 1 (red) at (6, t + (th - 8) / 2), on the column's colour around it.
    const int iy = top(1) + (th - 8) / 2;
    EXPECT_EQ(at(6, iy), QColor(Qt::red));
    EXPECT_EQ(at(21, iy + 15), QColor(Qt::red));
    EXPECT_EQ(at(5, iy), clsXPMenu::kIconColumn);
    EXPECT_EQ(at(22, iy), clsXPMenu::kIconColumn);
    // Separator line at t + 4 from the column to the frame, the column's colour.
    const int sy = top(2) + 4;
    EXPECT_EQ(at(24, sy), clsXPMenu::kIconColumn);
    EXPECT_EQ(at(w - 2, sy), clsXPMenu::kIconColumn);
    EXPECT_EQ(at(w / 2, sy - 1), clsXPMenu::kBackground);
    // Highlighted row 3: frame at (3, t)..(w - 4, t + th + 8), fill inside, icon on the fill.
    const int t3 = top(3);
    EXPECT_EQ(at(3, t3), clsXPMenu::kHighlightFrame);
    EXPECT_EQ(at(w - 4, t3 + th + 8), clsXPMenu::kHighlightFrame);
    EXPECT_EQ(at(w - 5, t3 + 1), clsXPMenu::kHighlightFill);
    EXPECT_EQ(at(4, t3 + 1), clsXPMenu::kHighlightFill);
    EXPECT_EQ(at(2, t3 + 1), clsXPMenu::kIconColumn);
    EXPECT_EQ(at(w - 3, t3 + 1), clsXPMenu::kBackground);
    EXPECT_EQ(at(6, t3 + (th - 8) / 2), QColor(Qt::green));
    EXPECT_EQ(menu.highlightTop(), t3);
    // A separator with an icon shows its icon too (blue).
    EXPECT_EQ(at(10, top(4) + (th - 8) / 2 + 2), QColor(Qt::blue));
    // The caption is drawn in black from x 32 within the row.
    bool ink = false;
    for (int x = 32; x < w - 11 && !ink; ++x)
        for (int y = top(5) + 4; y < top(5) + 4 + th && !ink; ++y) ink = qGray(img.pixel(x, y)) < 100;
    EXPECT_TRUE(ink);
    for (int y = top(5); y < top(5) + th + 8; ++y) EXPECT_EQ(at(31, y), clsXPMenu::kBackground) << y;
}

TEST_F(XPMenuTest, SeparatorHighlightDrawsNoHighlightAndNoIconsWithoutAList)
{
    menu.Init(QStringLiteral("x"), nullptr);
    menu.AddItem(1, QStringLiteral("Entry"), false, false);
    menu.AddItem(1, QString(), false, true);
    menu.setHilightedItem(2);
    EXPECT_EQ(menu.GetHilightNum(), 2);
    const QImage img = menu.Render();
    for (int y = 3; y < img.height() - 4; ++y)
        for (int x = 1; x < img.width() - 1; ++x) {
            const QColor c(img.pixel(x, y));
            EXPECT_NE(c, clsXPMenu::kHighlightFill);
            EXPECT_NE(c, clsXPMenu::kHighlightFrame);
            ASSERT_NE(c, QColor(Qt::red));
        }
}

TEST_F(XPMenuTest, ClickDispatchesTextEntriesByPositionOnly)
{
    struct Case {
        float y;
        bool dispatched;
        qint16 pos;
    };
    buildSample();
    const Case cases[] = {
        {1.0f, false, 0},                       // top margin
        {float(top(2) + 3), false, 0},          // separator
        {float(top(4) + 3), false, 0},          // separator with icon
        {float(menu.GetHeight() - 2), false, 0}, // bottom margin
        {float(top(3) + 5), true, 3},
        {float(top(5)), false, 0},             // the line above row 5 belongs to the separator
        {float(top(5) + 1), true, 5},
    };
    for (const Case& c : cases) {
        clicks.clear();
        buildSample();
        menu.ShowMenu(100, 100);
        Pubilce_XPMenu* win = menu.window();
        ASSERT_NE(win, nullptr);
        EXPECT_EQ(win->Tag, QStringLiteral("XPMenu"));
        win->Form_MouseUp(c.y);
        win->Form_Click();
        if (c.dispatched) {
            ASSERT_EQ(clicks.size(), 1u) << c.y;
            EXPECT_EQ(clicks[0].name, QStringLiteral("Menu_Main_0"));
            EXPECT_EQ(clicks[0].pos, c.pos);
            EXPECT_EQ(clicks[0].text, menu.GetItemText(c.pos));
            EXPECT_EQ(menu.window(), nullptr) << "a click on an entry closes every popup";
        } else {
            EXPECT_TRUE(clicks.empty()) << c.y;
            ASSERT_NE(menu.window(), nullptr);
            EXPECT_TRUE(menu.window()->isVisible());
        }
        QApplication::processEvents();
    }
}

TEST_F(XPMenuTest, PointerMovesHighlightButMarginsKeepIt)
{
    buildSample();
    menu.ShowMenu(50, 60);
    Pubilce_XPMenu* win = menu.window();
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(win->pos(), QPoint(50, 60));
    EXPECT_EQ(win->size(), QSize(menu.width(), menu.GetHeight()));
    win->Form_MouseMove(float(top(3) + 2));
    EXPECT_EQ(menu.GetHilightNum(), 3);
    win->Form_MouseMove(1.0f);
    EXPECT_EQ(menu.GetHilightNum(), 3);
    win->Form_MouseMove(float(menu.GetHeight() - 1));
    EXPECT_EQ(menu.GetHilightNum(), 3);
    // The pointer outside the window clears the highlight on the next hover tick.
    QCursor::setPos(win->geometry().bottomRight() + QPoint(300, 300));
    win->tmrHover_Timer();
    EXPECT_EQ(menu.GetHilightNum(), -1);
    EXPECT_EQ(QColor(win->picture().pixel(menu.width() - 5, top(3) + 1)), clsXPMenu::kBackground);
    // MoveMenu takes screen twips.
    menu.MoveMenu(1950 + 150, 1170 + 15);
    EXPECT_EQ(win->pos(), QPoint(140, 79));
    menu.UnloadMenu();
    EXPECT_EQ(menu.GetHilightNum(), 0);
    EXPECT_EQ(menu.window(), nullptr);
}

TEST_F(XPMenuTest, ShowingAgainReplacesContentAndPlace)
{
    buildSample();
    menu.ShowMenu(10, 10);
    QPointer<Pubilce_XPMenu> first = menu.window();
    menu.Init(QStringLiteral("Menu_Main_4"), nullptr);
    menu.AddItem(15, QStringLiteral("Connect To Terminal   "), false, false);
    menu.ShowMenu(300, 20);
    ASSERT_EQ(menu.window(), first.data());
    EXPECT_EQ(first->pos(), QPoint(300, 20));
    EXPECT_EQ(first->height(), 3 + th + 8 + 4);
    EXPECT_TRUE(first->isVisible());
}

TEST_F(XPMenuTest, LosingTheActivationClosesThePopupAndItsSubMenus)
{
    clsXPMenu sub;
    sub.Init(QStringLiteral("sub"), nullptr);
    sub.AddItem(0, QStringLiteral("Inner"), false, false);
    menu.Init(QStringLiteral("outer"), nullptr);
    menu.AddItem(0, QStringLiteral("Plain"), false, false);
    menu.AddItem(0, QStringLiteral("More"), true, false, &sub);
    menu.ShowMenu(200, 200);
    // Hovering the sub-menu entry opens the sub-menu beside it, overlapping by 5 pixels.
    menu.setHilightedItem(2);
    EXPECT_TRUE(menu.PopupShown());
    ASSERT_NE(sub.window(), nullptr);
    const QRect g = menu.window()->frameGeometry();
    EXPECT_EQ(sub.window()->pos(), QPoint(g.x() + g.width() - 5, g.y() + menu.highlightTop()));
    // While the sub-menu is open the hover tick keeps the highlight.
    QCursor::setPos(QPoint(5, 5));
    menu.window()->tmrHover_Timer();
    EXPECT_EQ(menu.GetHilightNum(), 2);

    // No popup active any more: the next activity tick closes both.
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    menu.window()->beenActive = true;
    menu.window()->tmrActive_Timer();
    EXPECT_EQ(menu.window(), nullptr);
    EXPECT_EQ(sub.window(), nullptr);
}

TEST_F(XPMenuTest, ActivityTickWaitsUntilThePopupWasActive)
{
    buildSample();
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    menu.ShowMenu(20, 20);
    Pubilce_XPMenu* win = menu.window();
    ASSERT_NE(win, nullptr);
    win->beenActive = false;
    win->tmrActive_Timer();
    EXPECT_NE(menu.window(), nullptr);
    // An active popup of the program keeps it open.
    QApplication::setActiveWindow(win);
    win->beenActive = true;
    win->tmrActive_Timer();
    EXPECT_NE(menu.window(), nullptr);
}

} // namespace
