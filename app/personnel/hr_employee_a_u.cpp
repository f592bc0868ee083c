/*
 * Edits one new or existing employee in a dialog with a department tree, fixed boxes and a box for
 * each open custom field. The caller sets the mode in the hidden Text_Add_Up; for an update it
 * also fills Text_ID and the boxes, then calls Hold_Shown_Row to keep the stored row for later
 * comparison. Save checks the boxes and calls Add_Per or Update_Per, which check again under the
 * Staff lock and write in the same transaction. Problems come back as a message with a widget to
 * focus, or as an exception with a flag for what to reload, and are handled once the transaction
 * is over. Slot_Open and fieldNames_ describe the fields as last loaded, and layout, change check
 * and written values all rely on them.
 */
#include "app/personnel/hr_employee_a_u.h"
#include "app/core/field_captions.h"
#include "app/core/input_rules.h"
#include "app/core/window_helpers.h"
#include "app/personnel/dept_tree.h"
#include "app/core/helpers.h"
#include "app/core/state.h"
#include "app/core/station_wait.h"
#include "platform/ui/prompts.h"

#include <algorithm>
#include <optional>

#include <QApplication>
#include <QShowEvent>
#include <QTreeWidgetItemIterator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTreeWidget>
#include <QValidator>

namespace tessaly::personnel {

using core::Apply_Main_Icon;
using core::Guarded;
using core::u8;
namespace {

struct Texts {
    const char* save;
    const char* cancel;
    const char* name;
    const char* code;
    const char* dept;
    const char* nameEmpty;
    const char* codeEmpty;
    const char* codeNotNumber;
    const char* deptEmpty;
    const char* codeTaken;
    const char* noDeptAdd;
    const char* noDeptUpdate;
    const char* added;
    const char* updated;
};
const Texts kTexts[2] = {
    {"          确定          ", "          取消          ", "姓名", "工号", "部门", "姓名不能为空!", "工号不能为空!",
     "工号应为数字!", "部门不能为空!请选择一个部门.", "该员工工号已存在,请输入另一个员工工号.",
     "没有该部门!请选择一个部门.", "没有该部门!请选择一个部门.", "添加成功!是否继续添加新员工?", "修改成功!"},
    {"         Save         ", "        Cancel        ", "Name", "Staff No", "Dept", "Please input name!",
     "Please input staff No!", "Staff No. should be digit!", "Please select dept.",
     "The staff No. is existent, pls input others.", "Please select dept.", "No this dept., pls select one.",
     "Append successfully! Continue to append new one?", "Modify successfully!"},
};
const Texts& texts() { return kTexts[core::state().Language_No == 0 ? 0 : 1]; }
db::Connection& cn() { return core::Main_Connection(); }
int tw(int twips) { return twips / 15; }
// Seven digits reach at most 9999999, well inside the 32-bit range that staffNumber enforces.
constexpr int kTypedDigits = 7;

// The staff number as a whole number: digits only (blanks around allowed), within the column's
// range. False for anything else.
bool staffNumber(const QString& text, qint32& value)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    // isDigit also accepts digits of other scripts, such as Arabic-Indic ones; the comparison with
    // '9' turns those away.
    for (QChar ch : t)
        if (!ch.isDigit() || ch.unicode() > '9') return false;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    // "2147483648" converts but is one above the 32-bit maximum, and twenty nines already fail in
    // toLongLong. A minus sign never passes the digit loop, so no lower limit is needed. On
    // failure, value keeps what it held.
    if (!ok || v > std::numeric_limits<qint32>::max()) return false;
    value = static_cast<qint32>(v);
    return true;
}

// Each slot's field name while it is open, as stored; none while it is closed. A slot's last
// row counts.
using Open_Fields = std::array<std::optional<QString>, HR_Employee_A_U::kSlots>;
// The optional keeps a closed slot apart from an open one whose stored name is empty.
Open_Fields openFields(db::Connection& c)
{
    Open_Fields out;
    const db::Recordset rs =
        c.query(QStringLiteral("SELECT Custom_No, Custom_Name, Be_Open FROM HR_Custom_Main ORDER BY Custom_No, ID"));
    for (int r = 0; r < rs.recordCount(); ++r) {
        // Custom_No 1 lands on index 0. A NULL number reads as 0, becomes -1 and is skipped.
        const int i = rs.row(r).at(0).toInt() - 1;
        if (i < 0 || i >= HR_Employee_A_U::kSlots) continue;
        // If a slot has an open row followed by a closed one, the reset removes the name the first
        // row set.
        if (rs.row(r).at(2).toInt() == 1)
            out[static_cast<size_t>(i)] = rs.row(r).at(1).toString();
        else
            out[static_cast<size_t>(i)].reset();
    }
    return out;
}

// Makes NULL equal to an empty box when stored values are compared with the screen.
QString text(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

} // namespace

// Digits only; typing may not grow the number beyond seven digits, but a longer number put in
// by the program stays as it is and can be shortened.
class Staff_No_Validator : public QValidator {
public:
    Staff_No_Validator(HR_Employee_A_U* editor) : QValidator(editor), editor_(editor) {}
    // An empty text is acceptable here, because a missing number is reported by Save, not while
    // typing.
    State validate(QString& input, int&) const override
    {
        for (QChar ch : input)
            if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return Invalid;
        // typedLength_ is the length before this change. With it at 9, a text of 8 digits passes
        // because it is shorter, while one of 10 is Invalid; with it at 7, an eighth digit is
        // Invalid.
        if (input.size() > kTypedDigits && input.size() > editor_->typedLength_) return Invalid;
        return Acceptable;
    }

private:
    HR_Employee_A_U* editor_;
};

HR_Employee_A_U::HR_Employee_A_U(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("HR_Employee_A_U"));
    setFixedSize(tw(10830), tw(6795));
    Toolbar1 = new Indexed_Toolbar(3, {1}, [this](int i) { Toolbar1_ButtonClick(i); }, this);
    Toolbar1->setGeometry(0, 0, width(), 58);
    Toolbar1->setButtonIcon(2, QApplication::style()->standardIcon(QStyle::SP_DialogSaveButton));
    Toolbar1->setButtonIcon(3, QApplication::style()->standardIcon(QStyle::SP_DialogCancelButton));
    TV_D = new QTreeWidget(this);
    TV_D->setObjectName(QStringLiteral("TV_D"));
    TV_D->setHeaderHidden(true);
    TV_D->setGeometry(6, 62, tw(2745), height() - 68);
    // The department box follows the node the tree shows selected, by click or by keys.
    core::On_Node_Selected(*TV_D, [this](QTreeWidgetItem* n) { TV_D_NodeClick(n); });

    auto label = [this](const QString& name, int x, int y, int w) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setGeometry(x, y, w, 22);
        return l;
    };
    // The event filter sends the box's keys through eventFilter, where Enter and the digit rule
    // are handled. A maxLength of 0 leaves Qt's own limit in place: Text3 uses it because
    // setMaxLength would cut a longer number set by the program.
    auto box = [this](const QString& name, int x, int y, int w, int maxLength) {
        auto* b = new QLineEdit(this);
        b->setObjectName(name);
        b->setGeometry(x, y, w, 22);
        if (maxLength > 0) b->setMaxLength(maxLength);
        b->installEventFilter(this);
        return b;
    };
    // These horizontal positions are provisional, as Place_Fields computes them anew. The vertical
    // positions and box heights given here stay in force.
    const int leftBox = tw(4800), rightBox = tw(9000), boxWidth = tw(1650);
    Label2 = label(QStringLiteral("Label2"), tw(2900), tw(990), leftBox - tw(2900) - 6);
    Text2 = box(QStringLiteral("Text2"), leftBox, tw(990), boxWidth, 30);
    Label3 = label(QStringLiteral("Label3"), leftBox + boxWidth, tw(990), rightBox - leftBox - boxWidth - 6);
    Text3 = box(QStringLiteral("Text3"), rightBox, tw(990), boxWidth, 0);
    Text3->setValidator(new Staff_No_Validator(this));
    // Keeps the length the validator compares with. It is updated after a change has been taken,
    // so validate still sees the previous length.
    connect(Text3, &QLineEdit::textChanged, this, [this](const QString& t) { typedLength_ = static_cast<int>(t.size()); });
    Label4 = label(QStringLiteral("Label4"), tw(2900), tw(1470), leftBox - tw(2900) - 6);
    Label5 = new QLabel(this);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setGeometry(leftBox, tw(1470), boxWidth, 22);
    Label5->setFrameShape(QFrame::Box);
    Label5->setAutoFillBackground(true);
    QPalette pal = Label5->palette();
    pal.setColor(QPalette::Window, Qt::white);
    Label5->setPalette(pal);
    for (int i = 0; i < kSlots; ++i) {
        const bool left = i % 2 == 0;
        // Two slots share a row: slots 0 and 1 sit at 1980 twips (132 pixels), slots 18 and 19 at
        // 6372 (424 pixels).
        const int y = tw(1980 + 488 * (i / 2));
        const int x = left ? leftBox : rightBox;
        const int labelX = left ? tw(2900) : leftBox + boxWidth;
        Label1[i] = label(QStringLiteral("Label1_%1").arg(i), labelX, y, x - labelX - 6);
        Text1[i] = box(QStringLiteral("Text1_%1").arg(i), x, y, boxWidth, 50);
    }
    // The two hidden boxes carry the caller's parameters, the employee's ID and the mode, and are
    // not meant for typing.
    Text_ID = new QLineEdit(this);
    Text_ID->setObjectName(QStringLiteral("Text_ID"));
    Text_ID->hide();
    Text_Add_Up = new QLineEdit(this);
    Text_Add_Up->setObjectName(QStringLiteral("Text_Add_Up"));
    Text_Add_Up->hide();
    // Enter and Tab walk name, staff number, then the custom boxes in slot order.
    QWidget* previous = Text2;
    for (QWidget* next : std::initializer_list<QWidget*>{Text3}) {
        setTabOrder(previous, next);
        previous = next;
    }
    // All twenty boxes are chained once; Qt passes over hidden widgets when focus moves, so closed
    // slots need no new order.
    for (QLineEdit* b : Text1) {
        setTabOrder(previous, b);
        previous = b;
    }
    // Needs all the widgets above, because it fills the captions and tree and then lays the window
    // out.
    Form_Load();
}

void HR_Employee_A_U::Form_Load()
{
    const Texts& t = texts();
    Apply_Main_Icon(*this);
    Toolbar1->setCaption(2, u8(t.save));
    Toolbar1->setCaption(3, u8(t.cancel));
    Label2->setText(u8(t.name));
    Label3->setText(u8(t.code));
    Label4->setText(u8(t.dept));
    // The tree and the captions must be in place before Load_Fields, which ends in Place_Fields
    // and there measures their texts.
    Load_Dept_Tree(*TV_D, true);
    Load_Fields();
}

void HR_Employee_A_U::Load_Fields()
{
    // Everything is reset to closed before the query, so a failed load leaves no slot open under
    // an outdated name. The texts in the boxes are not touched.
    Slot_Open.fill(false);
    Last_Open_Slot = -1;
    for (int i = 0; i < kSlots; ++i) {
        Label1[i]->hide();
        Text1[i]->hide();
    }
    fieldNames_.fill(QString());
    Guarded(this, [&] {
        const Open_Fields fields = openFields(cn());
        for (int i = 0; i < kSlots; ++i) {
            const bool open = fields[static_cast<size_t>(i)].has_value();
            Slot_Open[i] = open;
            Label1[i]->setVisible(open);
            Text1[i]->setVisible(open);
            if (open) {
                fieldNames_[static_cast<size_t>(i)] = *fields[static_cast<size_t>(i)];
                Label1[i]->setText(fieldNames_[static_cast<size_t>(i)]);
                core::Remember_Custom_Field_Name(i + 1, fieldNames_[static_cast<size_t>(i)]);
                // The loop ascends, so the highest open slot remains; it stays -1 when none is
                // open. Enter in that slot's box saves.
                Last_Open_Slot = i;
            }
        }
    });
    // Stands outside Guarded so that the window is laid out even when the fields could not be
    // read.
    Place_Fields();
}

void HR_Employee_A_U::Place_Fields()
{
    // The columns take the width of their longest caption and the department box that of the
    // longest department name, so names of any allowed length show whole; the window widens
    // to hold them and never shrinks below its own size.
    auto textWidth = [](const QWidget* w, const QString& text) { return w->fontMetrics().horizontalAdvance(text) + 8; };
    const int treeRight = TV_D->geometry().right();
    // Each call starts again from the default widths (121 and 164 pixels for the labels, 110 for
    // the boxes) and only raises them, so repeated calls do not add up and a shorter name lets a
    // column narrow again.
    int leftLabels = tw(4800) - tw(2900) - 6, rightLabels = tw(9000) - tw(4800) - tw(1650) - 6;
    int leftBoxes = tw(1650);
    for (QLabel* l : {Label2, Label4}) leftLabels = std::max(leftLabels, textWidth(l, l->text()));
    rightLabels = std::max(rightLabels, textWidth(Label3, Label3->text()));
    // Custom names longer than a column's widest line wrap onto a second line of their row.
    const int wrapAt = tw(3450);
    for (int i = 0; i < kSlots; ++i) {
        // The caption of a closed slot is hidden and must not widen its column.
        if (!Slot_Open[i]) continue;
        // The reference picks the column to widen. A name 200 pixels wide raises it to at least
        // 200; one of 300 counts as 230, the limit, and wraps further down if the column is still
        // narrower than 300.
        int& column = i % 2 == 0 ? leftLabels : rightLabels;
        column = std::max(column, std::min(wrapAt, textWidth(Label1[i], Label1[i]->text())));
    }
    // Department names are measured in Label5's font, since that is where a chosen one appears.
    for (QTreeWidgetItemIterator it(TV_D); *it; ++it)
        leftBoxes = std::max(leftBoxes, textWidth(Label5, (*it)->text(0)));
    // Label5 is measured separately because the caller may have filled it with a name the tree
    // does not hold.
    leftBoxes = std::max(leftBoxes, textWidth(Label5, Label5->text()));
    // With default widths the tree ends at pixel 188, so labels start at 196, left boxes at 323,
    // right labels at 433 and right boxes at 603. Adding a box of 110 and a margin of 12 makes the
    // window 725 wide, just above its 722 minimum.
    const int leftLabelX = std::max(tw(2900), treeRight + 8);
    const int leftBoxX = leftLabelX + leftLabels + 6;
    const int rightLabelX = leftBoxX + leftBoxes;
    const int rightBoxX = rightLabelX + rightLabels + 6;
    // Moves and resizes horizontally, keeping the row and height from the constructor.
    auto place = [](QWidget* w, int x, int width) { w->setGeometry(x, w->y(), width, w->height()); };
    place(Label2, leftLabelX, leftLabels);
    place(Label4, leftLabelX, leftLabels);
    place(Text2, leftBoxX, leftBoxes);
    place(Label5, leftBoxX, leftBoxes);
    place(Label3, rightLabelX, rightLabels);
    place(Text3, rightBoxX, tw(1650));
    for (int i = 0; i < kSlots; ++i) {
        const bool left = i % 2 == 0;
        const int labelWidth = left ? leftLabels : rightLabels;
        const bool wraps = textWidth(Label1[i], Label1[i]->text()) > labelWidth;
        Label1[i]->setWordWrap(wraps);
        // A wrapped name takes two lines, centred on its box.
        const int rowY = Text1[i]->y();
        // For a box 22 high and a line spacing of 16, a wrapped label is 34 high and starts 6
        // pixels above the box, which puts both on the same centre.
        const int labelHeight = wraps ? 2 * Label1[i]->fontMetrics().lineSpacing() + 2 : Text1[i]->height();
        Label1[i]->setGeometry(left ? leftLabelX : rightLabelX, rowY + (Text1[i]->height() - labelHeight) / 2,
                               labelWidth, labelHeight);
        place(Text1[i], left ? leftBoxX : rightBoxX, left ? leftBoxes : tw(1650));
    }
    setFixedSize(std::max(tw(10830), rightBoxX + tw(1650) + 12), height());
    // The toolbar has to be stretched again, as the window's width may just have changed.
    Toolbar1->setGeometry(0, 0, width(), Toolbar1->height());
}

void HR_Employee_A_U::showEvent(QShowEvent* e)
{
    // Boxes filled before showing are shown from their start, not scrolled to their end.
    for (QLineEdit* b : findChildren<QLineEdit*>()) b->setCursorPosition(0);
    // The layout is repeated because the caller fills Label5 after the constructor has measured
    // it.
    Place_Fields();
    QDialog::showEvent(e);
}

void HR_Employee_A_U::TV_D_NodeClick(QTreeWidgetItem* node)
{
    // Losing the selection leaves the chosen department as it was.
    if (!node) return;
    // The root stands for no department: choosing it empties Label5, and Save then refuses. For
    // other nodes the ID is stored with the name shown, so that deptId can later detect a rename.
    const bool root = Node_Key(node) == QLatin1String("u");
    Label5->setText(root ? QString() : node->text(0));
    chosenDept_ = root ? db::Shown_Name{} : db::Shown_Name{Node_Dept_ID(node), node->text(0)};
}

// Drops the choice along with the old tree, because its ID or name may no longer hold; the user
// has to choose again. Clearing comes after loading, so a choice made while the tree fills does
// not survive.
void HR_Employee_A_U::Reload_Depts()
{
    Load_Dept_Tree(*TV_D, true);
    Label5->clear();
    chosenDept_ = {};
}

// Acts on flags set inside the transaction, and is called after it so that reloading does not
// happen under the lock.
void HR_Employee_A_U::reloadChanged()
{
    if (deptChanged_) Reload_Depts();
    // The boxes keep what they hold; those of fields opened meanwhile show, those closed hide.
    if (fieldsChanged_) Load_Fields();
}

void HR_Employee_A_U::Toolbar1_ButtonClick(int index)
{
    if (index == 2)
        Save();
    else if (index == 3)
        reject();
}

// Checks what can be judged without the database and moves focus to the first box at fault.
// Trimming serves these tests alone: the name and custom texts are stored as typed. A mode other
// than "add" or "update" saves nothing.
void HR_Employee_A_U::Save()
{
    const Texts& t = texts();
    auto refuse = [this](const char* text, QWidget* focus) {
        ui::prompts().message(u8(text), ui::Icon::Warning, ui::Buttons::Ok, this);
        focus->setFocus();
    };
    if (Text2->text().trimmed().isEmpty()) return refuse(t.nameEmpty, Text2);
    if (Text3->text().trimmed().isEmpty()) return refuse(t.codeEmpty, Text3);
    qint32 code = 0;
    if (!staffNumber(Text3->text(), code)) return refuse(t.codeNotNumber, Text3);
    if (Label5->text().trimmed().isEmpty()) return refuse(t.deptEmpty, TV_D);
    if (Text_Add_Up->text() == QLatin1String("add"))
        Add_Per();
    else if (Text_Add_Up->text() == QLatin1String("update"))
        Update_Per();
}

// Ties the editor to the stored row the register showed. All twenty custom columns are read, but
// only open slots are compared with boxes, as a closed slot's box was not filled from the list. It
// needs Text_ID, Text2, Text3, Label5 and the open boxes filled beforehand.
void HR_Employee_A_U::Hold_Shown_Row()
{
    QStringList columns{QStringLiteral("Dept_ID"), QStringLiteral("Dept_Name"), QStringLiteral("Per_Name"),
                        QStringLiteral("Per_Code")};
    for (int n = 1; n <= kSlots; ++n) columns << QStringLiteral("Custom_%1").arg(n);
    shown_ = db::Loaded_Row::read(cn(), QStringLiteral("HR_Personnel"), QStringLiteral("ID"),
                                  Text_ID->text().trimmed().toLongLong(), columns, QStringLiteral("Be_Power = 0"));
    if (shown_.empty()) db::throwChanged();
    bool same = text(shown_.value(QStringLiteral("Per_Name"))) == Text2->text() &&
                text(shown_.value(QStringLiteral("Per_Code"))) == Text3->text() &&
                text(shown_.value(QStringLiteral("Dept_Name"))) == Label5->text();
    for (int i = 0; i < kSlots && same; ++i)
        if (Slot_Open[i]) same = text(shown_.value(QStringLiteral("Custom_%1").arg(i + 1))) == Text1[i]->text();
    if (!same) {
        // Forgetting the row matters because Update_Per takes an empty shown_ as changed and
        // refuses to save.
        shown_ = {};
        db::throwChanged();
    }
    // Takes the department from the stored row, so an update works without touching the tree.
    // deptId still checks it at save time.
    chosenDept_ = {shown_.value(QStringLiteral("Dept_ID")).toLongLong(), Label5->text()};
}

// Returns the chosen department's ID, or 0 when none is chosen or Label5 no longer shows its name.
// If the stored department was renamed or is no longer live, it throws instead.
qint64 HR_Employee_A_U::deptId()
{
    if (chosenDept_.id == 0 || chosenDept_.name != Label5->text()) return 0;
    try {
        db::checkShownNames(cn(), QStringLiteral("HR_Dept"), QStringLiteral("ID"), QStringLiteral("Dept_Name"),
                            {chosenDept_}, QStringLiteral("Be_Power = 0"));
    } catch (const db::DbError& e) {
        // Only a change by someone else calls for a new tree; other database errors leave it
        // alone. Rethrowing is needed so that the caller's transaction ends without a commit.
        deptChanged_ = e.changed();
        throw;
    }
    return chosenDept_.id;
}

// Only live employees count, so a deleted employee's number can be given out again. An update
// passes the employee's own ID, otherwise keeping his number would clash with himself.
bool HR_Employee_A_U::codeTaken(qint32 code, qint64 exceptId)
{
    return !cn().query(QStringLiteral("SELECT ID FROM HR_Personnel WHERE Be_Power = 0 AND Per_Code = ? AND ID <> ?"),
                       {code, exceptId})
                .isEmpty();
}

// Detects a slot opened, closed or renamed since Load_Fields. A slot loaded as closed that now has
// a name compares true with false and ends the check.
bool HR_Employee_A_U::fieldsAsLoaded()
{
    const Open_Fields now = openFields(cn());
    for (int i = 0; i < kSlots; ++i) {
        const auto& field = now[static_cast<size_t>(i)];
        if (field.has_value() != Slot_Open[i] || (field && *field != fieldNames_[static_cast<size_t>(i)])) return false;
    }
    return true;
}

// Has three outcomes: it throws when fields or department changed, returns a message when the user
// must correct something, or returns null with dept set. Call it inside the write transaction,
// since its answers hold only while the lock is kept. For a missing department focus stays null.
const char* HR_Employee_A_U::refusal(qint32 code, qint64 self, const char* noDept, QWidget*& focus, qint64& dept)
{
    // A box of a field closed meanwhile must not be written into its column, nor the empty text
    // over a field opened meanwhile, nor a box into a field renamed meanwhile.
    if (!fieldsAsLoaded()) {
        fieldsChanged_ = true;
        db::throwChanged();
    }
    if (codeTaken(code, self)) {
        focus = Text3;
        return texts().codeTaken;
    }
    dept = deptId();
    return dept == 0 ? noDept : nullptr;
}

// The order must match the column lists in Add_Per and Update_Per: department ID and name,
// employee name, number, then Custom_1 to Custom_20, 24 values in all.
QVariantList HR_Employee_A_U::rowValues(qint64 dept, qint32 code)
{
    QVariantList v{dept, Label5->text(), Text2->text(), code};
    // A closed field's column is always written empty.
    for (int i = 0; i < kSlots; ++i) v << (Slot_Open[i] ? Text1[i]->text() : QString());
    return v;
}

void HR_Employee_A_U::warn(const char* text, QWidget* focus)
{
    ui::prompts().message(u8(text), ui::Icon::Warning, ui::Buttons::Ok, this);
    if (focus) focus->setFocus();
}

// Both check and write in one transaction under the Staff lock, so that another station's add,
// edit or import (or a department's delete) cannot come between the checks and the write; the
// refusal is shown after the rollback.
void HR_Employee_A_U::Add_Per()
{
    const Texts& t = texts();
    const char* refused = nullptr;
    QWidget* focus = nullptr;
    // The flags are members and would otherwise carry over from an earlier attempt, causing a
    // needless reload.
    deptChanged_ = fieldsChanged_ = false;
    const bool ran = Guarded(this, [&] {
        qint32 code = 0;
        // The result can be ignored because Save calls this method only after the same text has
        // converted.
        staffNumber(Text3->text(), code);
        db::Transaction tx(cn(), db::WriteLock::Staff, core::Station_Wait_Notice(this));
        qint64 dept = 0;
        refused = refusal(code, 0, t.noDeptAdd, focus, dept);
        // Leaves the lambda without a commit, so the transaction rolls back. Guarded still reports
        // success, which is why ran and refused are tested separately below.
        if (refused) return;
        QStringList customs;
        for (int n = 1; n <= kSlots; ++n) customs << QStringLiteral("Custom_%1").arg(n);
        // Four fixed and twenty custom placeholders take the 24 values of rowValues; the closing 0
        // is Be_Power, which makes the new employee live.
        cn().execute(QStringLiteral("INSERT INTO HR_Personnel (Dept_ID, Dept_Name, Per_Name, Per_Code, ") +
                         customs.join(QStringLiteral(", ")) + QStringLiteral(", Be_Power) VALUES (?, ?, ?, ?") +
                         QStringLiteral(", ?").repeated(kSlots) + QStringLiteral(", 0)"),
                     rowValues(dept, code));
        tx.commit();
    });
    // Comes before the early return, because a thrown change is just the case in which the tree or
    // the fields need reloading.
    reloadChanged();
    if (!ran) return;
    if (refused) return warn(refused, focus);
    if (!ui::prompts().confirm(u8(t.added), ui::Icon::Information, this)) {
        accept();
        return;
    }
    // Label5 and chosenDept_ are kept, so the next employee goes to the same department unless
    // another is chosen.
    Text2->clear();
    Text3->clear();
    for (QLineEdit* b : Text1) b->clear();
    Text2->setFocus();
}

void HR_Employee_A_U::Update_Per()
{
    const Texts& t = texts();
    const char* refused = nullptr;
    QWidget* focus = nullptr;
    deptChanged_ = fieldsChanged_ = rowChanged_ = false;
    const bool ran = Guarded(this, [&] {
        qint32 code = 0;
        staffNumber(Text3->text(), code);
        const qint64 self = Text_ID->text().trimmed().toLongLong();
        db::Transaction tx(cn(), db::WriteLock::Staff, core::Station_Wait_Notice(this));
        // Another station's edit or delete since the register showed the row is never saved over.
        try {
            // Covers a save without a successful Hold_Shown_Row and a Text_ID that no longer
            // belongs to the held row.
            if (shown_.empty() || shown_.id().toLongLong() != self) db::throwChanged();
            shown_.checkUnchanged(cn());
        } catch (const db::DbError& e) {
            // Marks a changed employee apart from a changed field or department. Those are thrown
            // in the same way but keep the editor open for another try, while this one closes it.
            rowChanged_ = e.changed();
            throw;
        }
        qint64 dept = 0;
        refused = refusal(code, self, t.noDeptUpdate, focus, dept);
        if (refused) return;
        QStringList sets{QStringLiteral("Dept_ID = ?"), QStringLiteral("Dept_Name = ?"), QStringLiteral("Per_Name = ?"),
                         QStringLiteral("Per_Code = ?")};
        for (int n = 1; n <= kSlots; ++n) sets << QStringLiteral("Custom_%1 = ?").arg(n);
        QVariantList values = rowValues(dept, code);
        // The ID goes last, as the 25th value, to meet the placeholder in the WHERE clause.
        values << self;
        // Unless exactly one live row was written, this throws before the commit and nothing is
        // saved.
        db::requireOneRow(cn().execute(QStringLiteral("UPDATE HR_Personnel SET ") + sets.join(QStringLiteral(", ")) +
                                           QStringLiteral(" WHERE ID = ? AND Be_Power = 0"),
                                       values));
        tx.commit();
    });
    // The employee changed: the editor closes, and the register lists him as stored now.
    if (rowChanged_) return reject();
    reloadChanged();
    if (!ran) return;
    if (refused) return warn(refused, focus);
    ui::prompts().message(u8(t.updated), ui::Icon::Information, ui::Buttons::Ok, this);
    accept();
}

// The handlers take the key by reference, and setting it to 0 tells eventFilter to swallow it.
// Enter, code 13, moves on along the tab order.
void HR_Employee_A_U::Text2_KeyPress(int& keyAscii)
{
    if (keyAscii == 13) {
        keyAscii = 0;
        focusNextChild();
    }
}

void HR_Employee_A_U::Text3_KeyPress(int& keyAscii)
{
    if (keyAscii == 13) {
        keyAscii = 0;
        focusNextChild();
        return;
    }
    // The filter's answer replaces the key, and a 0 drops it. Backspace arrives here as 8, so it
    // passes through the filter as well.
    keyAscii = core::Key_Filter(static_cast<qint16>(keyAscii), QStringLiteral("0123456789"), true).toInt();
}

void HR_Employee_A_U::Text1_KeyPress(int index, int& keyAscii)
{
    if (keyAscii != 13) return;
    keyAscii = 0;
    // Enter in the last open box saves; in earlier ones it moves to the next visible box.
    if (index == Last_Open_Slot)
        Save();
    else
        focusNextChild();
}

// Turns key presses in the boxes into character codes for the KeyPress handlers. Pasted text does
// not arrive here character by character, so Text3 also depends on its validator.
bool HR_Employee_A_U::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, e);
    auto* k = static_cast<QKeyEvent*>(e);
    int key = 0;
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
        key = 13;
    else if (k->key() == Qt::Key_Backspace)
        key = 8;
    else if (k->text().size() == 1 && k->text().at(0).isPrint())
        key = k->text().at(0).unicode();
    else
        return QDialog::eventFilter(watched, e); // arrows, Delete, Tab and the like
    // Kept because the handlers overwrite key, and Enter must be swallowed whatever they leave in
    // it.
    const int original = key;
    if (watched == Text2)
        Text2_KeyPress(key);
    else if (watched == Text3)
        Text3_KeyPress(key);
    else
        for (int i = 0; i < kSlots; ++i)
            if (watched == Text1[i]) Text1_KeyPress(i, key);
    // Only zero or non-zero matters: a code changed by a handler is not written back, and the box
    // receives the original event.
    if (key == 0 || original == 13) return true; // dropped, or Enter handled (never a default button)
    return QDialog::eventFilter(watched, e);
}

} // namespace tessaly::personnel
