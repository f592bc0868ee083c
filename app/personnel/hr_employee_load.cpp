#include "app/personnel/hr_employee_load.h"
#include "app/core/busy_window.h"
#include "app/core/helpers.h"
#include "app/core/station_wait.h"
#include "app/core/state.h"
#include "app/core/input_rules.h"
#include "app/core/window_helpers.h"
#include "platform/db/bulk_write.h"
#include "platform/ui/prompts.h"
#include "tessaly/grid/flex_grid.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <cmath>
#include <map>
#include <set>

namespace tessaly::personnel {

using core::Apply_Main_Icon;
using core::Guarded;
using core::u8;
using workbook::Cell;
using workbook::CellKind;

namespace {

struct Texts {
    const char* caption;
    const char* selectFile;
    const char* note;
    const char* import;
    const char* cancel;
    const char* sheetColumn;
    const char* importedInfo;
    const char* name;
    const char* code;
    const char* dept;
    const char* result;
    const char* noFile;
    const char* missing;  // %1 the choice
    const char* invalid;  // %1 the text
    const char* repeated; // %1 the text
    const char* failed;
    const char* zero;
    const char* done;      // %1 the count
    const char* nameEmpty; // %1 the row
    const char* range;
    const char* exists;
    const char* notNumber;
    const char* deptEmpty;
    const char* deptUnknown;
    const char* same; // %1 the row, %2 the later row
};
const Texts kTexts[2] = {
    {"导入员工信息", "请选择Excel文件:",
     "注意:在导入员工信息时,请不要打开要导入的 Excel 文件.一次导入最多导入1000行.", "确定导入", "退出",
     "Excel文件列", "对应导入的信息", "姓名", "工号", "部门", "导入结果", "请选择Excel文件!",
     "导入失败:对应导入的信息里没有 [ %1 ] 信息!", "导入失败: 信息 [ %1 ] 无效!", "导入失败: 信息 [ %1 ] 重复!",
     "导入失败!", "导入失败!有效的数据记录为 0 ", "导入完成!已成功导入 [ %1 ] 个员工信息!",
     "Excel文件第%1行的 [ 姓名 ] 信息不能为空!", "Excel文件第%1行的 [ 工号 ] 信息太大或太小!",
     "Excel文件第%1行的 [ 工号 ] 已存在数据库!", "Excel文件第%1行的 [ 工号 ] 信息不是数字!",
     "Excel文件第%1行的 [ 部门 ] 信息不能为空!", "Excel文件第%1行的 [ 部门 ] 信息不存在于数据库!",
     "Excel文件第%1行的 [ 工号 ] 信息和第%2行相同!"},
    {"Import Staff Info", "Please select Excel file",
     "Note:Please don't open Excel file while import staff info. The maximum is 1,000 lines per time.", "Import",
     "Cancel", "Excel File List", "Imported Info", "Name", "Staff No", "Dept", "Imported Result",
     "Please select Excel file!", "Import unsuccessfully: Corresponding Imported Info has not [ %1 ] info!",
     "Import unsuccessfully: Info [ %1 ] invalid!", "Import unsuccessfully: Info [ %1 ] repeated!",
     "Import unsuccessfully!", "Import unsuccessfully, valid data is zero ",
     "Import successfully! Imported [ %1 ] staff info!", "In Excel file %1 line, [name] must be input!",
     "In Excel file %1 line, [staff No.] is too big or too small!",
     "In Excel file %1 line, [staff No.] have existed into data!", "In Excel file %1 line, [staff No] must be input!",
     "In Excel file %1 line, [dept.] must be input!", "In Excel file %1 line, [dept.] don't exist into data!",
     "In Excel file %1 line, [staff No.] is the same as %2 line!"},
};
const Texts& texts() { return kTexts[core::state().Language_No == 0 ? 0 : 1]; }
// Texts with numbers or names put in (never through arg(), so a "%1" in a name stays as it is).
QString fill(const char* text, const QString& a, const QString& b = {})
{
    QString s = u8(text);
    const qsizetype at = s.indexOf(QLatin1String("%1"));
    if (at >= 0) s.replace(at, 2, a);
    const qsizetype at2 = s.indexOf(QLatin1String("%2"), at >= 0 ? at + a.size() : 0);
    if (at2 >= 0) s.replace(at2, 2, b);
    return s;
}

db::Connection& cn() { return core::Main_Connection(); }
int tw(int twips) { return twips / 15; }
constexpr int kNameLength = 30;
constexpr int kCustomLength = 50;
constexpr double kCodeLimit = 1000000000.0;

// The one comparison of department names, as the database makes it: without the blanks around
// and without the case of the Latin letters.
QString deptKey(const QString& name)
{
    QString k = name.trimmed();
    for (QChar& ch : k)
        if (ch.unicode() >= 'A' && ch.unicode() <= 'Z') ch = QChar(ch.unicode() + 32);
    return k;
}

// Live departments by their key: the first by ID wins, with its name as stored.
using Dept = db::Shown_Name;
std::map<QString, Dept> liveDepts()
{
    std::map<QString, Dept> out;
    const db::Recordset rs = cn().query(QStringLiteral("SELECT ID, Dept_Name FROM HR_Dept WHERE Be_Power = 0 ORDER BY ID"));
    for (int r = 0; r < rs.recordCount(); ++r)
        out.emplace(deptKey(rs.row(r).at(1).toString()), Dept{rs.row(r).at(0).toLongLong(), rs.row(r).at(1).toString()});
    return out;
}

// The staff-number cell: a number when it is a number cell, an empty cell (0) or a text that
// reads as a number; booleans, errors and other texts are not.
struct StaffNo {
    bool number = false;
    double whole = 0; // the value rounded to the nearest, halves to the even one (as To_Lng)
    QString text;
};
StaffNo staffNo(const Cell& c)
{
    StaffNo s;
    s.text = c.text();
    double value = 0;
    if (c.kind == CellKind::Empty || (c.kind == CellKind::Text && c.value.isEmpty()))
        s.number = true;
    else if (c.kind == CellKind::Number) {
        s.number = true;
        value = c.number;
    } else if (c.kind == CellKind::Text)
        s.number = core::Parse_Number(c.value, value) && std::isfinite(value);
    if (s.number) s.whole = std::nearbyint(value);
    return s;
}
bool inRange(const StaffNo& s) { return s.number && s.whole >= 1 && s.whole < kCodeLimit; }

} // namespace

HR_Employee_Load::HR_Employee_Load(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("HR_Employee_Load"));
    // The reader says why a workbook cannot be read in the operator's language.
    workbook::setMessageLanguage([] { return core::state().Language_No; });
    setFixedSize(tw(10875), tw(7335));
    const int margin = 6;
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(margin, 6, width() - 2 * margin, 18);
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setMaxLength(200);
    Text1->setGeometry(margin, 26, width() - 2 * margin - 40, 24);
    Command3 = new QPushButton(QStringLiteral("..."), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    Command3->setGeometry(width() - margin - 36, 26, 36, 24);
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setGeometry(margin, 52, width() - 2 * margin, 34);
    QPalette red = Label1->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label1->setPalette(red);

    const int gridTop = 90, gridHeight = tw(5655) - 17;
    Grid1 = new grid::FlexGrid(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    // The full width given for the grid, so that columns 1 and 2 fit beside the scroll bar.
    Grid1->setGeometry(4, gridTop, tw(4530), gridHeight);
    Grid2 = new grid::FlexGrid(this);
    Grid2->setObjectName(QStringLiteral("Grid2"));
    Grid2->setGeometry(Grid1->geometry().right() + 5, gridTop, width() - Grid1->geometry().right() - 5 - 4, gridHeight);
    Grid2->setReadOnly(true);
    Bar1 = new QProgressBar(this);
    Bar1->setObjectName(QStringLiteral("Bar1"));
    Bar1->setGeometry(margin, gridTop + gridHeight / 2 - 12, width() - 2 * margin, 24);
    Bar1->setRange(0, 100);
    Bar1->hide();
    core::Keep_Look_When_Disabled(*Bar1);

    const int buttonTop = gridTop + gridHeight + 8;
    Command1 = new QPushButton(this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(width() / 2 - 150, buttonTop, 130, 28);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    Command2 = new QPushButton(this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(width() / 2 + 20, buttonTop, 130, 28);
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    Form_Load();
    core::No_Default_Buttons(*this);
}

void HR_Employee_Load::Form_Load()
{
    const Texts& t = texts();
    Apply_Main_Icon(*this);
    setWindowTitle(u8(t.caption));
    Label2->setText(u8(t.selectFile));
    Label1->setText(u8(t.note));
    Command1->setText(u8(t.import));
    Command2->setText(u8(t.cancel));

    Choices = QStringList{u8(t.name), u8(t.code), u8(t.dept)};
    choiceSlots_.clear();
    Guarded(this, [&] {
        const db::Recordset rs = cn().query(
            QStringLiteral("SELECT Custom_No, Custom_Name FROM HR_Custom_Main WHERE Be_Open = 1 ORDER BY Custom_No, ID"));
        for (int r = 0; r < rs.recordCount(); ++r) {
            Choices << rs.row(r).at(1).toString();
            choiceSlots_.push_back(rs.row(r).at(0).toInt());
        }
    });
    Grid1->setRedraw(false);
    Grid1->setCols(3);
    Grid1->setRows(kSheetColumns + 1);
    Grid1->setFixedRows(1);
    Grid1->setFixedCols(2);
    Grid1->setText(0, 1, u8(t.sheetColumn));
    Grid1->setText(0, 2, u8(t.importedInfo));
    for (int r = 1; r <= kSheetColumns; ++r) Grid1->setText(r, 1, QString(QChar(u'A' + r - 1)));
    Grid1->setColumnWidth(0, 0);
    Grid1->setColumnWidth(1, 120);
    Grid1->setColumnWidth(2, 160);
    Grid1->setColumnCellType(2, grid::CellType::ComboBox);
    Grid1->setComboList(2, QStringList{QString()} + Choices);
    Grid1->setRedraw(true);
    Grid1->setActiveCell(1, 2);

    Grid2->setCols(2);
    Grid2->setRows(1);
    Grid2->setFixedRows(1);
    Grid2->setFixedCols(1);
    Grid2->setColumnWidth(0, 0);
    Grid2->setColumnWidth(1, 500);
    Grid2->setText(0, 1, u8(t.result));
}

void HR_Employee_Load::Command3_Click()
{
    const std::optional<QString> file = ui::prompts().openFile(QStringLiteral("Excel (*.xls *.xlsx)"), Text1->text(), this);
    if (file && !file->isEmpty()) Text1->setText(*file);
}

std::optional<HR_Employee_Load::Mapping> HR_Employee_Load::checkMapping()
{
    const Texts& t = texts();
    auto refuse = [this](const QString& text) {
        ui::prompts().message(text, ui::Icon::Warning, ui::Buttons::Ok, this);
        return std::nullopt;
    };
    if (Text1->text().trimmed().isEmpty()) return refuse(u8(t.noFile));
    Mapping m;
    const std::pair<const char*, int*> required[] = {{t.name, &m.name}, {t.code, &m.code}, {t.dept, &m.dept}};
    for (const auto& [choice, column] : required) {
        for (int r = 1; r <= kSheetColumns && *column == 0; ++r)
            if (Grid1->text(r, 2) == u8(choice)) *column = r;
        if (*column == 0) return refuse(fill(t.missing, u8(choice)));
    }
    for (int r = 1; r <= kSheetColumns; ++r) {
        const QString text = Grid1->text(r, 2);
        if (!text.trimmed().isEmpty() && !Choices.contains(text)) return refuse(fill(t.invalid, text));
    }
    for (int r = 1; r <= kSheetColumns; ++r) {
        const QString text = Grid1->text(r, 2);
        if (text.trimmed().isEmpty()) continue;
        for (int earlier = 1; earlier < r; ++earlier)
            if (Grid1->text(earlier, 2) == text) return refuse(fill(t.repeated, text));
    }
    return m;
}

void HR_Employee_Load::Command1_Click()
{
    const Texts& t = texts();
    const std::optional<Mapping> m = checkMapping();
    if (!m) return;
    mapping_ = *m;
    Grid2->setRows(1);
    // The whole window, and it cannot be closed while the check and the import last.
    core::Busy_Window busy(*this);
    Bar1->setValue(0);
    Bar1->show();
    // One snapshot of the sheet serves both passes: what was checked is what is imported.
    std::optional<workbook::Workbook> book;
    bool checked = Guarded(this, [&] { book.emplace(workbook::Workbook::open(Text1->text().trimmed())); });
    if (checked) checked = Check_Excel(*book);
    Bar1->hide();
    if (!checked) {
        busy.end();
        ui::prompts().message(u8(t.failed), ui::Icon::Warning, ui::Buttons::Ok, this);
        return;
    }
    if (Data_Rows == 0) {
        busy.end();
        ui::prompts().message(u8(t.zero), ui::Icon::Warning, ui::Buttons::Ok, this);
        return;
    }
    Grid2->setRows(1);
    Bar1->setValue(0);
    Bar1->show();
    int imported = 0;
    const bool committed = Import_Excel(*book, imported);
    Bar1->hide();
    busy.end();
    if (committed)
        ui::prompts().message(fill(t.done, QString::number(imported)), ui::Icon::Information, ui::Buttons::Ok, this);
}

std::vector<int> HR_Employee_Load::dataRows(const workbook::Workbook& book) const
{
    std::vector<int> rows;
    for (int i = 1; i <= kSheetRows; ++i) {
        const QString code = book.cell(i, mapping_.code).text().trimmed();
        // A heading in row 1: its staff-number cell holds something that is not a number.
        if (i == 1 && !code.isEmpty() && !staffNo(book.cell(i, mapping_.code)).number) continue;
        if (book.cell(i, mapping_.name).text().trimmed().isEmpty() && code.isEmpty() &&
            book.cell(i, mapping_.dept).text().trimmed().isEmpty())
            break;
        rows.push_back(i);
    }
    return rows;
}

void HR_Employee_Load::advanceBar()
{
    Bar1->setValue(Bar1->value() >= 100 ? 0 : Bar1->value() + 1);
    if (Bar1->isVisible()) Bar1->repaint();
}

void HR_Employee_Load::addFault(const QString& line) { Grid2->addRow({line}); }

bool HR_Employee_Load::Check_Excel(const workbook::Workbook& book)
{
    const Texts& t = texts();
    Data_Rows = 0;
    bool clean = true;
    auto fault = [&](const char* text, int row, int other = 0) {
        addFault(fill(text, QString::number(row), QString::number(other)));
        clean = false;
    };
    // Departments to add, trimmed as the sheet names them, in sheet order.
    QStringList adding;
    checkedDepts_.clear();
    const bool ran = Guarded(this, [&] {
        const std::map<QString, Dept> depts = liveDepts();
        checkedDepts_ = depts;
        std::set<qint64> codes;
        const db::Recordset rs = cn().query(QStringLiteral("SELECT Per_Code FROM HR_Personnel WHERE Be_Power = 0"));
        for (int r = 0; r < rs.recordCount(); ++r) codes.insert(rs.row(r).at(0).toLongLong());

        enum class Unknown { Ask, Add, Refuse } unknown = Unknown::Ask;
        std::set<QString> added;
        Grid2->setRedraw(false);
        const std::vector<int> rows = dataRows(book);
        for (int i : rows) {
            if (book.cell(i, mapping_.name).text().trimmed().isEmpty()) fault(t.nameEmpty, i);
            const StaffNo code = staffNo(book.cell(i, mapping_.code));
            if (code.number && !inRange(code))
                fault(t.range, i);
            else if (code.number && codes.count(static_cast<qint64>(code.whole)))
                fault(t.exists, i);
            else if (!code.number)
                fault(t.notNumber, i);
            const QString dept = book.cell(i, mapping_.dept).text().trimmed();
            if (dept.isEmpty()) {
                fault(t.deptEmpty, i);
            } else if (!depts.count(deptKey(dept)) && !added.count(deptKey(dept))) {
                if (unknown == Unknown::Ask) {
                    Grid2->setRedraw(true);
                    const QString question =
                        QStringLiteral("No [Dept.] [") + dept + QStringLiteral("] in software, If add it automatically?");
                    unknown = ui::prompts().confirm(question, ui::Icon::Information, this) ? Unknown::Add : Unknown::Refuse;
                    Grid2->setRedraw(false);
                }
                if (unknown == Unknown::Refuse) {
                    fault(t.deptUnknown, i);
                } else {
                    added.insert(deptKey(dept));
                    adding << dept;
                }
            }
            ++Data_Rows;
            advanceBar();
        }

        // Equal staff numbers: each row names the last later row that has its number.
        std::map<double, int> lastByWhole;
        std::map<QString, int> lastByText;
        for (int i : rows) {
            const StaffNo code = staffNo(book.cell(i, mapping_.code));
            if (code.number) lastByWhole[code.whole] = i;
            lastByText[code.text] = i;
        }
        for (int i : rows) {
            const StaffNo code = staffNo(book.cell(i, mapping_.code));
            int q = lastByText[code.text];
            if (code.number) q = std::max(q, lastByWhole[code.whole]);
            if (q > i) fault(t.same, i, q);
            advanceBar();
        }
        Grid2->setRedraw(true);
    });
    Grid2->setRedraw(true);
    // The departments the operator let the pass add stay, whatever the pass found. They go in
    // one transaction under the Staff lock: a department another station added meanwhile is not
    // added twice, and no other add takes the same position.
    const bool stored = adding.isEmpty() || Guarded(this, [&] {
        db::Transaction tx(cn(), db::WriteLock::Staff, core::Station_Wait_Notice(this));
        const std::map<QString, Dept> now = liveDepts();
        std::set<qint64> used;
        const db::Recordset ones = cn().query(QStringLiteral("SELECT One_No FROM HR_Dept WHERE Be_Power = 0"));
        for (int r = 0; r < ones.recordCount(); ++r) used.insert(ones.row(r).at(0).toLongLong());
        for (const QString& dept : adding) {
            if (now.count(deptKey(dept))) continue;
            qint64 one = 1;
            while (used.count(one)) ++one;
            used.insert(one);
            cn().execute(QStringLiteral("INSERT INTO HR_Dept (Dept_Name, One_No, Two_No, Three_No, Four_No, Be_Power, "
                                        "Dept_Level) VALUES (?, ?, 0, 0, 0, 0, 1)"),
                         {dept, one});
        }
        // The import writes the departments as this pass found or added them.
        const std::map<QString, Dept> added = liveDepts();
        for (const QString& dept : adding)
            if (const auto it = added.find(deptKey(dept)); it != added.end()) checkedDepts_[it->first] = it->second;
        tx.commit();
    });
    return ran && stored && clean;
}

bool HR_Employee_Load::Import_Excel(const workbook::Workbook& book, int& imported)
{
    imported = 0;
    int count = 0;
    const bool committed = Guarded(this, [&] {
        db::Transaction tx(cn(), db::WriteLock::Staff, core::Station_Wait_Notice(this));
        // The custom columns: each mapped choice is the field the list offered, by its slot. One
        // another station closed, renamed or moved since the list was filled refuses the sheet as
        // changed, rather than its values dropped or written into another field.
        std::array<int, kSlots> custom{};
        std::map<int, QString> offered; // slot -> the name the list showed
        for (int m = 1; m <= kSheetColumns; ++m) {
            const qsizetype choice = Choices.indexOf(Grid1->text(m, 2));
            if (choice < 3 || Grid1->text(m, 2).trimmed().isEmpty()) continue;
            const int slot = choiceSlots_.at(static_cast<size_t>(choice - 3));
            if (slot < 1 || slot > kSlots) continue;
            custom[slot - 1] = m;
            offered[slot] = Choices.at(choice);
        }
        if (!offered.empty()) {
            const db::Recordset fields = cn().query(
                QStringLiteral("SELECT Custom_No, Custom_Name, Be_Open FROM HR_Custom_Main ORDER BY Custom_No, ID"));
            std::map<int, QString> open;
            for (int r = 0; r < fields.recordCount(); ++r) {
                const int slot = fields.row(r).at(0).toInt();
                if (fields.row(r).at(2).toInt() == 1) open.emplace(slot, fields.row(r).at(1).toString());
            }
            for (const auto& [slot, name] : offered) {
                const auto it = open.find(slot);
                if (it == open.end() || it->second != name) db::throwChanged();
            }
        }
        QStringList columns{QStringLiteral("Dept_ID"), QStringLiteral("Dept_Name"), QStringLiteral("Per_Name"),
                            QStringLiteral("Per_Code"), QStringLiteral("Be_Power")};
        for (int n = 1; n <= kSlots; ++n)
            if (custom[n - 1]) columns << QStringLiteral("Custom_%1").arg(n);

        // Another station may have stored some of these staff numbers since the check.
        std::set<qint64> taken;
        const db::Recordset live = cn().query(QStringLiteral("SELECT Per_Code FROM HR_Personnel WHERE Be_Power = 0"));
        for (int r = 0; r < live.recordCount(); ++r) taken.insert(live.row(r).at(0).toLongLong());
        std::vector<QVariantList> rows;
        std::map<qint64, db::Shown_Name> named; // the departments the rows go to, by ID
        for (int i : dataRows(book)) {
            if (taken.count(static_cast<qint64>(staffNo(book.cell(i, mapping_.code)).whole)))
                throw core::AppError(fill(texts().exists, QString::number(i)));
            const auto dept = checkedDepts_.find(deptKey(book.cell(i, mapping_.dept).text()));
            if (dept == checkedDepts_.end())
                throw core::AppError(fill(texts().deptUnknown, QString::number(i)));
            named.emplace(dept->second.id, dept->second);
            QVariantList values{dept->second.id, dept->second.name, book.cell(i, mapping_.name).text().left(kNameLength),
                                static_cast<qint32>(staffNo(book.cell(i, mapping_.code)).whole), 0};
            for (int n = 1; n <= kSlots; ++n)
                if (custom[n - 1]) {
                    // An empty cell of a mapped field is an empty text, as the editor writes it.
                    const QString text = book.cell(i, custom[n - 1]).text().left(kCustomLength);
                    values << (text.isNull() ? QStringLiteral("") : text);
                }
            rows.push_back(std::move(values));
        }
        // Each department as the check found or added it: still live under that name, or another
        // station deleted, renamed or replaced it since, and the sheet is refused as changed.
        std::vector<db::Shown_Name> depts;
        for (const auto& [id, shown] : named) depts.push_back(shown);
        db::checkShownNames(cn(), QStringLiteral("HR_Dept"), QStringLiteral("ID"), QStringLiteral("Dept_Name"), depts,
                            QStringLiteral("Be_Power = 0"));
        // Rows go several hundred per statement; a refused one fails the sheet's transaction.
        db::BulkInsert ins(cn(), QStringLiteral("HR_Personnel"), columns);
        for (const QVariantList& row : rows) {
            ins.add(row);
            ++count;
            advanceBar();
        }
        ins.finish();
        tx.commit();
    }, [this] { Form_Load(); }); // the list offers the open fields as stored now
    if (committed) imported = count;
    return committed;
}

} // namespace tessaly::personnel
