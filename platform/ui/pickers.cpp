#include "platform/ui/pickers.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace tessaly::ui {
namespace {

// The fields of a picker as a clerk uses them. Qt's own box only takes digits over a selected
// field: after a plain click the cursor sits inside the field and what is typed is refused.
class Field_Selection : public QObject {
public:
    Field_Selection(QDateTimeEdit& picker, QLineEdit& line) : QObject(&picker), picker_(picker), line_(line)
    {
        picker.installEventFilter(this);
        line.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &line_ && event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // The line settles the click first (a click on a selected field clears the selection
            // there); then the field under the cursor is selected, unless the mouse chose text.
            line_.event(event);
            if (!line_.hasSelectedText())
                picker_.setSelectedSection(picker_.currentSection());
            return true;
        }
        if (watched == &picker_ && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool left = key->key() == Qt::Key_Left;
            if ((left || key->key() == Qt::Key_Right) && key->modifiers() == Qt::NoModifier) {
                const int to = std::clamp(picker_.currentSectionIndex() + (left ? -1 : 1), 0,
                                          picker_.sectionCount() - 1);
                picker_.setCurrentSectionIndex(to);
                picker_.setSelectedSection(picker_.sectionAt(to));
                return true;
            }
        }
        return false;
    }

private:
    QDateTimeEdit& picker_;
    QLineEdit& line_;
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
