// The date and time pickers as a clerk uses them, with real clicks and keys: a click selects the
// field under it, digits typed replace it and go on to the next field, arrows step and move;
// and a drop-down list opens as wide as its longest entry.

#include "platform/ui/pickers.h"
#include "platform/ui/qt_prompts.h"
#include "tests/platform/ui/field_clicks.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace tessaly::ui;
using tessaly::testing::clickField;

namespace {

struct Typing {
    const char* name;
    const char* format;
    const char* start; // the picker's text before the click
    int field;         // 0 the first field of the format
    bool clickTwice;   // a second click on the field the first one selected
    const char* keys;
    const char* shown; // the picker's text after the keys
};

// Every field of the formats the windows use, clicked and typed over.
const Typing kTyping[] = {
    {"hours of HH:mm", "HH:mm", "00:00", 0, false, "0800", "08:00"},
    {"hours, one digit, on by the mark", "HH:mm", "00:00", 0, false, "3:59", "03:59"},
    {"minutes of HH:mm", "HH:mm", "00:00", 1, false, "45", "00:45"},
    {"hours clicked twice", "HH:mm", "00:00", 0, true, "17", "17:00"},
    {"seconds of HH:mm:ss", "HH:mm:ss", "00:00:00", 2, false, "30", "00:00:30"},
    {"minutes of HH:mm:ss, then seconds", "HH:mm:ss", "00:00:00", 1, false, "5907", "00:59:07"},
    {"hours of HH:mm:ss, through to seconds", "HH:mm:ss", "00:00:00", 0, false, "235959", "23:59:59"},
    {"day of yyyy-MM-dd", "yyyy-MM-dd", "2024-05-10", 2, false, "15", "2024-05-15"},
    {"month of yyyy-MM-dd, then day", "yyyy-MM-dd", "2024-05-10", 1, false, "0731", "2024-07-31"},
    {"year of yyyy-MM-dd, through to day", "yyyy-MM-dd", "2024-05-10", 0, false, "20311224", "2031-12-24"},
    {"day clicked twice", "yyyy-MM-dd", "2024-05-10", 2, true, "09", "2024-05-09"},
    // A month shown by its name takes digits as a numeric one does, and letters of its name.
    {"named month, digits", "d MMM yyyy", "31 Dec 2026", 1, false, "11", "30 Nov 2026"},
    {"named month, digits clicked twice", "d MMM yyyy", "1 Dec 2026", 1, true, "03", "1 Mar 2026"},
    {"named month, digits, then the year", "d MMM yyyy", "15 Dec 2026", 1, false, "022027", "15 Feb 2027"},
    {"named month, one letter", "d MMM yyyy", "31 Dec 2026", 1, false, "n", "30 Nov 2026"},
    {"named month, two letters", "d MMM yyyy", "31 Dec 2026", 1, false, "no", "30 Nov 2026"},
    {"named month, through a shorter one", "d MMM yyyy", "31 Dec 2026", 1, false, "jul", "31 Jul 2026"},
    {"named month, whole name, then the year", "d MMM yyyy", "31 Dec 2026", 1, false, "JUN2027", "30 Jun 2027"},
    {"named month, a new name", "d MMM yyyy", "1 Dec 2026", 1, false, "nf", "1 Feb 2026"},
    {"named month, no such name", "d MMM yyyy", "1 Dec 2026", 1, false, "x", "1 Dec 2026"},
    {"day 31, then a 30-day month", "d MMM yyyy", "1 Dec 2026", 0, false, "3104", "30 Apr 2026"},
    {"day 31, then February by name", "d MMM yyyy", "1 Dec 2026", 0, false, "31f", "28 Feb 2026"},
    {"numeric month, the day follows", "yyyy-MM-dd", "2026-12-31", 1, false, "11", "2026-11-30"},
    {"one-digit month", "yyyy/M/d", "2026/12/31", 1, false, "11", "2026/11/30"},
    // Two digits that cannot be leave the field as it was, and it takes the next entry.
    {"hour 24", "HH:mm", "08:30", 0, false, "24", "08:30"},
    {"hour 99", "HH:mm", "08:30", 0, false, "99", "08:30"},
    {"hour 35, then 17", "HH:mm", "08:30", 0, false, "3517", "17:30"},
    {"minute 60", "HH:mm", "08:30", 1, false, "60", "08:30"},
    {"second 75", "HH:mm:ss", "08:30:00", 2, false, "75", "08:30:00"},
    {"hour 24 of HH:mm:ss", "HH:mm:ss", "08:30:00", 0, false, "24", "08:30:00"},
    {"day 32", "yyyy-MM-dd", "2026-12-10", 2, false, "32", "2026-12-10"},
    {"day 00", "yyyy-MM-dd", "2026-12-10", 2, false, "00", "2026-12-10"},
    {"day 31 of April", "yyyy-MM-dd", "2026-04-10", 2, false, "31", "2026-04-10"},
    {"day 30 of February", "d MMM yyyy", "10 Feb 2026", 0, false, "30", "10 Feb 2026"},
    {"month 13", "yyyy-MM-dd", "2026-12-31", 1, false, "13", "2026-12-31"},
    {"month 00, then 09", "yyyy-MM-dd", "2026-12-31", 1, false, "0009", "2026-09-30"},
    {"named month 13", "d MMM yyyy", "31 Dec 2026", 1, false, "13", "31 Dec 2026"},
};

TEST(Pickers, DigitsTypedAfterOneClickReplaceTheFieldAndGoOnToTheNext)
{
    for (const Typing& k : kTyping) {
        SCOPED_TRACE(k.name);
        QWidget window;
        window.resize(300, 80);
        const bool date = QString(k.format).contains('y');
        std::unique_ptr<QDateTimeEdit> picker;
        if (date)
            picker = std::make_unique<DatePicker>(&window);
        else
            picker = std::make_unique<TimePicker>(&window);
        picker->setLocale(QLocale::c()); // month names as a machine without a locale gives them
        picker->setDisplayFormat(k.format);
        picker->setGeometry(10, 10, 160, 26);
        const QLocale c = QLocale::c();
        if (date)
            picker->setDate(c.toDate(k.start, k.format));
        else
            picker->setTime(c.toTime(k.start, k.format));
        ASSERT_EQ(picker->text().toStdString(), k.start);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        clickField(*picker, k.field, k.clickTwice ? 2 : 1);
        QTest::keyClicks(picker.get(), k.keys);
        EXPECT_EQ(picker->text().toStdString(), k.shown);
        if (date) // what is shown is the value
            EXPECT_EQ(picker->date(), c.toDate(k.shown, k.format));
        else
            EXPECT_EQ(picker->time(), c.toTime(k.shown, k.format));
    }
}

TEST(Pickers, ArrowsStepTheFieldAndMoveFromFieldToField)
{
    QWidget window;
    auto* picker = new TimePicker(&window);
    picker->setDisplayFormat("HH:mm:ss");
    picker->setGeometry(10, 10, 160, 26);
    picker->setTime(QTime(8, 30, 0));
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    clickField(*picker, 1);
    QTest::keyClick(picker, Qt::Key_Up);
    EXPECT_EQ(picker->time(), QTime(8, 31, 0));
    QTest::keyClick(picker, Qt::Key_Left);
    QTest::keyClick(picker, Qt::Key_Down);
    EXPECT_EQ(picker->time(), QTime(7, 31, 0));
    QTest::keyClick(picker, Qt::Key_Left); // stays on the first field
    QTest::keyClicks(picker, "09");
    EXPECT_EQ(picker->time(), QTime(9, 31, 0));
    QTest::keyClick(picker, Qt::Key_Right);
    QTest::keyClick(picker, Qt::Key_Right); // stays on the last field
    QTest::keyClicks(picker, "45");
    EXPECT_EQ(picker->time(), QTime(9, 31, 45));
    QTest::keyClick(picker, Qt::Key_Left);
    QTest::keyClicks(picker, "05");
    EXPECT_EQ(picker->time(), QTime(9, 5, 45));
}

TEST(Pickers, TheDatePickerDropsACalendarAndTheTimePickerStartsAtMidnight)
{
    DatePicker date;
    EXPECT_TRUE(date.calendarPopup());
    TimePicker time;
    EXPECT_EQ(time.displayFormat(), "HH:mm");
    EXPECT_EQ(time.time(), QTime(0, 0));
}

// ---- drop-down lists ----

const QStringList kShifts{"---Rest---", "---Keys---", "Day plus OT", "Day", "Day shift with a long night plus OT"};

int widestEntry(const QComboBox& box)
{
    int widest = 0;
    for (int i = 0; i < box.count(); ++i)
        widest = std::max(widest, box.view()->fontMetrics().horizontalAdvance(box.itemText(i)));
    return widest;
}

TEST(DropDownLists, AListOpensWideEnoughForItsLongestEntry)
{
    QtPrompts::installProgramStyle(); // the program's style fits every box as its list opens
    for (const bool editable : {false, true}) {
        SCOPED_TRACE(editable ? "editable" : "a list only");
        QWidget window;
        window.resize(400, 300);
        auto* box = new QComboBox(&window);
        box->setEditable(editable);
        box->setGeometry(10, 10, 70, 24);
        box->addItems(kShifts);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Opened by the mouse on its arrow, then by the keyboard after a longer entry came in.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 6, box->height() / 2));
        QWidget* popup = box->view()->window();
        ASSERT_TRUE(popup->isVisible());
        EXPECT_GE(box->view()->viewport()->width(), widestEntry(*box));
        EXPECT_GT(popup->width(), box->width());
        box->hidePopup();
        box->addItem("Day shift with a long night plus OT and a late finish on Fridays");
        box->setFocus();
        QTest::keyClick(box, Qt::Key_F4);
        ASSERT_TRUE(popup->isVisible());
        EXPECT_GE(box->view()->viewport()->width(), widestEntry(*box));
        box->hidePopup();
    }
}

TEST(DropDownLists, AListWiderThanItsEntriesKeepsTheWidthOfItsBox)
{
    QComboBox box;
    box.addItems({"1", "2"});
    box.resize(200, 24);
    fitListToEntries(box);
    box.show();
    box.showPopup();
    EXPECT_GE(box.view()->window()->width(), 200);
    box.hidePopup();
}

} // namespace
