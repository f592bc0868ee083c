#pragma once
// The date and time boxes of every window, and the width of drop-down lists.
//
// DatePicker and TimePicker behave as the date-time picker a clerk knows: a click selects the
// field under it (year, month, day, hours, minutes, seconds), Left and Right move from field to
// field, Up and Down step the field, and a value is typed the way the box shows it, as the
// platform's own boxes take it:
// - digits replace the field; it is complete, and goes on to the next, when it holds as many
//   digits as it can (two, four for "yyyy") or when no further digit could make a value: "8" in
//   an hour is 08, "0" then "5" in a day is 05, "1" in a month waits for a second digit;
// - a mark between fields (":", "-", "/", a blank) goes on to the next field, except right after
//   a field completed itself: then it is the mark shown there and is taken as read, so
//   "2026-11-01", "20261101", "08:30:15" and "830" all give what they say;
// - an entry that cannot be (hour 24, month 13, 31 in a 30-day month) leaves the field as it was;
// - a day typed before its month or year ("d MMM yyyy", "M/d/yy") waits for them: it is weighed
//   against any month and year ("3" waits for a second digit), held once the month and year
//   typed after it allow it ("31 Dec 2026" over a November), and until then, or if they never
//   do, the box keeps the day it had;
// - a month shown by its name takes digits the same way (11 is November; Chinese names such as
//   "11月" too) and letters of its name ("n", "no", "nov" November); a day beyond the month
//   chosen becomes its last day; a two-digit year stays in the century the box shows.
// Typing over the whole box selected starts at its first field; Backspace, Delete and paste are
// Qt's. Everything else is the QDateEdit / QTimeEdit they are (setDate, date, setTime, time,
// display format, calendar popup), so a window sets them up as it would those.
//
//   auto* from = new ui::DatePicker(this);      // a calendar drops down from it
//   from->setDisplayFormat("yyyy-MM-dd");
//   auto* in = new ui::TimePicker(this);        // "HH:mm"

#include <QDateEdit>
#include <QTimeEdit>

class QComboBox;

namespace tessaly::ui {

class DatePicker : public QDateEdit {
public:
    explicit DatePicker(QWidget* parent = nullptr);
};

class TimePicker : public QTimeEdit {
public:
    explicit TimePicker(QWidget* parent = nullptr); // "HH:mm", 00:00
};

// Makes the list of a drop-down box open at least as wide as its longest entry, however narrow
// the box: two entries that differ only in the middle are told apart. Call it after the entries
// are in; the program style calls it for every box as its list opens.
void fitListToEntries(QComboBox& box);

} // namespace tessaly::ui
