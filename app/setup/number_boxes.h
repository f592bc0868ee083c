#pragma once
// The number boxes of the set-up windows: which keys they take, and the value their text stands
// for. A box's value is the number its text begins with, blanks before it skipped: "0.5" and
// ".5" give 0.5, "1." gives 1, "12ab" gives 12, a text without leading digits gives 0.

#include <QString>
#include <cstdint>

class QLineEdit;

namespace tessaly::setup {

inline const QString kDigits = QStringLiteral("0123456789");
inline const QString kDecimal = QStringLiteral("0123456789.");

// Every key press of the box goes through core::Key_Filter with these characters and backspace;
// a refused key is swallowed (Key_Filter beeps). Keys without a character (arrows, Delete, Tab)
// pass.
void Filter_Keys(QLineEdit& box, const QString& allowed);

// Typing (and pasting) may not make the text longer than maxLength; a longer text put in by the
// program (a stored value) is shown whole and can be shortened. A plain maximum length would cut
// such a text, and a save would then write the cut value back.
void Limit_Typing(QLineEdit& box, int maxLength);

// The leading number of the text ("" when it has none).
QString Leading_Number(const QString& text);
// The value x 100, to the nearest whole number, halves to even (".5" -> 50, "1.005" -> 100).
std::int64_t Hundredths(const QString& text);
// The value to the nearest whole number, halves to even.
std::int64_t Whole_Value(const QString& text);
// True when the value is greater than 1, compared exactly ("1.001" is).
bool Greater_Than_One(const QString& text);
// Hundredths as text with two decimals ("0.50", "1.50").
QString Two_Decimals(std::int64_t hundredths);

} // namespace tessaly::setup
