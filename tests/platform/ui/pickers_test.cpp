// The date and time pickers as a clerk uses them, with real clicks and keys: a click selects the
// field under it, what is typed fills the fields as the platform's own boxes take it, arrows step
// and move; and a drop-down list opens as wide as its longest entry.

#include "app/core/qt_language.h"
#include "platform/ui/pickers.h"
#include "platform/ui/qt_prompts.h"
#include "tests/platform/ui/field_clicks.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace tessaly::ui;
using tessaly::testing::clickField;

namespace {

struct Typing {
    const char* name;
    const char* format;
    const char* start; // the value before the click: "2026-12-15", "08:30:00"
    int field;         // the field clicked, 0 the first of the format
    bool clickTwice;   // a second click on the field the first one selected
    const char* keys;  // typed, then Tab
    const char* value; // what the box holds, and shows in its format, after them
};

// Typed the way the box shows a value, and otherwise, into every display format the windows use.
const Typing kTyping[] = {
    // As shown, with the marks between the fields; digits only; leading zeros; one digit a field.
    {"HH:mm digits only", "HH:mm", "00:00:00", 0, false, "830", "08:30:00"},
    {"HH:mm as shown", "HH:mm", "00:00:00", 0, false, "08:30", "08:30:00"},
    {"HH:mm one-digit hour and its mark", "HH:mm", "00:00:00", 0, false, "8:30", "08:30:00"},
    {"HH:mm four digits", "HH:mm", "00:00:00", 0, false, "0830", "08:30:00"},
    {"HH:mm afternoon", "HH:mm", "00:00:00", 0, false, "1745", "17:45:00"},
    {"HH:mm last minute", "HH:mm", "00:00:00", 0, false, "23:59", "23:59:00"},
    {"HH:mm one digit each, marked", "HH:mm", "08:30:00", 0, false, "1:5", "01:05:00"},
    {"HH:mm a mark skips the hour", "HH:mm", "08:30:00", 0, false, ":45", "08:45:00"},
    {"HH:mm 9 is an hour, the next 9 a minute", "HH:mm", "00:00:00", 0, false, "99", "09:09:00"},
    {"HH:mm one-digit hour, then its mark", "HH:mm", "00:00:00", 0, false, "3:59", "03:59:00"},
    {"HH:mm minutes", "HH:mm", "00:00:00", 1, false, "45", "00:45:00"},
    {"HH:mm hours clicked twice", "HH:mm", "00:00:00", 0, true, "17", "17:00:00"},
    {"HH:mm:ss as shown", "HH:mm:ss", "00:00:00", 0, false, "08:30:15", "08:30:15"},
    {"HH:mm:ss digits only", "HH:mm:ss", "00:00:00", 0, false, "83015", "08:30:15"},
    {"HH:mm:ss through to seconds", "HH:mm:ss", "00:00:00", 0, false, "235959", "23:59:59"},
    {"HH:mm:ss one digit each, marked", "HH:mm:ss", "00:00:00", 0, false, "7:5:9", "07:05:09"},
    {"HH:mm:ss minutes, then seconds", "HH:mm:ss", "00:00:00", 1, false, "5907", "00:59:07"},
    {"HH:mm:ss seconds", "HH:mm:ss", "00:00:00", 2, false, "30", "00:00:30"},
    {"yyyy-MM-dd as shown", "yyyy-MM-dd", "2026-12-15", 0, false, "2026-11-01", "2026-11-01"},
    {"yyyy-MM-dd digits only", "yyyy-MM-dd", "2026-12-15", 0, false, "20261101", "2026-11-01"},
    {"yyyy-MM-dd one-digit month and day", "yyyy-MM-dd", "2026-12-15", 0, false, "2027-1-5", "2027-01-05"},
    {"yyyy-MM-dd 29 February", "yyyy-MM-dd", "2026-12-31", 0, false, "2024-02-29", "2024-02-29"},
    {"yyyy-MM-dd three digits of a year", "yyyy-MM-dd", "2026-12-15", 0, false, "202-11-01", "2026-11-01"},
    {"yyyy-MM-dd month, then day", "yyyy-MM-dd", "2024-05-10", 1, false, "0731", "2024-07-31"},
    {"yyyy-MM-dd the day follows the month", "yyyy-MM-dd", "2026-12-31", 1, false, "11", "2026-11-30"},
    {"yyyy-MM-dd day", "yyyy-MM-dd", "2024-05-10", 2, false, "15", "2024-05-15"},
    {"yyyy-MM-dd day clicked twice", "yyyy-MM-dd", "2024-05-10", 2, true, "09", "2024-05-09"},
    {"yyyy/M/d as shown", "yyyy/M/d", "2026-12-15", 0, false, "2026/5/9", "2026-05-09"},
    {"yyyy/M/d digits only", "yyyy/M/d", "2026-12-15", 0, false, "202659", "2026-05-09"},
    {"yyyy/M/d leading zeros", "yyyy/M/d", "2026-12-15", 0, false, "2026/05/09", "2026-05-09"},
    {"yyyy/M/d two-digit month and day", "yyyy/M/d", "2026-12-15", 0, false, "2026/11/30", "2026-11-30"},
    {"yyyy/M/d a 1 waits, its mark ends it", "yyyy/M/d", "2026-12-15", 0, false, "2026/1/1", "2026-01-01"},
    {"yyyy/M/d one-digit month", "yyyy/M/d", "2026-12-31", 1, false, "11", "2026-11-30"},
    {"d MMM yyyy as shown", "d MMM yyyy", "2026-12-15", 0, false, "17 Nov 2026", "2026-11-17"},
    {"d MMM yyyy digits only", "d MMM yyyy", "2026-12-15", 0, false, "05112026", "2026-11-05"},
    {"d MMM yyyy digits and marks", "d MMM yyyy", "2026-12-15", 0, false, "5 11 2026", "2026-11-05"},
    {"d MMM yyyy a 1 waits, its mark ends it", "d MMM yyyy", "2026-12-15", 0, false, "1 nov 2027", "2027-11-01"},
    // A day typed before its month or year waits for them: it is weighed against any month (and
    // any year), and a day that still cannot be leaves the day as it was before the typing.
    {"d MMM yyyy 31, then a month that has it", "d MMM yyyy", "2026-11-17", 0, false, "31 Dec 2026", "2026-12-31"},
    {"d MMM yyyy 31, then its month by digits", "d MMM yyyy", "2026-11-17", 0, false, "31122026", "2026-12-31"},
    {"d MMM yyyy 30 in February, then March", "d MMM yyyy", "2026-02-10", 0, false, "30 Mar", "2026-03-30"},
    {"d MMM yyyy a 3 waits in February", "d MMM yyyy", "2026-02-10", 0, false, "3003", "2026-03-30"},
    {"d MMM yyyy a 4 completes in February", "d MMM yyyy", "2026-02-10", 0, false, "403", "2026-03-04"},
    {"d MMM yyyy 29 February, then a leap year", "d MMM yyyy", "2026-12-17", 0, false, "29 feb 2028", "2028-02-29"},
    {"d MMM yyyy 31, then a 30-day month", "d MMM yyyy", "2026-12-17", 0, false, "31 Nov 2026", "2026-11-17"},
    {"d MMM yyyy 31, then a 30-day month by digits", "d MMM yyyy", "2026-12-01", 0, false, "3104", "2026-04-01"},
    {"d MMM yyyy 31, then February by name", "d MMM yyyy", "2026-12-01", 0, false, "31f", "2026-02-01"},
    {"d MMM yyyy 31 in a 31-day box, then a shorter month", "d MMM yyyy", "2026-12-31", 0, false, "3111", "2026-11-30"},
    {"d MMM yyyy 29 February, then a common year", "d MMM yyyy", "2028-03-10", 0, false, "29 feb 2027", "2027-02-10"},
    {"M/d/yy 29 February, then a leap year", "M/d/yy", "2026-12-15", 0, false, "2/29/28", "2028-02-29"},
    {"M/d/yy 29 February, then a common year", "M/d/yy", "2026-12-15", 0, false, "2/29/27", "2027-02-15"},
    {"M/d/yy a 2 waits in February", "M/d/yy", "2026-12-15", 0, false, "22928", "2028-02-29"},
    {"M/d/yy a 3 completes in February", "M/d/yy", "2026-12-15", 0, false, "2328", "2028-02-03"},
    {"d MMM yyyy month by digits", "d MMM yyyy", "2026-12-31", 1, false, "11", "2026-11-30"},
    {"d MMM yyyy month by digits clicked twice", "d MMM yyyy", "2026-12-01", 1, true, "03", "2026-03-01"},
    {"d MMM yyyy month by digits, then the year", "d MMM yyyy", "2026-12-15", 1, false, "022027", "2027-02-15"},
    {"d MMM yyyy month by one letter", "d MMM yyyy", "2026-12-31", 1, false, "n", "2026-11-30"},
    {"d MMM yyyy month by two letters", "d MMM yyyy", "2026-12-31", 1, false, "no", "2026-11-30"},
    {"d MMM yyyy month through a shorter one", "d MMM yyyy", "2026-12-31", 1, false, "jul", "2026-07-31"},
    {"d MMM yyyy whole name, then the year", "d MMM yyyy", "2026-12-31", 1, false, "JUN 2027", "2027-06-30"},
    {"d MMM yyyy a new name", "d MMM yyyy", "2026-12-01", 1, false, "nf", "2026-02-01"},
    {"d MMM yyyy no such name", "d MMM yyyy", "2026-12-01", 1, false, "x", "2026-12-01"},
    {"M/d/yy as shown", "M/d/yy", "2026-12-15", 0, false, "11/01/26", "2026-11-01"},
    {"M/d/yy digits only", "M/d/yy", "2026-12-15", 0, false, "110126", "2026-11-01"},
    {"M/d/yy one digit each, marked", "M/d/yy", "2026-12-15", 0, false, "1/5/27", "2027-01-05"},
    {"M/d/yy two-digit month and day", "M/d/yy", "2026-06-15", 0, false, "12/31/26", "2026-12-31"},
    {"M/d/yy a shorter month, then the year", "M/d/yy", "2026-12-31", 0, false, "2/28/27", "2027-02-28"},
    {"M/d/yy the year stays in its century", "M/d/yy", "2026-12-15", 2, false, "99", "2099-12-15"},
    // An entry that cannot be leaves the field as it was, and it takes the next entry.
    {"hour 24", "HH:mm", "08:30:00", 0, false, "24", "08:30:00"},
    {"hour 24, then 17", "HH:mm", "08:30:00", 0, false, "2417", "17:30:00"},
    {"hour 24 of HH:mm:ss", "HH:mm:ss", "08:30:00", 0, false, "24", "08:30:00"},
    {"day 32", "yyyy-MM-dd", "2026-12-10", 2, false, "32", "2026-12-10"},
    {"day 00", "yyyy-MM-dd", "2026-12-10", 2, false, "00", "2026-12-10"},
    {"day 31 of April", "yyyy-MM-dd", "2026-04-10", 2, false, "31", "2026-04-10"},
    {"day 31 of November", "d MMM yyyy", "2026-11-10", 0, false, "31", "2026-11-10"},
    {"day 29 of February 2026", "yyyy/M/d", "2026-02-10", 2, false, "29", "2026-02-10"},
    {"month 13", "yyyy-MM-dd", "2026-12-31", 1, false, "13", "2026-12-31"},
    {"month 00, then 09", "yyyy-MM-dd", "2026-12-31", 1, false, "0009", "2026-09-30"},
    {"named month 13", "d MMM yyyy", "2026-12-31", 1, false, "13", "2026-12-31"},
    {"day 31 of June, the rest typed on", "M/d/yy", "2026-12-15", 0, false, "6/31/27", "2027-06-15"},
};

// A shown and active window with one picker of `format` holding `start` (written as the rows
// write it), in `locale` (the program's when none), and a line after it where Tab goes from the
// picker's last field.
class Box {
public:
    Box(const char* format, const char* start, const QLocale* locale = nullptr) : format_(format)
    {
        window_.resize(300, 80);
        if (date())
            picker_ = new DatePicker(&window_);
        else
            picker_ = new TimePicker(&window_);
        if (locale) picker_->setLocale(*locale);
        picker_->setDisplayFormat(format);
        picker_->setGeometry(10, 10, 160, 26);
        picker_->setDateTime(at(start));
        next_ = new QLineEdit(&window_);
        next_->setGeometry(180, 10, 100, 26);
        window_.show();
        QApplication::setActiveWindow(&window_);
        shown_ = QTest::qWaitForWindowActive(&window_);
    }

    bool shown() const { return shown_; }
    QDateTimeEdit& picker() { return *picker_; }
    void leave() { next_->setFocus(); }
    QLineEdit& next() { return *next_; }

    // What the picker holds, and shows in its format and locale.
    void expectHolds(const char* value)
    {
        EXPECT_EQ((date() ? picker_->date().toString(Qt::ISODate) : picker_->time().toString(Qt::ISODate)).toStdString(),
                  value);
        EXPECT_EQ(picker_->text().toStdString(), picker_->locale().toString(at(value), format_).toStdString());
    }

private:
    bool date() const { return format_.contains('y'); }
    QDateTime at(const char* value) const
    {
        return QDateTime::fromString(date() ? QString(value) + "T00:00:00" : QString("2000-01-01T") + value, Qt::ISODate);
    }

    QString format_;
    QWidget window_;
    QDateTimeEdit* picker_ = nullptr;
    QLineEdit* next_ = nullptr;
    bool shown_ = false;
};

// One row typed with real clicks and keys, then Tab.
void type(const Typing& k, const QLocale* locale)
{
    SCOPED_TRACE(k.name);
    Box box(k.format, k.start, locale);
    ASSERT_TRUE(box.shown());
    clickField(box.picker(), k.field, k.clickTwice ? 2 : 1);
    QTest::keyClicks(&box.picker(), k.keys);
    QTest::keyClick(&box.picker(), Qt::Key_Tab);
    box.expectHolds(k.value);
}

// Month names typed by their letters are English ones.
bool typedIn(const Typing& k, const QLocale& locale)
{
    const QString keys = k.keys;
    const bool letters = std::any_of(keys.begin(), keys.end(), [](QChar c) { return c.isLetter(); });
    return !letters || locale.language() == QLocale::C || locale.language() == QLocale::English;
}

TEST(Pickers, WhatIsTypedAfterOneClickFillsTheFieldsAsTheyShow)
{
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::Chinese, QLocale::China)}) {
        SCOPED_TRACE(locale.name().toStdString());
        for (const Typing& k : kTyping)
            if (typedIn(k, locale)) type(k, &locale);
    }
}

// Every format a box shows on this machine, in both languages, with the locale the program takes
// from the machine at start (run by ctest on a machine without a locale, an American one and a
// Chinese one): the windows' own formats and the short date of a box that sets none.
TEST(PickersOnThisMachine, EveryFormatTheProgramShowsTakesWhatIsTyped)
{
    const QString machine = qEnvironmentVariable("LC_ALL");
    if (!machine.isEmpty()) { // the program runs where ctest put it
        ASSERT_EQ(QLocale::system().name().toStdString(), QLocale(machine).name().toStdString());
    }
    const QLocale before;
    for (const qint32 language : {0, 1}) {
        const QLocale locale = tessaly::core::Set_Program_Locale(language);
        SCOPED_TRACE(QString("language %1, locale %2").arg(language).arg(locale.name()).toStdString());
        std::set<QString> formats{"yyyy-MM-dd", "HH:mm", "HH:mm:ss"};
        formats.insert(DatePicker().displayFormat());
        formats.insert(TimePicker().displayFormat());
        for (const QString& format : formats) {
            SCOPED_TRACE(format.toStdString());
            int rows = 0;
            for (const Typing& k : kTyping)
                if (format == k.format && typedIn(k, locale)) {
                    type(k, nullptr);
                    ++rows;
                }
            EXPECT_GE(rows, 5) << "too few ways of typing this format";
        }
    }
    QLocale::setDefault(before);
}

// The keys a clerk edits with besides digits and marks, as they were; a whole value typed or
// pasted over the whole box is that value, whichever field was clicked before.
struct Editing {
    const char* name;
    const char* format;
    const char* start;
    int field;
    std::function<void(QDateTimeEdit&)> keys;
    const char* value;
};

void key(QDateTimeEdit& p, Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(&p, k, m); }

void pasteOver(QDateTimeEdit& p, const char* text)
{
    QApplication::clipboard()->setText(text);
    key(p, Qt::Key_A, Qt::ControlModifier);
    key(p, Qt::Key_V, Qt::ControlModifier);
}

// Typed as on a keyboard where a capital and ":" need Shift, pressed before the key and let go
// after it.
void typeWithShift(QDateTimeEdit& p, const char* keys)
{
    for (const char* c = keys; *c; ++c) {
        const bool shift = *c == ':' || QChar(*c).isUpper();
        if (shift) QTest::keyPress(&p, Qt::Key_Shift);
        QTest::keyClick(&p, *c, shift ? Qt::ShiftModifier : Qt::NoModifier);
        if (shift) QTest::keyRelease(&p, Qt::Key_Shift, Qt::ShiftModifier);
    }
}

// The mouse drawn over the whole text, left to right.
void dragOver(QDateTimeEdit& p)
{
    auto* line = p.findChild<QLineEdit*>();
    const int y = line->height() / 2;
    QTest::mousePress(line, Qt::LeftButton, {}, QPoint(1, y));
    QTest::mouseMove(line, QPoint(line->width() / 2, y));
    QTest::mouseMove(line, QPoint(line->width() - 1, y));
    QTest::mouseRelease(line, Qt::LeftButton, {}, QPoint(line->width() - 1, y));
    EXPECT_EQ(line->selectedText(), line->text());
}

TEST(Pickers, BackspaceDeleteArrowsAndTypingOrPastingOverTheWholeBox)
{
    using P = QDateTimeEdit&;
    const Editing cases[] = {
        {"Backspace, then digits", "yyyy-MM-dd", "2026-12-15", 2,
         [](P p) { key(p, Qt::Key_Backspace); QTest::keyClicks(&p, "09"); }, "2026-12-09"},
        {"Backspace alone", "yyyy-MM-dd", "2026-12-15", 2, [](P p) { key(p, Qt::Key_Backspace); }, "2026-12-15"},
        {"Delete, then digits", "yyyy-MM-dd", "2026-12-15", 1,
         [](P p) { key(p, Qt::Key_Delete); QTest::keyClicks(&p, "09"); }, "2026-09-15"},
        {"Up, then a digit", "yyyy-MM-dd", "2026-12-15", 2, [](P p) { key(p, Qt::Key_Up); QTest::keyClicks(&p, "3"); },
         "2026-12-03"},
        {"a digit, then Up", "yyyy-MM-dd", "2026-12-15", 1, [](P p) { QTest::keyClicks(&p, "1"); key(p, Qt::Key_Up); },
         "2026-02-15"},
        {"a digit, then Down on the year", "yyyy-MM-dd", "2026-12-15", 1,
         [](P p) { QTest::keyClicks(&p, "1"); key(p, Qt::Key_Left); key(p, Qt::Key_Down); }, "2025-01-15"},
        {"Right past a waiting digit", "HH:mm", "08:30:00", 0,
         [](P p) { QTest::keyClicks(&p, "1"); key(p, Qt::Key_Right); QTest::keyClicks(&p, "2"); }, "01:02:00"},
        {"the whole box typed over", "yyyy-MM-dd", "2026-12-15", 2,
         [](P p) { key(p, Qt::Key_A, Qt::ControlModifier); QTest::keyClicks(&p, "2026-11-01"); }, "2026-11-01"},
        {"the whole box typed over, by name", "d MMM yyyy", "2026-12-15", 2,
         [](P p) { key(p, Qt::Key_A, Qt::ControlModifier); QTest::keyClicks(&p, "5 Nov 2026"); }, "2026-11-05"},
        {"the whole box dragged over and typed over", "yyyy-MM-dd", "2026-12-15", 2,
         [](P p) { dragOver(p); QTest::keyClicks(&p, "2026-11-01"); }, "2026-11-01"},
        {"the whole box pasted over", "yyyy-MM-dd", "2026-12-15", 2, [](P p) { pasteOver(p, "2026-11-01"); }, "2026-11-01"},
        {"the whole time pasted over", "HH:mm:ss", "08:30:00", 1, [](P p) { pasteOver(p, "17:05:09"); }, "17:05:09"},
        {"marks typed with Shift", "HH:mm:ss", "00:00:00", 0, [](P p) { typeWithShift(p, "08:30:15"); }, "08:30:15"},
        {"a name typed with Shift", "d MMM yyyy", "2026-11-17", 0, [](P p) { typeWithShift(p, "31 Dec 2026"); },
         "2026-12-31"},
    };
    const QLocale c = QLocale::c();
    for (const Editing& e : cases) {
        SCOPED_TRACE(e.name);
        Box box(e.format, e.start, &c);
        ASSERT_TRUE(box.shown());
        clickField(box.picker(), e.field);
        e.keys(box.picker());
        box.leave();
        box.expectHolds(e.value);
    }
}

// A day typed before its month is what the box holds once a month that has it is typed, however
// the typing ends; until then the box holds the day it had, so a button that takes no focus reads
// no other. The ended typing forgets the day; a click within the box does not.
TEST(Pickers, ADayTypedBeforeItsMonthHoweverTheTypingEnds)
{
    const struct {
        const char* name;
        std::function<void(Box&)> end;
        bool ends;
    } endings[] = {
        {"Tab", [](Box& b) { QTest::keyClick(&b.picker(), Qt::Key_Tab); }, true},
        {"Enter", [](Box& b) { QTest::keyClick(&b.picker(), Qt::Key_Return); }, true},
        {"a click elsewhere", [](Box& b) { QTest::mouseClick(&b.next(), Qt::LeftButton); }, true},
        {"nothing, as a toolbar button", [](Box&) {}, false},
    };
    const QLocale c = QLocale::c();
    for (const auto& e : endings) {
        SCOPED_TRACE(e.name);
        for (const auto& [keys, value] : {std::pair{"31 dec", "2026-12-31"}, {"31 dec 2027", "2027-12-31"}}) {
            Box box("d MMM yyyy", "2026-11-17", &c);
            ASSERT_TRUE(box.shown());
            clickField(box.picker(), 0);
            QTest::keyClicks(&box.picker(), keys);
            e.end(box);
            box.expectHolds(value);
        }
        Box box("d MMM yyyy", "2026-11-17", &c);
        ASSERT_TRUE(box.shown());
        clickField(box.picker(), 0);
        QTest::keyClicks(&box.picker(), "31");
        e.end(box);
        box.expectHolds("2026-11-17");
        clickField(box.picker(), 1);
        QTest::keyClicks(&box.picker(), "dec");
        box.expectHolds(e.ends ? "2026-12-17" : "2026-12-31");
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
