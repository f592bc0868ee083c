/*
 * Shows and edits the attendance rules, the overtime rates, nine statistic settings and the list
 * of leave types in one dialog. Form_Load copies the database rows into the controls and into
 * settings_; the statistic controls then work on settings_ alone, one list item at a time, and the
 * database sees those edits only when save writes rules and settings in one transaction. Leave
 * types take another path: adding or deleting one is committed at once, apart from save. Writes
 * take a lock and check again what was read before it, because other stations may have changed the
 * same rows.
 */
#include "app/setup/ta_sys_set.h"
#include "app/core/helpers.h"
#include "app/core/input_rules.h"
#include "app/core/state.h"
#include "app/core/station_wait.h"
#include "app/core/window_helpers.h"
#include "app/setup/number_boxes.h"
#include "app/setup/setup_common.h"
#include "figures.h"
#include "platform/db/loaded_row.h"
#include "platform/ui/prompts.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

namespace tessaly::setup {

using core::Apply_Main_Icon;
using core::Guarded;
using core::u8;

namespace {

// Captions and messages for one language. The two tables are filled by position, so a new field
// needs its text at the same place in both. Several arrays are also indexed by stored codes, which
// makes the order of their entries part of the data format.
struct Texts {
    const char* caption;
    const char* save;
    const char* exit;
    const char* labels[7];
    const char* frames[3];
    // Parallel to settings_ and kSumTypes: the row number in List1 is the index into all three.
    const char* items[9];
    // The index is the unit code stored in Sum_Unit: 0 minutes, 1 hours, 2 times, 3 workdays.
    const char* units[4];
    // Indexed by the same unit code, since Sum_Min changes meaning with the unit: a least amount
    // for 0 and 2, a number of decimals for 1 and 3.
    const char* precision[4];
    // The index is the code stored in Sum_Ctrl: 0 rounds to nearest, 1 down, 2 up.
    const char* rounding[3];
    const char* append;
    const char* remove;
    const char* notNumber;
    const char* done;
    const char* prompt;
    const char* nameEmpty;
    const char* nameExists;
    const char* tooMany;
    const char* added;
    // The text before and after the leave type's name. A null second part means the question is
    // asked without the name.
    const char* askDelete[2];
    const char* askUsed;
    const char* deleted;
};

// Entry 0 serves Language_No 0; texts() maps every other language number to entry 1.
const Texts kTexts[2] = {
    {"考勤参数定义",
     "          确定          ",
     "          退出          ",
     {"在多少分钟内刷多次卡算一次", "使用功能键/工作时间:", "分钟", "平日", "假日", "节日", "单位名称"},
     {"加班倍率定义", "统计规则", "假类定义"},
     {"正常", "迟到", "早退", "公出", "请假", "旷工", "外出", "加班", "自由加班"},
     {"分钟", "小时", "次", "工作日"},
     {"最少分钟数", "小数点位数", "最少次数", "小数点位数"},
     {"四舍五入", "向下舍弃", "向上进位"},
     "增加",
     "删除",
     "请填入数字!",
     "操作完成!",
     "请输入要添加的假类的名称:",
     "添加失败:添加的名称不能为空!",
     "添加失败:添加的名称已存在,不能添加同名假类!",
     "添加失败:假类最多只能有 14 种!",
     "添加完成!",
     {"确定要删除 [ ", " ] 吗?"},
     "该假类已被登记使用,确定删除吗?",
     "删除完成!"},
    {"Parameter Set",
     "          OK          ",
     "        Cancel        ",
     {"Take first time when wipe card many times within", "Keys / Work Time:", "Minute", "Workday", "Vacation",
      "Festival", "Unit"},
     {"Overtime Dynameter", "Common Rule", "Leave definition"},
     {"Normal", "Late", "Early", "Business leave", "Leave", "Absent", "Egress", "Overtime", "Free Overtime"},
     {"Minute", "Hour", "Time", "Workday"},
     {"Minimum", "Digit", "Minimum", "Digit"},
     {"Round off", "Round down", "Round up"},
     "Append",
     "Delete",
     "Please write down!",
     "Operation done!",
     "Name:",
     "Failed: Please Name!",
     "Failed: Please don't use the existent name!",
     "Failed: No more than 14 leave types!",
     "OK!",
     {"Are you sure to delete?", nullptr},
     "Are you sure to delete the using one?",
     "Deletion done!"},
};
const Texts& texts() { return kTexts[core::state().Language_No == 0 ? 0 : 1]; }

// The Sum_Type keys in the order of the list items. Loading fills settings_ by the rows' ID order
// while saving addresses rows by these names, so the ID order in the table has to agree with this
// array.
const char* const kSumTypes[9] = {"Normal", "ChiDao", "ZaoTui", "GongChu", "QingJia", "KuanGong", "WaiChu", "JiaBan",
                                  "ZY_JiaBan"};

// The rules row and the statistic settings as the window loads them; a save reads them again
// under its lock and compares.
const QString kRulesSql = QStringLiteral("SELECT ID, TA_Record, TA_ChiDao, TA_ChiDao_Num, TA_ZaoTui, TA_ZaoTui_Num, "
                                         "TA_Jia_Ping, TA_Jia_Xiu, TA_Jia_Jie FROM TA_Sys ORDER BY ID");
// Form_Load reads these columns by position (2 unit, 3 minimum or decimals, 4 rounding), so
// reordering them means changing the indexes there.
const QString kSumsSql = QStringLiteral("SELECT ID, Sum_Type, Sum_Unit, Sum_Min, Sum_Ctrl FROM TA_Sys_Sum ORDER BY ID");

// Takes the connection as a parameter so that Command1_Click can count once before asking for the
// name and again inside its transaction.
int leaveTypes(db::Connection& c)
{
    return static_cast<int>(c.query(QStringLiteral("SELECT COUNT(*) AS N FROM TA_QJ_Type")).number(QStringLiteral("N")));
}

// A rate box as stored: the typed value x 100, to the nearest whole number, halves to even.
qint64 rateValue(const QString& text)
{
    // The fallback below rounds instead of truncating because a binary fraction can fall just
    // short: 1.15 * 100 gives 114.99999999999999, which a plain cast would store as 114 and not
    // 115.
    if (const auto v = calc::parseNumber(text.trimmed().toStdString())) return *v;
    double d = 0;
    core::Parse_Number(text, d);
    return static_cast<qint64>(std::nearbyint(d * 100));
}

} // namespace

// Builds every control before calling Form_Load, which fills them all and would otherwise meet
// null pointers.
TA_Sys_Set::TA_Sys_Set(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("TA_Sys_Set"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 4, 6, 8);
    Toolbar1 = new Indexed_Toolbar(7, {5}, [this](int i) { Toolbar1_ButtonClick(i); }, this);
    // Only the buttons at positions 6 and 7 get captions and actions here; the first four are
    // hidden so that the positions stay as Toolbar1_ButtonClick expects them.
    for (int i = 1; i <= 4; ++i) Toolbar1->setButtonVisible(i, false);
    Toolbar1->setButtonIcon(6, QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton));
    Toolbar1->setButtonIcon(7, QApplication::style()->standardIcon(QStyle::SP_DialogCloseButton));
    outer->addWidget(Toolbar1);

    for (size_t i = 0; i < Label.size(); ++i) {
        Label[i] = new QLabel(this);
        Label[i]->setObjectName(QStringLiteral("Label%1").arg(i + 1));
    }
    auto box = [this](const QString& name, int maxLength, const QString& keys) {
        auto* b = new QLineEdit(this);
        b->setObjectName(name);
        Limit_Typing(*b, maxLength);
        if (!keys.isEmpty()) Filter_Keys(*b, keys);
        b->setFixedWidth(60);
        return b;
    };
    Text1 = box(QStringLiteral("Text1"), 3, kDigits);
    Text2 = box(QStringLiteral("Text2"), 3, kDigits);
    // Hidden: it receives the loaded TA_ZaoTui_Num, but save writes zaoTuiNum_ and does not read
    // this box.
    Text3 = box(QStringLiteral("Text3"), 32767, kDigits);
    Text3->hide();
    Text4 = box(QStringLiteral("Text4"), 4, kDecimal);
    Text5 = box(QStringLiteral("Text5"), 4, kDecimal);
    Text6 = box(QStringLiteral("Text6"), 4, kDecimal);
    Text7 = box(QStringLiteral("Text7"), 3, QString());
    // textEdited fires for typing and not for setText, so List1_Click can show a stored value
    // without sending it back through Text7_Change, which might alter it.
    connect(Text7, &QLineEdit::textEdited, this, [this] { Text7_Change(); });

    auto* body = new QHBoxLayout;
    body->setSpacing(10);
    outer->addLayout(body, 1);

    // Rules and overtime rates.
    auto* rules = new QVBoxLayout;
    body->addLayout(rules);
    auto* ruleGrid = new QGridLayout;
    Label[0]->setWordWrap(true);
    Label[0]->setFixedWidth(200);
    ruleGrid->addWidget(Label[0], 0, 0);
    ruleGrid->addWidget(Text1, 0, 1);
    ruleGrid->addWidget(Label[1], 1, 0, Qt::AlignRight | Qt::AlignVCenter);
    ruleGrid->addWidget(Text2, 1, 1);
    ruleGrid->addWidget(Label[2], 1, 2);
    rules->addLayout(ruleGrid);
    for (size_t i = 0; i < Frame.size(); ++i) {
        Frame[i] = new QGroupBox(this);
        Frame[i]->setObjectName(QStringLiteral("Frame%1").arg(i + 1));
    }
    auto* rates = new QGridLayout(Frame[0]);
    QLineEdit* rateBoxes[] = {Text4, Text5, Text6};
    for (int k = 0; k < 3; ++k) {
        rates->addWidget(Label[3 + k], k, 0, Qt::AlignRight | Qt::AlignVCenter);
        rates->addWidget(rateBoxes[k], k, 1);
    }
    rates->setColumnStretch(2, 1);
    rules->addWidget(Frame[0]);
    rules->addStretch(1);

    // Statistic rules.
    auto* stat = new QGridLayout(Frame[1]);
    List1 = new QListWidget(Frame[1]);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setFixedWidth(130);
    // A click or a key that moves the selection shows the item.
    connect(List1, &QListWidget::currentRowChanged, this, [this] { List1_Click(); });
    stat->addWidget(List1, 0, 0, 5, 1);
    Combo1 = new QComboBox(Frame[1]);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    // activated fires only on the operator's choice. With currentIndexChanged, the setCurrentIndex
    // calls in Form_Load and List1_Click would arrive here as edits.
    connect(Combo1, &QComboBox::activated, this, [this] { Combo1_Click(); });
    stat->addWidget(Label[6], 0, 1);
    stat->addWidget(Combo1, 1, 1);
    Label8 = new QLabel(Frame[1]);
    Label8->setObjectName(QStringLiteral("Label8"));
    stat->addWidget(Label8, 2, 1);
    stat->addWidget(Text7, 3, 1);
    // The rounding buttons stay disabled and hidden, so the operator cannot change the rounding;
    // the loaded value travels through settings_ to save.
    for (int k = 0; k < 3; ++k) {
        Option1[k] = new QRadioButton(Frame[1]);
        Option1[k]->setObjectName(QStringLiteral("Option1_%1").arg(k));
        Option1[k]->setEnabled(false);
        Option1[k]->hide();
    }
    stat->setRowStretch(4, 1);
    body->addWidget(Frame[1]);

    // Leave types.
    auto* leave = new QGridLayout(Frame[2]);
    List2 = new QListWidget(Frame[2]);
    List2->setObjectName(QStringLiteral("List2"));
    List2->setFixedWidth(230);
    leave->addWidget(List2, 0, 0, 3, 1);
    Command1 = new QPushButton(Frame[2]);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(Frame[2]);
    Command2->setObjectName(QStringLiteral("Command2"));
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    leave->addWidget(Command1, 0, 1);
    leave->addWidget(Command2, 1, 1);
    leave->setRowStretch(2, 1);
    body->addWidget(Frame[2]);
    resize(900, 340);
    Form_Load();
    core::No_Default_Buttons(*this);
}

void TA_Sys_Set::setCaptions()
{
    const Texts& t = texts();
    setWindowTitle(u8(t.caption));
    Toolbar1->setCaption(6, u8(t.save));
    Toolbar1->setCaption(7, u8(t.exit));
    for (size_t i = 0; i < Label.size(); ++i) Label[i]->setText(u8(t.labels[i]));
    for (size_t i = 0; i < Frame.size(); ++i) Frame[i]->setTitle(u8(t.frames[i]));
    for (int k = 0; k < 3; ++k) Option1[k]->setText(u8(t.rounding[k]));
    Command1->setText(u8(t.append));
    Command2->setText(u8(t.remove));
}

// Discards whatever was typed and starts again from the database. It runs at construction and is
// also handed to save's Guarded call. Leave types, rules and statistics are read under separate
// guards, so a failure in one does not keep the others from loading.
void TA_Sys_Set::Form_Load()
{
    const Texts& t = texts();
    // Refilling List1 moves its current row and so emits currentRowChanged. While this flag is
    // false, List1_Click, Combo1_Click and Text7_Change return at once and settings_ is not
    // touched by half-filled controls.
    loaded_ = false;
    Apply_Main_Icon(*this);
    setCaptions();
    List1->clear();
    for (const char* item : t.items) List1->addItem(u8(item));
    List1->setCurrentRow(0);
    Combo1->clear();
    for (const char* unit : t.units) Combo1->addItem(u8(unit));
    Combo1->setCurrentIndex(0);
    Guarded(this, [&] { fillLeaveTypes(); });
    // Emptied first, so that a failed read does not leave the rows of an earlier load as the basis
    // for save's comparison.
    rulesLoaded_ = {};
    sumsLoaded_ = {};
    Guarded(this, [&] {
        rulesLoaded_ = db::Loaded_Rows::read(Cn(), kRulesSql);
        if (rulesLoaded_.empty())
            throw core::AppError(core::Own_Text("没有考勤规则的记录,请先初始化系统或恢复数据库备份!",
                                                "No current record: the attendance rules are missing. Please initialize the "
                                                "system or restore a backup of the database."));
        // Only the row with the lowest ID is used, its values taken in the column order of
        // kRulesSql. sysId_ keeps its key for the UPDATE.
        const auto& v = rulesLoaded_.rows().front();
        sysId_ = v.at(0).toLongLong();
        Text1->setText(v.at(1).toString());
        // chiDao_, zaoTui_ and zaoTuiNum_ have no box the operator can edit; they are held here so
        // that save can write them back as they were.
        chiDao_ = v.at(2).toInt();
        Text2->setText(v.at(3).toString());
        zaoTui_ = v.at(4).toInt();
        zaoTuiNum_ = v.at(5).toInt();
        Text3->setText(v.at(5).toString());
        Text4->setText(Two_Decimals(v.at(6).toLongLong()));
        Text5->setText(Two_Decimals(v.at(7).toLongLong()));
        Text6->setText(Two_Decimals(v.at(8).toLongLong()));
    });
    Guarded(this, [&] {
        sumsLoaded_ = db::Loaded_Rows::read(Cn(), kSumsSql);
        const auto& rows = sumsLoaded_.rows();
        // Bounded by both sizes: rows past the ninth are ignored, and with fewer rows the
        // remaining settings keep the values they had.
        for (size_t r = 0; r < rows.size() && r < 9; ++r)
            settings_[r] = {rows[r].at(2).toInt(), rows[r].at(3).toInt(), rows[r].at(4).toInt()};
    });
    loaded_ = true;
    // Row 0 is already current from the fill above, so this normally emits no signal; the direct
    // call to List1_Click is what shows the first item.
    List1->setCurrentRow(0);
    List1_Click();
}

void TA_Sys_Set::fillLeaveTypes()
{
    List2->clear();
    const db::Recordset rs = Cn().query(QStringLiteral("SELECT ID, QJ_Name FROM TA_QJ_Type ORDER BY ID"));
    for (int r = 0; r < rs.recordCount(); ++r) addLeaveType(rs.row(r).at(0).toLongLong(), rs.row(r).at(1).toString());
}

void TA_Sys_Set::addLeaveType(qint64 id, const QString& name)
{
    // The item carries its row's key: a deletion acts on the type shown, never on another that
    // took its name since.
    auto* item = new QListWidgetItem(name, List2);
    item->setData(Qt::UserRole, id);
}

// Returns -1 when no row is current or the row has no setting. Callers must test for that before
// the cast to size_t, which would turn -1 into a huge index.
int TA_Sys_Set::shownItem() const
{
    const int row = List1->currentRow();
    return row >= 0 && row < 9 ? row : -1;
}

// A unit code outside 0 to 3 leaves the caption as it was, which also keeps the array index in
// range.
void TA_Sys_Set::showPrecisionCaption(int unit)
{
    if (unit >= 0 && unit <= 3) Label8->setText(u8(texts().precision[unit]));
}

// Showing an item changes none of its settings; a value the controls cannot show is passed over.
void TA_Sys_Set::List1_Click()
{
    if (!loaded_) return;
    const int item = shownItem();
    if (item < 0) return;
    const Sum_Setting& s = settings_[static_cast<size_t>(item)];
    if (s.unit >= 0 && s.unit <= 3) Combo1->setCurrentIndex(s.unit);
    Text7->setText(QString::number(s.precision));
    showPrecisionCaption(s.unit);
    if (s.rounding >= 0 && s.rounding <= 2) Option1[static_cast<size_t>(s.rounding)]->setChecked(true);
}

// Stores the chosen unit in the shown item's setting. Only a change to minutes resets the number,
// to 1; otherwise the old one stays until it is retyped or saved. Going from 30 minutes to hours
// leaves 30 in the box, and save then lowers it to 2 decimals.
void TA_Sys_Set::Combo1_Click()
{
    if (!loaded_) return;
    const int item = shownItem();
    const int unit = Combo1->currentIndex();
    if (item < 0 || unit < 0) return;
    settings_[static_cast<size_t>(item)].unit = unit;
    showPrecisionCaption(unit);
    if (unit == 0) {
        Text7->setText(QStringLiteral("1"));
        // setText does not emit textEdited, so the new value has to be passed to the setting by
        // hand.
        Text7_Change();
    }
}

// Turns the typed text into the shown item's precision according to the unit in Combo1. Text that
// does not parse counts as 1. For hours and workdays only 0, 1 and 2 are taken as typed, so 5 or
// 1.5 becomes 2. The box itself is not rewritten, and may show 5 while the setting holds 2.
void TA_Sys_Set::Text7_Change()
{
    if (!loaded_) return;
    const int item = shownItem();
    if (item < 0) return;
    Sum_Setting& s = settings_[static_cast<size_t>(item)];
    double value = 0;
    if (!core::Parse_Number(Text7->text(), value)) {
        s.precision = 1;
        return;
    }
    switch (Combo1->currentIndex()) {
    // Minutes are taken without a range test here; save replaces a value outside 0 to 999 with 60.
    case 0: s.precision = core::To_Lng(Text7->text()); break;
    case 1:
    case 3: s.precision = value == 0 || value == 1 || value == 2 ? static_cast<int>(value) : 2; break;
    case 2: s.precision = 1; break;
    default: break;
    }
}

// Position 7 closes without writing, which drops the edits to rules and statistics. Leave types
// already added or deleted stay so, as those were committed at the time.
void TA_Sys_Set::Toolbar1_ButtonClick(int index)
{
    if (index == 6)
        save();
    else if (index == 7)
        reject();
}

// Checks the boxes, brings the settings into range, then writes the rules row and nine statistic
// rows together. The dialog closes only after a successful commit; a refused or failed save leaves
// it open.
void TA_Sys_Set::save()
{
    const Texts& t = texts();
    for (QLineEdit* b : {Text1, Text2, Text4, Text5, Text6}) {
        double v = 0;
        if (!core::Parse_Number(b->text(), v)) {
            ui::prompts().message(u8(t.notNumber), ui::Icon::Warning, ui::Buttons::Ok, this);
            b->setFocus();
            return;
        }
    }
    // The unit is corrected first because the tests on precision depend on it: unit 7 with
    // precision 30 becomes unit 1, and only then is 30 seen as too many decimals and cut to 2.
    for (Sum_Setting& s : settings_) {
        if (s.unit < 0 || s.unit > 3) s.unit = 1;
        if (s.rounding < 0 || s.rounding > 2) s.rounding = 2;
        if (s.unit == 0 && (s.precision < 0 || s.precision > 999)) s.precision = 60;
        if ((s.unit == 1 || s.unit == 3) && (s.precision < 0 || s.precision > 2)) s.precision = 2;
        if (s.unit == 2) s.precision = 1;
    }
    // Items 1, 2 and 7 are not stored in workdays. A workday choice becomes times with minimum 1
    // for the first two, and hours with 2 decimals for the third, each rounding to nearest. This
    // works on copies, so settings_ still holds the operator's choice if the save fails.
    auto replaceWorkday = [](Sum_Setting s, Sum_Setting by) { return s.unit == 3 ? by : s; };
    const Sum_Setting chiDao = replaceWorkday(settings_[1], {2, 1, 0});
    const Sum_Setting zaoTui = replaceWorkday(settings_[2], {2, 1, 0});
    const Sum_Setting jiaBan = replaceWorkday(settings_[7], {1, 2, 0});
    // In this order; "GongChu" takes "QingJia"'s values and "ZY_JiaBan" "JiaBan"'s, as the
    // calculation relies on.
    const std::pair<const char*, Sum_Setting> writes[] = {
        {kSumTypes[0], settings_[0]}, {kSumTypes[1], chiDao},       {kSumTypes[2], zaoTui},
        {kSumTypes[4], settings_[4]}, {kSumTypes[3], settings_[4]}, {kSumTypes[5], settings_[5]},
        {kSumTypes[6], settings_[6]}, {kSumTypes[7], jiaBan},       {kSumTypes[8], jiaBan},
    };
    const bool ok = Guarded(this, [&] {
        db::Connection& c = Cn();
        // All or nothing: a half-written save would leave the partners differing. Under the lock
        // the rows must still be as loaded, or this save would undo another station's.
        db::Transaction tx(c, db::WriteLock::Setup, core::Station_Wait_Notice(this));
        // Both comparisons come before the first UPDATE; afterwards this save's own changes would
        // count as differences.
        rulesLoaded_.checkUnchanged(c);
        sumsLoaded_.checkUnchanged(c);
        c.execute(QStringLiteral("UPDATE TA_Sys SET TA_Record = ?, TA_ChiDao = ?, TA_ChiDao_Num = ?, TA_ZaoTui = ?, "
                                 "TA_ZaoTui_Num = ?, TA_Jia_Ping = ?, TA_Jia_Xiu = ?, TA_Jia_Jie = ? WHERE ID = ?"),
                  {core::To_Lng(Text1->text()), chiDao_, core::To_Lng(Text2->text()), zaoTui_, zaoTuiNum_,
                   rateValue(Text4->text()), rateValue(Text5->text()), rateValue(Text6->text()), sysId_});
        for (const auto& [type, s] : writes)
            c.execute(QStringLiteral("UPDATE TA_Sys_Sum SET Sum_Unit = ?, Sum_Min = ?, Sum_Ctrl = ? WHERE Sum_Type = ?"),
                      {s.unit, s.precision, s.rounding, QString::fromLatin1(type)});
        tx.commit();
    }, [this] { Form_Load(); });
    if (!ok) return;
    ui::prompts().message(u8(t.done), ui::Icon::Information, ui::Buttons::Ok, this);
    accept();
}

// Adds a leave type and commits it at once. The refusal is carried out of the guarded block as a
// pointer and shown afterwards, so the lock is not held while a message waits for the operator.
void TA_Sys_Set::Command1_Click()
{
    const Texts& t = texts();
    // The limit is told before the name is asked, and tested again with the name under the lock,
    // where another station's leave types count too.
    bool full = false;
    if (!Guarded(this, [&] { full = leaveTypes(Cn()) >= kMaxLeaveTypes; })) return;
    if (full) {
        ui::prompts().message(u8(t.tooMany), ui::Icon::Warning, ui::Buttons::Ok, this);
        return;
    }
    // A prompt that returns no value is treated as an empty name and gets the same message.
    const QString name = ui::prompts().input(u8(t.prompt), u8(t.prompt), {}, false, this).value_or(QString());
    if (name.trimmed().isEmpty()) {
        ui::prompts().message(u8(t.nameEmpty), ui::Icon::Warning, ui::Buttons::Ok, this);
        return;
    }
    const char* refusal = nullptr;
    qint64 added = 0;
    const bool ok = Guarded(this, [&] {
        db::Connection& c = Cn();
        db::Transaction tx(c, db::WriteLock::Setup, core::Station_Wait_Notice(this));
        if (leaveTypes(c) >= kMaxLeaveTypes) {
            refusal = t.tooMany;
            return;
        }
        // Stored exactly as typed, blanks included; the test for a taken name keeps them too.
        if (!c.query(QStringLiteral("SELECT ID FROM TA_QJ_Type WHERE QJ_Name = ?"), {name}).isEmpty()) {
            refusal = t.nameExists;
            return;
        }
        c.execute(QStringLiteral("INSERT INTO TA_QJ_Type (QJ_Name) VALUES (?)"), {name});
        // Read before the commit, still under the lock, so that the highest key belongs to the row
        // just inserted and not to one another station adds next.
        added = c.query(QStringLiteral("SELECT MAX(ID) AS M FROM TA_QJ_Type")).number(QStringLiteral("M"));
        tx.commit();
    });
    if (!ok) return;
    if (refusal) {
        ui::prompts().message(u8(refusal), ui::Icon::Warning, ui::Buttons::Ok, this);
        return;
    }
    // Appended at the end, which is also where a reload ordered by ID would put the newest key.
    addLeaveType(added, name);
    ui::prompts().message(u8(t.added), ui::Icon::Information, ui::Buttons::Ok, this);
}

// Deletes the selected leave type together with every registration that carries its name.
// Registrations refer to the type by name, the type itself is found by key, so both are taken from
// the list item at the start.
void TA_Sys_Set::Command2_Click()
{
    const Texts& t = texts();
    // The leave type the list shows selected: a current item without the highlight (the focus
    // came in by Tab) is no selection.
    QListWidgetItem* item = List2->currentItem();
    if (List2->count() == 0 || !item || List2->currentRow() < 0 || !item->isSelected()) return;
    const QString name = item->text();
    const qint64 id = item->data(Qt::UserRole).toLongLong();
    const QString ask = t.askDelete[1] ? u8(t.askDelete[0]) + name + u8(t.askDelete[1]) : u8(t.askDelete[0]);
    if (!ui::prompts().confirm(ask, ui::Icon::None, this)) return;
    auto registrations = [&](db::Connection& c) {
        return c.query(QStringLiteral("SELECT COUNT(*) AS N FROM TA_Qing_DengJi WHERE Type_Zi = ?"), {name})
            .number(QStringLiteral("N"));
    };
    // The operator is asked about registrations before the lock; when another station registered
    // leave of this type after the question, nothing is deleted until the operator was asked.
    bool askedUsed = false;
    // Usually one pass. If the count is 0 before the lock but 1 under it, the pass ends without
    // deleting, and the next one finds the registration and asks. After a yes, askedUsed skips the
    // test under the lock, so registrations added later cannot cause another round.
    for (;;) {
        bool used = false;
        if (!Guarded(this, [&] { used = registrations(Cn()) > 0; })) return;
        if (used && !askedUsed) {
            if (!ui::prompts().confirm(u8(t.askUsed), ui::Icon::None, this)) return;
            askedUsed = true;
        }
        bool unasked = false;
        const bool ok = Guarded(this, [&] {
            db::Connection& c = Cn();
            // The registrations and their type go together: a failure in between would lose the
            // registrations and keep the type.
            db::Transaction tx(c, {db::WriteLock::Setup, db::WriteLock::Registrations}, core::Station_Wait_Notice(this));
            // The type shown, by its key and exactly its name: one another station deleted, renamed,
            // or deleted and added again (another row, whatever the case of its name) is told, and
            // neither it nor any registration is deleted.
            db::checkShownNames(c, QStringLiteral("TA_QJ_Type"), QStringLiteral("ID"), QStringLiteral("QJ_Name"),
                                {{id, name}});
            if (!askedUsed && registrations(c) > 0) {
                unasked = true;
                return;
            }
            c.execute(QStringLiteral("DELETE FROM TA_Qing_DengJi WHERE Type_Zi = ?"), {name});
            db::requireOneRow(c.execute(QStringLiteral("DELETE FROM TA_QJ_Type WHERE ID = ?"), {id}));
            tx.commit();
        }, [this] { Guarded(this, [this] { fillLeaveTypes(); }); });
        // Must return before `item` is used again: the refill handed to Guarded clears List2,
        // which destroys the item.
        if (!ok) return;
        if (!unasked) break;
    }
    // takeItem gives ownership to the caller, so the item has to be deleted here.
    delete List2->takeItem(List2->row(item));
    ui::prompts().message(u8(t.deleted), ui::Icon::Information, ui::Buttons::Ok, this);
}

} // namespace tessaly::setup
