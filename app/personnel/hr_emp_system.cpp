/*
 * Shows twenty custom staff fields in two columns and lets one button per slot open or close its
 * field. HR_Custom_Main holds the stored state; the name boxes, captions and "Tag" properties are
 * a copy that Form_Load reads and showSlot paints. A click follows the Tag into openSlot or
 * closeSlot, which ask the user, compare the stored row with the screen under the Staff lock,
 * write, commit and then repaint the slot. A refused comparison is thrown out to Command1_Click,
 * whose Guarded call is handed Form_Load to bring the window up to date.
 */
#include "app/personnel/hr_emp_system.h"
#include "app/core/input_rules.h"
#include "app/core/window_helpers.h"
#include "app/core/state.h"
#include "app/core/station_wait.h"
#include "platform/db/loaded_row.h"
#include "platform/ui/prompts.h"

#include <QLabel>
#include <QPushButton>

namespace tessaly::personnel {

using core::Apply_Main_Icon;
using core::Guarded;
using core::u8;
namespace {

struct Texts {
    const char* caption;
    const char* slot;
    const char* open;
    const char* close;
    const char* prompt;
    const char* cancelled;
    const char* exists;
    const char* ask[2];
};
const Texts kTexts[2] = {
    {"员工信息参数定义", "员工信息 ", "开启", "取消", "请输入员工信息的名称:", "操作被取消!",
     "操作失败:该名称已存在,不能重复!", {"是否取消所有员工的 [ ", " ] 信息?"}},
    {"Staff Info Definition", "Staff Info ", "Open", "Cancel", "Please input item name of staff info:",
     "Operation deleted!", "Operation failed: the name is existent, pls don't repeat!",
     {"Whether to cancel all staff [ ", " ] info?"}},
};
// Language 0 picks the first row and any other value the second, so the index stays inside the
// two-row table.
const Texts& texts() { return kTexts[core::state().Language_No == 0 ? 0 : 1]; }
db::Connection& cn() { return core::Main_Connection(); }
// Converts twips to pixels at 15 to one, dropping the remainder: 10905 gives 727.
int tw(int twips) { return twips / 15; }

} // namespace

HR_Emp_System::HR_Emp_System(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("HR_Emp_System"));
    setFixedSize(tw(10905), tw(6240));
    for (int i = 0; i < kSlots; ++i) {
        const bool left = i % 2 == 0;
        // Converting after the sum keeps rounding from piling up: row 3 is 2040 twips, 136 pixels,
        // where three steps of 40 added to 15 would give 135.
        const int y = tw(225 + 605 * (i / 2)); // ten rows from 225 down to 5670
        Label1[i] = new QLabel(this);
        Label1[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
        Label1[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Starting 60 pixels further left and being 60 wider leaves the right edge in place, so a
        // long caption grows away from the name box.
        Label1[i]->setGeometry(tw(left ? 1050 : 6555) - 60, y, tw(1100) + 60, tw(330));
        Label2[i] = new QLabel(this);
        Label2[i]->setObjectName(QStringLiteral("Label2_%1").arg(i));
        Label2[i]->setGeometry(tw(left ? 2220 : 7710), y, tw(2040), tw(330));
        Label2[i]->setFrameShape(QFrame::Box);
        Label2[i]->setAutoFillBackground(true);
        QPalette pal = Label2[i]->palette();
        pal.setColor(QPalette::Window, Qt::white);
        Label2[i]->setPalette(pal);
        Command1[i] = new QPushButton(this);
        Command1[i]->setObjectName(QStringLiteral("Command1_%1").arg(i));
        Command1[i]->setGeometry(tw(left ? 4290 : 9795), y - 1, tw(915), tw(345));
        connect(Command1[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
    }
    Form_Load();
    core::No_Default_Buttons(*this);
}

void HR_Emp_System::Form_Load()
{
    const Texts& t = texts();
    Apply_Main_Icon(*this);
    setWindowTitle(u8(t.caption));
    // Each slot is painted closed first, so one without a stored row, or a failed query, never
    // leaves an old name on screen.
    for (int i = 0; i < kSlots; ++i) {
        Label1[i]->setText(u8(t.slot) + QString::number(i + 1));
        showSlot(i, false, {});
    }
    Guarded(this, [&] {
        const db::Recordset rs =
            cn().query(QStringLiteral("SELECT Custom_No, Custom_Name, Be_Open FROM HR_Custom_Main ORDER BY Custom_No, ID"));
        for (int r = 0; r < rs.recordCount(); ++r) {
            const int no = rs.row(r).at(0).toInt();
            // Custom_No counts from 1 and the arrays from 0, so Custom_No 3 paints index 2;
            // numbers outside 1 to 20 would index past the arrays.
            if (no < 1 || no > kSlots) continue;
            showSlot(no - 1, rs.row(r).at(2).toInt() == 1, rs.row(r).at(1).toString());
        }
    });
}

// Sets name, caption and Tag together so that they cannot disagree. The click logic reads the Tag
// because the caption changes with the language. The name is trimmed here, which is why
// requireShown trims the stored one before comparing.
void HR_Emp_System::showSlot(int index, bool open, const QString& name)
{
    const Texts& t = texts();
    Label2[index]->setText(open ? name.trimmed() : QString());
    Command1[index]->setText(u8(open ? t.close : t.open));
    Command1[index]->setProperty("Tag", open ? QStringLiteral("1") : QStringLiteral("0"));
}

void HR_Emp_System::Command1_Click(int index)
{
    if (index < 0 || index >= kSlots) return;
    Guarded(
        this,
        [&] {
            if (Command1[index]->property("Tag").toString() == QLatin1String("1"))
                closeSlot(index);
            else
                openSlot(index);
        },
        [this] { Form_Load(); }); // the slots shown were out of date
    update();
}

namespace {

// The slot's row inside the caller's locked transaction, refused as changed unless it is still
// as the window shows it: closed, or open under the name shown.
void requireShown(db::Connection& c, int index, bool open, const QString& name)
{
    const db::Recordset rs = c.query(
        QStringLiteral("SELECT Be_Open, Custom_Name FROM HR_Custom_Main WHERE Custom_No = ? ORDER BY ID"), {index + 1});
    // A missing row counts as changed too. A slot shown closed (open false) but stored with
    // Be_Open 1 gives true != false and is refused.
    if (rs.isEmpty() || (rs.number(QStringLiteral("Be_Open")) == 1) != open) db::throwChanged();
    if (open && rs.value(QStringLiteral("Custom_Name")).toString().trimmed() != name) db::throwChanged();
}

} // namespace

// Both ask first, then check and write in one transaction under the Staff lock, so that a
// field another station opened, renamed or closed meanwhile is never written over.
void HR_Emp_System::openSlot(int index)
{
    const Texts& t = texts();
    // No answer and a blank answer both become an empty string and end as a cancellation.
    const QString name = ui::prompts().input(u8(t.prompt), u8(t.prompt), {}, false, this).value_or(QString()).trimmed();
    if (name.isEmpty()) {
        ui::prompts().message(u8(t.cancelled), ui::Icon::Warning, ui::Buttons::Ok, this);
        return;
    }
    // Declared outside the block so that the message appears after the transaction has ended, not
    // while the lock is held.
    bool taken = false;
    {
        db::Connection& c = cn();
        db::Transaction tx(c, db::WriteLock::Staff, core::Station_Wait_Notice(this));
        requireShown(c, index, false, {});
        // Every slot's name counts, open or not, the seed names included.
        taken = !c.query(QStringLiteral("SELECT ID FROM HR_Custom_Main WHERE Custom_Name = ?"), {name}).isEmpty();
        if (!taken) {
            c.execute(QStringLiteral("UPDATE HR_Custom_Main SET Be_Open = 1, Custom_Name = ? WHERE Custom_No = ?"),
                      {name, index + 1});
            tx.commit();
        }
    }
    if (taken)
        ui::prompts().message(u8(t.exists), ui::Icon::Warning, ui::Buttons::Ok, this);
    else
        showSlot(index, true, name);
}

void HR_Emp_System::closeSlot(int index)
{
    const Texts& t = texts();
    // The name put in the question is also the one requireShown compares, so the user's consent
    // applies to exactly the field being closed.
    const QString name = Label2[index]->text();
    if (!ui::prompts().confirm(u8(t.ask[0]) + name + u8(t.ask[1]), ui::Icon::None, this)) return;
    {
        db::Connection& c = cn();
        // The field and its values go together: a half-closed field would bring old values back
        // when the slot is opened again.
        db::Transaction tx(c, db::WriteLock::Staff, core::Station_Wait_Notice(this));
        requireShown(c, index, true, name);
        // Index 2 closes Custom_No 3 and empties Custom_3. The second statement has no WHERE
        // clause, so employees already marked deleted lose the value as well.
        c.execute(QStringLiteral("UPDATE HR_Custom_Main SET Be_Open = 0, Custom_Name = '' WHERE Custom_No = ?"),
                  {index + 1});
        // The column name comes from the slot index, never from input.
        c.execute(QStringLiteral("UPDATE HR_Personnel SET Custom_%1 = ''").arg(index + 1));
        tx.commit();
    }
    showSlot(index, false, {});
}

} // namespace tessaly::personnel
