/*
 * Reads a terminal's door-opening times into time pickers and writes the edited times back, in one
 * of two windows chosen by Open_Lock_Set. Each window keeps the data in a packed byte block, and
 * its Form_Load and Command1_Click must use the same zone offsets. Loading runs at the end of the
 * constructor, once the controls exist. Saving goes through Lock_Window::save, which packs the
 * controls, makes the call and closes the window on success.
 */
#include "app/terminals/fg_lock.h"

#include "app/core/mainwindow/sys_main.h"
#include "app/core/terminal_guard.h"
#include "app/core/window_helpers.h"
#include "app/terminals/mach_link.h"
#include "app/terminals/texts.h"
#include "platform/ui/prompts.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>

namespace tessaly::terminals {

using automation::Variant;

namespace {

QString readFailure() { return Lang("读取开锁参数失败!", "Read parameter unsuccessfully!"); }

} // namespace

void Open_Lock_Set(core::Sys_Main& main, qint32 machId, QWidget* parent)
{
    // The order of the factories matters: model 0 first, then models 1 and 2, as the two windows
    // read and write different blocks through different calls.
    Open_Settings_Window(
        main, machId, parent, Lang("该考勤机的通讯方式不能进行开锁设置!", "Wrong communication mode!"),
        [](core::Sys_Main& m, qint32 id, QWidget* p) { return std::make_unique<Fg_Lock>(m, id, p); },
        [](core::Sys_Main& m, qint32 id, QWidget* p) { return std::make_unique<Fg_Lock_2>(m, id, p); });
}

Lock_Window::Lock_Window(core::Sys_Main& main, qint32 machId, QWidget* parent, QSize size)
    : Settings_Window(main, machId, parent, size)
{
    Label6 = new QLabel(this);
    Label5 = new QLabel(this);
}

void Lock_Window::headerTexts()
{
    Settings_Window::headerTexts(Lang("开锁设置", "Lock Control Info"));
    Label6->setText(Lang("开始时间", "Start Time"));
    Label5->setText(Lang("结束时间", "End Time"));
}

// Expects pack to write to the same object that is passed as block: the reference is read only
// after pack has run, so the call sends the controls as they stand at that moment.
void Lock_Window::save(std::initializer_list<int> models, const char* member, Word_Bytes& block,
                       const std::function<void()>& pack)
{
    const bool saved = saveTo(
        models,
        [&](Mach_Link& link) {
            pack();
            return link.call(member, {I4(link.m), Caller_Words(block)});
        },
        Lang("设置完成!", "Set Successfully!"), Lang("设置失败!", "Set Unsuccessfully!"));
    if (saved) accept();
}

// ---- Fg_Lock ----

Fg_Lock::Fg_Lock(core::Sys_Main& main, qint32 machId, QWidget* parent) : Lock_Window(main, machId, parent, QSize(440, 470))
{
    setObjectName(QStringLiteral("Fg_Lock"));
    chkMark = new QCheckBox(this);
    chkMark->setGeometry(12, 46, 170, 24);
    Label7 = new QLabel(this);
    Label7->setGeometry(190, 46, 110, 24);
    Label2_1 = Panel_Label(this, QRect(304, 46, 70, 22));
    Label6->setGeometry(70, 80, 110, 22);
    Label5->setGeometry(190, 80, 110, 22);
    for (int i = 0; i < 9; ++i) {
        const auto k = static_cast<size_t>(i);
        const int y = 106 + i * 34;
        chkValid[k] = new QCheckBox(QString::number(i + 1), this);
        chkValid[k]->setGeometry(20, y, 48, 24);
        DTPicker2[k] = Time_Picker(this);
        DTPicker2[k]->setGeometry(70, y, 90, 24);
        DTPicker3[k] = Time_Picker(this);
        DTPicker3[k]->setGeometry(190, y, 90, 24);
    }
    Command1->setGeometry(320, 420, 100, 30);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    Form_Load();
}

void Fg_Lock::Form_Load()
{
    headerTexts();
    chkMark->setText(Lang("使用锁", "Use Lock"));
    Label7->setText(Lang("控制时间", "Hold Time"));
    loadFrom({0}, readFailure(), [this](Mach_Link& link) {
        // Both calls fill locals, and the second runs only if the first succeeded. A failure of
        // either returns before LockBlock9 or a control is touched, so half a read is not shown.
        Word_Bytes block(19);
        qint32 hold = 0;
        if (!link.call("GetLockCtrlTime", {I4(link.m), Caller_Words(block)}) ||
            !link.call("GetDeviceInfo", {I4(link.m), I4(5), Variant::refI4(&hold)}))
            return false;
        LockBlock9 = block;
        chkMark->setChecked(LockBlock9.byte(0) == 1);
        // The hold time comes from the second call and is not part of the block, so saving does
        // not send it.
        Label2_1->setText(QString::number(hold));
        for (int n = 1; n <= 9; ++n) {
            const auto k = static_cast<size_t>(n - 1);
            // Zones lie 8 bytes apart from byte 4: zone 1 at 4, zone 2 at 12, zone 9 at 68. Each
            // starts with its valid flag, start hour, start minute, end hour and end minute, so
            // zone 2 uses bytes 12 to 16.
            const int zone = 8 * n - 4;
            DTPicker2[k]->setTime(Shown_Time(LockBlock9.byte(zone + 1), LockBlock9.byte(zone + 2)));
            DTPicker3[k]->setTime(Shown_Time(LockBlock9.byte(zone + 3), LockBlock9.byte(zone + 4)));
            chkValid[k]->setChecked(LockBlock9.byte(zone) == 1);
        }
        return true;
    });
}

void Fg_Lock::Command1_Click()
{
    // The block is not cleared first: bytes 1 to 3 and the last three of each zone have no control
    // and go back as they stand in LockBlock9.
    save({0}, "SetLockCtrlTime", LockBlock9, [this] {
        LockBlock9.setByte(0, chkMark->isChecked() ? 1 : 0);
        for (int n = 1; n <= 9; ++n) {
            const auto k = static_cast<size_t>(n - 1);
            const int zone = 8 * n - 4;
            const QTime start = DTPicker2[k]->time(), end = DTPicker3[k]->time();
            LockBlock9.setByte(zone, chkValid[k]->isChecked() ? 1 : 0);
            LockBlock9.setByte(zone + 1, start.hour());
            LockBlock9.setByte(zone + 2, start.minute());
            LockBlock9.setByte(zone + 3, end.hour());
            LockBlock9.setByte(zone + 4, end.minute());
        }
    });
}

// ---- Fg_Lock_2 ----

Fg_Lock_2::Fg_Lock_2(core::Sys_Main& main, qint32 machId, QWidget* parent) : Lock_Window(main, machId, parent, QSize(440, 400))
{
    setObjectName(QStringLiteral("Fg_Lock_2"));
    Label6->setGeometry(70, 46, 110, 22);
    Label5->setGeometry(190, 46, 110, 22);
    for (int i = 0; i < 8; ++i) {
        const auto k = static_cast<size_t>(i);
        const int y = 72 + i * 34;
        auto* number = new QLabel(QString::number(i + 1), this);
        number->setGeometry(28, y, 30, 24);
        DTPicker2[k] = Time_Picker(this);
        DTPicker2[k]->setGeometry(70, y, 90, 24);
        DTPicker3[k] = Time_Picker(this);
        DTPicker3[k]->setGeometry(190, y, 90, 24);
        // The control moves zone 1 only; the others would never reach the terminal.
        DTPicker2[k]->setEnabled(i == 0);
        DTPicker3[k]->setEnabled(i == 0);
    }
    Command1->setGeometry(320, 350, 100, 30);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    Form_Load();
}

void Fg_Lock_2::Form_Load()
{
    headerTexts();
    loadFrom({1, 2}, readFailure(), [this](Mach_Link& link) {
        // This clears the member itself, so a failed read does not bring the former block back.
        // The save does not depend on it, since it rebuilds the block from the pickers.
        PassTimeBlock8.clear();
        if (!link.call("GetPassTime", {I4(link.m), Caller_Words(PassTimeBlock8)})) return false;
        for (int n = 1; n <= 8; ++n) {
            const auto k = static_cast<size_t>(n - 1);
            // Four bytes a zone, with no flag: zone 1 is bytes 0 to 3, zone 3 is 8 to 11, and zone
            // 8 ends at byte 31.
            const int zone = 4 * n - 4;
            DTPicker2[k]->setTime(Shown_Time(PassTimeBlock8.byte(zone), PassTimeBlock8.byte(zone + 1)));
            DTPicker3[k]->setTime(Shown_Time(PassTimeBlock8.byte(zone + 2), PassTimeBlock8.byte(zone + 3)));
        }
        return true;
    });
}

void Fg_Lock_2::Command1_Click()
{
    save({1, 2}, "SetPassTime", PassTimeBlock8, [this] {
        // Makes the bytes past the eight zones go out as 0 whatever the read put there.
        PassTimeBlock8.clear();
        // All eight zones are packed although only the pickers of zone 1 are enabled; the others
        // give back the times they show.
        for (int n = 1; n <= 8; ++n) {
            const auto k = static_cast<size_t>(n - 1);
            const int zone = 4 * n - 4;
            const QTime start = DTPicker2[k]->time(), end = DTPicker3[k]->time();
            PassTimeBlock8.setByte(zone, start.hour());
            PassTimeBlock8.setByte(zone + 1, start.minute());
            PassTimeBlock8.setByte(zone + 2, end.hour());
            PassTimeBlock8.setByte(zone + 3, end.minute());
        }
    });
}

} // namespace tessaly::terminals
