#pragma once
// What the windows Fg_Mach opens for one terminal share: the header texts of Fg_Mach's active
// row, the control codes that mean the link is gone, and for the bell and lock windows the
// settings connection test, the byte view of their word blocks and the ring-seconds check.

#include "tessaly/automation/variant.h"

#include <QDialog>
#include <QRect>
#include <QString>
#include <QTime>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QTimeEdit;
class QWidget;

namespace tessaly::core {
class Sys_Main;
class Terminal_Guard;
}

namespace tessaly::terminals {

struct Mach_Row;
class Mach_Link;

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
// The refusal of a save while the window holds no settings read from the terminal.
QString Unread_Save_Refusal();

// The time an hour and a minute show: that time of day when it is one, else 00:00.
QTime Shown_Time(int hour, int minute);

// A header panel's text: shortened with an ellipsis to the panel's width, the whole text in
// its tip (a remark may hold 200 characters).
void Set_Panel_Text(QLabel& panel, const QString& text);

// The sunken panel of a header value; a picker of hours and minutes ("HH:mm") at 00:00.
QLabel* Panel_Label(QWidget* parent, const QRect& at);
QTimeEdit* Time_Picker(QWidget* parent);
// The block as the caller-owned array the controls fill and read.
automation::Variant Caller_Words(Word_Bytes& block);
// The live row of the terminal when its model is one of those given; none otherwise.
std::optional<Mach_Row> Live_Row_Of_Model(qint32 id, std::initializer_list<int> models);
// Shows the busy text and answers true when another operation holds the terminals.
bool Refuse_When_Busy(QWidget* parent, const core::Terminal_Guard& guard);

void Warn(QWidget* parent, const QString& text);
void Inform(QWidget* parent, const QString& text);

// The settings connection test, then the window of the terminal's model shown modal: model0 for
// model 0, model12 for models 1 and 2.
using Settings_Window_Factory = std::function<std::unique_ptr<QDialog>(core::Sys_Main&, qint32, QWidget*)>;
void Open_Settings_Window(core::Sys_Main& main, qint32 id, QWidget* parent, const QString& usbRefusal,
                          const Settings_Window_Factory& model0, const Settings_Window_Factory& model12);

// What the bell and lock windows share: the header (Label1 "Dev. No" over the number panel
// Label2, Label3 "Remark" over the remark panel Label4), the save button Command1, and one
// terminal connection for each load and each save, holding the terminal guard, the window busy
// meanwhile. A save is refused until a load has succeeded.
class Settings_Window : public QDialog {
public:
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr;
    QPushButton* Command1 = nullptr;

protected:
    Settings_Window(core::Sys_Main& main, qint32 machId, QWidget* parent, QSize size);
    // The caption and the header texts.
    void headerTexts(const QString& caption);
    // Reads through one connection to the live terminal of those models: read answers false
    // when a call failed, shown as readFailure; a failed open shows the same. Only a read that
    // succeeded allows saving.
    void loadFrom(std::initializer_list<int> models, const QString& readFailure, const std::function<bool(Mach_Link&)>& read);
    // Writes through one connection when the live terminal is of those models: "连通失败!" when
    // it does not open, else done or failed by write's answer. True when written. Without a
    // successful read nothing is sent: Unread_Save_Refusal() is shown.
    bool saveTo(std::initializer_list<int> models, const std::function<bool(Mach_Link&)>& write, const QString& done,
                const QString& failed);
    core::Sys_Main& main_;
    Mach_Header header_;

private:
    bool read_ = false; // the shown settings came from the terminal
};

} // namespace tessaly::terminals
