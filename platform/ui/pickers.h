#pragma once
// The date and time boxes of every window, and the width of drop-down lists.
//
// DatePicker and TimePicker behave as the date-time picker a clerk knows: a click selects the
// field under it (year, month, day, hours, minutes, seconds), digits typed replace that field and
// go on to the next once it is full (two digits, four for a year; a mark such as ":" goes on after
// one), Left and Right move from field to field, Up and Down step the field. Two digits that
// cannot be (hour 24, day 31 of April) leave the field as it was. A month shown by its name takes
// digits the same way (11 is November) and letters of its name ("n", "no" November); a day beyond
// the month chosen becomes its last day. Everything else is the QDateEdit / QTimeEdit they are (setDate, date, setTime, time,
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
