// What a new clerk stumbles on, done with real clicks and keys in the program's windows: every
// date and time box takes digits after one click on a field; dates show in the forms of the
// locale the program chose at start; the month view keeps its row numbers in view scrolled to the
// last day; the shift list of the schedule generation opens wide enough to tell the shifts apart.
// With TESSALY_SHOT_DIR set (a run under Xvfb) each window is saved as a picture in both languages.

#include "app/core/mainwindow/sys_main.h"
#include "app/core/qt_language.h"
#include "app/program_windows.h"
#include "app/core/mainwindow/window_registry.h"
#include "app/setup/ta_gongzhong.h"
#include "app/setup/ta_paiban.h"
#include "app/setup/ta_paiban_add.h"
#include "app/setup/ta_paiban_up.h"
#include "app/setup/ta_shift_set.h"
#include "app/terminals/fg_bell.h"
#include "app/terminals/fg_lock.h"
#include "app/terminals/fg_settime.h"
#include "platform/ui/pickers.h"
#include "tests/app/core/input_events.h"
#include "tests/app/setup/setup_test_support.h"
#include "tests/platform/ui/field_clicks.h"
#include "tests/support/fixed_strips.h"
#include "tests/support/screen_shots.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QScrollBar>
#include <QTableView>

using namespace tessaly;
using tessaly::testing::clickField;
using tessaly::testing::SetupTest;

namespace {

// Names that run an operation after the menu's own questions instead of showing a window.
const QStringList kOperations{"Backup_DB", "Restore_DB", "Compact_DB", "Init_DB"};

// What fits each field of the picker, in the form the field shows: digits, and for a month shown
// by its name (the system's short date may name it) that name.
QString typedFor(const QDateTimeEdit& picker, QDateTimeEdit::Section s)
{
    const QString shown = picker.sectionText(s);
    switch (s) {
    case QDateTimeEdit::YearSection: return shown.size() == 2 ? "31" : "2031";
    case QDateTimeEdit::MonthSection: {
        if (shown.front().isDigit()) return "06";
        const bool shortName = shown == picker.locale().monthName(picker.date().month(), QLocale::ShortFormat);
        return picker.locale().monthName(6, shortName ? QLocale::ShortFormat : QLocale::LongFormat);
    }
    case QDateTimeEdit::DaySection: return "12";
    case QDateTimeEdit::HourSection: return "07";
    case QDateTimeEdit::MinuteSection: return "42";
    case QDateTimeEdit::SecondSection: return "13";
    default: return {};
    }
}

class ClerkTest : public SetupTest {
protected:
    void SetUp() override
    {
        SetupTest::SetUp();
        // The longest texts a clerk meets: long names in every list.
        dept("Sales and After-Sales Service", 1);
        ann = staff("Annabel Fitzgerald-Montgomery", 1, "Sales and After-Sales Service");
        staff("Bob", 2, "Sales and After-Sales Service");
        holiday("National Day and Mid-Autumn Festival", "2024-10-01");
        const qint64 day = period("Day shift with overtime", "08:00", "17:00");
        period("Late", "12:00", "21:00");
        shift("Day plus OT", day);
        shift("Day plus night OT", day);
        shift("Day", day);
        c().execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('Sick leave with certificate')");
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::system());
        main.reset();
        for (const QString& name : core::Registered_Windows()) core::Unregister_Window(name);
        QApplication::processEvents();
        SetupTest::TearDown();
    }
    void openMain()
    {
        Register_Program_Windows();
        main = std::make_unique<core::Sys_Main>();
        main->setRights({[](const QString&) { return false; }, [](const QString&) { return 1; }});
    }
    // Every date and time box of the window is the program's picker; each one the clerk can
    // reach takes digits over each of its fields after one click on it. The number of boxes typed into.
    int typeIntoEveryField(QDialog& d)
    {
        int typed = 0;
        for (QDateTimeEdit* picker : d.findChildren<QDateTimeEdit*>()) {
            SCOPED_TRACE(picker->objectName().toStdString());
            EXPECT_TRUE(dynamic_cast<ui::DatePicker*>(picker) || dynamic_cast<ui::TimePicker*>(picker));
            if (!picker->isVisible() || !picker->isEnabled()) continue;
            for (int i = 0; i < picker->sectionCount(); ++i) {
                const QDateTimeEdit::Section field = picker->sectionAt(i);
                const QString typed = typedFor(*picker, field);
                clickField(*picker, i);
                QTest::keyClicks(picker, typed);
                // Digits show as the field's format has them ("06" in a one-digit month is 6).
                const QString shown = picker->sectionText(field);
                if (typed.front().isDigit())
                    EXPECT_EQ(shown.toInt(), typed.toInt()) << "field " << i;
                else
                    EXPECT_EQ(shown, typed) << "field " << i;
            }
            ++typed;
        }
        return typed;
    }
    std::unique_ptr<setup::Ta_PaiBan> host(const QDate& from, const QDate& to)
    {
        auto w = std::make_unique<setup::Ta_PaiBan>();
        w->DTPicker1->setDate(from);
        w->DTPicker2->setDate(to);
        return w;
    }

    std::unique_ptr<core::Sys_Main> main;
    qint64 ann = 0;
};

// Nothing here depends on the database kind.
INSTANTIATE_TEST_SUITE_P(Engines, ClerkTest, ::testing::Values(db::Engine::Sqlite),
                         tessaly::testing::engineName);

} // namespace

TEST_P(ClerkTest, EveryDateAndTimeBoxTakesDigitsAfterOneClickOnAField)
{
    openMain();
    for (const qint32 language : {0, 1}) {
        core::state().Language_No = language;
        core::Set_Program_Locale(language); // as at start: the boxes' fields follow it
        QStringList withBoxes;
        const auto check = [&](QDialog& d, const QString& name) {
            tessaly::testing::showForInput(d);
            tessaly::testing::Grab_Shot(d, QString("%1_%2").arg(name).arg(language));
            if (name == "TA_GongZhong") tessaly::testing::clickButton(*static_cast<setup::TA_GongZhong&>(d).Toolbar1, 2); // Add
            if (typeIntoEveryField(d) > 0) withBoxes << name;
            if (name == "TA_Qing_DengJi") { // the Hour unit shows the start and end times
                auto* unit = d.findChild<QComboBox*>("Combo1");
                unit->setFocus();
                QTest::keyClick(unit, Qt::Key_Down);
                const auto times = d.findChildren<ui::TimePicker*>();
                ASSERT_EQ(times.size(), 2);
                for (ui::TimePicker* t : times) EXPECT_TRUE(t->isVisible());
                EXPECT_EQ(typeIntoEveryField(d), 3); // the from date and the two times
            }
        };
        for (const QString& name : core::Registered_Windows()) {
            if (kOperations.contains(name)) continue;
            SCOPED_TRACE(name.toStdString());
            prompts.onModal([&](QDialog& d) { check(d, name); });
            core::Open_Window(name, *main);
            prompts.clear();
        }
        // The windows other windows open.
        using Factory = std::function<std::unique_ptr<QDialog>()>;
        const std::pair<const char*, Factory> opened[] = {
            {"Fg_Bell_2", [this] { return std::make_unique<terminals::Fg_Bell_2>(*main, 0); }},
            {"Fg_Bell_3", [this] { return std::make_unique<terminals::Fg_Bell_3>(*main, 0); }},
            {"Fg_Lock", [this] { return std::make_unique<terminals::Fg_Lock>(*main, 0); }},
            {"Fg_Lock_2", [this] { return std::make_unique<terminals::Fg_Lock_2>(*main, 0); }},
            {"Fg_SetTime", [this] { return std::make_unique<terminals::Fg_SetTime>(*main); }},
        };
        for (const auto& [name, make] : opened) {
            SCOPED_TRACE(name);
            const std::unique_ptr<QDialog> d = make();
            check(*d, name);
            prompts.clear();
        }
        // Clearing old records, the statistics range, holidays, overtime, manual punches, leave,
        // the punch browser, periods, the schedule, the bells, the locks, the collection times.
        EXPECT_EQ(withBoxes, (QStringList{"Sys_Clear_Record", "TA_End", "TA_GongZhong", "TA_JiaBan", "TA_QianKa",
                                          "TA_Qing_DengJi", "TA_Record", "TA_Shift_Set", "Ta_PaiBan", "Fg_Bell_2",
                                          "Fg_Bell_3", "Fg_Lock", "Fg_Lock_2", "Fg_SetTime"}));
    }
}

TEST_P(ClerkTest, TheInTimeOfANewPeriodTakesTypedHoursAfterOneClick)
{
    for (const qint32 language : {0, 1}) {
        core::state().Language_No = language;
        setup::TA_Shift_Set w;
        tessaly::testing::showForInput(w);
        tessaly::testing::clickButton(*w.Toolbar1, 2); // Add
        ASSERT_TRUE(w.DTPicker2->isEnabled());
        clickField(*w.DTPicker2, 0); // the hours of "In time"
        QTest::keyClicks(w.DTPicker2, "0800");
        EXPECT_EQ(w.DTPicker2->time(), QTime(8, 0));
        clickField(*w.DTPicker3, 0); // "Out Time": hours, on to the minutes
        QTest::keyClicks(w.DTPicker3, "1730");
        EXPECT_EQ(w.DTPicker3->time(), QTime(17, 30));
        clickField(*w.DTPicker4, 1); // the minutes alone, then a step up
        QTest::keyClicks(w.DTPicker4, "45");
        QTest::keyClick(w.DTPicker4, Qt::Key_Up);
        EXPECT_EQ(w.DTPicker4->time(), QTime(0, 46));
        tessaly::testing::Grab_Shot(w, QString("TA_Shift_Set_adding_%1").arg(language));
    }
}

TEST_P(ClerkTest, TheMonthViewKeepsItsRowNumbersBesideTheirRowsScrolledToTheLastDay)
{
    // Forty workers on the longest shift name every day of December, resting on Sundays.
    const qint64 longest = c().query("SELECT ID FROM TA_Shift WHERE BC_Name = 'Day plus night OT'").number("ID");
    for (int i = 0; i < 40; ++i) {
        const qint64 worker = staff(QString("Worker %1").arg(i, 2, 10, QChar('0')), 100 + i, "Sales and After-Sales Service");
        scheduleRow(worker, 2024, 12);
        for (int day = 1; day <= 31; ++day)
            c().execute(QString("UPDATE TA_PaiBan SET PB_%1 = ? WHERE User_ID = ?").arg(day),
                        {QDate(2024, 12, day).dayOfWeek() == 7 ? -1 : longest, worker});
    }
    for (const qint32 language : {0, 1}) {
        core::state().Language_No = language;
        for (const tessaly::testing::Scroll_Way& way : tessaly::testing::kScrollFullyRight) {
            SCOPED_TRACE(std::string(way.name) + " " + std::to_string(language));
            auto h = host(QDate(2024, 12, 1), QDate(2024, 12, 31));
            setup::TA_PaiBan_Up w(*h);
            w.resize(900, 560);
            tessaly::testing::showForInput(w);
            grid::FlexGrid& g = *w.Grid1;
            ASSERT_EQ(g.fixedCols(), 1); // the row numbers only: names and staff numbers are locked, not fixed
            QScrollBar* across = g.view()->horizontalScrollBar();
            ASSERT_GT(across->maximum(), 0);
            way.scroll(g);
            QApplication::processEvents();
            ASSERT_EQ(across->value(), across->maximum());
            tessaly::testing::expectFixedColumnsOverTheirRows(g);
            // A key typed goes into the current cell, which shows whole, its row's number beside
            // it, wherever the scroll bar had taken the data; Escape leaves it as it was.
            const QString before = g.text(g.activeRow(), g.activeCol());
            QTest::keyClick(g.view(), Qt::Key_L);
            QApplication::processEvents();
            const QRect cell = g.view()->visualRect(g.view()->currentIndex());
            QWidget* editor = g.view()->indexWidget(g.view()->currentIndex());
            ASSERT_NE(editor, nullptr);
            EXPECT_TRUE(editor->isVisible());
            EXPECT_GE(cell.left(), tessaly::testing::fixedWidthOf(g));
            EXPECT_LE(cell.right(), g.view()->viewport()->width());
            QTableView* numbers = tessaly::testing::fixedColumnsOf(g);
            const QModelIndex number = numbers->indexAt(QPoint(4, cell.center().y()));
            EXPECT_EQ(number.row(), g.activeRow());
            EXPECT_EQ(number.data().toString(), g.text(g.activeRow(), 0));
            if (way.scroll == tessaly::testing::kScrollFullyRight[2].scroll)
                tessaly::testing::Grab_Shot(w, QString("TA_PaiBan_Up_last_day_%1").arg(language));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            EXPECT_EQ(g.text(g.activeRow(), g.activeCol()), before);
        }
    }
}

TEST_P(ClerkTest, TheShiftListOfTheScheduleGenerationOpensWideEnoughToTellTheShiftsApart)
{
    for (const qint32 language : {0, 1}) {
        core::state().Language_No = language;
        auto h = host(QDate(2024, 10, 1), QDate(2024, 10, 31));
        setup::TA_PaiBan_Add w(*h);
        tessaly::testing::showForInput(w);
        grid::FlexGrid& g = *w.Grid1;
        tessaly::testing::clickCell(g, 1, 3);
        tessaly::testing::gridKey(g, Qt::Key_F2);
        auto* box = qobject_cast<QComboBox*>(QApplication::focusWidget()->parentWidget());
        if (!box) box = qobject_cast<QComboBox*>(QApplication::focusWidget());
        ASSERT_NE(box, nullptr);
        QTest::keyClick(box, Qt::Key_F4);
        QAbstractItemView* list = box->view();
        ASSERT_TRUE(list->isVisible());
        int widest = 0;
        for (int i = 0; i < box->count(); ++i)
            widest = std::max(widest, list->fontMetrics().horizontalAdvance(box->itemText(i)));
        EXPECT_TRUE(box->findText("Day plus night OT") >= 0);
        EXPECT_GE(list->viewport()->width(), widest);
        EXPECT_GT(list->width(), g.columnWidth(3));
        tessaly::testing::Screen_Shot(*list->window(), QString("TA_PaiBan_Add_shift_list_%1").arg(language),
                                      w.frameGeometry().united(list->window()->frameGeometry()));
        box->hidePopup();
        QTest::keyClick(box, Qt::Key_Escape);
    }
}

// The locale chosen at start for each kind of machine and language, as the holiday list, the
// schedule's month view and the date boxes show it: a machine without a locale gives the Chinese
// interface no English month names; a machine with one keeps its own short date.
struct Machine {
    const char* name;
    QLocale system;
    qint32 language;
    const char* holiday; // 2024-10-01 in the holiday list and as the first day of the month view
    const char* boxes;   // the fields of the date boxes
};

TEST_P(ClerkTest, DatesShowInTheFormsOfTheLocaleChosenAtStart)
{
    const Machine machines[] = {
        {"C_0", QLocale::c(), 0, "2024/10/1", "yyyy/M/d"},
        {"C_1", QLocale::c(), 1, "1 Oct 2024", "d MMM yyyy"},
        {"en_US_0", QLocale(QLocale::English, QLocale::UnitedStates), 0, "10/1/24", "M/d/yy"},
        {"de_DE_1", QLocale(QLocale::German, QLocale::Germany), 1, "01.10.24", "dd.MM.yy"},
        {"zh_CN_1", QLocale(QLocale::Chinese, QLocale::China), 1, "2024/10/1", "yyyy/M/d"},
    };
    for (const Machine& m : machines) {
        SCOPED_TRACE(m.name);
        core::state().Language_No = m.language;
        core::Set_Program_Locale(m.language, m.system);
        setup::TA_GongZhong holidays;
        tessaly::testing::showForInput(holidays);
        ASSERT_EQ(holidays.Grid1->rows(), 2);
        EXPECT_EQ(holidays.Grid1->text(1, 3).toStdString(), m.holiday);
        EXPECT_EQ(holidays.DTPicker1->displayFormat().toStdString(), m.boxes);
        tessaly::testing::Grab_Shot(holidays, QString("TA_GongZhong_locale_%1").arg(m.name));
        auto h = host(QDate(2024, 10, 1), QDate(2024, 10, 31));
        tessaly::testing::showForInput(*h);
        for (QDateEdit* box : {h->DTPicker1, h->DTPicker2}) EXPECT_EQ(box->displayFormat().toStdString(), m.boxes);
        tessaly::testing::Grab_Shot(*h, QString("Ta_PaiBan_locale_%1").arg(m.name));
        setup::TA_PaiBan_Up month(*h);
        tessaly::testing::showForInput(month);
        EXPECT_EQ(month.Grid1->text(1, 5).toStdString(), m.holiday); // the first day's column
        tessaly::testing::Grab_Shot(month, QString("TA_PaiBan_Up_locale_%1").arg(m.name));
    }
}
