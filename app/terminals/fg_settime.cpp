/*
 * Loads the stored upload schedule into the window and writes the user's choice back. Rows of
 * Collect_Time numbered 1 to 4 hold the fixed times and row 11 the interval, while the choice
 * between the two modes is read from Collect_By_Interval in the shared state. Form_Load fills the
 * widgets, the click handlers only enable or disable them, and Command1_Click replaces all rows in
 * one transaction. The shared state and the timer follow only after a successful save.
 */
#include "app/terminals/fg_settime.h"

#include "app/core/helpers.h"
#include "app/core/input_rules.h"
#include "app/core/mainwindow/sys_main.h"
#include "app/core/state.h"
#include "app/core/window_helpers.h"
#include "app/terminals/texts.h"
#include "platform/ui/pickers.h"
#include "platform/ui/prompts.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>

namespace tessaly::terminals {

namespace {

// The settings database, open for as long as the window uses it.
class Settings_Connection {
public:
    Settings_Connection()
    {
        auto& s = core::state();
        auto cn = std::make_unique<db::Connection>();
        cn->open(s.Conn_Set); // a failed open leaves no connection behind
        s.Cn_Set = std::move(cn);
    }
    // The connection lives in the shared state, not in this object, so a reference taken through
    // operator* must not outlive it. Two instances alive at once would share and clear the same
    // slot.
    ~Settings_Connection() { core::state().Cn_Set.reset(); }
    db::Connection& operator*() { return *core::state().Cn_Set; }
};

} // namespace

Fg_SetTime::Fg_SetTime(core::Sys_Main& main, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      main_(main)
{
    setObjectName(QStringLiteral("Fg_SetTime"));
    setFixedSize(330, 200);
    setWindowTitle(QStringLiteral("Timing Upload"));
    Option1 = new QRadioButton(QStringLiteral("Time"), this);
    Option1->setGeometry(12, 10, 200, 22);
    // Slots 1 and 3 on the upper line, 2 and 4 on the lower; 1 and 2 on the left.
    for (int k = 0; k < 4; ++k) {
        // For example k = 2, which is slot 3, gives x = 175 and y = 38.
        const int x = k < 2 ? 30 : 175;
        const int y = k % 2 == 0 ? 38 : 70;
        Check1[k] = new QCheckBox(this);
        Check1[k]->setGeometry(x, y + 2, 20, 20);
        DTPicker1[k] = new ui::TimePicker(this);
        DTPicker1[k]->setDisplayFormat(QStringLiteral("HH:mm"));
        DTPicker1[k]->setGeometry(x + 24, y, 90, 24);
        // The clicked signal does not fire on setChecked, so Form_Load has to set each picker's
        // enabled state itself.
        connect(Check1[k], &QCheckBox::clicked, this, [this, k] { Check1_Click(k); });
    }
    Option2 = new QRadioButton(QStringLiteral("Time partition"), this);
    Option2->setGeometry(12, 104, 130, 22);
    Text1 = new QLineEdit(this);
    Text1->setGeometry(150, 103, 70, 24);
    Label1 = new QLabel(QStringLiteral("Minute"), this);
    Label1->setGeometry(226, 103, 80, 24);
    Command1 = new QPushButton(QStringLiteral("O K"), this);
    Command1->setGeometry(120, 150, 90, 30);
    connect(Option1, &QRadioButton::clicked, this, [this] { Option1_Click(); });
    connect(Option2, &QRadioButton::clicked, this, [this] { Option2_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    // Runs only now because it dereferences the widgets created above.
    Form_Load();
    core::No_Default_Buttons(*this);
}

void Fg_SetTime::Form_Load()
{
    core::Apply_Main_Icon(*this);
    const auto& s = core::state();
    Option1->setChecked(true);
    Text1->setEnabled(false);
    core::Guarded(this, [&] {
        Settings_Connection cn;
        for (int n : {1, 3, 2, 4}) {
            const db::Recordset rs =
                (*cn).query(QStringLiteral("SELECT Collect_Time FROM Collect_Time WHERE Collect_No = ?"), {n});
            const int k = n - 1;
            // The tick follows the row and the picker follows the time: a row whose text gives no
            // valid time is still ticked, and its picker keeps the time it had.
            const QTime t = rs.isEmpty() ? QTime() : core::Parse_Time(rs.text(QStringLiteral("Collect_Time")));
            Check1[k]->setChecked(!rs.isEmpty());
            DTPicker1[k]->setEnabled(!rs.isEmpty());
            if (t.isValid()) DTPicker1[k]->setTime(t);
        }
        const db::Recordset interval = (*cn).query(QStringLiteral("SELECT Collect_Time FROM Collect_Time WHERE Collect_No = 11"));
        Text1->setText(interval.isEmpty() ? QString() : interval.text(QStringLiteral("Collect_Time")));
    });
    // Must come after the loading, which enables the pickers of stored slots again.
    if (s.Collect_By_Interval == 1) Option2_Click();
}

void Fg_SetTime::Check1_Click(int index) { DTPicker1[index]->setEnabled(Check1[index]->isChecked()); }

void Fg_SetTime::Option1_Click()
{
    Option1->setChecked(true);
    Option2->setChecked(false);
    Text1->setEnabled(false);
    for (int k = 0; k < 4; ++k) {
        Check1[k]->setEnabled(true);
        // The ticks survive interval mode, so each picker gets back the state its box calls for.
        DTPicker1[k]->setEnabled(Check1[k]->isChecked());
    }
}

// Form_Load calls this without a click, so the radio buttons are set here too. The slots are
// disabled but keep their ticks and times.
void Fg_SetTime::Option2_Click()
{
    Option2->setChecked(true);
    Option1->setChecked(false);
    for (int k = 0; k < 4; ++k) {
        Check1[k]->setEnabled(false);
        DTPicker1[k]->setEnabled(false);
    }
    Text1->setEnabled(true);
}

void Fg_SetTime::Command1_Click()
{
    // The interval is checked before anything is written, so a refused one leaves both the
    // stored and the running schedule as they were.
    const bool byInterval = Option2->isChecked();
    const QString interval = Text1->text().trimmed();
    if (byInterval) {
        double value = 0;
        // Both limits are accepted: 10 and 480 pass, 9 and 481 do not. The parsed value serves
        // only this test; the trimmed text is what gets stored.
        if (!core::Parse_Number(interval, value) || value < 10 || value > 480) {
            ui::prompts().message(Lang("请输入大于10的数值!", "Please input the Larger than 10 of number!"), ui::Icon::Warning,
                                  ui::Buttons::Ok, this);
            return;
        }
    }
    std::array<QString, 4> times;
    // Ticked slots are taken in interval mode as well, and an empty string marks an unused slot.
    for (int k = 0; k < 4; ++k)
        if (Check1[k]->isChecked()) times[k] = DTPicker1[k]->time().toString(QStringLiteral("HH:mm:ss"));
    const bool saved = core::Guarded(this, [&] {
        Settings_Connection cn;
        // Declared after cn so that it is destroyed first, while its connection still exists.
        db::Transaction t(*cn);
        (*cn).execute(QStringLiteral("DELETE FROM Collect_Time"));
        // The table gets hours and minutes, the running schedule the full text: 08:30:00 is stored
        // as 08:30.
        for (int k = 0; k < 4; ++k)
            if (!times[k].isEmpty())
                (*cn).execute(QStringLiteral("INSERT INTO Collect_Time (Collect_No, Collect_Time) VALUES (?, ?)"),
                              {k + 1, times[k].left(5)});
        if (byInterval)
            (*cn).execute(QStringLiteral("INSERT INTO Collect_Time (Collect_No, Collect_Time) VALUES (11, ?)"), {interval});
        t.commit();
    });
    if (!saved) return;
    auto& s = core::state();
    // Indices equal Collect_No. Unused slots are written as empty strings, which removes times
    // left from the earlier schedule.
    for (int k = 0; k < 4; ++k) s.Collect_Times[k + 1] = times[k];
    s.Collect_By_Interval = byInterval ? 1 : 0;
    s.Collect_Times[11] = byInterval ? interval : QString();
    main_.Timer_Auto.start(50000);
    ui::prompts().message(QStringLiteral("OK"), ui::Icon::Information, ui::Buttons::Ok, this);
    accept();
}

} // namespace tessaly::terminals
