#include "app/terminals/terminal_window.h"

#include "app/core/terminal_guard.h"
#include "app/core/window_helpers.h"
#include "app/terminals/fg_mach.h"
#include "app/terminals/mach_link.h"
#include "app/terminals/texts.h"
#include "platform/ui/prompts.h"
#include "tessaly/grid/flex_grid.h"

#include <QLabel>

namespace tessaly::terminals {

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
    const int room = panel.width() - 2 * panel.frameWidth() - 6;
    panel.setText(panel.fontMetrics().elidedText(text, Qt::ElideRight, room));
    panel.setToolTip(text);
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
        tested = row;
    });
    return tested;
}

void Word_Bytes::setByte(int at, int value)
{
    auto& w = words[static_cast<size_t>(at / 4)];
    const int shift = 8 * (at % 4);
    const quint32 cleared = static_cast<quint32>(w) & ~(0xFFu << shift);
    w = static_cast<qint32>(cleared | ((static_cast<quint32>(value) & 0xFFu) << shift));
}

std::optional<qint32> Ring_Seconds(const QString& text)
{
    bool ok = false;
    const qint32 v = text.trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return v;
}

QString Ring_Seconds_Refusal() { return Lang("持续时间应为0~15之间的数字!", "Should be 0~15!"); }

QTime Shown_Time(int hour, int minute)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return QTime(0, 0);
    return QTime(hour, minute);
}

} // namespace tessaly::terminals
