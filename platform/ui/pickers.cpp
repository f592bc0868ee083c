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

// `from` with one field set to `value`, when the box can hold it. A month that ends sooner keeps
// the day at its last one.
std::optional<QDateTime> withField(const QDateTimeEdit& picker, const QDateTime& from, Section field, int value)
{
    QDate date = from.date();
    QTime time = from.time();
    switch (field) {
    case QDateTimeEdit::DaySection: date = QDate(date.year(), date.month(), value); break;
    case QDateTimeEdit::MonthSection:
        if (value < 1 || value > 12) return std::nullopt;
        date = QDate(date.year(), value, std::min(date.day(), QDate(date.year(), value, 1).daysInMonth()));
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
// Days, months, hours, minutes and seconds take what is typed here, the same whether the month
// shows as digits or by its name: up to two digits make one entry; the first shows at once, the
// second completes it and goes on to the next field. An entry that cannot be (hour 24, 31 April,
// month 13) leaves the field as it was, never another number. Letters over a month shown by name
// choose the month whose name starts with them; a mark between fields goes on to the next one.
// The year stays Qt's own.
class Field_Selection : public QObject {
public:
    Field_Selection(QDateTimeEdit& picker, QLineEdit& line) : QObject(&picker), picker_(picker), line_(line)
    {
        picker.installEventFilter(this);
        line.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &line_ && event->type() == QEvent::MouseButtonPress) typed_.clear();
        if (watched == &line_ && event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // The line settles the click first (a click on a selected field clears the selection
            // there); then the field under the cursor is selected, unless the mouse chose text.
            line_.event(event);
            if (!line_.hasSelectedText())
                picker_.setSelectedSection(picker_.currentSection());
            return true;
        }
        if (watched == &picker_ && event->type() == QEvent::FocusOut) typed_.clear();
        if (watched == &picker_ && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool left = key->key() == Qt::Key_Left;
            if ((left || key->key() == Qt::Key_Right) && key->modifiers() == Qt::NoModifier) {
                typed_.clear();
                select(std::clamp(picker_.currentSectionIndex() + (left ? -1 : 1), 0, picker_.sectionCount() - 1));
                return true;
            }
            if (typeInto(*key)) return true;
            typed_.clear();
        }
        return false;
    }

private:
    void select(int field)
    {
        picker_.setCurrentSectionIndex(field);
        picker_.setSelectedSection(picker_.sectionAt(field));
    }

    void show(const QDateTime& value, int field)
    {
        picker_.setDateTime(value);
        select(field);
    }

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
        case QDateTimeEdit::DaySection:
        case QDateTimeEdit::MinuteSection:
        case QDateTimeEdit::SecondSection: return digits;
        default: return false;
        }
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

    // A key typed over the current field; false leaves it to Qt.
    bool typeInto(const QKeyEvent& key)
    {
        if (key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier) || key.text().size() != 1) return false;
        const QChar c = key.text().front();
        const int field = picker_.currentSectionIndex();
        const Section section = picker_.sectionAt(field);
        if (!c.isPrint() || picker_.isReadOnly() || !takes(section)) return false;
        const bool last = field == picker_.sectionCount() - 1;
        if (!c.isLetterOrNumber()) { // the mark between two fields
            typed_.clear();
            if (!last) select(field + 1);
            return true;
        }
        const bool named = !picker_.sectionText(section).front().isDigit();
        if (!c.isDigit() && !(named && c.isLetter())) return true;
        // A new entry unless the last key of this one, of the same kind, left the box as it is.
        if (typed_.isEmpty() || field != field_ || picker_.dateTime() != shown_ || typed_.front().isDigit() != c.isDigit()) {
            typed_.clear();
            field_ = field;
            before_ = picker_.dateTime();
        }
        if (c.isDigit()) {
            typed_ += c;
            const std::optional<QDateTime> value = withField(picker_, before_, section, typed_.toInt());
            if (typed_.size() == 1) {
                if (value) show(*value, field);
            } else {
                typed_.clear();
                show(value.value_or(before_), value && !last ? field + 1 : field);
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
            const std::optional<QDateTime> value = withField(picker_, before_, section, month);
            if (!value) {
                typed_.clear();
                return true;
            }
            show(*value, field);
            // The whole name typed goes on to the next field.
            if (typed_.compare(picker_.sectionText(section), Qt::CaseInsensitive) == 0 && !last) {
                typed_.clear();
                select(field + 1);
            }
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
