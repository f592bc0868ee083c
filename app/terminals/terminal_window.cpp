/*
 * Common ground of the windows that show one terminal's settings and write them back.
 * Open_Settings_Window tests the connection, then lets the terminal's model choose which window is
 * made. That window reads through loadFrom, which sets read_ on success, and saveTo refuses to
 * write until read_ is set. The test, the load and the save each take a Terminal_Guard of their
 * own and give up with a message when it is not held.
 */
#include "app/terminals/terminal_window.h"

#include "app/core/busy_window.h"
#include "app/core/input_rules.h"
#include "app/core/mainwindow/sys_main.h"
#include "app/core/terminal_guard.h"
#include "app/core/window_helpers.h"
#include "app/terminals/fg_mach.h"
#include "app/terminals/mach_link.h"
#include "app/terminals/texts.h"
#include "platform/ui/pickers.h"
#include "platform/ui/prompts.h"
#include "tessaly/grid/flex_grid.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <algorithm>

namespace tessaly::terminals {

// Number and remark are copied from the register's selected grid row, not looked up by id. With
// another kind of parent, or with row 0, which counts as no selection, only the id is filled in.
Mach_Header Active_Mach_Header(QWidget* parent, qint32 id)
{
    Mach_Header h;
    h.id = id;
    auto* mach = dynamic_cast<Fg_Mach*>(parent);
    if (!mach) return h;
    const int row = mach->Selected_Row();
    if (row == 0) return h;
    h.number = mach->Grid1->text(row, 2);
    h.remark = mach->Grid1->text(row, 13);
    return h;
}

void Set_Panel_Text(QLabel& panel, const QString& text)
{
    // Measured from the panel's present width, so the geometry must be set first. A 70-pixel panel
    // with a frame of 1 leaves 70 - 2 - 6 = 62 pixels; longer text is cut with an ellipsis and
    // stays readable in the tooltip.
    const int room = panel.width() - 2 * panel.frameWidth() - 6;
    panel.setText(panel.fontMetrics().elidedText(text, Qt::ElideRight, room));
    panel.setToolTip(text);
}

QLabel* Panel_Label(QWidget* parent, const QRect& at)
{
    auto* l = new QLabel(parent);
    l->setGeometry(at);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    return l;
}

QTimeEdit* Time_Picker(QWidget* parent)
{
    auto* t = new ui::TimePicker(parent);
    t->setDisplayFormat(QStringLiteral("HH:mm"));
    t->setTime(QTime(0, 0));
    return t;
}

automation::Variant Caller_Words(Word_Bytes& block)
{
    return automation::Variant::callerArray({block.words.data(), block.words.size()});
}

// An empty result means either no row or a row of another model; the caller cannot tell which.
std::optional<Mach_Row> Live_Row_Of_Model(qint32 id, std::initializer_list<int> models)
{
    std::optional<Mach_Row> row = Read_Mach_By_ID(id, true);
    if (row && std::find(models.begin(), models.end(), row->Mach_Model) == models.end()) return std::nullopt;
    return row;
}

// True means the refusal was already shown and the caller only has to return. The guard stays the
// caller's, so it lasts for the caller's whole exchange with the terminal.
bool Refuse_When_Busy(QWidget* parent, const core::Terminal_Guard& guard)
{
    if (guard.held()) return false;
    Warn(parent, core::Terminal_Busy_Text());
    return true;
}

void Open_Settings_Window(core::Sys_Main& main, qint32 id, QWidget* parent, const QString& usbRefusal,
                          const Settings_Window_Factory& model0, const Settings_Window_Factory& model12)
{
    // The register stays busy through the test and the window's first read.
    std::optional<core::Busy_Window> busy;
    if (parent) busy.emplace(*parent->window());
    // The test's guard and link are gone once it returns, so the window can take its own for its
    // first read.
    const auto row = Settings_Connection_Test(main, id, usbRefusal, parent);
    if (!row) return;
    std::unique_ptr<QDialog> w;
    if (row->Mach_Model == 0)
        w = model0(main, id, parent);
    else if (row->Mach_Model == 1 || row->Mach_Model == 2)
        w = model12(main, id, parent);
    // Ended before the modal call, which would otherwise keep the register busy for as long as the
    // window is open. A model other than 0, 1 or 2 leaves w null, and nothing opens.
    busy.reset();
    if (w) ui::prompts().showModal(*w);
}

Settings_Window::Settings_Window(core::Sys_Main& main, qint32 machId, QWidget* parent, QSize size)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      main_(main), header_(Active_Mach_Header(parent, machId))
{
    setFixedSize(size);
    Label1 = new QLabel(this);
    Label1->setGeometry(12, 12, 90, 22);
    Label2 = Panel_Label(this, QRect(104, 12, 70, 22));
    Label3 = new QLabel(this);
    Label3->setGeometry(188, 12, 60, 22);
    // Fills the rest of the row up to a margin of 12: a window 400 wide gives a width of 138, from
    // 250 to 388.
    Label4 = Panel_Label(this, QRect(250, 12, size.width() - 262, 22));
    Command1 = new QPushButton(this);
    // Save sends to the terminal: only a click or Space presses it, never Enter.
    core::No_Default_Buttons(*this);
}

void Settings_Window::headerTexts(const QString& caption)
{
    core::Apply_Main_Icon(*this);
    setWindowTitle(caption);
    Label1->setText(Lang("考勤机号", "Dev. No"));
    Label3->setText(Lang("备注", "Remark"));
    Command1->setText(Lang("确定", "Save"));
    Label2->setText(header_.number);
    Set_Panel_Text(*Label4, header_.remark);
}

void Settings_Window::loadFrom(std::initializer_list<int> models, const QString& readFailure,
                               const std::function<bool(Mach_Link&)>& read)
{
    core::Terminal_Guard guard;
    if (Refuse_When_Busy(this, guard)) return;
    core::Busy_Window busy(*this);
    core::Guarded(this, [&] {
        const auto row = Live_Row_Of_Model(header_.id, models);
        if (!row) return;
        Mach_Link link(main_);
        link.Open_Mach(row); // a failed open shows as a failed read
        // The isOpen test comes first, so `read` is not called on a link that failed to open.
        if (!link.isOpen() || !read(link)) {
            link.Unlock_Close();
            Warn(this, readFailure);
            return;
        }
        link.Close_Mach();
        // Set last: an early return, a failed read or an exception does not reach it, and saveTo
        // goes on refusing.
        read_ = true;
    });
}

bool Settings_Window::saveTo(std::initializer_list<int> models, const std::function<bool(Mach_Link&)>& write,
                             const QString& done, const QString& failed)
{
    // The blocks are written whole: after a failed read the window holds zeros, not the terminal's
    // settings, and saving them would erase what the window never showed.
    if (!read_) {
        Warn(this, Unread_Save_Refusal());
        return false;
    }
    core::Terminal_Guard guard;
    if (Refuse_When_Busy(this, guard)) return false;
    core::Busy_Window busy(*this);
    bool saved = false;
    core::Guarded(this, [&] {
        const auto row = Read_Mach_By_ID(header_.id, true);
        // Only a row of another model ends the save silently. A missing row goes on to Open_Mach,
        // and whatever outcome is not Opened is reported as a failed connection.
        if (row && std::find(models.begin(), models.end(), row->Mach_Model) == models.end()) return;
        Mach_Link link(main_);
        if (link.Open_Mach(row) != Open_Outcome::Opened) {
            Warn(this, Lang("连通失败!", "Failed!"));
            return;
        }
        saved = write(link);
        link.Close_Mach();
        // busy outlives this lambda, so it is ended by hand before the message waits for the user.
        busy.end();
        if (saved)
            Inform(this, done);
        else
            Warn(this, failed);
    });
    return saved;
}

void Warn(QWidget* parent, const QString& text) { ui::prompts().message(text, ui::Icon::Warning, ui::Buttons::Ok, parent); }
void Inform(QWidget* parent, const QString& text) { ui::prompts().message(text, ui::Icon::Information, ui::Buttons::Ok, parent); }

std::optional<Mach_Row> Settings_Connection_Test(core::Sys_Main& main, qint32 id, const QString& usbRefusal, QWidget* parent)
{
    core::Terminal_Guard guard;
    if (!guard.held()) {
        Warn(parent, core::Terminal_Busy_Text());
        return std::nullopt;
    }
    std::optional<Mach_Row> tested;
    core::Guarded(parent, [&] {
        const std::optional<Mach_Row> row = Read_Mach_By_ID(id, true);
        if (!row) {
            Warn(parent, Lang("没有找到该考勤机!", "Can't find the terminal!"));
            return;
        }
        // Refused before a link is made, with the caller's own wording.
        if (row->Mach_Connent == 1) {
            Warn(parent, usbRefusal);
            return;
        }
        Mach_Link link(main);
        if (link.Open_Mach(row) != Open_Outcome::Opened) {
            Warn(parent, Lang("连通失败!", "Failed!"));
            return;
        }
        link.Close_Mach();
        // Assigned only after the link has opened and been closed again, so a returned row stands
        // for a terminal that just answered.
        tested = row;
    });
    return tested;
}

// Byte 0 is the lowest eight bits of word 0. For at = 5 the word is 1 and the shift 8, so bits 8
// to 15 are replaced and the other three bytes stay. Only the low eight bits of value count: 300
// stores 44. The work is done unsigned because the top byte reaches the sign bit.
void Word_Bytes::setByte(int at, int value)
{
    auto& w = words[static_cast<size_t>(at / 4)];
    const int shift = 8 * (at % 4);
    const quint32 cleared = static_cast<quint32>(w) & ~(0xFFu << shift);
    w = static_cast<qint32>(cleared | ((static_cast<quint32>(value) & 0xFFu) << shift));
}

// Tells only whether the text is a whole number: " 7 " gives 7, while an empty text or "5s" gives
// nothing. The range is not applied here, so 20 comes back as 20 and the caller has to compare it.
std::optional<qint32> Ring_Seconds(const QString& text)
{
    bool ok = false;
    const qint32 v = text.trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return v;
}

QString Ring_Seconds_Refusal() { return Lang("持续时间应为0~15之间的数字!", "Should be 0~15!"); }

QString Unread_Save_Refusal()
{
    return Lang("未能从考勤机读取设置,不能保存,否则会清除考勤机上原有的设置.请关闭此窗口后重新打开,再次读取.",
                "The settings could not be read from the terminal, so they cannot be saved (that would erase "
                "the terminal's own settings). Close this window and open it again to read them.");
}

QTime Shown_Time(int hour, int minute)
{
    // QTime(24, 0) would be invalid, and a time edit ignores an invalid time and keeps its old
    // one, so values out of range become 00:00.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return QTime(0, 0);
    return QTime(hour, minute);
}

} // namespace tessaly::terminals
