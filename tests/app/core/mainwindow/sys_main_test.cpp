// The main window under the offscreen platform: captions, label places in both layouts, the
// clock, popups under their labels, dispatch by position with the right tests, refusals,
// questions, the Initialize password, and the Exit and close path.

#include "app/core/helpers.h"
#include "app/core/install_settings.h"
#include "app/core/mainwindow/menus.h"
#include "app/core/mainwindow/sys_main.h"
#include "app/core/mainwindow/window_registry.h"
#include "app/core/state.h"
#include "app/core/windows.h"
#include "platform/ui/scripted_prompts.h"
#include "tests/support/db/test_database.h"
#include "tessaly/automation/dispatch.h"
#include "app/core/fontpreview/font_preview.h"
#include <QFileInfo>
#include <QTemporaryDir>
#include <dlfcn.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QScreen>
#include <cmath>
#include <QFrame>
#include <gtest/gtest.h>
#include <set>

using namespace tessaly;
using namespace tessaly::core;
using ui::Answer;
using ui::Icon;
using ui::ScriptedPrompts;

namespace {

// A fixed time makes the clock text predictable. The single-digit month, day, hour and second also
// show that the clock pads them with zeros.
const QDateTime kNow(QDate(2009, 3, 2), QTime(8, 30, 5)); // a Monday

// Runs the main window with every outside effect replaced: prompts are scripted, windows only
// record that they were opened, the time stands still and ending the program only raises a
// counter. Rights come from a set that a test may change at any moment.
class SysMainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The state is shared by the whole process, so it is cleared before the values of this
        // test go in.
        Reset_State();
        State& s = state();
        s.Language_No = 1;
        s.Login_Name = QStringLiteral("Admin");
        s.Login_ID = 1;
        s.Company_Name = QStringLiteral("Tarvik Works");
        s.DB_Kind = QStringLiteral("access");
        s.Acc_Local = true;
        setNowForTests([] { return kNow; });
        // Shutting down for real would end the test run, so the tests count the calls instead.
        setEndProgramAction([this] { ++ended; });
        // Entries with an empty window name, such as those that open nothing, get no recorder.
        for (const Menu_Entry_Def& e : Menu_Entries())
            if (*e.opens) registerRecorder(QString::fromLatin1(e.opens));
    }
    // The window goes first, so that its timers cannot fire into hooks that are being taken down.
    // The recorders and the end action hold a pointer to this fixture, and gtest builds a new
    // fixture for each test, so leaving them registered would leave dangling pointers.
    void TearDown() override
    {
        main.reset();
        for (const QString& name : Registered_Windows()) Unregister_Window(name);
        Set_Timer_Auto_Work({});
        setEndProgramAction({});
        setNowForTests({});
        setInstallSettings(Install_Settings{});
        Reset_State();
        // Delivers what is still queued, so that no event of this test reaches the next one.
        QApplication::processEvents();
    }
    void registerRecorder(const QString& name)
    {
        Register_Window(name, [this, name](Sys_Main& m) {
            opened.push_back(name);
            openedFrom = &m;
            // The popup is closed before a window opens.
            popupOpenWhenOpened = m.Menu_Popup_Open;
        });
    }
    void makeMain()
    {
        // The window reads the state and the hooks while it is built, so a test sets language,
        // database kind and install settings before calling this.
        main = std::make_unique<Sys_Main>();
        // The two callbacks have opposite senses: the first returns true for a denied key, the
        // second 1 for a granted one. Both look at the set on each call, so a right can be changed
        // between drawing a popup and clicking in it.
        main->setRights({[this](const QString& k) { return !grants(k); },
                         [this](const QString& k) { return grants(k) ? 1 : 0; }});
        // A fixed pointer keeps hover results independent of where the real one rests. Tests that
        // need the real pointer set an empty source.
        main->setCursorSource([] { return QPoint(400, 300); });
        main->show();
    }
    bool grants(const QString& key) const { return granted.count(QStringLiteral("*")) || granted.count(key); }
    QString text(const char* name, Main_Layout* form = nullptr) const
    {
        Main_Layout* f = form ? form : main.get();
        auto* l = f->findChild<QLabel*>(QString::fromLatin1(name));
        // A label that cannot be found gives a text no caption equals, so the comparison fails
        // with a readable message instead of a null access.
        return l ? l->text() : QStringLiteral("<missing>");
    }
    // Clicks entry n of the shown popup as the pointer would.
    void clickEntry(int n)
    {
        Pubilce_XPMenu* win = main->Menu().window();
        // A fatal gtest check leaves only this helper; the calling test goes on. Callers therefore
        // still check what was opened or asked.
        ASSERT_NE(win, nullptr);
        for (int y = 0; y < win->height(); ++y)
            if (main->Menu().GetHilightedItem(float(y)) == n) {
                // The click carries no position of its own, so the release that does must come
                // first.
                win->Form_MouseUp(float(y + 1));
                win->Form_Click();
                // The click may have closed the popup, so win must not be touched after it.
                return;
            }
        FAIL() << "no row " << n;
    }

    // With TESSALY_SHOT_DIR set (a run under Xvfb), the whole screen as a person sees it,
    // popups included.
    void screenShot(const QString& name)
    {
        const QByteArray dir = qgetenv("TESSALY_SHOT_DIR");
        if (dir.isEmpty() || !QGuiApplication::primaryScreen()) return;
        QApplication::processEvents();
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
    }

    // The order of these members matters. The scripted prompts exist before the scope that
    // installs them, and the window is declared after both, so it is destroyed while they are
    // still in place.
    ScriptedPrompts prompts;
    ui::ScopedPrompts usePrompts{prompts};
    std::unique_ptr<Sys_Main> main;
    // Starts with every right; tests that refuse something replace or clear it.
    std::set<QString> granted{QStringLiteral("*")};
    std::vector<QString> opened;
    Sys_Main* openedFrom = nullptr;
    // Starts as true, so that only a recorder that really ran can turn it to false.
    bool popupOpenWhenOpened = true;
    int ended = 0;
};

// Expected texts are UTF-8 literals, turned into QString at the comparison. The six menus and six
// shortcuts are listed in label order, left to right.
struct CaptionCase {
    qint32 language;
    std::vector<const char*> menus;
    std::vector<const char*> shortcuts;
    const char* help;
    const char* exit;
    const char* company;
    const char* welcome;
    const char* clock;
};

// Adds the parameter to the ordinary fixture, so the caption cases get the same setup and teardown
// as the plain tests.
class SysMainCaptions : public SysMainTest, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(SysMainCaptions, CaptionsFollowTheLanguageInBothLayouts)
{
    const CaptionCase& c = GetParam();
    // Set before the window is built, replacing the English that SetUp chose.
    state().Language_No = c.language;
    makeMain();
    // The second layout does not exist until the first double click, so this call is needed before
    // its labels can be checked.
    main->Form_DblClick();
    ASSERT_NE(main->layout1024(), nullptr);
    // The cast gives both list elements one type; without it the loop's list could not be deduced
    // from a Sys_Main and a Main_Layout pointer.
    for (Main_Layout* form : {static_cast<Main_Layout*>(main.get()), main->layout1024()}) {
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Tessaly 1.0.0  Tarvik Group"));
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(form->CD_Lab[i]->text(), QString::fromUtf8(c.menus[i]));
            EXPECT_EQ(form->KJ_Lab[i]->text(), QString::fromUtf8(c.shortcuts[i]));
        }
        EXPECT_EQ(text("Lab_Help", form), QString::fromUtf8(c.help));
        EXPECT_EQ(text("Lab_Exit", form), QString::fromUtf8(c.exit));
        EXPECT_EQ(text("Lab_Unit_Name", form), QString::fromUtf8(c.company));
        EXPECT_EQ(text("Lab_LoginName", form), QString::fromUtf8(c.welcome));
        EXPECT_EQ(text("Lab_DateTime", form), QString::fromUtf8(c.clock));
        EXPECT_FALSE(form->windowIcon().isNull());
    }
}

// The languages differ in more than words: the Chinese company line carries the edition and
// product name after the company, the English one the company alone.
INSTANTIATE_TEST_SUITE_P(
    Languages, SysMainCaptions,
    ::testing::Values(
        CaptionCase{0,
                    {"系统管理", "人事管理", "考勤管理", "异常处理", "连接考勤机", "考勤屏"},
                    {"设置部门", "员工管理", "班次设定", "员工排班", "忘记考勤", "员工请假"},
                    "帮助",
                    "退出",
                    ">>  [ Tarvik Works  -  标准版Tessaly ] ",
                    "欢迎 [ Admin ] 使用Tessaly",
                    "星期一  2009-03-02 08:30:05"},
        CaptionCase{1,
                    {"System", "HR", "Attendance", "Exception", "Connection", "TA Screen"},
                    {"Dept", "Staff", "Shift", "Schedule", "Forget", "Leave"},
                    "Help",
                    "Exit",
                    ">>  [ Tarvik Works ] ",
                    "Welcome [ Admin ] to use Tessaly",
                    "Monday  2009-03-02 08:30:05"}));

TEST_F(SysMainTest, LabelsSitAtTheirPlacesInBothLayouts)
{
    makeMain();
    main->Form_DblClick();
    Main_Layout* large = main->layout1024();
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(main->size(), QSize(799, 540));
    EXPECT_EQ(large->size(), QSize(1026, 734));
    struct Place {
        const char* name;
        QPoint small;
        QPoint big;
    };
    // What moves between the layouts does not move by the difference in window size. Exit and the
    // divider shift by 182 pixels where the windows differ by 227, and the bottom row by 169 where
    // they differ by 194. Each layout thus has coordinates of its own.
    const Place places[] = {
        {"CD_Lab_0", {127, 33}, {127, 33}},   {"CD_Lab_5", {518, 33}, {518, 33}},
        {"CD_Image_2", {285, 28}, {285, 28}}, {"KJ_Lab_0", {132, 65}, {132, 65}},
        {"KJ_Lab_5", {571, 65}, {571, 65}},   {"Lab_Unit_Name", {15, 88}, {15, 88}},
        {"Lab_LoginName", {104, 514}, {104, 683}}, {"Lab_Exit", {751, 13}, {933, 13}},
        {"Line_H_E", {738, 14}, {920, 14}},
    };
    for (const Place& p : places) {
        QWidget* s = main->findChild<QWidget*>(QString::fromLatin1(p.name));
        QWidget* b = large->findChild<QWidget*>(QString::fromLatin1(p.name));
        // Both widgets must exist before their positions are read; a null here ends the test with
        // the name of the place.
        ASSERT_TRUE(s && b) << p.name;
        EXPECT_EQ(s->pos(), p.small) << p.name;
        EXPECT_EQ(b->pos(), p.big) << p.name;
    }
    EXPECT_EQ(main->CD_Lab[0]->size(), QSize(77, 24));
    EXPECT_EQ(main->CD_Image[0]->size(), QSize(80, 27));
    // The last highlight is one pixel narrower than the first.
    EXPECT_EQ(main->CD_Image[5]->size(), QSize(79, 27));
    EXPECT_EQ(main->KJ_Lab[3]->size(), QSize(58, 21));
    // Right-aligned labels keep their right edge: the clock at the bottom right, Help beside
    // the divider.
    EXPECT_EQ(main->Lab_DateTime->geometry().right() + 1, 799 - 12);
    EXPECT_EQ(large->Lab_DateTime->geometry().right() + 1, 1026 - 12);
    EXPECT_EQ(main->Lab_DateTime->y(), 514);
    EXPECT_EQ(large->Lab_DateTime->y(), 683);
    // The divider stands at x 738 in the small layout and 920 in the large one; Help ends 13
    // pixels before it.
    EXPECT_EQ(main->Lab_Help->geometry().right() + 1, 738 - 13);
    EXPECT_EQ(large->Lab_Help->geometry().right() + 1, 920 - 13);
    // Every label is inside its window.
    for (Main_Layout* form : {static_cast<Main_Layout*>(main.get()), large})
        for (QLabel* l : form->findChildren<QLabel*>()) EXPECT_TRUE(form->rect().contains(l->geometry())) << l->objectName().toStdString();
}

TEST_F(SysMainTest, ClockAndTimersRunAndTheSwitchKeepsThem)
{
    makeMain();
    EXPECT_TRUE(main->Timer_DT.isActive());
    EXPECT_EQ(main->Timer_DT.interval(), 1000);
    EXPECT_TRUE(main->Timer_Auto.isActive());
    EXPECT_EQ(main->Timer_Auto.interval(), 50000);
    EXPECT_FALSE(main->Menu_Popup_Open);

    main->Form_DblClick();
    Main_Layout* large = main->layout1024();
    EXPECT_TRUE(large->isVisible());
    EXPECT_FALSE(main->isVisible());
    // 61 seconds after 08:30:05 is 08:31:06, so both the minute and the second have to change.
    setNowForTests([] { return kNow.addSecs(61); });
    // The tick is called directly, so the test does not wait a second for the timer.
    main->Timer_DT_Timer();
    EXPECT_EQ(large->Lab_DateTime->text(), QStringLiteral("Monday  2009-03-02 08:31:06"));
    // The new text may have another width; the label has to be placed again for its right edge to
    // stay where it was.
    EXPECT_EQ(large->Lab_DateTime->geometry().right() + 1, 1026 - 12);
    // Back and forth: one 1024 layout, shown again; the timers are the same ones.
    large->Form_DblClick();
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(large->isVisible());
    // A third switch must bring back the same layout object. Pointers to it, such as large, stay
    // valid for the life of the main window.
    main->Form_DblClick();
    EXPECT_EQ(main->layout1024(), large);
    EXPECT_TRUE(main->Timer_DT.isActive());
    EXPECT_EQ(main->Showing_Layout(), large);

    // A new company name reaches the company line of the layout that shows.
    state().Company_Name = QStringLiteral("North Mill");
    main->Company_Name_Changed();
    EXPECT_EQ(large->Lab_Unit_Name->text(), QStringLiteral(">>  [ North Mill ] "));
    EXPECT_EQ(main->Lab_Unit_Name->text(), QStringLiteral(">>  [ North Mill ] "));

    // A due collection runs the collect step with the timer stopped, which is started again.
    state().Collect_By_Interval = 1;
    state().Collect_Times[11] = QStringLiteral("10");
    state().Collect_Ticks = 11;
    int runs = 0;
    bool stoppedDuring = false;
    // The work refers to local variables of this test, so it must not run after the body ends.
    // TearDown destroys the window, and with it the timer, before it clears the hook.
    Set_Timer_Auto_Work([&](Sys_Main& m) {
        ++runs;
        // While stopped, the timer cannot fire into a collection that is still running.
        stoppedDuring = !m.Timer_Auto.isActive();
    });
    main->Timer_Auto_Timer();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(stoppedDuring);
    EXPECT_TRUE(main->Timer_Auto.isActive());
}

TEST_F(SysMainTest, PopupOpensUnderItsLabelInEitherLayoutAndHoverSwitchesIt)
{
    makeMain();
    main->CD_Lab_Click(2);
    EXPECT_TRUE(main->Menu_Popup_Open);
    EXPECT_EQ(main->Menu_Popup_Index, 2);
    Pubilce_XPMenu* win = main->Menu().window();
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(main->Menu().GetMenuName(), QStringLiteral("Menu_Main_2"));
    // Separators are counted too: the popup has six text rows and two separators.
    EXPECT_EQ(main->Menu().entryCount(), 8);
    const QRect outer = main->frameGeometry();
    // Offsets are divided by 15 and measured from the outer frame, not the client area. 4300 /
    // 15.0 is 286.67, which rounds to 287 pixels to the right; 1170 / 15 is 78 pixels down.
    EXPECT_EQ(win->pos(), QPoint(qRound(outer.x() + 4300 / 15.0), outer.y() + 1170 / 15));

    // Moving onto another label while the popup is open replaces it.
    main->CD_Lab_MouseMove(0);
    EXPECT_EQ(main->Menu().GetMenuName(), QStringLiteral("Menu_Main_0"));
    EXPECT_EQ(main->Menu_Popup_Index, 0);
    EXPECT_EQ(main->Menu().entryCount(), 13);
    // isVisibleTo asks whether the image would show within its window, so the result does not
    // depend on the window itself being on screen.
    EXPECT_TRUE(main->CD_Image[0]->isVisibleTo(main.get()));
    EXPECT_FALSE(main->CD_Image[2]->isVisibleTo(main.get()));

    // A background click closes it; then moving over a label only moves the highlight.
    main->Form_Click();
    EXPECT_FALSE(main->Menu_Popup_Open);
    EXPECT_EQ(main->Menu().window(), nullptr);
    // With the flag cleared, the same hover that replaced the popup above only shows the highlight
    // image.
    main->CD_Lab_MouseMove(4);
    EXPECT_EQ(main->Menu().window(), nullptr);
    EXPECT_TRUE(main->CD_Image[4]->isVisibleTo(main.get()));
    main->Form_MouseMove();
    for (QLabel* img : main->CD_Image) EXPECT_FALSE(img->isVisibleTo(main.get()));

    // Help does the same as a background click.
    main->CD_Lab_Click(1);
    main->Lab_Help_Click();
    EXPECT_FALSE(main->Menu_Popup_Open);
    EXPECT_EQ(main->Menu().window(), nullptr);
    EXPECT_TRUE(prompts.shown.empty());

    // In the 1024 layout the popup goes under the label of that layout.
    main->Form_DblClick();
    Main_Layout* large = main->layout1024();
    // The click goes to the large layout, but the popup still belongs to the main window: there is
    // one menu for both layouts, and only its place follows the layout that was clicked.
    large->CD_Lab_Click(5);
    ASSERT_NE(main->Menu().window(), nullptr);
    const QRect bigOuter = large->frameGeometry();
    // Here 7800 / 15 is exactly 520, so no rounding is needed.
    EXPECT_EQ(main->Menu().window()->pos(), QPoint(bigOuter.x() + 7800 / 15, bigOuter.y() + 1170 / 15));
    EXPECT_TRUE(main->Menu().window()->isVisible());
}

TEST_F(SysMainTest, HoverColoursOfShortcutAndCornerLabels)
{
    makeMain();
    const QColor blue(0, 0, 192), white(255, 255, 255);
    auto colour = [](QLabel* l) { return l->palette().color(QPalette::WindowText); };
    main->KJ_Lab_MouseMove(3);
    // Only the label under the pointer may be blue; the other five are checked too, so a highlight
    // left behind would show.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(colour(main->KJ_Lab[i]), i == 3 ? blue : white);
    main->Lab_Help_MouseMove();
    // Entering Exit does not clear Help, so both are blue at this point. Moving over the
    // background is what resets them.
    main->Lab_Exit_MouseMove();
    EXPECT_EQ(colour(main->Lab_Help), blue);
    EXPECT_EQ(colour(main->Lab_Exit), blue);
    EXPECT_EQ(colour(main->Lab_Unit_Name), blue);
    main->Form_MouseMove();
    EXPECT_EQ(colour(main->Lab_Help), white);
    EXPECT_EQ(colour(main->Lab_Exit), white);
    EXPECT_EQ(colour(main->KJ_Lab[3]), white);
}

namespace {
// What a person's double click does, event by event. The release goes where the pointer is: to
// the window that took the press while it still shows, else to whichever layout shows now.
void doubleClickBackground(Sys_Main& main, Main_Layout& form, QPoint at)
{
    auto send = [&](QWidget* to, QEvent::Type type) {
        // The event carries local and global positions that match. On a release the list of held
        // buttons is empty, since it describes the state after the event.
        QMouseEvent e(type, QPointF(at), to->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(to, &e);
    };
    send(&form, QEvent::MouseButtonPress);
    send(&form, QEvent::MouseButtonRelease);
    send(&form, QEvent::MouseButtonPress);
    send(&form, QEvent::MouseButtonDblClick);
    // The double click has switched the layouts, so the form that took the press is normally
    // hidden by now. The other layout then gets a release without a press, which is the situation
    // the next test depends on.
    send(form.isVisible() ? &form : main.Showing_Layout(), QEvent::MouseButtonRelease);
}

// Sends press and release straight to the label at its centre, without going through the window
// system. It works without moving the real pointer.
void clickLabel(QLabel* label)
{
    const QPointF at(label->width() / 2.0, label->height() / 2.0);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, label->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(label, &e);
    }
}
} // namespace

TEST_F(SysMainTest, TheFirstClickAfterALayoutSwitchCountsInBothDirections)
{
    makeMain();
    const QPoint background(300, 250);
    doubleClickBackground(*main, *main, background);
    Main_Layout* large = main->layout1024();
    ASSERT_NE(large, nullptr);
    ASSERT_TRUE(large->isVisible());
    // The stray release that ended the double click must not use up this click: the shortcut has
    // to open at the first try.
    clickLabel(large->KJ_Lab[5]);
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("TA_Qing_DengJi")});
    doubleClickBackground(*main, *large, background);
    ASSERT_TRUE(main->isVisible());
    clickLabel(main->KJ_Lab[5]);
    EXPECT_EQ(opened.size(), 2u);
    clickLabel(main->CD_Lab[1]);
    EXPECT_TRUE(main->Menu_Popup_Open);
    // The popup is closed before the next double click, so the next round starts without an open
    // menu.
    main->Close_Popup();
    // Once more each way, with Exit as the first click.
    doubleClickBackground(*main, *main, background);
    // Answers are queued before the click, because the question is asked and answered while the
    // click is being handled.
    prompts.answer(Answer::Cancel);
    clickLabel(large->Lab_Exit);
    EXPECT_EQ(prompts.shown.size(), 1u);
    doubleClickBackground(*main, *large, background);
    prompts.answer(Answer::Cancel);
    clickLabel(main->Lab_Exit);
    EXPECT_EQ(prompts.shown.size(), 2u);
}

TEST_F(SysMainTest, HoverLooksGoWhenAWindowOrPopupClosesAndThePointerIsElsewhere)
{
    makeMain();
    const QColor white(255, 255, 255);
    auto colour = [](QLabel* l) { return l->palette().color(QPalette::WindowText); };
    // A point far outside the window, so that no label can count as being under the pointer.
    main->setCursorSource([] { return QPoint(-500, -500); });
    main->KJ_Lab_MouseMove(5);
    main->KJ_Lab_Click(5); // the shortcut's window opens and closes again
    EXPECT_EQ(colour(main->KJ_Lab[5]), white);
    main->CD_Lab_MouseMove(1);
    // While the popup is open its label keeps the highlight even though the pointer is elsewhere;
    // closing the popup is what takes it away.
    main->CD_Lab_Click(1);
    EXPECT_TRUE(main->CD_Image[1]->isVisible());
    main->Close_Popup();
    EXPECT_FALSE(main->CD_Image[1]->isVisible());
    // The pointer still over a label keeps its look.
    main->setCursorSource([this] { return main->KJ_Lab[2]->mapToGlobal(QPoint(3, 3)); });
    main->KJ_Lab_MouseMove(2);
    // The reset looks at where the pointer is instead of clearing everything, so a label still
    // under it does not flicker to white.
    main->Reset_Hover();
    EXPECT_NE(colour(main->KJ_Lab[2]), white);
}

TEST_F(SysMainTest, ShortcutCaptionsReadOnTheirBar)
{
    makeMain();
    // Relative luminance as WCAG defines it: each channel is made linear, then weighted, giving 0
    // for black and 1 for white.
    auto luminance = [](QColor c) {
        auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    const QImage& bar = main->Cai_Dan_JiBen;
    for (QLabel* l : main->KJ_Lab) {
        // Rows are cut to the shelf, 62 to 82. A label at y 65 with a height of 21 would run to
        // 85, so its rows 65 to 82 are tested.
        for (int y = std::max(l->y(), 62); y < l->y() + l->height() && y <= 82; ++y) { // the shelf's rows
            // Reads the picture at window coordinates, in the middle column of the label. This
            // takes the bar as drawn unscaled from the window's top left corner.
            const QColor c = bar.pixelColor(l->x() + l->width() / 2, y);
            // White text has luminance 1, so the upper term is 1 + 0.05. The ratio 4.5 is reached
            // when the background's luminance is at most 1.05 / 4.5 - 0.05, about 0.183.
            EXPECT_GE(1.05 / (luminance(c) + 0.05), 4.5) << l->objectName().toStdString() << " y " << y;
        }
    }
}

TEST_F(SysMainTest, EntriesDispatchByPositionAndOpenTheirRegisteredWindow)
{
    makeMain();
    struct Case {
        int popup;
        int pos;
        const char* opens;
    };
    // Positions include the separators, so Backup is 6 in the System popup and not 4. The entries
    // that ask something first, 7, 8, 11 and 13, are left to their own tests.
    const Case cases[] = {{0, 1, "Sys_DB_Manage"}, {0, 3, "Sys_Op_Manage"}, {0, 4, "Sys_Op_PassWord"},
                          {0, 6, "Backup_DB"},     {0, 10, "Sys_Clear_Record"}, {1, 1, "HR_Dept"},
                          {1, 4, "HR_Employee"},   {2, 7, "TA_Record"},       {2, 8, "TA_End"},
                          {3, 5, "TA_JiaBan"},     {4, 1, "Fg_Mach"},         {5, 1, "Fg_Record"}};
    for (const Case& c : cases) {
        opened.clear();
        main->CD_Lab_Click(c.popup);
        clickEntry(c.pos);
        ASSERT_EQ(opened.size(), 1u) << c.opens;
        EXPECT_EQ(opened[0], QString::fromLatin1(c.opens));
        EXPECT_EQ(openedFrom, main.get());
        EXPECT_FALSE(popupOpenWhenOpened);
        // The position clicked is also kept in the shared state, and it is the position, not the
        // key.
        EXPECT_EQ(state().Menu_Item_No, c.pos);
    }
    EXPECT_TRUE(prompts.shown.empty());
    // Positions that name no entry, and names of no popup, do nothing.
    opened.clear();
    // Position 2 is a separator, 14 lies past the last row, and the third name differs only in
    // case. None of them may open a window.
    main->Menu_Click(QStringLiteral("Menu_Main_1"), 2, QString());
    main->Menu_Click(QStringLiteral("Menu_Main_0"), 14, QString());
    main->Menu_Click(QStringLiteral("menu_main_0"), 1, QString());
    EXPECT_TRUE(opened.empty());
}

TEST_F(SysMainTest, RefusedEntryShowsItsRefusalAndOpensNothing)
{
    state().Language_No = 0;
    granted = {QStringLiteral("B_1_3")};
    makeMain();
    // Drawn as usable, then withdrawn before the click: the click tests the right again.
    granted.insert(QStringLiteral("B_1_1"));
    main->CD_Lab_Click(1);
    ASSERT_TRUE(main->Menu().IsTextItem(1));
    granted.erase(QStringLiteral("B_1_1"));
    clickEntry(1);
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.last().text, QStringLiteral("你没有使用 [ 设置部门 ] 的权限!"));
    EXPECT_EQ(prompts.last().icon, Icon::Warning);
    EXPECT_TRUE(main->Menu_Popup_Open) << "a refused entry leaves the popup flag set";
    // A denied entry is a separator: clicking it does nothing at all.
    main->CD_Lab_Click(1);
    EXPECT_FALSE(main->Menu().IsTextItem(1));
    clickEntry(1);
    EXPECT_EQ(prompts.shown.size(), 1u);
    // A granted entry still opens.
    clickEntry(4);
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("HR_Employee")});
}

TEST_F(SysMainTest, ShortcutsTestTheirRightAfterClosingThePopup)
{
    // Only the sixth shortcut is covered; the fifth, tried first, is refused.
    granted = {QStringLiteral("D_1_1")};
    makeMain();
    main->CD_Lab_Click(0);
    main->KJ_Lab_Click(4);
    EXPECT_FALSE(main->Menu_Popup_Open);
    // The popup is gone even though the shortcut was refused: closing comes before the test of the
    // right.
    EXPECT_EQ(main->Menu().window(), nullptr);
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(prompts.messages(), QStringList{QStringLiteral("Right Limited!")});
    main->KJ_Lab_Click(5);
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("TA_Qing_DengJi")});
    EXPECT_EQ(prompts.shown.size(), 1u);
}

TEST_F(SysMainTest, GrantedEntryWithoutItsWindowDoesNothing)
{
    makeMain();
    // The shortcut and the popup entry both lead to this window, so one removal tries both ways
    // in.
    Unregister_Window(QStringLiteral("TA_Shift_Set"));
    main->KJ_Lab_Click(2);
    main->CD_Lab_Click(2);
    clickEntry(4);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(prompts.shown.empty());
    // The entry was granted, so the popup closes as for any started action, although no window
    // follows.
    EXPECT_FALSE(main->Menu_Popup_Open);
}

TEST_F(SysMainTest, PasswordSetAndExitNeedNoRight)
{
    // Without a single right, every guarded row is a separator. The two entries without a key must
    // still work.
    granted.clear();
    makeMain();
    main->CD_Lab_Click(0);
    EXPECT_EQ(main->Menu().GetItemText(4), QStringLiteral("Password Set          "));
    clickEntry(4);
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("Sys_Op_PassWord")});
    prompts.answer(Answer::Cancel);
    main->CD_Lab_Click(0);
    clickEntry(13);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.last().text, QStringLiteral("Are you sure to exit system?"));
    EXPECT_EQ(ended, 0);
}

TEST_F(SysMainTest, ExitAsksFirstAndOkShutsDown)
{
    makeMain();
    main->CD_Lab_Click(3);
    prompts.answer(Answer::Cancel);
    main->Lab_Exit_Click();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.last().icon, Icon::Question);
    EXPECT_EQ(prompts.last().buttons, ui::Buttons::OkCancel);
    EXPECT_EQ(main->Menu().window(), nullptr) << "the popup closes before the question";
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(main->Timer_DT.isActive());

    // The connection is never opened. It is there only so that the test can see the shutdown
    // release it.
    state().Cn_Main = std::make_unique<db::Connection>();
    prompts.answer(Answer::Ok);
    main->Lab_Exit_Click();
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(main->Timer_DT.isActive());
    EXPECT_EQ(state().Cn_Main, nullptr);
}

// After Exit -> Cancel, or once an entry's action has started, no menu counts as open: the pointer
// passing over "HR" lights it up and opens nothing. Only a refused entry leaves the menu open.
TEST_F(SysMainTest, AfterExitCancelOrAStartedEntryPassingOverALabelOpensNoPopup)
{
    struct Case {
        const char* name;
        int popup;          // the label clicked first
        // Counts from 1 like every position, which leaves 0 free for the Exit label.
        int entry;          // the popup entry then clicked; 0: the Exit label instead
        std::vector<Answer> answers;
        std::optional<QString> typed; // the Initialize password
        const char* withdrawn; // a right granted when the popup is drawn, withdrawn before the click
        bool stillOpen;     // the menu still counts as open
    };
    const Case cases[] = {
        {"the Exit label, Cancel", 2, 0, {Answer::Cancel}, std::nullopt, nullptr, false},
        {"the Exit label in Chinese, Cancel", 2, 0, {Answer::Cancel}, std::nullopt, nullptr, false},
        {"Exit System, Cancel", 0, 13, {Answer::Cancel}, std::nullopt, nullptr, false},
        {"Recover, Cancel", 0, 7, {Answer::Cancel}, std::nullopt, nullptr, false},
        {"Compress, OK then Cancel", 0, 8, {Answer::Ok, Answer::Cancel}, std::nullopt, nullptr, false},
        {"Initialize, a wrong password", 0, 11, {}, QStringLiteral("nope"), nullptr, false},
        {"Password Set", 0, 4, {}, std::nullopt, nullptr, false},
        {"a window entry", 3, 1, {}, std::nullopt, nullptr, false},
        {"a refused entry", 0, 1, {}, std::nullopt, "A_1_1", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A_1_1 is missing, so that the last case can grant it for the drawing and take it away
        // again. The other keys are what the remaining cases need to reach their action.
        granted = {QStringLiteral("B_1_1"), QStringLiteral("A_1_4"), QStringLiteral("A_1_5"), QStringLiteral("A_1_7"),
                   QStringLiteral("D_1_1")};
        // Every case gets a new window, so neither an open popup nor a highlight is carried over
        // from the case before.
        main.reset();
        prompts.clear();
        // The language is taken from the case's name: renaming a case can change what it tests.
        const bool chinese = std::string(k.name).find("Chinese") != std::string::npos;
        state().Language_No = chinese ? 0 : 1;
        makeMain();
        main->setCursorSource({}); // the real pointer, which the moves below place
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        // Starting from the background makes the first move onto a label a real entry.
        QTest::mouseMove(main.get(), QPoint(300, 250)); // the background
        if (k.withdrawn) granted.insert(QString::fromLatin1(k.withdrawn));
        QTest::mouseClick(main->CD_Lab[k.popup], Qt::LeftButton);
        ASSERT_TRUE(main->Menu_Popup_Open);
        ASSERT_NE(main->Menu().window(), nullptr);
        if (k.withdrawn) granted.erase(QString::fromLatin1(k.withdrawn));
        if (k.typed) prompts.answerInput(k.typed);
        for (Answer a : k.answers) prompts.answer(a);
        if (k.entry == 0)
            QTest::mouseClick(main->Lab_Exit, Qt::LeftButton);
        else
            clickEntry(k.entry);
        // An answer left over would mean that a question was not asked, and the case would have
        // tested less than its name says.
        EXPECT_EQ(prompts.pending(), 0u);
        EXPECT_EQ(ended, 0);
        EXPECT_EQ(main->Menu_Popup_Open, k.stillOpen);

        // Back to the background first, so that the next move enters the HR label afresh.
        QTest::mouseMove(main.get(), QPoint(300, 250));
        QTest::mouseMove(main->CD_Lab[1], main->CD_Lab[1]->rect().center());
        // On a real display server the pointer's events arrive a little later.
        for (int n = 0; n < 100 && !main->CD_Image[1]->isVisible(); ++n) QTest::qWait(10);
        // Without this check the expectation that no popup opens would also hold if the move had
        // never arrived.
        EXPECT_TRUE(main->CD_Image[1]->isVisible()) << "the move reached the label";
        if (k.stillOpen) {
            ASSERT_NE(main->Menu().window(), nullptr);
            // With the flag still set, the hover replaces the refused popup by the one of the
            // label it reached.
            EXPECT_EQ(main->Menu().GetMenuName(), QStringLiteral("Menu_Main_1"));
        } else {
            EXPECT_EQ(main->Menu().window(), nullptr);
            EXPECT_FALSE(main->Menu_Popup_Open);
        }
        if (k.entry == 0) screenShot(chinese ? "main_after_exit_cancel_zh" : "main_after_exit_cancel_en");
    }
}

TEST_F(SysMainTest, ClosingEitherLayoutShutsDownWithoutAsking)
{
    makeMain();
    main->Form_DblClick();
    main->CD_Lab_Click(1);
    // Closed through the large layout while the main one is hidden and a popup is open: the end
    // action must run once, the popup must go and the main window's timers must stop.
    main->layout1024()->close();
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(main->Menu().window(), nullptr);
    EXPECT_FALSE(main->Timer_DT.isActive());
}

TEST_F(SysMainTest, RecoverAndCompressAskTwice)
{
    makeMain();
    struct Case {
        int pos;
        std::vector<Answer> answers;
        size_t questions;
        bool runs;
    };
    // A Cancel at the first question must prevent the second; only two OKs run the action. The
    // number of prompts shown tells the two kinds of refusal apart.
    const Case cases[] = {{7, {Answer::Cancel}, 1, false},
                          {7, {Answer::Ok, Answer::Cancel}, 2, false},
                          {7, {Answer::Ok, Answer::Ok}, 2, true},
                          {8, {Answer::Ok, Answer::Ok}, 2, true},
                          {8, {Answer::Ok, Answer::Cancel}, 2, false}};
    for (const Case& c : cases) {
        prompts.clear();
        opened.clear();
        for (Answer a : c.answers) prompts.answer(a);
        main->CD_Lab_Click(0);
        clickEntry(c.pos);
        EXPECT_EQ(prompts.shown.size(), c.questions) << c.pos;
        if (c.runs)
            EXPECT_EQ(opened, std::vector<QString>{c.pos == 7 ? QStringLiteral("Restore_DB") : QStringLiteral("Compact_DB")});
        else
            EXPECT_TRUE(opened.empty()) << c.pos;
    }
    prompts.clear();
    prompts.answer(Answer::Cancel);
    // Called directly, without an open popup, so the entry's action does not depend on the menu
    // window. The single message shows which question comes first.
    main->Menu_Click(QStringLiteral("Menu_Main_0"), 8, QString());
    EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("Are you sure to compress database?")});
}

TEST_F(SysMainTest, InitializeAsksForTheInstallationPasswordThenTwice)
{
    Install_Settings settings;
    settings.Init_System_Password = QStringLiteral("4411");
    // Set before the window is built and cleared again in TearDown, since the settings are shared
    // by the whole process.
    setInstallSettings(settings);
    makeMain();
    struct Case {
        std::optional<QString> typed;
        std::vector<Answer> answers;
        QStringList messages;
        bool runs;
    };
    const QString wrong = QStringLiteral("Password Wrong!");
    const QString q1 = QStringLiteral("Are you sure to initialize system?");
    const QString q2 = QStringLiteral("Initialization system will clear all log, Initialize now?");
    // A cancelled prompt and an empty entry count as a wrong password. Blanks around the right one
    // are ignored. A Cancel at either question stops the run, and a wrong password never gets as
    // far as the questions.
    const Case cases[] = {
        {QStringLiteral("907815"), {}, {wrong}, false}, // the default is not the installation's
        {std::nullopt, {}, {wrong}, false},             // cancelled prompt
        {QString(), {}, {wrong}, false},
        {QStringLiteral("  4411 "), {Answer::Ok, Answer::Cancel}, {q1, q2}, false},
        {QStringLiteral("4411"), {Answer::Cancel}, {q1}, false},
        {QStringLiteral("4411"), {Answer::Ok, Answer::Ok}, {q1, q2}, true},
    };
    for (const Case& c : cases) {
        prompts.clear();
        opened.clear();
        prompts.answerInput(c.typed);
        for (Answer a : c.answers) prompts.answer(a);
        main->CD_Lab_Click(0);
        clickEntry(11);
        ASSERT_FALSE(prompts.shown.empty());
        // The password prompt has to be the first thing shown. It appears in shown but not in
        // messages(), which is why the expected lists hold only the warning or the questions.
        const ScriptedPrompts::Shown& input = prompts.shown.front();
        EXPECT_EQ(input.kind, ScriptedPrompts::Kind::Input);
        EXPECT_EQ(input.text, QStringLiteral("Password:"));
        EXPECT_EQ(input.title, QStringLiteral("Password:"));
        EXPECT_TRUE(input.masked);
        EXPECT_EQ(prompts.messages(), c.messages);
        if (c.messages == QStringList{wrong}) {
            EXPECT_EQ(prompts.last().icon, Icon::Warning);
        }
        // Compares two truth values, so a window that opens when it should not fails just like one
        // that is missing.
        EXPECT_EQ(opened == std::vector<QString>{QStringLiteral("Init_DB")}, c.runs);
        EXPECT_EQ(prompts.pending(), 0u);
    }
}

TEST_F(SysMainTest, BackupRecoverCompressAreSeparatorsOffALocalAccessDatabase)
{
    state().DB_Kind = QStringLiteral("sql");
    state().Acc_Local = false;
    makeMain();
    main->CD_Lab_Click(0);
    for (int n : {6, 7, 8}) EXPECT_FALSE(main->Menu().IsTextItem(n)) << n;
    // The three entries became separators instead of being removed, so Clear Obsolete Data is
    // still at position 10.
    clickEntry(10);
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("Sys_Clear_Record")});
}

TEST_F(SysMainTest, TheLoginsHandOverShowsTheMainWindowAndClosingItEndsTheProgram)
{
    // Goes through the factory instead of makeMain, so the fixture does not own this window.
    setMainWindowFactory([] { return new Sys_Main; });
    // QPointer becomes null when the widget is deleted, which the last check relies on.
    QPointer<QWidget> shown = Show_Main_Window();
    setMainWindowFactory({});
    auto* sysMain = dynamic_cast<Sys_Main*>(shown.data());
    ASSERT_NE(sysMain, nullptr);
    EXPECT_EQ(mainWindow(), shown.data());
    EXPECT_TRUE(sysMain->isVisible());
    EXPECT_EQ(sysMain->objectName(), QStringLiteral("Sys_Main"));
    sysMain->close();
    EXPECT_EQ(ended, 1);
    // A deferred delete is normally carried out by the event loop, which does not run here, so the
    // event has to be delivered by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());
}

// The operator's live rights from the main database decide what is drawn and what opens; a
// right withdrawn after the popup was built is refused at the click.
TEST_F(SysMainTest, LiveOperatorRightsFromTheDatabase)
{
    // The database lives only as long as this body, which ends before TearDown runs. Everything
    // that uses it has to be released inside the test.
    auto db = tessaly::testing::TestDatabase::create(db::Engine::Sqlite);
    db::Connection& c = db->conn();
    c.execute("INSERT INTO Sys_Operator (Op_Name, Op_Grade, Be_Delete) VALUES ('Clerk', 1, 0)");
    const qint64 id = c.query("SELECT ID FROM Sys_Operator WHERE Op_Name = 'Clerk'").number("ID");
    for (const char* key : {"A_1_3", "B_1_1", "C_1_6"})
        c.execute("INSERT INTO Sys_OP_Menu (OP_ID, Menu_Name, Be_Power) VALUES (?, ?, 1)", {id, QString::fromLatin1(key)});
    // The program gets a connection of its own to the same database. The test goes on writing
    // through c, as another workstation would.
    state().Cn_Main = std::make_unique<db::Connection>();
    state().Cn_Main->open(db->connectionText());
    state().Login_ID = static_cast<qint32>(id);
    state().Login_Name = QStringLiteral("Clerk");

    // makeMain would replace the rights with the fixture's set, so the window is built by hand
    // here.
    main = std::make_unique<Sys_Main>(); // the real rights tests
    main->setCursorSource([] { return QPoint(0, 0); });
    main->show();
    main->CD_Lab_Click(0);
    EXPECT_FALSE(main->Menu().IsTextItem(1));
    EXPECT_TRUE(main->Menu().IsTextItem(4));
    EXPECT_TRUE(main->Menu().IsTextItem(6));
    EXPECT_FALSE(main->Menu().IsTextItem(7));
    clickEntry(6);
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("Backup_DB")});

    main->CD_Lab_Click(1);
    ASSERT_TRUE(main->Menu().IsTextItem(1));
    // The row was drawn as usable. Deleting the right through the other connection must be noticed
    // at the click, which shows that the answer from the drawing is not kept.
    c.execute("DELETE FROM Sys_OP_Menu WHERE Menu_Name = 'B_1_1'");
    clickEntry(1);
    EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("Right Limited!")});
    main->KJ_Lab_Click(0);
    // The Dept shortcut needs the same withdrawn right, so it adds a second refusal.
    EXPECT_EQ(prompts.messages().size(), 2);
    EXPECT_EQ(opened.size(), 1u);
    // The window goes before the connection it queries, and both before the database at the end of
    // the body.
    main.reset();
    state().Cn_Main.reset();
}

} // namespace

namespace {

TEST_F(SysMainTest, LoadCreatesTheInvisibleControlsAndSkipsUnregisteredOnes)
{
    std::vector<std::string> asked;
    // Must be in place before the window is built, because that is when the controls are asked
    // for. It plays three outcomes: a control, a null for one that is not registered, and an
    // exception.
    Sys_Main::Set_Control_Factory([&](const std::string& progId) -> std::shared_ptr<automation::Dispatch> {
        asked.push_back(progId);
        if (progId == "TQ706C.TQ706CCtrl.1") return nullptr; // not registered
        if (progId == "FONTFORTQ.FontForTQCtrl.1") throw std::runtime_error("broken library");
        return std::make_shared<automation::Dispatch>();
    });
    makeMain();
    // The factory is static and refers to the local list, so it is taken out as soon as the window
    // stands.
    Sys_Main::Set_Control_Factory({});
    // The fifth name is asked for after the fourth came back null: one missing control does not
    // end the series.
    EXPECT_EQ(asked, (std::vector<std::string>{"TQ710B.TQ710BCtrl.1", "TQ710S.TQ710SCtrl.1", "TQ742E.TQ742ECtrl.1",
                                               "TQ706C.TQ706CCtrl.1", "FONTFORTQ.FontForTQCtrl.1"}));
    EXPECT_NE(main->TQ710B1, nullptr);
    EXPECT_NE(main->TQ710S1, nullptr);
    EXPECT_EQ(main->TQ706C1, nullptr);
    // The exception was caught inside the load and left the pointer null, just like a control that
    // is not registered.
    EXPECT_EQ(main->FontForTQ1, nullptr);
    // The rest of the load went on: the clock shows.
    EXPECT_FALSE(text("Lab_DateTime").isEmpty());
    EXPECT_TRUE(main->Timer_DT.isActive());
}

} // namespace

namespace {

// The control files built beside the test, registered into a registry of the test's own.
TEST_F(SysMainTest, RegisteredControlFilesAreLoadedHiddenWithThePreviewBound)
{
    QTemporaryDir config;
    // Points the registry to an empty temporary directory. It has to be set before the first
    // registration and stay until the window has looked the controls up.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // The link resolves to the running test program; dropping the last path section leaves its
    // directory, so /a/b/test gives /a/b.
    const QString bin = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section('/', 0, -2);
    for (const char* file : {"libTQ710B.so", "libTQ706C.so", "libFontForTQ.so"}) {
        // RTLD_NOW makes a missing symbol fail here instead of at a later call. RTLD_LOCAL keeps
        // the libraries' symbols apart, since each one exports the same registration function.
        void* handle = ::dlopen(QFile::encodeName(bin + "/" + file).constData(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << ::dlerror();
        auto reg = reinterpret_cast<int32_t (*)()>(::dlsym(handle, "DllRegisterServer"));
        ASSERT_NE(reg, nullptr) << file;
        ASSERT_EQ(reg(), 0) << file;
    }
    makeMain(); // TQ710S is not registered here: its step is skipped
    EXPECT_NE(main->TQ710B1, nullptr);
    EXPECT_EQ(main->TQ710S1, nullptr);
    EXPECT_NE(main->TQ706C1, nullptr);
    EXPECT_NE(main->FontForTQ1, nullptr);
    ASSERT_NE(main->FontForTQ1_Preview, nullptr);
    // The preview is created with the load but must not appear on its own.
    EXPECT_FALSE(main->FontForTQ1_Preview->isVisible());
    EXPECT_NE(main->FontForTQ1_Preview->rows(), nullptr);
    // The window and its controls go while the libraries are loaded and the temporary
    // configuration still exists.
    main.reset();
    // The environment belongs to the whole process, so later tests must not find the deleted
    // directory in it.
    qunsetenv("XDG_CONFIG_HOME");
}

} // namespace
