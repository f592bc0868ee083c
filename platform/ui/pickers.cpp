#include "platform/ui/pickers.h"

#include <QAbstractItemView>
#include <QCalendar>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <optional>

namespace tessaly::ui {
namespace {

using Section = QDateTimeEdit::Section;

// `from` with one field set to `value`, when the box can hold it. A month or year that ends
// sooner keeps the day at its last one (29 February of another year is the 28th).
std::optional<QDateTime> withField(const QDateTimeEdit& picker, const QDateTime& from, Section field, int value)
{
    QDate date = from.date();
    QTime time = from.time();
    const auto lastDay = [&](int year, int month) { return QDate(year, month, 1).daysInMonth(); };
    switch (field) {
    case QDateTimeEdit::DaySection: date = QDate(date.year(), date.month(), value); break;
    case QDateTimeEdit::MonthSection:
        if (value < 1 || value > 12) return std::nullopt;
        date = QDate(date.year(), value, std::min(date.day(), lastDay(date.year(), value)));
        break;
    case QDateTimeEdit::YearSection:
        if (value < 1) return std::nullopt;
        date = QDate(value, date.month(), std::min(date.day(), lastDay(value, date.month())));
        break;
    case QDateTimeEdit::HourSection: time = QTime(value, time.minute(), time.second(), time.msec()); break;
    case QDateTimeEdit::MinuteSection: time = QTime(time.hour(), value, time.second(), time.msec()); break;
    case QDateTimeEdit::SecondSection: time = QTime(time.hour(), time.minute(), value, time.msec()); break;
    default: return std::nullopt;
    }
    if (value < 0 || !date.isValid() || !time.isValid()) return std::nullopt;
    QDateTime to = from;
    to.setDate(date);
    to.setTime(time);
    if (!to.isValid() || to < picker.minimumDateTime() || to > picker.maximumDateTime()) return std::nullopt;
    return to;
}

// The fields of a picker as a clerk uses them. Qt's own box only takes digits over a selected
// field: after a plain click the cursor sits inside the field and what is typed is refused.
//
// Typing follows the platform's convention. Digits typed into a field make one entry, shown as
// it grows; the field is complete when it holds as many digits as it can (two, four for a
// year), or when no further digit could make a value the box can hold ("8" in an hour is 08,
// "1" in a month waits for a second digit); a complete field goes on to the next one. An entry
// that cannot be (hour 24, 31 April, month 13) leaves the field as it was; a day typed before
// its month or year waits for them and becomes the box's day only once they allow it. A mark between
// fields goes on to the next one, unless the field before it has just completed itself: then
// it is the mark the clerk reads and types, and is taken as read. A month shown by its name
// takes digits the same way, and letters of its name. The digits of a four-digit year stay
// Qt's own, which shows them as they come and goes on after the fourth.
class Field_Selection : public QObject {
public:
    Field_Selection(QDateTimeEdit& picker, QLineEdit& line) : QObject(&picker), picker_(picker), line_(line)
    {
        picker.installEventFilter(this);
        line.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A click within the box keeps a day typed before its month: the clerk may click the month next.
        if (watched == &line_ && event->type() == QEvent::MouseButtonPress) forget();
        if (watched == &line_ && event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // The line settles the click first (a click on a selected field clears the selection
            // there); then the field under the cursor is selected, unless the mouse chose text.
            line_.event(event);
            if (!line_.hasSelectedText())
                picker_.setSelectedSection(picker_.currentSection());
            return true;
        }
        if (watched == &picker_ && event->type() == QEvent::FocusOut) endTyping();
        if (watched == &picker_ && event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Shift pressed for a capital or a ":" is no key of its own: the typing goes on.
            if (isModifier(key->key())) return false;
            const bool left = key->key() == Qt::Key_Left;
            if ((left || key->key() == Qt::Key_Right) && key->modifiers() == Qt::NoModifier) {
                forget();
                select(std::clamp(picker_.currentSectionIndex() + (left ? -1 : 1), 0, picker_.sectionCount() - 1));
                return true;
            }
            const bool completed = completed_;
            completed_ = false;
            // Qt keeps the day last typed or clicked and puts it back into a date pasted while
            // another field is current ("2026-11-01" over a box clicked on day 15 gave the 15th);
            // setting the value anew forgets it.
            if (key->matches(QKeySequence::Paste)) picker_.setDateTime(picker_.dateTime());
            if (typeInto(*key, completed)) return true;
            endTyping();
        }
        return false;
    }

private:
    static bool isModifier(int key)
    {
        return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_AltGr ||
               key == Qt::Key_Meta || key == Qt::Key_CapsLock;
    }

    void forget()
    {
        typed_.clear();
        completed_ = false;
    }

    // The typing is over: a day typed before its month no longer waits for it.
    void endTyping()
    {
        forget();
        typedDay_ = 0;
    }

    // Qt learns the current field from the moves of the line's cursor, and a field's place from
    // the text it last read: the cursor goes to the other end first, so that the move to the
    // field is one it sees, on the text as it is now.
    void select(int field)
    {
        line_.setCursorPosition(field == 0 ? line_.text().size() : 0);
        picker_.setCurrentSection(picker_.sectionAt(field));
        picker_.setSelectedSection(picker_.sectionAt(field));
    }

    void show(const QDateTime& value, int field)
    {
        picker_.setDateTime(value);
        select(field);
    }

    bool isLast(int field) const { return field == picker_.sectionCount() - 1; }

    // The entry is over and its field complete: on to the next one, where a mark typed next is
    // taken as read.
    void complete(const QDateTime& value, int field)
    {
        typed_.clear();
        show(value, isLast(field) ? field : field + 1);
        completed_ = !isLast(field);
        if (isLast(field)) endTyping();
    }

    bool fourDigitYear() const { return picker_.displayFormat().contains(QStringLiteral("yyyy")); }

    // The fields taken here: a month by digits or name, the others only as digits. An hour of a
    // 12-hour clock stays Qt's, which knows its AM/PM field.
    bool takes(Section field) const
    {
        const QString shown = picker_.sectionText(field);
        if (shown.isEmpty()) return false;
        const bool digits = std::all_of(shown.begin(), shown.end(), [](QChar c) { return c.isDigit(); });
        switch (field) {
        case QDateTimeEdit::MonthSection: return true;
        case QDateTimeEdit::HourSection: return digits && !(picker_.displayedSections() & QDateTimeEdit::AmPmSection);
        case QDateTimeEdit::YearSection:
        case QDateTimeEdit::DaySection:
        case QDateTimeEdit::MinuteSection:
        case QDateTimeEdit::SecondSection: return digits;
        default: return false;
        }
    }

    // The value `digits` typed into `field` stand for: a two-digit year stays in the century the
    // box shows.
    int valueOf(Section field, const QString& digits) const
    {
        const int n = digits.toInt();
        if (field != QDateTimeEdit::YearSection) return n;
        const int year = before_.date().year();
        return year - year % 100 + n;
    }

    // The place of `field` in the box, -1 when it shows none.
    int indexOf(Section field) const
    {
        for (int i = 0; i < picker_.sectionCount(); ++i)
            if (picker_.sectionAt(i) == field) return i;
        return -1;
    }

    // The day comes before the month or the year it belongs to, which are still to be typed.
    bool dayComesFirst() const
    {
        const int day = indexOf(QDateTimeEdit::DaySection);
        return day >= 0 && (indexOf(QDateTimeEdit::MonthSection) > day || indexOf(QDateTimeEdit::YearSection) > day);
    }

    // Whether `n` could stand in `field`. A day typed before its month or year is weighed against
    // what they could still be: any month has up to 31 days, February of any year 29.
    bool possible(Section field, int n) const
    {
        if (field != QDateTimeEdit::DaySection || !dayComesFirst()) return withField(picker_, before_, field, n).has_value();
        const int day = indexOf(QDateTimeEdit::DaySection);
        const int leapYear = 2000;
        const int year = indexOf(QDateTimeEdit::YearSection) > day ? leapYear : before_.date().year();
        const int month = indexOf(QDateTimeEdit::MonthSection) > day ? 1 : before_.date().month(); // January: 31
        return n >= 1 && n <= QDate(year, month, 1).daysInMonth();
    }

    // Whether one more digit after `digits` could still make a value the box holds.
    bool couldGrow(Section field, const QString& digits) const
    {
        if (digits.size() >= 2) return false;
        for (QChar next = u'0'; next <= u'9'; next = QChar(next.unicode() + 1))
            if (possible(field, valueOf(field, digits + next))) return true;
        return false;
    }

    // `value` with the day typed before its month and year once they allow it, and until then
    // with the day as it was before the typing: the box never holds a day the clerk did not mean.
    // Where neither fits, `value` holds the month's last day, as for any day beyond it.
    QDateTime withTypedDay(const QDateTime& value) const
    {
        if (!typedDay_) return value;
        for (const int day : {typedDay_, dayBefore_})
            if (const auto with = withField(picker_, value, QDateTimeEdit::DaySection, day)) return *with;
        return value;
    }

    // What the box holds with `n`, a possible value, typed into `field`.
    std::optional<QDateTime> entered(Section field, int n)
    {
        if (field == QDateTimeEdit::DaySection && dayComesFirst()) {
            if (!typedDay_) dayBefore_ = before_.date().day();
            typedDay_ = n;
            return withTypedDay(before_);
        }
        const std::optional<QDateTime> value = withField(picker_, before_, field, n);
        if (!value) return value;
        return withTypedDay(*value);
    }

    // The first month, in the year's order, whose name as the box shows it (or its long name)
    // starts with `prefix`.
    int monthNamed(const QString& prefix) const
    {
        const QLocale locale = picker_.locale();
        const QCalendar calendar = picker_.calendar();
        const int year = picker_.date().year();
        for (int m = 1; m <= 12; ++m)
            for (const auto form : {QLocale::ShortFormat, QLocale::LongFormat})
                if (calendar.monthName(locale, m, year, form).startsWith(prefix, Qt::CaseInsensitive) ||
                    calendar.standaloneMonthName(locale, m, year, form).startsWith(prefix, Qt::CaseInsensitive))
                    return m;
        return 0;
    }

    // A key typed over the current field; false leaves it to Qt. `completed`: the key before it
    // completed the field before this one.
    bool typeInto(QKeyEvent& key, bool completed)
    {
        if (key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier) || key.text().size() != 1) return false;
        const QChar c = key.text().front();
        if (!c.isPrint() || picker_.isReadOnly()) return false;
        // The whole box selected and typed over: the typing starts again at its first field.
        if (line_.hasSelectedText() && line_.selectedText() == line_.text() && picker_.sectionCount() > 1) {
            endTyping();
            select(0);
        }
        const int field = picker_.currentSectionIndex();
        const Section section = picker_.sectionAt(field);
        if (!takes(section)) return false;
        if (!c.isLetterOrNumber()) { // the mark between two fields
            typed_.clear();
            if (!completed) {
                // Digits short of a year, which Qt shows as typed, give way to the year held.
                if (section == QDateTimeEdit::YearSection) picker_.setDateTime(picker_.dateTime());
                if (!isLast(field)) select(field + 1);
            }
            return true;
        }
        if (section == QDateTimeEdit::YearSection && fourDigitYear()) {
            if (!c.isDigit()) return true;
            // Qt's own year, which goes on to the next field after its fourth digit.
            static_cast<QObject&>(picker_).event(&key);
            completed_ = picker_.currentSectionIndex() != field;
            if (picker_.sectionText(section).size() == 4) { // the year is whole
                const QDateTime value = withTypedDay(picker_.dateTime());
                if (value != picker_.dateTime()) show(value, picker_.currentSectionIndex());
                if (isLast(field)) endTyping();
            }
            return true;
        }
        const bool named = !picker_.sectionText(section).front().isDigit();
        if (!c.isDigit() && !(named && c.isLetter())) return true;
        // A new entry unless the last key of this one, of the same kind, left the box as it is.
        if (typed_.isEmpty() || field != field_ || picker_.dateTime() != shown_ || typed_.front().isDigit() != c.isDigit()) {
            typed_.clear();
            field_ = field;
            before_ = picker_.dateTime();
            typedDayBefore_ = typedDay_;
        }
        if (c.isDigit()) {
            typed_ += c;
            const int n = valueOf(section, typed_);
            const std::optional<QDateTime> value = possible(section, n) ? entered(section, n) : std::nullopt;
            if (!couldGrow(section, typed_)) {
                if (value)
                    complete(*value, field);
                else { // cannot be: the field as it was, for the next entry
                    typed_.clear();
                    typedDay_ = typedDayBefore_;
                    show(before_, field);
                }
            } else if (value) {
                show(*value, field);
            }
        } else {
            int month = monthNamed(typed_ + c);
            if (month) {
                typed_ += c;
            } else { // a new name, as a list finds its entries
                typed_ = c;
                before_ = picker_.dateTime();
                month = monthNamed(typed_);
            }
            std::optional<QDateTime> value = withField(picker_, before_, section, month);
            if (!value) {
                typed_.clear();
                return true;
            }
            value = withTypedDay(*value);
            show(*value, field);
            // The whole name typed completes the field.
            if (typed_.compare(picker_.sectionText(section), Qt::CaseInsensitive) == 0) complete(*value, field);
        }
        shown_ = picker_.dateTime();
        return true;
    }

    QDateTimeEdit& picker_;
    QLineEdit& line_;
    // The entry under way: the field it types into, what was typed, the value before it and the
    // value its last key left.
    int field_ = -1;
    QString typed_;
    QDateTime before_;
    QDateTime shown_;
    // The last key completed its field and went on to the next.
    bool completed_ = false;
    // A day typed before its month or year, kept until the typing ends (0: none), the day the box
    // held before it, and the day kept when the entry under way began.
    int typedDay_ = 0;
    int dayBefore_ = 0;
    int typedDayBefore_ = 0;
};

} // namespace

DatePicker::DatePicker(QWidget* parent) : QDateEdit(parent)
{
    setCalendarPopup(true);
    new Field_Selection(*this, *lineEdit());
}

TimePicker::TimePicker(QWidget* parent) : QTimeEdit(parent)
{
    setDisplayFormat(QStringLiteral("HH:mm"));
    setTime(QTime(0, 0));
    new Field_Selection(*this, *lineEdit());
}

void fitListToEntries(QComboBox& box)
{
    QAbstractItemView* list = box.view();
    int widest = 0;
    for (int i = 0; i < box.count(); ++i)
        widest = std::max(widest, list->sizeHintForIndex(box.model()->index(i, box.modelColumn())).width());
    int width = widest + 2 * list->frameWidth() + 8;
    if (box.count() > box.maxVisibleItems())
        width += box.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list->verticalScrollBar());
    list->setMinimumWidth(width);
}

} // namespace tessaly::ui
