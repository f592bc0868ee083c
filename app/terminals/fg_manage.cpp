/*
 * Drives the enrollment window: it lists live staff with the kinds stored for them, then copies or
 * clears those kinds between the database and one terminal for the ticked rows. Refresh_G fills
 * the grid from the condition the staff picker hands it. The four operation buttons go through
 * run(), which checks ticks and boxes, takes the terminal guard, confirms and opens the terminal
 * where one is needed, and calls one row method per ticked row. The grid is shared state: the row
 * methods take the employee ID and staff number from columns 1 and 4, so its column layout must
 * stay in step with them. Rows whose employee no longer matches are gathered in Run::refused and
 * named after a completed run.
 */
#include "app/terminals/fg_manage.h"

#include "app/core/busy_window.h"
#include "app/core/mainwindow/sys_main.h"
#include "app/core/pause_pump.h"
#include "app/core/state.h"
#include "app/core/station_wait.h"
#include "app/core/terminal_guard.h"
#include "app/core/window_helpers.h"
#include "app/personnel/staff_picker.h"
#include "app/terminals/mach_link.h"
#include "app/terminals/packed_template.h"
#include "app/terminals/terminal_window.h"
#include "app/terminals/texts.h"
#include "platform/db/connection.h"
#include "platform/db/loaded_row.h"
#include "platform/ui/prompts.h"
#include "tessaly/grid/flex_grid.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStyle>
#include <optional>

namespace tessaly::terminals {

using automation::Variant;
using core::u8;
using personnel::Staff_Condition;

namespace {

// One enrollment kind: its box, backup numbers, columns and grid column.
struct Kind {
    // Used to read an enrollment in uploadRow and to delete one in downloadRow and delMachRow.
    int backupRead;
    // Used when downloadRow writes to the terminal, and 20 above the read number: fingerprint 2 is
    // read and deleted as 1 but written as 21. The password and card steps there spell out 10/30
    // and 11/31 themselves, so a change here must be made there too.
    int backupWrite;
    const char* suffix; // FP_<suffix>, FP_Privilige_<suffix>, FP_Data_<suffix>
    int gridCol;
    // Tells uploadRow where the value arrives: true takes it from Template, false from the
    // password argument.
    bool fingerprint;
};
// The order matches Check[0] to Check[4], so one index k picks both the box and the kind.
// Refresh_G also counts on gridCol being 6 + k, and on its SELECT naming the columns in this same
// order.
const Kind kKinds[5] = {
    {0, 20, "1", 6, true}, {1, 21, "2", 7, true}, {2, 22, "3", 8, true}, {10, 30, "10", 9, false}, {11, 31, "11", 10, false},
};

// Heading k goes into grid column k + 1, so the blank first entry heads column 1, the hidden
// employee ID, and the fourth heads column 4, the staff number.
const char* const kHeadings[2][10] = {
    {"", "选定", "姓名", "工号", "部门", "指纹1", "指纹2", "指纹3", "密码", "卡"},
    {"", "Select", "Name", "Staff No.", "Dept", "Fingerprint 1", "Fingerprint 2", "Fingerprint 3", "Password", "Card"}};
const char* const kChecks[2][6] = {{"指纹1", "指纹2", "指纹3", "密码", "卡", "姓名"},
                                   {"Fingerprint 1", "Fingerprint 2", "Fingerprint 3", "Password", "Card", "Name"}};

struct Button_Text {
    int index;
    const char* caption[2];
};
// Only the four operation buttons; Form_Load takes the captions of 7, 12 and 13 from the picker,
// which also handles those buttons.
const Button_Text kButtons[] = {
    {2, {"上传指纹", "Upload Finger"}},
    {3, {"下传指纹\\姓名", "Download Finger"}},
    {4, {"删除考勤机指纹", "Del Mach Finger"}},
    {5, {"删除数据库指纹", "Del Data Finger"}},
};

// The result indexes the two-entry text tables: language 0 gives the Chinese entry, every other
// number the English one.
int lang() { return core::state().Language_No == 0 ? 0 : 1; }

db::Connection& cn() { return core::Main_Connection(); }

// The link went away mid-run: the run ends with the connection failure.
struct Lost_Link {};

} // namespace

// What one run carries from row to row. It lives in run() for a single button press, so refusals
// of an earlier run are not named again.
struct Fg_Manage::Run {
    Mach_Link* link = nullptr; // terminal operations only
    // The staff numbers of ticked rows whose employee another station changed or deleted
    // after the list was shown: nothing was stored or sent for them.
    QStringList refused;
    // A call whose FALSE is looked at only for a lost link.
    bool call(const char* member, std::vector<Variant> args)
    {
        if (link->call(member, std::move(args))) return true;
        // The throw leaves the row method and the row loop at once and is caught in run(), which
        // closes the link and warns. Other failures come back as false, so the caller can go on
        // with the next kind.
        if (Is_Lost_Link(link->lastError())) throw Lost_Link{};
        return false;
    }
};

// Builds the controls first and calls Form_Load last, because that sets texts on them and loads
// the picker, whose fill callback writes to Grid1.
Fg_Manage::Fg_Manage(core::Sys_Main& main, qint32 machId, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      main_(main)
{
    setObjectName(QStringLiteral("Fg_Manage"));
    setFixedSize(820, 560);
    Toolbar1 = new core::Indexed_Toolbar(13, {1, 6, 11}, [this](int i) { Toolbar1_ButtonClick(i); }, this);
    Toolbar1->setGeometry(0, 0, width(), 58);
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (int hidden : {8, 9, 10}) Toolbar1->setButtonVisible(hidden, false);
    const QStyle* st = QApplication::style();
    const std::pair<int, QStyle::StandardPixmap> icons[] = {
        {2, QStyle::SP_ArrowUp},          {3, QStyle::SP_ArrowDown},          {4, QStyle::SP_TrashIcon},
        {5, QStyle::SP_DialogDiscardButton}, {7, QStyle::SP_FileDialogContentsView}, {12, QStyle::SP_DialogYesButton},
        {13, QStyle::SP_DialogNoButton}};
    for (const auto& [i, icon] : icons) Toolbar1->setButtonIcon(i, st->standardIcon(icon));

    Text1 = new QLineEdit(this);
    Text1->hide();
    Label3 = new QLabel(this);
    Label3->setGeometry(8, 64, 90, 22);
    Label4 = new QLabel(this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setGeometry(100, 64, 80, 22);
    Label4->setFrameShape(QFrame::Panel);
    Label4->setFrameShadow(QFrame::Sunken);
    Label5 = new QLabel(this);
    Label5->setGeometry(196, 64, 60, 22);
    Label6 = new QLabel(this);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->setGeometry(258, 64, 554, 22);
    Label6->setFrameShape(QFrame::Panel);
    Label6->setFrameShadow(QFrame::Sunken);
    for (int k = 0; k < 6; ++k) {
        Check[static_cast<size_t>(k)] = new QCheckBox(this);
        Check[static_cast<size_t>(k)]->setObjectName(QStringLiteral("Check%1").arg(k + 1));
        Check[static_cast<size_t>(k)]->setGeometry(8 + 134 * k, 92, 130, 22);
    }
    // Fingerprint 1 and the name start ticked; the name box counts only for a download.
    Check[0]->setChecked(true);
    Check[5]->setChecked(true);
    Label1 = new QLabel(this);
    Label1->setGeometry(8, 118, 600, 20);

    personnel::Staff_Picker_Options o;
    o.findPromptEnglish = QStringLiteral("Pls input staff name/No:");
    o.findCaptionEnglish = QStringLiteral("Search staff");
    o.findButton = 7;
    o.tickAllButton = 12;
    o.untickAllButton = 13;
    // The picker does not query the staff itself: it passes its condition here, and Refresh_G
    // builds the rows.
    o.fill = [this](const Staff_Condition& c) { Refresh_G(c); };
    Picker = new personnel::Staff_Picker(o, this);
    Picker->setGeometry(4, 140, width() - 8, height() - 144);
    // Shortcuts to the picker's own tree and grid, so these pointers are valid only as long as
    // Picker is.
    TV_D = Picker->TV_D;
    Grid1 = Picker->Grid1;

    Pic_1 = new QFrame(this);
    Pic_1->setObjectName(QStringLiteral("Pic_1"));
    Pic_1->setFrameShape(QFrame::Box);
    Pic_1->setAutoFillBackground(true);
    Pic_1->setGeometry((width() - 360) / 2, (height() - 96) / 2, 360, 96);
    Label2 = new QLabel(Pic_1);
    Label2->setGeometry(8, 6, 344, 24);
    Label2->setAlignment(Qt::AlignCenter);
    Bar1 = new QProgressBar(Pic_1);
    Bar1->setGeometry(8, 36, 344, 22);
    Bar1->setTextVisible(false);
    Label7 = new QLabel(Pic_1);
    Label7->setGeometry(8, 64, 344, 24);
    Label7->setAlignment(Qt::AlignCenter);
    core::Keep_Look_When_Disabled(*Pic_1);
    Pic_1->hide();

    // The terminal as the register's row showed it; opened without one (the register always
    // gives one), as it is stored now.
    const Mach_Header header = Active_Mach_Header(parent, machId);
    // This is what run() compares with the stored terminal before each terminal operation, so it
    // must hold the values the header labels show.
    shown_ = {header.id, header.number, header.remark};
    // An empty number means the parent gave no header. If the terminal is not found by its ID
    // either, shown_ keeps the empty number.
    if (header.number.isEmpty())
        core::Guarded(this, [&] {
            if (const std::optional<Mach_Row> row = Read_Mach_By_ID(machId, true))
                shown_ = {machId, QString::number(row->Mach_Name), row->Mach_Remark};
        });
    Text1->setText(QString::number(shown_.id));
    Label4->setText(shown_.number);
    Set_Panel_Text(*Label6, shown_.remark);
    Form_Load();
}

Fg_Manage::~Fg_Manage() = default;

void Fg_Manage::Form_Load()
{
    core::Apply_Main_Icon(*this);
    const int l = lang();
    setWindowTitle(Lang("指纹管理", "Fingerprint Management"));
    for (const Button_Text& b : kButtons) Toolbar1->setCaption(b.index, u8(b.caption[l]));
    for (int i : {7, 12, 13}) Toolbar1->setCaption(i, Picker->Button_Caption(i));
    for (int k = 0; k < 6; ++k) Check[static_cast<size_t>(k)]->setText(u8(kChecks[l][k]));
    Label1->setText(Lang("数据库里员工指纹备份情况", "Fingerprint Backup"));
    Label3->setText(Lang("考勤机编号", "Dev. No"));
    Label5->setText(Lang("备注", "Remark"));
    Label2->setText(Lang("正在处理,请稍候......", "Processing, please wait....."));
    Picker->Load();
}

// Rebuilds the list from the database, one row per employee with Be_Power = 0. A failed query
// leaves what was added so far, and the steps after the guarded block still turn drawing and the
// window on again.
void Fg_Manage::Refresh_G(const Staff_Condition& condition)
{
    setEnabled(false);
    Grid1->setRedraw(false);
    Grid1->setCols(11);
    Grid1->setRows(1);
    const int l = lang();
    for (int k = 0; k < 10; ++k) Grid1->setText(0, k + 1, u8(kHeadings[l][k]));
    Grid1->setColumnCellType(2, grid::CellType::CheckBox);
    for (int col = 6; col <= 10; ++col) Grid1->setColumnCellType(col, grid::CellType::CheckBox);
    core::Guarded(this, [&] {
        QString sql = QStringLiteral("SELECT ID, Per_Name, Per_Code, Dept_Name, FP_1, FP_2, FP_3, FP_10, FP_11, "
                                     "FP_Privilige_1, FP_Privilige_2, FP_Privilige_3, FP_Privilige_10, FP_Privilige_11 "
                                     "FROM HR_Personnel WHERE Be_Power = 0");
        // The parentheses keep an OR inside the picker's condition from bypassing the Be_Power
        // test. Its values travel separately as bound parameters.
        if (!condition.isEmpty()) sql += QStringLiteral(" AND (") + condition.sql + QStringLiteral(")");
        sql += QStringLiteral(" ORDER BY ID");
        const db::Recordset rs = cn().query(sql, condition.params);
        const auto text = [](const QVariant& v) { return v.isNull() ? QString() : v.toString(); };
        for (int r = 0; r < rs.recordCount(); ++r) {
            const auto& f = rs.row(r);
            // These land in columns 1 to 5: ID, tick, name, staff number, department. The "0"
            // makes each new row start unticked, so ticks do not survive a refill.
            QStringList fields{text(f[0]), QStringLiteral("0"), text(f[1]), text(f[2]), text(f[3])};
            // Fields 4 to 8 are the FP_ flags. Any value above 0 shows as a tick, so the 2 that
            // uploadRow stores reads as present, while 0 and null leave the cell empty.
            for (int k = 0; k < 5; ++k) fields << (f[static_cast<size_t>(4 + k)].toLongLong() > 0 ? QStringLiteral("1") : QString());
            const int row = Grid1->addRow(fields);
            // Fields 9 to 13 are the privileges in the same kind order; one above 0 turns that
            // kind's cell red. For example, FP_Privilige_10 is field 12, so k is 3 and column 9,
            // the password, is coloured.
            for (int k = 0; k < 5; ++k)
                if (f[static_cast<size_t>(9 + k)].toLongLong() > 0) Grid1->setForeColor(row, 6 + k, row, 6 + k, QColor(255, 0, 0));
        }
    });
    if (Grid1->rows() < 400) Grid1->applyListDisplay(5);
    Grid1->fitAllColumns();
    // Must follow fitAllColumns, which would give the ID column a width again. The hidden cell
    // stays readable, and the row methods take the employee ID from it.
    Grid1->setColumnWidth(1, 0);
    Grid1->setRedraw(true);
    setEnabled(true);
    update();
}

void Fg_Manage::Toolbar1_ButtonClick(int index)
{
    switch (index) {
    case 2: Upload_Finger(); break;
    case 3: Download_Finger(); break;
    case 4: Del_Mach_Finger(); break;
    case 5: Del_Data_Finger(); break;
    default: Picker->Toolbar_Button(index); break;
    }
}

void Fg_Manage::Upload_Finger() { run(Operation::Upload); }
void Fg_Manage::Download_Finger() { run(Operation::Download); }
void Fg_Manage::Del_Mach_Finger() { run(Operation::DelMach); }
void Fg_Manage::Del_Data_Finger() { run(Operation::DelData); }

// Common course of the four operations. Everything that can be refused without touching the
// terminal or the database comes first; the outcome is kept in done, warning, changed and
// run.refused and reported once the progress panel is gone.
void Fg_Manage::run(Operation op)
{
    struct Texts {
        const char* noStaff[2];
        const char* noItem[2];
        const char* done[2];
        const char* refused[2]; // the staff another station changed or deleted after the list was shown
    };
    // Indexed by the Operation value, so the entries must keep the order Upload, Download,
    // DelMach, DelData.
    static const Texts texts[] = {
        {{"请选择要上传指纹的员工.", "Please select staff."},
         {"请选择要上传的项目.", "Please select item."},
         {"上传指纹完成!", "Upload done!"},
         {"以下工号的员工在列表显示后已被其他工作站修改或删除,未保存其数据:%1。请重新显示员工列表后再试!",
          "Nothing was stored for staff No. %1: another station changed or deleted them after this list was shown. "
          "Please list the staff again and retry."}},
        {{"请选择要下传指纹/姓名的员工.", "Please select staff"},
         {"请选择要下传的项目.", "Please select item"},
         {"下传指纹/姓名完成!", "Download done!"},
         {"以下工号的员工在列表显示后已被其他工作站修改或删除,未下传其数据:%1。请重新显示员工列表后再试!",
          "Nothing was sent for staff No. %1: another station changed or deleted them after this list was shown. "
          "Please list the staff again and retry."}},
        {{"请选择要删除考勤机指纹的员工.", "Please select staff."},
         {"请选择要删除的项目.", "Please select item."},
         {"删除考勤机指纹完成!", "Deletion done!"},
         {"以下工号的员工在列表显示后已被其他工作站修改或删除,未删除其考勤机指纹:%1。请重新显示员工列表后再试!",
          "Nothing was deleted on the terminal for staff No. %1: another station changed or deleted them after this "
          "list was shown. Please list the staff again and retry."}},
        {{"请选择要指纹的员工.", "Please select staff."},
         {"请选择要删除的项目.", "Please select item."},
         {"删除数据库指纹完成!", "Deletion done!"},
         {"以下工号的员工在列表显示后已被其他工作站删除,未删除其数据库指纹:%1。请重新显示员工列表后再试!",
          "Nothing was deleted for staff No. %1: another station deleted them after this list was shown. Please list "
          "the staff again and retry."}},
    };
    const Texts& t = texts[static_cast<int>(op)];
    const int l = lang();

    // Row 0 holds the headings. The count of ticked rows also becomes the progress bar's maximum.
    int count = 0;
    for (int r = 1; r < Grid1->rows(); ++r)
        if (Grid1->text(r, 2) == QLatin1String("1")) ++count;
    if (count == 0) {
        Warn(this, u8(t.noStaff[l]));
        return;
    }
    bool anyBox = false;
    // The sixth box, the name, has a meaning only for a download. With just that box ticked, a
    // download goes ahead, while an upload or a deletion stops with the "select item" text.
    for (int k = 0; k < (op == Operation::Download ? 6 : 5); ++k) anyBox = anyBox || Check[static_cast<size_t>(k)]->isChecked();
    if (!anyBox) {
        Warn(this, u8(t.noItem[l]));
        return;
    }
    // Declared at function level so that it lasts for the whole run, including the closing
    // messages.
    core::Terminal_Guard guard;
    if (Refuse_When_Busy(this, guard)) return;

    core::Busy_Window busy(*this);
    Pic_1->show();
    Pic_1->raise();
    Bar1->setRange(0, count);
    Bar1->setValue(0);
    Label7->setText(QStringLiteral("0/%1").arg(count));
    bool done = false;
    std::optional<QString> warning;
    QString failure;
    Run run;
    bool changed = false;
    // A return in here leaves only the lambda, so the panel is still hidden and the busy state
    // ended below. The outcome variables are declared outside for that reason.
    core::Guarded(this, [&] {
        std::optional<Mach_Link> link;
        try {
            // Deleting in the database needs no terminal: link stays empty and run.link null,
            // which delDataRow does not use.
            if (op != Operation::DelData) {
                // The terminal the header shows, checked under the set-up lock that terminals are
                // changed under: one another station renumbered, deleted or replaced since is
                // neither read nor written.
                std::optional<Mach_Row> row;
                try {
                    db::Transaction tx(cn(), db::WriteLock::Setup, core::Station_Wait_Notice(this));
                    row = Read_Shown_Mach(shown_);
                    // The transaction ends before the terminal is opened, so other stations do not
                    // wait on the set-up lock during the slow exchange with the device.
                    tx.commit();
                } catch (const db::DbError& e) {
                    // Only the changed-row error closes the window; other database errors go on to
                    // the outer guard.
                    if (!e.changed()) throw;
                    changed = true;
                    return;
                }
                link.emplace(main_);
                run.link = &*link;
                if (link->Open_Mach(row) != Open_Outcome::Opened) {
                    warning = Lang("连通失败!", "Communication unsuccessfully!");
                    return;
                }
            }
            for (int r = 1; r < Grid1->rows(); ++r) {
                if (Grid1->text(r, 2) != QLatin1String("1")) continue;
                switch (op) {
                case Operation::Upload: uploadRow(run, r); break;
                case Operation::Download:
                    if (!downloadRow(run, r, failure)) {
                        warning = failure;
                        return;
                    }
                    break;
                case Operation::DelMach: delMachRow(run, r); break;
                case Operation::DelData: delDataRow(run, r); break;
                }
                // Counts every ticked row handled, refused ones included, so the bar reaches its
                // end even when some employees were skipped.
                Bar1->setValue(std::min(Bar1->value() + 1, Bar1->maximum()));
                Label7->setText(QStringLiteral("%1/%2").arg(Bar1->value()).arg(Bar1->maximum()));
            }
            if (link) link->Close_Mach();
            // Reached only when the loop ran through. An error, a lost link or a failed download
            // leaves it false, and no completion text appears.
            done = true;
        } catch (const Lost_Link&) {
            if (link) link->Unlock_Close();
            warning = Lang("连通失败!", "Communication unsuccessfully!");
        }
    });
    Grid1->setRedraw(true);
    Pic_1->hide();
    busy.end();
    if (changed) {
        // The window serves that one terminal: it closes, and the register shows what is stored.
        ui::prompts().message(db::changedRowText(), ui::Icon::Critical, ui::Buttons::Ok, this);
        reject();
        return;
    }
    if (warning) Warn(this, *warning);
    if (!done) return;
    if (run.refused.isEmpty()) {
        Inform(this, u8(t.done[l]));
        return;
    }
    // The others were done; these are named so the operator can list them again and retry.
    const QString numbers = run.refused.join(l == 0 ? u8("、") : QStringLiteral(", "));
    Warn(this, u8(t.done[l]) + QLatin1Char('\n') + u8(t.refused[l]).arg(numbers));
}

// The row's staff number as the terminal's enrollment number.
static qint32 enrollOf(const grid::FlexGrid& grid, int row)
{
    // Called before anything is sent for the row. Text that is not a whole number, such as "12A"
    // or an empty cell, throws out of the row loop and so ends the run rather than skipping the
    // row. "007" gives 7.
    bool ok = false;
    const QString code = grid.text(row, 4).trimmed();
    const qint32 enroll = code.toInt(&ok);
    if (!ok)
        throw core::AppError(lang() == 0 ? u8("工号 \"%1\" 不是数字。").arg(code)
                                         : QStringLiteral("The staff number \"%1\" is not a number.").arg(code));
    return enroll;
}

// Works in two phases: first all ticked kinds are read from the terminal, then they are stored in
// one transaction. The staff lock is therefore not held during the reads and their pauses.
void Fg_Manage::uploadRow(Run& run, int row)
{
    Mach_Link& link = *run.link;
    const qint32 enroll = enrollOf(*Grid1, row);
    const qint32 id = Grid1->text(row, 1).toInt();
    struct Read {
        const Kind* kind;
        qint32 privilege;
        QVariant data;
    };
    std::vector<Read> reads;
    for (int k = 0; k < 5; ++k) {
        if (!Check[static_cast<size_t>(k)]->isChecked()) continue;
        const Kind& kind = kKinds[k];
        qint32 privilege = 0, password = 0;
        // The TQ742E form of the call takes the terminal number a second time, before the backup
        // number; the delete and set calls below differ in the same way.
        const bool got = link.isTQ742E()
                             ? run.call("GetEnrollData", {I4(link.m), I4(enroll), I4(link.m), I4(kind.backupRead),
                                                          Variant::refI4(&privilege), Variant::refVariant(&Template),
                                                          Variant::refI4(&password)})
                             : run.call("GetEnrollData", {I4(link.m), I4(enroll), I4(kind.backupRead), Variant::refI4(&privilege),
                                                          Variant::refVariant(&Template), Variant::refI4(&password)});
        // A kind the terminal does not return is left out, so what the database already holds for
        // it stays as it was.
        if (got) {
            QVariant data;
            if (kind.fingerprint) {
                const automation::SafeArray* a = Template.i4VectorOrNull();
                // Without a vector of 32-bit values in Template, an empty span is packed instead
                // of dereferencing null.
                data = a ? Pack_Template(a->elements) : Pack_Template(std::span<const qint32>{});
            } else {
                data = password;
            }
            reads.push_back({&kind, privilege, data});
        }
        core::Pause_Pump(100);
    }
    // With nothing read there is nothing to store, and the row is not counted as refused.
    if (reads.empty()) return;
    // What the terminal holds for that staff number goes only to the employee the list showed
    // with it: one another station deleted or gave another number since is another person now.
    bool stored = false;
    {
        db::Transaction tx(cn(), db::WriteLock::Staff, core::Station_Wait_Notice(this));
        if (!cn().query(QStringLiteral("SELECT ID FROM HR_Personnel WHERE ID = ? AND Be_Power = 0 AND Per_Code = ?"), {id, enroll})
                 .isEmpty()) {
            for (const Read& r : reads)
                cn().execute(QStringLiteral("UPDATE HR_Personnel SET FP_%1 = 2, FP_Privilige_%1 = ?, FP_Data_%1 = ? WHERE ID = ?")
                                 .arg(QString::fromLatin1(r.kind->suffix)),
                             {r.privilege, r.data, id});
            tx.commit();
            stored = true;
        }
    }
    if (!stored) {
        run.refused << Grid1->text(row, 4).trimmed();
        return;
    }
    // The ticks are set only after the commit, so the grid does not show a kind that was not
    // stored.
    for (const Read& r : reads) Grid1->setText(row, r.kind->gridCol, QStringLiteral("1"));
}

// Replaces the employee's ticked enrollments on the terminal with the stored ones, kind by kind,
// then sends the name. Kinds sent before a failure stay on the terminal, since nothing here takes
// them back.
bool Fg_Manage::downloadRow(Run& run, int row, QString& failure)
{
    Mach_Link& link = *run.link;
    const qint32 id = Grid1->text(row, 1).toInt();
    const db::Recordset rs = cn().query(QStringLiteral("SELECT * FROM HR_Personnel WHERE ID = ? AND Be_Power = 0"), {id});
    // The employee must still carry the staff number the terminal files the enrollment under.
    const auto refuse = [&] {
        // Returns true because a refused employee does not end the run: run() goes on with the
        // next row.
        run.refused << Grid1->text(row, 4).trimmed();
        return true;
    };
    if (rs.isEmpty()) return refuse();
    const qint32 enroll = enrollOf(*Grid1, row);
    // Null is tested by itself, so a missing staff number is refused without relying on what
    // number() makes of it.
    if (rs.isNull(QStringLiteral("Per_Code")) || rs.number(QStringLiteral("Per_Code")) != enroll) return refuse();
    // The result is not looked at: a refused deletion does not stop the write that follows. Only a
    // lost link ends the run, through Run::call.
    const auto del = [&](int backup) {
        core::Pause_Pump(100);
        if (link.isTQ742E())
            run.call("DeleteEnrollData", {I4(link.m), I4(enroll), I4(link.m), I4(backup)});
        else
            run.call("DeleteEnrollData", {I4(link.m), I4(enroll), I4(backup)});
    };
    // Uses link.call and not run.call, so a failure comes back to the caller, which decides
    // whether it ends the run.
    const auto set = [&](int backup, qint32 password) {
        core::Pause_Pump(100);
        if (link.isTQ742E())
            return link.call("SetEnrollData", {I4(link.m), I4(enroll), I4(link.m), I4(backup), I4(0), Template, I4(password)});
        return link.call("SetEnrollData", {I4(link.m), I4(enroll), I4(backup), I4(0), Template, I4(password)});
    };
    // Closes the link before giving up, since run() returns at once on false and skips its own
    // Close_Mach.
    const auto fail = [&](const char* chinese) {
        link.Unlock_Close();
        failure = Lang(chinese, "Wrong, please again!");
        return false;
    };
    const QString name = rs.text(QStringLiteral("Per_Name"));
    for (int k = 0; k < 3; ++k) {
        const Kind& kind = kKinds[k];
        const QString s = QString::fromLatin1(kind.suffix);
        // A kind with no stored enrollment is skipped, so the terminal keeps whatever it has for
        // it.
        if (!Check[static_cast<size_t>(k)]->isChecked() || rs.number(QStringLiteral("FP_") + s) <= 0) continue;
        // The stored template is checked before the terminal loses its enrollment.
        const QVariant stored = rs.value(QStringLiteral("FP_Data_") + s);
        const auto elements = stored.isNull() ? std::nullopt : Unpack_Template(stored.toByteArray());
        if (!elements)
            throw core::AppError(lang() == 0 ? u8("员工 %1 的指纹%2数据缺失或不完整。").arg(name, s)
                                             : QStringLiteral("The stored fingerprint %1 of %2 is missing or shorter than 2295 bytes.")
                                                   .arg(s, name));
        del(kind.backupRead);
        const automation::SafeArray* a = Template.i4VectorOrNull();
        std::vector<int32_t> values = a ? a->elements : std::vector<int32_t>{};
        // A Template with fewer than kTemplateElements values, as before the first upload, is
        // replaced by kTemplateElements + 1 zeros, giving the copy below room. A longer one keeps
        // its values beyond the copied part.
        if (values.size() < static_cast<size_t>(kTemplateElements)) values.assign(kTemplateElements + 1, 0);
        std::copy(elements->begin(), elements->end(), values.begin());
        Template = Variant::i4Array(std::move(values));
        if (!set(kind.backupWrite, 0)) return fail("下传指纹出错,请重来!");
    }
    if (Check[3]->isChecked() && rs.number(QStringLiteral("FP_10")) > 0) {
        del(10);
        // Password and card travel in the last argument. Template is still passed because the call
        // has a place for it, with whatever it held before.
        if (!set(30, static_cast<qint32>(rs.number(QStringLiteral("FP_Data_10"))))) return fail("下传密码出错,请重来!");
    }
    if (Check[4]->isChecked() && rs.number(QStringLiteral("FP_11")) > 0) {
        del(11);
        // A refused card does not end the run; a lost link does.
        if (!set(31, static_cast<qint32>(rs.number(QStringLiteral("FP_Data_11")))) && Is_Lost_Link(link.lastError()))
            throw Lost_Link{};
    }
    if (Check[5]->isChecked()) {
        core::Pause_Pump(100);
        const Variant text = Variant::bstr(name.toStdString());
        if (link.isTQ742E()) {
            // On a TQ742E a failed name ends the run with its own text; on other terminals it is
            // passed over unless the link is lost.
            if (!link.call("SetUserName", {I4(2), I4(link.m), I4(enroll), text})) return fail("下传姓名出错,请重来!");
        } else {
            run.call("SetUserName", {I4(link.m), I4(enroll), text});
        }
    }
    return true;
}

// Deletes the ticked kinds under the row's staff number on the terminal; the database is only
// read.
void Fg_Manage::delMachRow(Run& run, int row)
{
    Mach_Link& link = *run.link;
    const qint32 enroll = enrollOf(*Grid1, row);
    // The enrollment of that number is deleted only while the employee the list showed still
    // carries it: otherwise it may be another person's now.
    if (cn().query(QStringLiteral("SELECT ID FROM HR_Personnel WHERE ID = ? AND Be_Power = 0 AND Per_Code = ?"),
                   {Grid1->text(row, 1).toInt(), enroll})
            .isEmpty()) {
        run.refused << Grid1->text(row, 4).trimmed();
        return;
    }
    for (int k = 0; k < 5; ++k) {
        if (!Check[static_cast<size_t>(k)]->isChecked()) continue;
        // Deletion goes by the read number, as in downloadRow: for the card that is 11, not 31. A
        // kind the terminal refuses to delete is passed over, and the loop goes on.
        const int backup = kKinds[k].backupRead;
        if (link.isTQ742E())
            run.call("DeleteEnrollData", {I4(link.m), I4(enroll), I4(link.m), I4(backup)});
        else
            run.call("DeleteEnrollData", {I4(link.m), I4(enroll), I4(backup)});
    }
    core::Pause_Pump(100);
}

// Clears the ticked kinds in the database only. The employee is found by ID alone, so a staff
// number changed since the list was shown does not cause a refusal here.
void Fg_Manage::delDataRow(Run& run, int row)
{
    const qint32 id = Grid1->text(row, 1).toInt();
    {
        // The employee's kinds go together, waiting for another station's staff write, and only
        // for the employee the list showed, still live.
        db::Transaction tx(cn(), db::WriteLock::Staff, core::Station_Wait_Notice(this));
        if (cn().query(QStringLiteral("SELECT ID FROM HR_Personnel WHERE ID = ? AND Be_Power = 0"), {id}).isEmpty()) {
            run.refused << Grid1->text(row, 4).trimmed();
            return;
        }
        for (int k = 0; k < 5; ++k)
            if (Check[static_cast<size_t>(k)]->isChecked())
                cn().execute(QStringLiteral("UPDATE HR_Personnel SET FP_%1 = 0 WHERE ID = ?").arg(QString::fromLatin1(kKinds[k].suffix)),
                             {id});
        tx.commit();
    }
    // Runs after the commit and its lock are done, so the grid changes only when the database has.
    for (int k = 0; k < 5; ++k)
        if (Check[static_cast<size_t>(k)]->isChecked()) Grid1->setText(row, kKinds[k].gridCol, QStringLiteral("0"));
}

} // namespace tessaly::terminals
