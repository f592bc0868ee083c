#pragma once
// A click on one field of a date or time box, where a clerk would click: the middle of that
// field's characters in the box's line.

#include <QDateTimeEdit>
#include <QLineEdit>
#include <QTest>

namespace tessaly::testing {

// The middle of field `field` (0 the first) as the box shows it now, in its line's coordinates.
// The box itself tells which field each character belongs to, whatever the format (a month may
// be a name); its cursor is moved to ask, and the click that follows puts it where it belongs.
inline QPoint fieldPoint(QDateTimeEdit& box, int field)
{
    auto* line = box.findChild<QLineEdit*>();
    const QDateTimeEdit::Section wanted = box.sectionAt(field);
    int start = -1;
    int end = -1;
    for (int i = 0; i < line->text().size(); ++i) {
        line->setCursorPosition(i + 1); // the cursor after character i belongs to its field
        const bool in = box.currentSection() == wanted && !line->text().at(i).isPunct() && !line->text().at(i).isSpace();
        if (in && start < 0) start = i;
        if (in) end = i + 1;
    }
    const auto x = [line](int at) {
        line->setCursorPosition(at);
        return line->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    };
    return QPoint((x(start) + x(end)) / 2, line->height() / 2);
}

// times 2: a second click on the field the first one selected.
inline void clickField(QDateTimeEdit& box, int field, int times = 1)
{
    const QPoint at = fieldPoint(box, field);
    for (int n = 0; n < times; ++n) QTest::mouseClick(box.findChild<QLineEdit*>(), Qt::LeftButton, {}, at);
}

} // namespace tessaly::testing
