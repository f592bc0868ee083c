/*
 * Runs the employee register: toolbar positions are dispatched to actions on a staff list held by
 * a Staff_Picker. TV_D and Grid1 are the picker's own widgets, and modify and delete take the
 * selected employee from Grid1's cells, which also serve as the record of what the user saw.
 * Adding and modifying go through a modal HR_Employee_A_U, after which the list is queried again;
 * deletion is checked and written here in one transaction. Printing and export use the grid's
 * current data without a new query.
 */
#include "app/personnel/hr_employee.h"
#include "app/core/window_helpers.h"
#include "app/personnel/hr_employee_a_u.h"
#include "app/core/state.h"
#include "app/core/station_wait.h"
#include "platform/db/loaded_row.h"
#include "platform/ui/prompts.h"
#include "tessaly/grid/excel_export.h"
#include "tessaly/grid/flex_grid.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPrintPreviewDialog>
#include <QStyle>
#include <QTreeWidget>

namespace tessaly::personnel {

using core::Apply_Main_Icon;
using core::Guarded;
using core::u8;
namespace {

// The tables below fill these members by position, so a member added or moved here needs the same
// change in both languages.
struct Texts {
    const char* caption;
    const char* buttons[7]; // 2, 3, 4, 6, 8, 10, 11
    const char* addCaption;
    const char* modifyCaption;
    const char* selectModify;
    const char* selectDelete;
    const char* deleteAsk[2];
    const char* deleted;
    const char* header;
    const char* footer[2];
    const char* pages;
    const char* exported;
    const char* exportFailed;
};
const Texts kTexts[2] = {
    {"员工管理",
     {"添加员工", "修改员工", "删除员工", "查找员工", "导入员工信息", "打印", "导出Excel"},
     "添加员工信息",
     "修改员工信息",
     "请选择一个员工来修改!",
     "请选择一个员工来删除!",
     {"确定要删除员工 [ ", " ] 吗?"},
     "删除完成!",
     "    ------    员工信息",
     {"打印人:", "           打印日期 : "},
     "第 &P 页;共 &N 页",
     "输出Excel成功.",
     "输出Excel失败."},
    {"Staff Management",
     {"Append", "Modify", "Delete", "Search Staff", "Import Info", "Print", "Export Excel"},
     "Append Staff Info",
     "Modify Staff Info",
     "Please select staff!",
     "Please select staff!",
     {"Are you sure to delete [ ", " ] ?"},
     "Deletion done!",
     "    ------    Staff Info",
     {"PRN staff:", "           Data : "},
     " &P Page; &N Page",
     "Export successfully.",
     "Export unsuccessfully."},
};
const Texts& texts() { return kTexts[core::state().Language_No == 0 ? 0 : 1]; }
int tw(int twips) { return twips / 15; }

// Holds the one import callback shared by all registers. Being a function-local static, it is
// created on first use, so it can be set before a register exists.
std::function<void(QWidget*)>& importWindow()
{
    static std::function<void(QWidget*)> open;
    return open;
}

} // namespace

void HR_Employee::Set_Import_Window(std::function<void(QWidget* parent)> open) { importWindow() = std::move(open); }

HR_Employee::HR_Employee(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("HR_Employee"));
    setFixedSize(tw(11715), tw(7230));
    // Positions 1, 5, 7 and 9 are passed separately and get no caption, no icon and no case in
    // Toolbar1_ButtonClick.
    Toolbar1 = new Indexed_Toolbar(11, {1, 5, 7, 9}, [this](int i) { Toolbar1_ButtonClick(i); }, this);
    Toolbar1->setGeometry(0, 0, width(), 58);
    const QStyle* st = QApplication::style();
    const std::pair<int, QStyle::StandardPixmap> icons[] = {
        {2, QStyle::SP_FileDialogNewFolder}, {3, QStyle::SP_FileDialogDetailedView}, {4, QStyle::SP_TrashIcon},
        {6, QStyle::SP_FileDialogContentsView}, {8, QStyle::SP_DialogOpenButton}, {11, QStyle::SP_DialogSaveButton}};
    for (const auto& [i, icon] : icons) Toolbar1->setButtonIcon(i, st->standardIcon(icon));
    Toolbar1->setButtonIcon(10, core::Printer_Icon());

    // With ticking off, modify and delete act on the single row given by Selected_Row. The find
    // button number must agree with case 6 of Toolbar1_ButtonClick.
    Staff_Picker_Options o;
    o.tickColumn = false;
    o.clickToggles = false;
    o.findPromptEnglish = QStringLiteral("Please input staff name /No:");
    o.findCaptionEnglish = QStringLiteral("Search Staff");
    o.findButton = 6;
    o.tickAllButton = 0;
    o.untickAllButton = 0;
    o.treeWidth = tw(3195);
    Picker = new Staff_Picker(o, this);
    Picker->setGeometry(6, 62, width() - 12, height() - 68);
    TV_D = Picker->TV_D;
    Grid1 = Picker->Grid1;
    // Comes last because it writes to the toolbar and loads the picker, which must both exist.
    Form_Load();
}

void HR_Employee::Form_Load()
{
    const Texts& t = texts();
    Apply_Main_Icon(*this);
    setWindowTitle(u8(t.caption));
    // Runs parallel to Texts::buttons: k = 3 puts the fourth caption, "Search Staff", on position
    // 6. Both lists must change together.
    const int positions[] = {2, 3, 4, 6, 8, 10, 11};
    for (int k = 0; k < 7; ++k) Toolbar1->setCaption(positions[k], u8(t.buttons[k]));
    Picker->Load();
}

void HR_Employee::Toolbar1_ButtonClick(int index)
{
    switch (index) {
    case 2: addEmployee(); break;
    case 3: modifyEmployee(); break;
    case 4: deleteEmployee(); break;
    case 6: Picker->Find_Staff(); break;
    case 8: importStaff(); break;
    case 10: printList(); break;
    case 11: exportList(); break;
    default: break;
    }
}

void HR_Employee::addEmployee()
{
    {
        // The editor's Save chooses between insert and update by this hidden text. The block
        // destroys the editor before the list is queried again, which happens however it was
        // closed, since several employees may have been added before a cancel.
        HR_Employee_A_U editor(this);
        editor.setWindowTitle(u8(texts().addCaption));
        editor.Text_Add_Up->setText(QStringLiteral("add"));
        ui::prompts().showModal(editor);
    }
    Refresh_G(Staff_Picker::Operator_Condition());
}

void HR_Employee::modifyEmployee()
{
    const Texts& t = texts();
    const int row = Picker->Selected_Row();
    // Row 0 is the heading row, so it stands for no selection.
    if (row == 0) {
        ui::prompts().message(u8(t.selectModify), ui::Icon::Warning, ui::Buttons::Ok, this);
        return;
    }
    {
        HR_Employee_A_U editor(this);
        editor.setWindowTitle(u8(t.modifyCaption));
        editor.Text_Add_Up->setText(QStringLiteral("update"));
        // The boxes must be filled before Hold_Shown_Row, which compares them with the stored row;
        // Text_ID tells it which row to read.
        editor.Text_ID->setText(Grid1->text(row, 1));
        editor.Text2->setText(Grid1->text(row, 2));
        editor.Text3->setText(Grid1->text(row, 3));
        editor.Label5->setText(Grid1->text(row, 4));
        // A custom column goes to the open field of the same name (the first, in slot order).
        for (int col = Picker->First_Custom_Col(); col < Grid1->cols(); ++col) {
            // Matching goes by name because the editor reads the fields itself, later than the
            // list did. If a field was renamed in between, its box stays empty, and Hold_Shown_Row
            // refuses when the stored column holds a value.
            const QString heading = Grid1->text(0, col).trimmed();
            for (int i = 0; i < HR_Employee_A_U::kSlots; ++i) {
                if (editor.Slot_Open[i] && editor.Label1[i]->text().trimmed() == heading) {
                    editor.Text1[i]->setText(Grid1->text(row, col));
                    break;
                }
            }
        }
        // A list older than another station's edit or delete of this employee opens no editor:
        // the refusal, then the list as stored.
        if (Guarded(this, [&] { editor.Hold_Shown_Row(); })) ui::prompts().showModal(editor);
    }
    // Runs after a save, a cancel and a refusal alike, so the list catches up with the table in
    // each case.
    Refresh_G(Staff_Picker::Operator_Condition());
}

void HR_Employee::deleteEmployee()
{
    const Texts& t = texts();
    const int row = Picker->Selected_Row();
    if (row == 0) {
        ui::prompts().message(u8(t.selectDelete), ui::Icon::Warning, ui::Buttons::Ok, this);
        return;
    }
    const QString name = Grid1->text(row, 2);
    if (!ui::prompts().confirm(u8(t.deleteAsk[0]) + name + u8(t.deleteAsk[1]), ui::Icon::Question, this)) return;
    // Lives outside the lambda because the throw below leaves it, and the code after Guarded must
    // still tell an outdated row from another failure.
    bool stale = false;
    const bool ok = Guarded(this, [&] {
        db::Connection& cn = core::Main_Connection();
        db::Transaction tx(cn, db::WriteLock::Staff, core::Station_Wait_Notice(this));
        // The employee as the list shows him, still live: another station's edit or delete
        // since the list was loaded refuses the deletion.
        QStringList columns{QStringLiteral("Per_Name"), QStringLiteral("Per_Code"), QStringLiteral("Dept_Name")};
        // The order must follow the grid's columns from Col_Name() on, since the loop pairs
        // columns[k] with that column plus k: name, staff number and department, then the custom
        // slots in the picker's order.
        for (int slot : Picker->Custom_Slots) columns << QStringLiteral("Custom_%1").arg(slot);
        const db::Loaded_Row shown = db::Loaded_Row::read(cn, QStringLiteral("HR_Personnel"), QStringLiteral("ID"),
                                                          Grid1->text(row, 1).toLongLong(), columns,
                                                          QStringLiteral("Be_Power = 0"));
        // An employee who is gone or already deleted reads as empty; the loop condition then keeps
        // value() from being asked for a row that isn't there.
        stale = shown.empty();
        for (int k = 0; k < columns.size() && !stale; ++k) {
            const QVariant v = shown.value(columns[k]);
            // NULL is compared as empty text, so an empty cell in the list matches it and does not
            // count as a change.
            stale = (v.isNull() ? QString() : v.toString()) != Grid1->text(row, Picker->Col_Name() + k);
        }
        if (stale) db::throwChanged();
        // Deleting marks the row with Be_Power 1 and keeps its data. The live condition is
        // repeated in the WHERE clause, and requireOneRow rejects any count other than one before
        // the commit.
        db::requireOneRow(cn.execute(QStringLiteral("UPDATE HR_Personnel SET Be_Power = 1 WHERE ID = ? AND Be_Power = 0"),
                                     {shown.id()}));
        tx.commit();
    });
    // An outdated list is loaded again; after another failure it stays as it was. Neither case
    // goes on to remove a row.
    if (stale) Refresh_G(Staff_Picker::Operator_Condition());
    if (!ok) return;
    // The row number is still right here, because the list is reloaded above only for a stale row,
    // and that path has already returned.
    Grid1->removeRow(row);
    // The grid makes a neighbouring row current: it is shown selected, being the one acted on next.
    Picker->Select_Row(Grid1->activeRow());
    ui::prompts().message(u8(t.deleted), ui::Icon::Information, ui::Buttons::Ok, this);
}

void HR_Employee::importStaff()
{
    // Calling an empty std::function would throw std::bad_function_call.
    if (!importWindow()) return;
    importWindow()(this);
    Form_Load(); // the import may have added departments as well as staff
}

// Builds the setup from the current language, company, login name and date, so each print reflects
// the moment it is called. The &P and &N marks are passed on unfilled in the footer template.
grid::PageSetup HR_Employee::Print_Setup() const
{
    const Texts& t = texts();
    const core::State& s = core::state();
    grid::PageSetup setup;
    setup.header = s.Company_Name + u8(t.header);
    setup.footerText = u8(t.footer[0]) + s.Login_Name + u8(t.footer[1]) +
                       QLocale().toString(core::Now().date(), QLocale::ShortFormat) +
                       QStringLiteral("            ");
    setup.footerTemplate = u8(t.pages);
    setup.outline = true;
    setup.innerLines = true;
    // The orientation follows from the total column width, so opening more custom fields can
    // change it.
    setup.orientation = grid::PageSetup::orientationFor(Grid1->totalColumnWidth());
    return setup;
}

void HR_Employee::printList()
{
    Guarded(this, [&] {
        auto preview = grid::createPrintPreview(Grid1->data(), Print_Setup(), 100, this);
        preview->setObjectName(QStringLiteral("Print_Preview"));
        ui::prompts().showModal(*preview);
    });
}

void HR_Employee::exportList()
{
    const Texts& t = texts();
    QString error;
    // The file question is handed over as a callback, leaving it to exportToExcel when to ask. A
    // result other than Done or Failed ends without a message.
    const grid::ExportResult r = grid::exportToExcel(
        Grid1->data(), [this] { return ui::prompts().saveFile(QStringLiteral("Excel (*.xlsx)"), {}, this); }, &error);
    if (r == grid::ExportResult::Done)
        ui::prompts().message(u8(t.exported), ui::Icon::Information, ui::Buttons::Ok, this);
    else if (r == grid::ExportResult::Failed)
        ui::prompts().message(u8(t.exportFailed), ui::Icon::Warning, ui::Buttons::Ok, this);
}

} // namespace tessaly::personnel
