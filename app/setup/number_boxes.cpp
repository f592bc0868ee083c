/*
 * Decides what a number box lets in and turns its text into whole numbers. Two helper objects
 * owned by the box do the first part, an event filter for keys and a validator for length. The
 * value functions all start from Leading_Number, so they agree on where the number ends, and
 * rounding to units and the test against 1 work on its digits.
 */
#include "app/setup/number_boxes.h"
#include "app/core/helpers.h"
#include "figures.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>

namespace tessaly::setup {
namespace {

class Key_Filter_Object : public QObject {
public:
    Key_Filter_Object(QLineEdit& box, QString allowed) : QObject(&box), allowed_(std::move(allowed)) {}

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        int key = 0;
        if (k->key() == Qt::Key_Backspace)
            key = 8;
        else if (k->text().size() == 1 && k->text().at(0).isPrint())
            key = k->text().at(0).unicode();
        else
            return false;
        if (key > 0x7fff) key = 0x7fff; // no character of the allowed sets; still refused with a beep
        // True swallows the press, which happens just when Key_Filter answers "0". Without the cap
        // above, a code such as 0x8000 would turn negative in the cast.
        return core::Key_Filter(static_cast<qint16>(key), allowed_, true) == QLatin1String("0");
    }

private:
    QString allowed_;
};

class Length_Validator : public QValidator {
public:
    Length_Validator(QLineEdit& box, int maxLength) : QValidator(&box), max_(maxLength)
    {
        connect(&box, &QLineEdit::textChanged, this, [this](const QString& t) { current_ = static_cast<int>(t.size()); });
    }
    State validate(QString& input, int&) const override
    {
        // With max_ 4 and a shown text of 6, a text of 5 or 6 is Acceptable and one of 7 Invalid.
        return input.size() <= max_ || input.size() <= current_ ? Acceptable : Invalid;
    }

private:
    int max_;
    int current_ = 0;
};

} // namespace

void Limit_Typing(QLineEdit& box, int maxLength)
{
    // setValidator takes no ownership; the validator is freed as a child of the box.
    box.setValidator(new Length_Validator(box, maxLength));
}

void Filter_Keys(QLineEdit& box, const QString& allowed)
{
    box.installEventFilter(new Key_Filter_Object(box, allowed));
}

QString Leading_Number(const QString& text)
{
    int i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' ')) ++i;
    const int start = i;
    bool point = false;
    int digits = 0;
    // Stops at a second point or any other character: "12.5.3" gives "12.5". A sign ends the scan
    // at once, so no result is negative, and a lone "." has no digits and gives "".
    for (; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == QLatin1Char('.') && !point) {
            point = true;
            continue;
        }
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) break;
        ++digits;
    }
    return digits == 0 ? QString() : text.mid(start, i - start);
}

std::int64_t Hundredths(const QString& text)
{
    const QString n = Leading_Number(text);
    if (n.isEmpty()) return 0;
    return calc::parseNumber(n.toStdString()).value_or(0);
}

std::int64_t Whole_Value(const QString& text)
{
    // Beyond hundredths the value is already rounded half to even; a further halving is exact.
    const QString n = Leading_Number(text);
    if (n.isEmpty()) return 0;
    const int point = n.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? n : n.left(point);
    const QString frac = point < 0 ? QString() : n.mid(point + 1);
    const std::int64_t units = whole.isEmpty() ? 0 : whole.toLongLong();
    // Compare the fraction with one half exactly from its digits.
    const QString f = frac + QString(1, QLatin1Char('0'));
    // The added 0 means there is always a first digit. "2.5" is a tie and stays at the even 2,
    // "3.5" goes to 4, and "2.51" is above half and gives 3.
    const int firstDigit = f.at(0).digitValue();
    const bool restZero = f.mid(1).count(QLatin1Char('0')) == f.size() - 1;
    if (firstDigit > 5 || (firstDigit == 5 && !restZero)) return units + 1;
    if (firstDigit == 5 && restZero) return units % 2 == 0 ? units : units + 1;
    return units;
}

bool Greater_Than_One(const QString& text)
{
    const QString n = Leading_Number(text);
    if (n.isEmpty()) return false;
    const int point = n.indexOf(QLatin1Char('.'));
    const std::int64_t whole = (point < 0 ? n : n.left(point)).toLongLong();
    if (whole != 1) return whole > 1;
    const QString frac = point < 0 ? QString() : n.mid(point + 1);
    // Some digit other than 0 must follow the 1: "1.00" is false.
    return frac.count(QLatin1Char('0')) != frac.size();
}

QString Two_Decimals(std::int64_t hundredths)
{
    // The sign is written apart because -5 / 100 is 0 and would lose it: -5 gives "-0.05".
    const bool negative = hundredths < 0;
    const std::int64_t v = negative ? -hundredths : hundredths;
    return QStringLiteral("%1%2.%3")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(v / 100)
        .arg(v % 100, 2, 10, QLatin1Char('0'));
}

} // namespace tessaly::setup
