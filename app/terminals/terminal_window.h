#pragma once
// What the windows Fg_Mach opens for one terminal share: the header texts of Fg_Mach's active
// row, the control codes that mean the link is gone, and for the bell and lock windows the
// settings connection test, the byte view of their word blocks and the ring-seconds check.

#include <QString>
#include <QTime>
#include <optional>
#include <vector>

class QLabel;
class QWidget;

namespace tessaly::core {
class Sys_Main;
}

namespace tessaly::terminals {

struct Mach_Row;

// The terminal's ID (the one the caller tested) with columns 2 (terminal number) and 13 (remark)
// of Fg_Mach's active row; empty texts when the parent is no Fg_Mach or has no active row.
struct Mach_Header {
    qint32 id = 0;
    QString number;
    QString remark;
};
Mach_Header Active_Mach_Header(QWidget* parent, qint32 id);

// A failed exchange or a closed link (codes 1, 2, 3 and 8): the run cannot go on.
inline bool Is_Lost_Link(qint32 code) { return code == 1 || code == 2 || code == 3 || code == 8; }

// The test before the bell and lock windows: the live row of that ID, its link opened, the
// keypad locked and both undone again. Each refusal shows its text ("没有找到该考勤机!", the
// USB-disk text given, "连通失败!", the busy text); the row when the window may open.
std::optional<Mach_Row> Settings_Connection_Test(core::Sys_Main& main, qint32 id, const QString& usbRefusal, QWidget* parent);

// A block of 32-bit words the controls exchange, seen as the bytes the terminal keeps (the
// low byte of word 0 first).
struct Word_Bytes {
    explicit Word_Bytes(size_t words) : words(words, 0) {}
    std::vector<qint32> words;
    int byte(int at) const { return static_cast<int>((static_cast<quint32>(words[static_cast<size_t>(at / 4)]) >> (8 * (at % 4))) & 0xFF); }
    void setByte(int at, int value);
    void clear() { std::fill(words.begin(), words.end(), 0); }
};

// Ring seconds as typed: a whole number (blanks around allowed) within 32 bits, else none.
std::optional<qint32> Ring_Seconds(const QString& text);
// "持续时间应为0~15之间的数字!" / "Should be 0~15!".
QString Ring_Seconds_Refusal();

// The time an hour and a minute show: that time of day when it is one, else 00:00.
QTime Shown_Time(int hour, int minute);

// A header panel's text: shortened with an ellipsis to the panel's width, the whole text in
// its tip (a remark may hold 200 characters).
void Set_Panel_Text(QLabel& panel, const QString& text);

void Warn(QWidget* parent, const QString& text);
void Inform(QWidget* parent, const QString& text);

} // namespace tessaly::terminals
