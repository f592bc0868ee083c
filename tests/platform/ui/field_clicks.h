#pragma once
// A click on one field of a date or time box, where a clerk would click: the middle of that
// field's characters in the box's line.

#include <QDateTimeEdit>
#include <QLineEdit>
#include <QTest>

namespace tessaly::testing {

// The middle of field `field` (0 the first) as the box shows it now, in its line's coordinates.
inline QPoint fieldPoint(QDateTimeEdit& box, int field)
{
    auto* line = box.findChild<QLineEdit*>();
    const QString text = line->text();
    // The fields are the runs of digits; the separators lie between them.
    int start = -1;
    int end = -1;
    int seen = -1;
    for (int i = 0; i <= text.size(); ++i) {
        const bool digit = i < text.size() && text[i].isDigit();
        if (digit && (i == 0 || !text[i - 1].isDigit()) && ++seen == field)
            start = i;
        if (!digit && start >= 0 && end < 0)
            end = i;
    }
    // Measured with the box's own cursor; the click that follows puts it where it belongs.
    line->setCursorPosition(start);
    const int left = line->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    line->setCursorPosition(end);
    const int right = line->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    return QPoint((left + right) / 2, line->height() / 2);
}

// times 2: a second click on the field the first one selected.
inline void clickField(QDateTimeEdit& box, int field, int times = 1)
{
    const QPoint at = fieldPoint(box, field);
    for (int n = 0; n < times; ++n) QTest::mouseClick(box.findChild<QLineEdit*>(), Qt::LeftButton, {}, at);
}

} // namespace tessaly::testing
