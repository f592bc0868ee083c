/*
 * Lists the punches that meet the chosen conditions and exports the list as text lines. The window
 * turns its fields into one SQL condition with bound values. The view, which must not outlive that
 * window, runs the condition for registered staff and, if asked for, again for punches with a
 * negative Per_ID. Grid cells carry stored values beside the shown texts, and the export takes its
 * times from those, so they do not follow the regional settings. Combo positions are turned into
 * stored codes, so the item lists and Condition have to change together.
 */
#include "app/records/ta_record.h"
#include "app/core/helpers.h"
#include "app/core/state.h"
#include "platform/ui/prompts.h"
#include "tessaly/grid/flex_grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QStyle>
#include <QTimeEdit>

namespace tessaly::records {
namespace {

const Window_Frame kFrame{
    "TA_Record",
    {"员工出勤记录", "Staff Attendance Log"},
    {{2, {"查询员工出勤记录", "Search TA log"}}},
    "Pls input Name or Staff No. for searching:",
    "Search staff",
    {"请选择要要查询出勤记录的员工.", "Please select staff."},
    860,
    580};

const View_Frame kViewFrame{
    "TA_Record_View",
    {"查看员工出勤记录", "Search staff attendance Log"},
    {{4, {"导出TXT", "Export to TXT"}}},
    {"    ------    员工出勤记录", "  --  Staff attendance Record"},
    {Heading_Name,
     Heading_Code,
     Heading_Dept,
     {"考勤机编号", "Dev. No"},
     {"日期时间", "Date Time"},
     {"考勤状态", "State"},
     {"出入模式", "Mode"},
     {"确认模式", "Verify Mode"}},
    1000,
    0,
    false,
    1000,
    560};

// The index is the R_Qian_Type code, 0 being no state; codes 1 to 6 are those the manual punch
// window stores.
const Lang_Text kStates[11] = {{"", ""},         {"上班签到", "Clock-In"}, {"下班签退", "Clock-Out"}, {"加班到", "OT In"},
                               {"加班退", "OT Out"}, {"外出", "Egress"},   {"外出回", "Back"},         {"迟到", "Late"},
                               {"早退", "Early"},    {"加班迟到", "OT Late"}, {"加班早退", "OT Early"}};
// One list serves two columns: entries 1 to 3 choose In_Out 0 to 2, entries 4 to 6 choose FP_Mode
// 0, 10 and 11. Condition and Code_Texts rely on these positions.
const Lang_Text kModes[7] = {{"全部", "All"}, {"无", "None"},     {"进入", "In"}, {"出去", "Out"},
                             {"指纹", "Finger"}, {"密码", "Password"}, {"卡", "Card"}};

// The shown texts of the codes, in the current language.
struct Code_Texts {
    QString state[11];
    QString in, out, finger, password, card, pcSign, noRegister;

    // The texts are looked up once here, so a load with many rows does not ask for the language
    // again at each cell.
    Code_Texts()
    {
        for (int k = 0; k < 11; ++k) state[k] = kStates[k].text();
        in = kModes[2].text();
        out = kModes[3].text();
        finger = kModes[4].text();
        password = kModes[5].text();
        card = kModes[6].text();
        pcSign = u8(Chinese() ? "电脑签卡" : "PC-Sign");
        noRegister = u8(Chinese() ? "未登记" : "No register");
    }
    QString stateText(qint64 code) const { return code >= 0 && code <= 10 ? state[code] : QString(); }
    QString inOutText(qint64 code) const { return code == 1 ? in : code == 2 ? out : QString(); }
    QString modeText(qint64 code) const
    {
        return code == 0 ? finger : code == 10 ? password : code == 11 ? card : QString();
    }
};

// Date and time texts of the system's forms, the format strings looked up once per load.
class Date_Time_Form {
public:
    Date_Time_Form()
    {
        const QLocale locale;
        dateFormat_ = locale.dateFormat(QLocale::ShortFormat);
        timeFormat_ = System_Time_Format();
    }
    // "yyyy-mm-dd hh:mm:ss" as the system shows it; any other text as it is.
    QString text(const QString& stored)
    {
        QDate d;
        QTime t;
        if (!parse(stored, d, t)) return stored;
        // Neighbouring rows often share a day, so its text is built once and reused until the
        // first ten characters change. lastDay_ starts empty, so the first valid row builds it.
        if (QStringView(stored).left(10) != lastDay_) {
            lastDay_ = stored.left(10);
            lastDayText_ = locale_.toString(d, dateFormat_);
        }
        return lastDayText_ + QLatin1Char(' ') + locale_.toString(t, timeFormat_);
    }
    // A stored "yyyy-mm-dd hh:mm:ss"; a plain date and time, with no time zone to look up.
    static bool parse(const QString& s, QDate& d, QTime& t)
    {
        // The length and separators are checked first because the fixed positions below depend on
        // them. Date parts that are no digits read as 0, and QDate refuses a month or day of 0.
        if (s.size() != 19 || s[4] != QLatin1Char('-') || s[7] != QLatin1Char('-') || s[10] != QLatin1Char(' ') ||
            s[13] != QLatin1Char(':') || s[16] != QLatin1Char(':'))
            return false;
        d = QDate(QStringView(s).mid(0, 4).toInt(), QStringView(s).mid(5, 2).toInt(), QStringView(s).mid(8, 2).toInt());
        t = QTime(QStringView(s).mid(11, 2).toInt(), QStringView(s).mid(14, 2).toInt(), QStringView(s).mid(17, 2).toInt());
        return d.isValid() && t.isValid();
    }

private:
    static QString System_Time_Format()
    {
        // System_Time's format, taken apart once: the long form without the zone.
        QString f = QLocale().timeFormat(QLocale::LongFormat);
        // Qt formats write the time zone as t: "h:mm:ss AP t" becomes "h:mm:ss AP". The second
        // branch covers locales that put the zone first. The object is static, so the pattern is
        // set up once.
        static const QRegularExpression zone(QStringLiteral("\\s*t+\\s*$|^\\s*t+\\s*"));
        f.remove(zone);
        return f.trimmed();
    }
    QLocale locale_;
    QString dateFormat_, timeFormat_, lastDay_, lastDayText_;
};

} // namespace

// The columns line up as long as the values fit: terminal 5 and staff number 1234 give "005
// 0000001234", then the time and the direction. Longer values are kept whole, not cut, and push
// the rest to the right.
QString Punch_Txt_Line(qint64 terminal, const QString& staffNo, const QString& dateTime, int inOut)
{
    const QString io = inOut == 1 ? QStringLiteral("1") : inOut == 2 ? QStringLiteral("2") : QStringLiteral("0");
    return QString::number(terminal).rightJustified(3, QLatin1Char('0')) + QLatin1Char(' ') +
           staffNo.rightJustified(10, QLatin1Char('0')) + QLatin1Char(' ') + dateTime + QLatin1Char(' ') + io;
}

TA_Record::TA_Record(QWidget* parent)
    : Record_Window(kFrame, parent)
{
    DTPicker1 = New_Date_Picker(QStringLiteral("DTPicker1"), Fields);
    DTPicker3 = New_Time_Picker(QStringLiteral("DTPicker3"), Fields);
    DTPicker2 = New_Date_Picker(QStringLiteral("DTPicker2"), Fields);
    DTPicker4 = New_Time_Picker(QStringLiteral("DTPicker4"), Fields);
    auto combo = [this](const char* name) {
        auto* c = new QComboBox(Fields);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    Combo1 = combo("Combo1");
    Combo2 = combo("Combo2");
    Combo3 = combo("Combo3");
    Check1 = new QCheckBox(Fields);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check2 = new QCheckBox(Fields);
    Check2->setObjectName(QStringLiteral("Check2"));
    QLabel** labels[] = {&Label1, &Label2, &Label3, &Label4, &Label5, &Label6};
    for (int k = 0; k < 6; ++k) {
        *labels[k] = new QLabel(Fields);
        (*labels[k])->setObjectName(QStringLiteral("Label%1").arg(k + 1));
    }
    auto* g = new QGridLayout(Fields);
    g->setContentsMargins(4, 2, 4, 2);
    g->setHorizontalSpacing(6);
    g->addWidget(Label1, 0, 0);
    g->addWidget(Label3, 0, 1, Qt::AlignRight);
    g->addWidget(DTPicker1, 0, 2);
    g->addWidget(DTPicker3, 0, 3);
    g->addWidget(Label4, 0, 4, Qt::AlignRight);
    g->addWidget(DTPicker2, 0, 5);
    g->addWidget(DTPicker4, 0, 6);
    g->addWidget(Check1, 0, 7);
    g->addWidget(Label2, 1, 0);
    g->addWidget(Combo1, 1, 1, 1, 2);
    g->addWidget(Label5, 1, 3, Qt::AlignRight);
    g->addWidget(Combo2, 1, 4, 1, 2);
    g->addWidget(Label6, 1, 6, Qt::AlignRight);
    g->addWidget(Combo3, 1, 7);
    g->addWidget(Check2, 1, 8);
    g->setColumnStretch(9, 1);
    Form_Load();
}

void TA_Record::Form_Load()
{
    Frame_Captions();
    for (QComboBox* c : {Combo1, Combo2, Combo3}) c->clear();
    const bool zh = Chinese();
    const char* labels[6][2] = {{"起止时间", "Time Range"}, {"考勤机号", "Dev. No"}, {"从", "From"},
                                {"到", "To"},               {"出入模式", "Mode"},   {"考勤状态", "State"}};
    QLabel* boxes[] = {Label1, Label2, Label3, Label4, Label5, Label6};
    for (int k = 0; k < 6; ++k) boxes[k]->setText(u8(labels[k][zh ? 0 : 1]));
    Check1->setText(u8(zh ? "包括电脑签卡" : "PC-Sign"));
    Check2->setText(u8(zh ? "包括未登记记录" : "No register"));

    Combo1->addItem(kModes[0].text());
    // Entry n is terminal n, with All at 0, so Condition can bind the index itself as the terminal
    // number.
    for (int n = 1; n <= 255; ++n) Combo1->addItem(QString::number(n));
    for (const Lang_Text& m : kModes) Combo2->addItem(m.text());
    // All and None come before the ten states, so an entry is one above its stored code: Clock-In,
    // code 1, is entry 2.
    Combo3->addItem(kModes[0].text());
    Combo3->addItem(kModes[1].text());
    for (int k = 1; k <= 10; ++k) Combo3->addItem(kStates[k].text());
    for (QComboBox* c : {Combo1, Combo2, Combo3}) c->setCurrentIndex(0);
    const QDate today = core::Now().date();
    DTPicker1->setDate(today);
    DTPicker2->setDate(today);
    DTPicker3->setTime(QTime(0, 0, 0));
    DTPicker4->setTime(QTime(23, 59, 59));
    Check1->setChecked(true);
    Check2->setChecked(true);
    Picker->Load();
}

// Each test that holds a question mark has its value added to params alongside it, and the two
// must stay in the same order. The text has no WHERE, as the view puts its own Per_ID test in
// front of it.
Punch_Condition TA_Record::Condition() const
{
    Punch_Condition c;
    QStringList parts{QStringLiteral("Date_Time >= ?"), QStringLiteral("Date_Time <= ?")};
    // Both ends are included, and the texts compare correctly because the stored form runs from
    // year to second. A range that ends before it starts finds nothing.
    c.params << Stored_Date(DTPicker1->date()) + QLatin1Char(' ') + Stored_Time(DTPicker3->time())
             << Stored_Date(DTPicker2->date()) + QLatin1Char(' ') + Stored_Time(DTPicker4->time());
    if (const int n = Combo1->currentIndex(); n > 0) {
        parts << QStringLiteral("Mach_Name = ?");
        c.params << n;
    }
    const int mode = Combo2->currentIndex();
    if (mode >= 1 && mode <= 3) {
        parts << QStringLiteral("In_Out = ?");
        c.params << mode - 1;
    } else if (mode >= 4 && mode <= 6) {
        parts << QStringLiteral("FP_Mode = ?");
        c.params << (mode == 4 ? 0 : mode == 5 ? 10 : 11);
    }
    if (const int state = Combo3->currentIndex(); state > 0) {
        parts << QStringLiteral("R_Qian_Type = ?");
        c.params << state - 1;
    }
    // R_Qian is 1 for a punch entered by hand, as TA_QianKa stores it; without the tick only rows
    // with 0 remain.
    if (!Check1->isChecked()) parts << QStringLiteral("R_Qian = 0");
    parts << QStringLiteral("TA_OR_AT = 0");
    c.sql = parts.join(QStringLiteral(" AND "));
    return c;
}

void TA_Record::Own_Button(int index)
{
    if (index == 2) Open_View([this] { return std::make_unique<TA_Record_View>(*this); });
}

TA_Record_View::TA_Record_View(TA_Record& opener)
    : Record_View(kViewFrame, opener), opener_(opener)
{
    Toolbar1->setButtonIcon(4, style()->standardIcon(QStyle::SP_DialogSaveButton)); // an export, not a delete
    Form_Load();
}

// Both parts go through the same condition and the same append step. The code texts and the date
// form are made anew on each load, so a change of language or system format shows after a reload.
// The three times are kept in seconds.
void TA_Record_View::Form_Load()
{
    Begin_Load();
    const Code_Texts codes;
    Date_Time_Form form;
    const Punch_Condition condition = opener_.Condition();
    const bool unregistered = opener_.Check2->isChecked();
    QElapsedTimer clock;
    queryTime = fillTime = fitTime = 0;
    core::Guarded(this, [&] {
        db::Connection& cn = Cn_Main();
        // One query per part: the registered staff's punches, then the unregistered ones.
        auto select = [&](const char* part) {
            clock.start();
            db::Recordset rs = cn.query(QStringLiteral("SELECT Per_ID, Per_Code, Mach_Name, Date_Time, R_Qian_Type, In_Out, "
                                                       "FP_Mode FROM TA_Record_Info WHERE ") +
                                            QLatin1String(part) + condition.sql + QStringLiteral(" ORDER BY Date_Time, ID"),
                                        condition.params);
            queryTime += clock.nsecsElapsed() / 1e9;
            // The restart ends the query's share of the time; what follows counts as filling until
            // the caller adds it up.
            clock.start();
            return rs;
        };
        QStringList fields;
        // own tells a registered employee's punch from an unregistered one. Only the former shows
        // a terminal number, or PC-Sign for terminal 0; the latter shows the "No register" text in
        // that column.
        auto append = [&](const std::vector<QVariant>& v, const QString& name, const QString& code, const QString& dept,
                          bool own) {
            const qint64 terminal = v[2].toLongLong();
            const QString stored = v[3].toString();
            const qint64 inOut = v[5].toLongLong();
            fields.clear();
            fields << name << code << dept
                   << (own ? (terminal == 0 ? codes.pcSign : QString::number(terminal)) : codes.noRegister)
                   << form.text(stored) << codes.stateText(v[4].toLongLong()) << codes.inOutText(inOut)
                   << codes.modeText(v[6].toLongLong());
            const int row = Add_Row(fields);
            // The export reads the stored values, never the shown texts.
            if (own && terminal != 0) Grid1->setCellData(row, 4, QString::number(terminal));
            Grid1->setCellData(row, 5, stored);
            Grid1->setCellData(row, 7, QString::number(inOut));
        };

        const db::Recordset registered = select("Per_ID >= 0 AND ");
        // The 0 is the position of Per_ID in the select list above; by it the rows of the ticked
        // employees are picked out of the registered punches.
        For_Each_Ticked_Row(registered, 0, opener_.Ticked(), [&](const personnel::Picked_Staff& p, const std::vector<QVariant>& v) {
            append(v, p.name, p.code, p.dept, true);
        });
        fillTime += clock.nsecsElapsed() / 1e9;
        // Leaves only the lambda; End_Load below still runs.
        if (!unregistered) return;
        const db::Recordset others = select("Per_ID < 0 AND ");
        // These punches have no employee to name, so the stored Per_Code fills the staff number
        // column, while name and department stay empty. They are listed whoever is ticked.
        for (int r = 0; r < others.recordCount(); ++r) append(others.row(r), QString(), others.row(r)[1].toString(), QString(), false);
        fillTime += clock.nsecsElapsed() / 1e9;
    });
    clock.start();
    End_Load();
    fitTime = clock.nsecsElapsed() / 1e9;
}

void TA_Record_View::Own_Button(int index)
{
    if (index == 4) Export_TXT();
}

void TA_Record_View::Export_TXT()
{
    const bool zh = Chinese();
    const std::optional<QString> chosen = ui::prompts().saveFile(QStringLiteral("*.TXT"), {}, this);
    if (!chosen) return;
    if (chosen->isEmpty()) {
        ui::prompts().message(u8(zh ? "请选择要导出的路径!" : "Please select path!"), ui::Icon::Warning, ui::Buttons::Ok, this);
        return;
    }
    const QString path = *chosen + QStringLiteral(".txt");
    // A failed open or write is reported, never "done"; the lines written before it stay.
    const bool done = core::Guarded(this, [&] {
        // The text file functions take no handle, so open, write and close have to follow one
        // another for this one file. Lines are added after existing content: exporting twice to
        // the same path stores them twice.
        core::Open_Txt_Append(path); // false only says the file had to be created
        // Starts at 1 because row 0 holds the headings.
        for (int r = 1; r < Grid1->rows(); ++r) {
            const QString stored = Grid1->cellData(r, 5);
            QDate d;
            QTime t;
            // A valid time is written again in the fixed stored form; anything else goes out
            // unchanged, so no row is dropped.
            const bool valid = Date_Time_Form::parse(stored, d, t);
            const QString line = Punch_Txt_Line(Grid1->cellData(r, 4).toLongLong(), Grid1->text(r, 2),
                                                valid ? Stored_Date(d) + QLatin1Char(' ') + Stored_Time(t) : stored,
                                                Grid1->cellData(r, 7).toInt());
            if (!core::Write_Txt_Line(line)) {
                // Closed before the throw, because the exception skips the Close_Txt after the
                // loop and the file would stay open.
                core::Close_Txt();
                throw core::AppError(core::Own_Text("无法写入文件 \"%1\"。", "Cannot write to file \"%1\".").arg(path));
            }
        }
        core::Close_Txt();
    });
    if (done) ui::prompts().message(u8(zh ? "导出成功!" : "Export successfully!"), ui::Icon::Information, ui::Buttons::Ok, this);
}

} // namespace tessaly::records
