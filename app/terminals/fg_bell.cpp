/*
 * Edits the bell schedule of an attendance terminal in one of two windows chosen by Open_Bell_Set.
 * Both keep the schedule as a packed byte block: loading fills the block and then the controls,
 * and saving packs the controls into the block and passes it to SetBellTime. Fg_Bell_2 shows its
 * whole block at once. Fg_Bell_3 shows one day of a week, so that day must be stored in the table
 * before another replaces it or the table is sent.
 */
#include "app/terminals/fg_bell.h"

#include "app/core/helpers.h"
#include "app/core/mainwindow/sys_main.h"
#include "app/core/terminal_guard.h"
#include "app/core/window_helpers.h"
#include "app/terminals/mach_link.h"
#include "app/terminals/texts.h"
#include "platform/ui/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>

namespace tessaly::terminals {

using automation::Variant;

namespace {

// The day names of cmdWeekDay, Sunday first.
QString dayName(int day) { return core::Week_Name(QDate(2023, 1, 1).addDays(day)); }

} // namespace

void Open_Bell_Set(core::Sys_Main& main, qint32 machId, QWidget* parent)
{
    // The first factory builds the model 0 window, the second the one for models 1 and 2; swapped,
    // a terminal would meet the wrong block layout.
    Open_Settings_Window(
        main, machId, parent, Lang("该考勤机的通讯方式不能进行响铃设置!", "Wrong communication mode!"),
        [](core::Sys_Main& m, qint32 id, QWidget* p) { return std::make_unique<Fg_Bell_2>(m, id, p); },
        [](core::Sys_Main& m, qint32 id, QWidget* p) { return std::make_unique<Fg_Bell_3>(m, id, p); });
}

Bell_Window::Bell_Window(core::Sys_Main& main, qint32 machId, QWidget* parent, QSize size)
    : Settings_Window(main, machId, parent, size)
{
    Label6 = new QLabel(this);
    Label7 = new QLabel(this);
}

void Bell_Window::headerTexts()
{
    // The qualified name is needed, since this class's headerTexts without parameters hides the
    // base one that takes the title.
    Settings_Window::headerTexts(Lang("设置响铃时间", "Set Alarm Clock Time"));
    Label6->setText(Lang("持续时间", "Last Time"));
    Label7->setText(Lang("秒", "Second"));
}

// ---- Fg_Bell_2 ----

Fg_Bell_2::Fg_Bell_2(core::Sys_Main& main, qint32 machId, QWidget* parent) : Bell_Window(main, machId, parent, QSize(420, 260))
{
    setObjectName(QStringLiteral("Fg_Bell_2"));
    for (int i = 0; i < 8; ++i) {
        const int x = 24 + (i / 4) * 200, y = 52 + (i % 4) * 34;
        Check2[static_cast<size_t>(i)] = new QCheckBox(QString::number(i + 1), this);
        Check2[static_cast<size_t>(i)]->setGeometry(x, y, 44, 24);
        DTPicker2[static_cast<size_t>(i)] = Time_Picker(this);
        DTPicker2[static_cast<size_t>(i)]->setGeometry(x + 48, y, 90, 24);
    }
    Label6->setGeometry(24, 200, 110, 24);
    txtBellCount = new QLineEdit(QStringLiteral("5"), this);
    txtBellCount->setObjectName(QStringLiteral("txtBellCount"));
    txtBellCount->setGeometry(136, 200, 50, 24);
    Label7->setGeometry(192, 200, 60, 24);
    Command1->setGeometry(300, 198, 96, 28);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    Form_Load();
}

void Fg_Bell_2::Form_Load()
{
    headerTexts();
    loadFrom({0}, Lang("读取响铃参数失败!", "Read parameter unsuccessfully!"), [this](Mach_Link& link) {
        qint32 ring = 0;
        // Six words hold 24 bytes, three for each bell. The call fills this local block, so a
        // failed read leaves BellBlock8 and the controls as they were.
        Word_Bytes block(6);
        if (!link.call("GetBellTime", {I4(link.m), Variant::refI4(&ring), Caller_Words(block)})) return false;
        BellBlock8 = block;
        Show_Bell(ring);
        return true;
    });
}

// The block is three runs of eight bytes: on flags from 0, hours from 8, minutes from 16. Bell 3
// has its flag at byte 2, its hour at 10 and its minute at 18.
void Fg_Bell_2::Show_Bell(qint32 ringSeconds)
{
    for (int i = 1; i <= 8; ++i) {
        QTimeEdit* p = DTPicker2[static_cast<size_t>(i - 1)];
        const int hour = BellBlock8.byte(7 + i), minute = BellBlock8.byte(15 + i);
        // A value the picker cannot show leaves that part as it was.
        if (hour < 24) p->setTime(QTime(hour, p->time().minute()));
        // Reads the time again, so that an hour just set above is kept. With 07:10 in the picker,
        // bytes 25 and 30 give 07:30.
        if (minute < 60) p->setTime(QTime(p->time().hour(), minute));
        const int on = BellBlock8.byte(i - 1);
        Check2[static_cast<size_t>(i - 1)]->setChecked(on == 1);
    }
    txtBellCount->setText(QString::number(ringSeconds));
}

// Uses the offsets of Show_Bell, so the two must change together. The ring seconds are not in the
// block.
void Fg_Bell_2::Pack_Bell()
{
    for (int i = 1; i <= 8; ++i) {
        const QTime t = DTPicker2[static_cast<size_t>(i - 1)]->time();
        BellBlock8.setByte(i - 1, Check2[static_cast<size_t>(i - 1)]->isChecked() ? 1 : 0);
        BellBlock8.setByte(7 + i, t.hour());
        BellBlock8.setByte(15 + i, t.minute());
    }
}

void Fg_Bell_2::Command1_Click()
{
    const std::optional<qint32> ring = Ring_Seconds(txtBellCount->text());
    if (!ring) {
        Warn(this, Ring_Seconds_Refusal());
        return;
    }
    saveTo(
        {0},
        [&](Mach_Link& link) {
            Pack_Bell();
            return link.call("SetBellTime", {I4(link.m), I4(*ring), Caller_Words(BellBlock8)});
        },
        Lang(" 响铃设置完成!", " Set successfully!"), Lang("响铃设置失败!", "Set unsuccessfully!"));
}

// ---- Fg_Bell_3 ----

Fg_Bell_3::Fg_Bell_3(core::Sys_Main& main, qint32 machId, QWidget* parent) : Bell_Window(main, machId, parent, QSize(660, 560))
{
    setObjectName(QStringLiteral("Fg_Bell_3"));
    Label5 = new QLabel(this);
    Label5->setGeometry(12, 46, 90, 24);
    cmdWeekDay = new QComboBox(this);
    cmdWeekDay->setObjectName(QStringLiteral("cmdWeekDay"));
    cmdWeekDay->setGeometry(104, 46, 120, 24);
    chkMark = new QCheckBox(this);
    chkMark->setGeometry(250, 46, 150, 24);
    Label6->setGeometry(410, 46, 100, 24);
    txtHoldTime = new QLineEdit(QStringLiteral("5"), this);
    txtHoldTime->setObjectName(QStringLiteral("txtHoldTime"));
    txtHoldTime->setGeometry(512, 46, 50, 24);
    Label7->setGeometry(568, 46, 80, 24);
    for (int i = 0; i < 24; ++i) {
        const int x = 20 + (i / 12) * 320, y = 84 + (i % 12) * 34;
        const auto k = static_cast<size_t>(i);
        Check2[k] = new QCheckBox(QString::number(i + 1), this);
        Check2[k]->setGeometry(x, y, 48, 24);
        DTPicker2[k] = Time_Picker(this);
        DTPicker2[k]->setGeometry(x + 50, y, 80, 24);
        Combo2[k] = new QComboBox(this);
        Combo2[k]->setGeometry(x + 136, y, 140, 24);
    }
    Command1->setGeometry(540, 500, 100, 30);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    // The activated signal comes from the user's choice, not from setCurrentIndex, so code can
    // move the box without starting a day change.
    connect(cmdWeekDay, qOverload<int>(&QComboBox::activated), this, [this](int) { cmdWeekDay_Click(); });
    Form_Load();
}

void Fg_Bell_3::Form_Load()
{
    headerTexts();
    Label5->setText(Lang("星期", "Week"));
    chkMark->setText(Lang("响铃状态", "Alarm State"));
    const QStringList outputs{Lang("无", "None"), Lang("内接铃声", "Sound"), Lang("外接输出", "Bell"), Lang("所有", "All")};
    for (QComboBox* c : Combo2) {
        c->clear();
        c->addItems(outputs);
        c->setCurrentIndex(0);
    }
    cmdWeekDay->clear();
    for (int d = 0; d < 7; ++d) cmdWeekDay->addItem(dayName(d));
    cmdWeekDay->setCurrentIndex(0);
    // Showing a zeroed table first gives the controls a defined state before the terminal is read:
    // boxes clear, times 00:00, outputs at the first entry.
    BellWeekTable.clear();
    Show_Day(0);

    loadFrom({1, 2}, Lang("读取响铃参数失败!", "Read parameter unsuccessfully!"), [this](Mach_Link& link) {
        qint32 value = 0; // the ring seconds beside the table are not shown
        Word_Bytes table(176);
        if (!link.call("GetBellTime", {I4(link.m), Variant::refI4(&value), Caller_Words(table)})) return false;
        BellWeekTable = table;
        Show_Day(0);
        return true;
    });
}

// Only changes BellWeekTable; nothing is sent. After 4 leading bytes come seven blocks of 100:
// state at 0, day number at 1, then 24 bytes each of flags from 4, hours from 28, minutes from 52
// and outputs from 76. Tuesday is day 2, so its block starts at 204 and the hour of bell 5 is byte
// 204 + 27 + 5 = 236.
bool Fg_Bell_3::storeShownDay(bool fitByte)
{
    const std::optional<qint32> hold = Ring_Seconds(txtHoldTime->text());
    if (!hold || (fitByte && (*hold < 0 || *hold > 255))) return false;
    // A value the byte cannot hold goes to the terminal only as the save's value, which the
    // control refuses; the table keeps its byte then.
    if (*hold >= 0 && *hold <= 255) BellWeekTable.setByte(0, *hold);
    const int block = 4 + 100 * Shown_Day;
    BellWeekTable.setByte(block, chkMark->isChecked() ? 1 : 0);
    BellWeekTable.setByte(block + 1, Shown_Day);
    for (int i = 1; i <= 24; ++i) {
        const auto k = static_cast<size_t>(i - 1);
        const QTime t = DTPicker2[k]->time();
        BellWeekTable.setByte(block + 3 + i, Check2[k]->isChecked() ? 1 : 0);
        BellWeekTable.setByte(block + 27 + i, t.hour());
        BellWeekTable.setByte(block + 51 + i, t.minute());
        BellWeekTable.setByte(block + 75 + i, Combo2[k]->currentIndex());
    }
    return true;
}

void Fg_Bell_3::cmdWeekDay_Click()
{
    const int chosen = cmdWeekDay->currentIndex();
    // The signal also comes when the shown day is picked again; returning here keeps its edits,
    // which Show_Day would overwrite from the table.
    if (chosen < 0 || chosen == Shown_Day) return;
    if (!storeShownDay(true)) {
        // Puts the box back on the day whose controls are still shown, so name and controls agree
        // while the seconds are corrected.
        cmdWeekDay->setCurrentIndex(Shown_Day);
        Warn(this, Ring_Seconds_Refusal());
        return;
    }
    Show_Day(chosen);
}

void Fg_Bell_3::Show_Day(int day)
{
    Shown_Day = day;
    // One byte serves all seven days. The table changes along with the display: a byte of 90
    // becomes 3 in both.
    if (BellWeekTable.byte(0) > 60) BellWeekTable.setByte(0, 3);
    txtHoldTime->setText(QString::number(BellWeekTable.byte(0)));
    const int block = 4 + 100 * day;
    chkMark->setChecked(BellWeekTable.byte(block) >= 1);
    for (int i = 1; i <= 24; ++i) {
        const auto k = static_cast<size_t>(i - 1);
        const int output = BellWeekTable.byte(block + 75 + i);
        // The list has entries 0 to 3; a larger byte such as 7 selects entry 1, and storing the
        // day then writes 1.
        Combo2[k]->setCurrentIndex(output > 3 ? 1 : output);
        Check2[k]->setChecked(BellWeekTable.byte(block + 3 + i) >= 1);
        const int hour = BellWeekTable.byte(block + 27 + i), minute = BellWeekTable.byte(block + 51 + i);
        // An hour or minute out of range becomes 0 here, unlike in Show_Bell: bytes 25 and 30 show
        // as 00:30.
        DTPicker2[k]->setTime(QTime(hour < 24 ? hour : 0, minute < 60 ? minute : 0));
    }
}

void Fg_Bell_3::Command1_Click()
{
    const std::optional<qint32> value = Ring_Seconds(txtHoldTime->text());
    if (!value) {
        Warn(this, Ring_Seconds_Refusal());
        return;
    }
    saveTo(
        {1, 2},
        [&](Mach_Link& link) {
            // The text has already parsed and false skips the range test, so this cannot be
            // refused here. It packs the shown day; other days were stored when the user left
            // them, and the call sends the whole week.
            storeShownDay(false);
            return link.call("SetBellTime", {I4(link.m), I4(*value), Caller_Words(BellWeekTable)});
        },
        cmdWeekDay->itemText(Shown_Day) + Lang(" 响铃设置完成!", " Set successfully!"), Lang("响铃设置失败!", "Set unsuccessfully!"));
}

} // namespace tessaly::terminals
