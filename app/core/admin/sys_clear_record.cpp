/*
 * Deletes old rows of five tables within a date range the user picks, and refuses a range that
 * ends too close to today. Form_Load proposes the widest usual range, Command1_Click checks the
 * dates, asks, and then deletes through the shared connection Cn_Main in one transaction.
 * Latest_End gives the limit to both, so the proposed end date passes the check.
 */
#include "app/core/admin/sys_clear_record.h"
#include "app/core/station_wait.h"
#include "app/core/state.h"
#include "app/core/input_rules.h"
#include "app/core/window_helpers.h"
#include "platform/db/connection.h"
#include "platform/ui/pickers.h"
#include "platform/ui/prompts.h"

#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace tessaly::admin {

using core::u8;

namespace {

// The entries of kTexts are filled by position, so a new field needs its string at the same place
// in both languages.
struct Texts {
    const char* caption;
    const char* label1;
    const char* command1;
    const char* wrongRange;
    const char* tooRecent;
    const char* ask;
    const char* done;
};
const Texts kTexts[2] = {
    {"清除旧数据", "清除旧数据的日期段", "确定", "日期选择错误", "不能清除近一个月的数据", "确定要清除旧数据吗?",
     "清除旧数据完成"},
    {"Clear Obsolete Data", "Clear Time Range", "Save", "Wrong data", "Can't clear data near one month",
     "Are you sure to clear obsolete data?", "Clear obsolete data done"},
};
const Texts& texts() { return kTexts[core::state().Language_No == 0 ? 0 : 1]; }

// The tables cleared and their date columns, in the order they are cleared.
const char* const kCleared[][2] = {
    {"TA_Day_End", "QJ_Date"},  {"TA_JiaBan", "Date_Time"},       {"TA_Qing_DengJi", "Date_B"},
    {"TA_QJ_End", "QJ_Date"},   {"TA_Record_Info", "Date_Time"},
};

} // namespace

// Reads the clock at each call. On 31 March 2024 it gives 29 February 2024, since addMonths falls
// back to the last day of a shorter month.
QDate Sys_Clear_Record::Latest_End() { return core::Now().date().addMonths(-1); }

Sys_Clear_Record::Sys_Clear_Record(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Sys_Clear_Record"));
    // 4740 x 2700 twips.
    setFixedSize(316, 180);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(16, 16, 284, 24);
    DTPicker1 = new ui::DatePicker(this);
    DTPicker1->setObjectName(QStringLiteral("DTPicker1"));
    DTPicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DTPicker1->setCalendarPopup(true);
    DTPicker1->setGeometry(16, 56, 120, 28);
    Line1 = new QFrame(this);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setFrameShape(QFrame::HLine);
    Line1->setGeometry(140, 69, 36, 2);
    DTPicker2 = new ui::DatePicker(this);
    DTPicker2->setObjectName(QStringLiteral("DTPicker2"));
    DTPicker2->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DTPicker2->setCalendarPopup(true);
    DTPicker2->setGeometry(180, 56, 120, 28);
    Command1 = new QPushButton(this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(108, 120, 100, 32);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    Form_Load();
    core::No_Default_Buttons(*this);
}

void Sys_Clear_Record::Form_Load()
{
    const Texts& t = texts();
    core::Apply_Main_Icon(*this);
    setWindowTitle(u8(t.caption));
    Label1->setText(u8(t.label1));
    Command1->setText(u8(t.command1));
    DTPicker1->setDate(QDate(2000, 1, 1));
    DTPicker2->setDate(Latest_End());
}

void Sys_Clear_Record::Command1_Click()
{
    const Texts& t = texts();
    // Takes the focus from a picker still being edited, so its focus-out handling comes before its
    // date is read.
    Command1->setFocus();
    const QDate first = DTPicker1->date(), end = DTPicker2->date();
    // Equal dates pass, but the range excludes its end, so they select no rows.
    if (first > end) {
        ui::prompts().warning(u8(t.wrongRange), this);
        return;
    }
    // With today 31 March 2024, an end of 29 February is accepted and 1 March is refused.
    if (end > Latest_End()) {
        ui::prompts().warning(u8(t.tooRecent), this);
        return;
    }
    if (!ui::prompts().confirm(u8(t.ask), ui::Icon::None, this)) return;
    // Keeps a second click from starting the deletion again while it runs.
    setEnabled(false);
    // Year-first dates with leading zeros sort as text in date order. With an end of 2024-02-29,
    // "2024-02-28 23:59:59" is deleted and "2024-02-29 08:00:00" stays.
    const QString from = first.toString(QStringLiteral("yyyy-MM-dd")), to = end.toString(QStringLiteral("yyyy-MM-dd"));
    QString failure;
    try {
        auto& cn = core::state().Cn_Main;
        if (!cn) throw db::DbError(db::notOpenText());
        // All tables or none, and no other station's write in between.
        db::Transaction tx(*cn, db::WriteLock::Everything, core::Station_Wait_Notice(this));
        // A punch time "T hh:mm:ss" sorts after T, so the last day cleared is the day before T.
        for (const auto& [table, column] : kCleared)
            cn->execute(QStringLiteral("DELETE FROM %1 WHERE %2 >= ? AND %2 < ?")
                            .arg(QLatin1String(table), QLatin1String(column)),
                        {from, to});
        // Reached only after all five deletes succeeded; a DbError in one of them goes straight to
        // the catch.
        tx.commit();
    } catch (const db::DbError& e) {
        failure = e.description();
    }
    setEnabled(true);
    if (!failure.isEmpty()) {
        ui::prompts().critical(failure, this);
        return;
    }
    ui::prompts().information(u8(t.done), this);
    accept();
}

} // namespace tessaly::admin
