/*
 * Keeps a grid of the live rows of Mach_Info and turns toolbar presses into operations on the
 * selected terminal. Toolbar1_ButtonClick is the gate: it looks the index up in kButtons, asks for
 * a selected row, checks the right for that terminal and then dispatches. Connection test,
 * clearing and initialising follow one order: take a Terminal_Guard, show the Busy panel, open a
 * Mach_Link, call the terminal, close the link, then report. Adding and modifying run the
 * Fg_Mach_A_U editor and refill the grid, while deleting marks the database row and drops the grid
 * row. The three window openers are static and so shared by all instances.
 */
#include "app/terminals/fg_mach.h"

#include "app/core/busy_window.h"
#include "app/core/mainwindow/sys_main.h"
#include "app/core/pause_pump.h"
#include "app/core/rights.h"
#include "app/core/state.h"
#include "app/core/station_wait.h"
#include "app/core/terminal_guard.h"
#include "app/core/window_helpers.h"
#include "app/terminals/fg_mach_a_u.h"
#include "app/terminals/mach_link.h"
#include "app/terminals/texts.h"
#include "platform/ui/prompts.h"
#include "tessaly/grid/flex_grid.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <optional>

namespace tessaly::terminals {

using automation::Variant;
using core::u8;

namespace {

// Held in a function-local static, so the opener exists from the first call on, whether that is a
// setter or a click. Until a setter fills it, the std::function is empty and tests false, which
// the callers check before calling it.
Fg_Mach::Terminal_Window& manageWindow()
{
    static Fg_Mach::Terminal_Window w;
    return w;
}
Fg_Mach::Terminal_Window& bellWindow()
{
    static Fg_Mach::Terminal_Window w;
    return w;
}
Fg_Mach::Terminal_Window& lockWindow()
{
    static Fg_Mach::Terminal_Window w;
    return w;
}

void warn(QWidget* parent, const QString& text) { ui::prompts().message(text, ui::Icon::Warning, ui::Buttons::Ok, parent); }
void inform(QWidget* parent, const QString& text) { ui::prompts().message(text, ui::Icon::Information, ui::Buttons::Ok, parent); }
bool ask(QWidget* parent, const QString& text) { return ui::prompts().confirm(text, ui::Icon::Question, parent); }

// The texts of the columns 2..13.
const char* const kHeadings[2][12] = {
    {"机器编号", "机器类型", "机器型号", "通讯方式", "通讯端口", "波特率", "TCP/IP端口", "TCP/IP通讯密码", "IP地址", "电话号码",
     "拨号时间(秒)", "备注"},
    {"Dev. No", "Dev.Type", "Dev.Model", "Comm.Mode", "COM", "Baud Rate", "TCP/IP Port", "Comm.Password", "IP Address",
     "Tel. No", "Dial Time(Sec)", "Remark"}};

// The index is the toolbar position. Both arrays are indexed by lang(): 0 is the Chinese text, 1
// the English one. select is the message shown when no row is selected.
struct Button_Text {
    int index;
    const char* caption[2];
    const char* select[2];
};
// Position 2 has null select texts because adding needs no row; Toolbar1_ButtonClick must leave
// for it before select is read. Positions 1, 5, 7 and 9 have no entry, so a click reported for
// them is ignored.
const Button_Text kButtons[] = {
    {2, {"添加考勤机", "Append"}, {nullptr, nullptr}},
    {3, {"修改考勤机", "Modify"}, {"请选择一台考勤机来修改!", "Please select terminal!"}},
    {4, {"删除考勤机", "Delete"}, {"请选择一台考勤机来删除!", "Please select terminal!"}},
    {6, {"测试连接和校时", "Communication"}, {"请选择要测试连接和校对机器时钟的考勤机!", "Please select terminal!"}},
    {8, {"清除管理员", "Clear Admin"}, {"请选择要清除管理员的考勤机!", "Please select terminal!"}},
    {10, {"初始化机器", "Initialization"}, {"请选择要初始化的考勤机!", "Please select terminal!"}},
    {11, {"设置响铃时间", "Set Alarm Clock"}, {"请选择要设置响铃时间的考勤机!", "Please select terminal!"}},
    {12, {"开锁设置", "Lock Control"}, {"请选择要开锁设置的考勤机!", "Please select terminal!"}},
};

// Folds Language_No into an index for the two-element text arrays: 0 stays 0 and any other value,
// 2 for example, becomes 1, so the index cannot run past the end.
int lang() { return core::state().Language_No == 0 ? 0 : 1; }

// Another terminal operation holds the controls: refused with the busy text.
bool refuseWhenBusy(QWidget* parent, const core::Terminal_Guard& guard)
{
    // The caller owns the guard and must keep it alive for the whole operation; here it is just
    // asked. A true result tells the caller to leave before touching the terminal.
    if (guard.held()) return false;
    warn(parent, core::Terminal_Busy_Text());
    return true;
}

// The connection of Clear_Admin and Init_Mach (a refused open is closed as well); a failure shows
// the action's message and answers false.
bool openOrWarn(QWidget* parent, Mach_Link& link, qint32 id, const QString& usbText, const QString& notFoundText)
{
    // The connection settings are read by ID at this moment and not taken from the grid, whose
    // texts may be old and whose password is masked.
    switch (link.Open_Mach(Read_Mach_By_ID(id, false), {.setComPort = true, .closeOnOpenFailure = true})) {
    case Open_Outcome::Opened: return true;
    case Open_Outcome::Usb_Disk: warn(parent, usbText); return false;
    case Open_Outcome::Not_Found: warn(parent, notFoundText); return false;
    case Open_Outcome::Failed: warn(parent, Lang("连通失败!", "Communicate unsuccessfully!")); return false;
    }
    // Reached just for a value outside the four cases above, which then counts as not opened.
    return false;
}

} // namespace

// Setting an opener replaces the previous one, and setting an empty function turns the entry off
// again.
void Fg_Mach::Set_Manage_Window(Terminal_Window open) { manageWindow() = std::move(open); }
void Fg_Mach::Set_Bell_Window(Terminal_Window open) { bellWindow() = std::move(open); }
void Fg_Mach::Set_Lock_Window(Terminal_Window open) { lockWindow() = std::move(open); }

// While an operation runs the whole window is disabled, cannot be closed and shows the panel;
// every exit restores it.
struct Fg_Mach::Busy {
    Fg_Mach& w;
    core::Busy_Window busy;
    // The member busy is constructed before this body runs, so the window is already held when the
    // panel appears. raise() is needed because the panel lies over the grid, a sibling widget.
    explicit Busy(Fg_Mach& window) : w(window), busy(window)
    {
        w.Pic_1_Label->setText(Lang("正在处理,请稍候......", "Processing, please wait......"));
        w.Pic_1->show();
        w.Pic_1->raise();
    }
    ~Busy() { end(); }
    // May run twice: Test_Link ends the busy state early, and the destructor calls this again.
    // Hiding a hidden panel changes nothing, and busy.end() has to accept the repeat as well.
    void end()
    {
        w.Pic_1->hide();
        busy.end();
    }
};

Fg_Mach::Fg_Mach(core::Sys_Main& main, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      main_(main)
{
    setObjectName(QStringLiteral("Fg_Mach"));
    setFixedSize(760, 460);
    Toolbar1 = new core::Indexed_Toolbar(12, {1, 5, 7, 9}, [this](int i) { Toolbar1_ButtonClick(i); }, this);
    Toolbar1->setGeometry(0, 0, width(), 58);
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    const QStyle* st = QApplication::style();
    const std::pair<int, QStyle::StandardPixmap> icons[] = {
        {2, QStyle::SP_FileDialogNewFolder}, {3, QStyle::SP_FileDialogDetailedView}, {4, QStyle::SP_TrashIcon},
        {6, QStyle::SP_BrowserReload},       {8, QStyle::SP_DialogResetButton},      {10, QStyle::SP_DialogDiscardButton},
        {11, QStyle::SP_MediaVolume},        {12, QStyle::SP_DialogApplyButton}};
    // Some standard icons come only small (the bell): they are scaled up to the toolbar's size so
    // that every caption sits on one line.
    const QSize size = Toolbar1->iconSize();
    // actualSize answers with the largest picture the icon has up to 256 pixels. With a toolbar
    // size of 24, an icon that comes only at 16 is enlarged to 24, while one that offers 32 is
    // left as it is. An icon with no picture gives an empty size and is passed on unscaled.
    for (const auto& [i, icon] : icons) {
        QIcon shown = st->standardIcon(icon);
        const QSize largest = shown.actualSize(QSize(256, 256));
        if (largest.height() < size.height() && !largest.isEmpty())
            shown = QIcon(shown.pixmap(largest).scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        Toolbar1->setButtonIcon(i, shown);
    }

    Grid1 = new grid::FlexGrid(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setGeometry(4, 62, width() - 8, height() - 66);
    Grid1->setReadOnly(true);
    // Column 0 is a narrow margin, column 1 the hidden ID, and columns 2 to 13 take the twelve
    // headings. Load_List and the code that reads the ID and number back depend on these
    // positions.
    Grid1->setCols(14);
    Grid1->setRows(1);
    Grid1->setFixedRows(1);
    connect(Grid1, &grid::FlexGrid::cellClicked, this, [this](int, int) { Grid1_Click(); });
    connect(Grid1, &grid::FlexGrid::currentCellMoved, this, [this](int) { Grid1_Click(); }); // keys select as a click

    Pic_1 = new QFrame(this);
    Pic_1->setObjectName(QStringLiteral("Pic_1"));
    Pic_1->setFrameShape(QFrame::Box);
    Pic_1->setAutoFillBackground(true);
    // Centred in the fixed window: (760 - 320) / 2 = 220 across and (460 - 60) / 2 = 200 down.
    Pic_1->setGeometry((width() - 320) / 2, (height() - 60) / 2, 320, 60);
    Pic_1_Label = new QLabel(Pic_1);
    Pic_1_Label->setAlignment(Qt::AlignCenter);
    Pic_1_Label->setGeometry(4, 4, 312, 52);
    // The panel is a child of the window that Busy disables, so without this its text would be
    // drawn greyed like the rest.
    core::Keep_Look_When_Disabled(*Pic_1);
    Pic_1->hide();
    // Comes last because it writes to the toolbar and the grid, which must exist by then.
    Form_Load();
}

void Fg_Mach::Form_Load()
{
    core::Apply_Main_Icon(*this);
    setWindowTitle(Lang("连接考勤机", "Connect To Terminal"));
    // The captions follow the language at the time of loading; a later change of Language_No shows
    // once this runs again.
    for (const Button_Text& b : kButtons) Toolbar1->setCaption(b.index, u8(b.caption[lang()]));
    Load_List();
}

// Rebuilds the grid from nothing: cut to the heading row, refill from the database, then size the
// columns. Row positions taken before a call are no longer valid after it.
void Fg_Mach::Load_List()
{
    // Drawing stays off until the last line of the method. The database work runs inside Guarded,
    // so an error there still reaches that line, and the grid shows the rows read so far.
    Grid1->setRedraw(false);
    Grid1->setRows(1);
    Grid1->setText(0, 1, QString());
    for (int k = 0; k < 12; ++k) Grid1->setText(0, k + 2, u8(kHeadings[lang()][k]));
    core::Guarded(this, [&] {
        auto& cn = core::state().Cn_Main;
        // A connection that was never opened is raised as a DbError, so it takes the same way out
        // through Guarded as a failing query.
        if (!cn) throw db::DbError(db::notOpenText());
        // Be_Power = 0 picks the live terminals; deleteMach sets it to 1 to take one off the list.
        db::Recordset rs = cn->query(QStringLiteral("SELECT * FROM Mach_Info WHERE Be_Power = 0 AND Mach_Type = 0 ORDER BY Mach_Name"));
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            // The password is sent to the terminal and so stored as entered; the list masks it.
            const QString password = rs.text(QStringLiteral("Com_Password")).trimmed();
            // The thirteen values fill columns 1 to 13, so their order must match kHeadings
            // shifted by the ID. The mask is six stars whatever the length of the password, and an
            // empty password shows as blank.
            Grid1->addRow({rs.text(QStringLiteral("ID")), rs.text(QStringLiteral("Mach_Name")),
                           Type_Name(static_cast<qint32>(rs.number(QStringLiteral("Mach_Type")))),
                           Model_Name(static_cast<qint32>(rs.number(QStringLiteral("Mach_Model")))),
                           Connent_Name(static_cast<qint32>(rs.number(QStringLiteral("Mach_Connent")))),
                           rs.text(QStringLiteral("Com_Num")), rs.text(QStringLiteral("Com_Bo")),
                           rs.text(QStringLiteral("Com_TX")), password.isEmpty() ? QString() : QStringLiteral("******"),
                           rs.text(QStringLiteral("Com_IP")), rs.text(QStringLiteral("Com_Telephone")),
                           rs.text(QStringLiteral("Mach_Wait")), rs.text(QStringLiteral("Mach_Remark"))});
        }
    });
    Grid1->fitAllColumns();
    // Fitting measures "&" as a mnemonic and may leave a heading wider than its column.
    const QFontMetrics fm(Grid1->font());
    // Takes the widest of the heading and the cells, adds 14 pixels of margin and never narrows
    // the fitted column. A heading of 80 over cells of at most 60 asks for 94, so a column fitted
    // at 85 grows to 94, and one fitted at 100 stays.
    for (int col = 2; col < Grid1->cols(); ++col) {
        int wanted = fm.horizontalAdvance(Grid1->text(0, col));
        for (int row = 1; row < Grid1->rows(); ++row) wanted = std::max(wanted, fm.horizontalAdvance(Grid1->text(row, col)));
        Grid1->setColumnWidth(col, std::max(Grid1->columnWidth(col), wanted + 14));
    }
    // Set after the fitting, which would otherwise widen these columns again. A width of 0 hides
    // the column, but its text can still be read, as is done for the ID.
    Grid1->setColumnWidth(0, 12);
    Grid1->setColumnWidth(1, 0);
    Grid1->setColumnWidth(3, 0);
    Grid1->setRedraw(true);
}

// Row 0 is the heading and so can stand for "none". With three terminals rows() is 4 and 1 to 3
// are valid; a negative or outdated row also becomes 0.
int Fg_Mach::Selected_Row() const
{
    const int row = Grid1->activeRow();
    return row >= 1 && row < Grid1->rows() ? row : 0;
}

void Fg_Mach::Grid1_Click()
{
    const int row = Grid1->activeRow();
    // Widens the current cell to the full row, so the selection shows which terminal the toolbar
    // acts on. The heading row is left alone.
    if (row >= 1) Grid1->selectRange(row, 0, row, Grid1->cols() - 1);
}

void Fg_Mach::Toolbar1_ButtonClick(int index)
{
    const Button_Text* button = nullptr;
    for (const Button_Text& b : kButtons)
        if (b.index == index) button = &b;
    if (!button) return;
    // Adding is decided before the selection and the right are tested, as there is no terminal yet
    // to test them on.
    if (index == 2) {
        addMach();
        return;
    }
    const int row = Selected_Row();
    if (row == 0) {
        warn(this, u8(button->select[lang()]));
        return;
    }
    const qint32 id = Grid1->text(row, 1).toInt();
    bool granted = false;
    // A false result means the check itself failed, which is kept apart from a right that was
    // refused: granted is false in both cases, but just the refusal shows the text below.
    if (!core::Guarded(this, [&] { granted = core::Mach_Power(id, 1); })) return;
    if (!granted) {
        warn(this, Lang("你没有使用的权限!", "Right Limited!"));
        return;
    }
    const QString number = Grid1->text(row, 2);
    switch (index) {
    case 3: modifyMach(row); break;
    case 4: deleteMach(row); break;
    case 6: Test_Link(id); break;
    case 8:
        if (ask(this, lang() == 0 ? u8("你确定要清除考勤机 [ ") + number + u8(" ] ") + u8("所有的管理者?")
                                  : QStringLiteral("Are you sure to delete all Manager?")))
            Clear_Admin(id);
        break;
    case 10:
        // Initialising takes two confirmations, the first on what is lost and the second naming
        // the terminal. A no to either leaves the switch with nothing sent.
        if (!ask(this, Lang("初始化考勤机将把考勤机里全部的记录全部清除,你确定要初始化考勤机吗?",
                            "It will clear all Log on the terminal, are sure to initialize,Are sure to initialize?")))
            break;
        if (!ask(this, lang() == 0 ? u8("你确定要初始化考勤机 [ ") + number + u8(" ] ?")
                                   : QStringLiteral("Are sure to initialize the Dev.No [ ") + number + QStringLiteral(" ] ?")))
            break;
        Init_Mach(id);
        break;
    case 11:
        if (bellWindow()) bellWindow()(main_, id, this);
        break;
    case 12:
        if (lockWindow()) lockWindow()(main_, id, this);
        break;
    default: break;
    }
}

void Fg_Mach::addMach()
{
    {
        // The editor lives in its own block and is gone before the list is refilled.
        Fg_Mach_A_U editor(this);
        editor.setWindowTitle(Lang("添加考勤机", "Append"));
        // This hidden field tells the editor's Save which way to write, so it has to be set before
        // the dialog is shown.
        editor.Text_Add_Up->setText(QStringLiteral("add"));
        ui::prompts().showModal(editor);
    }
    // Refilled after a cancel too, which also brings in changes made at other stations.
    Load_List();
}

void Fg_Mach::modifyMach(int row)
{
    const qint32 id = Grid1->text(row, 1).toInt();
    {
        Fg_Mach_A_U editor(this);
        bool found = false;
        // An error while loading leaves the list as it stands. A terminal that is simply not found
        // opens no dialog but still falls through to Load_List, so its row disappears.
        if (!core::Guarded(this, [&] { found = editor.Load(id); })) return;
        if (found) {
            editor.setWindowTitle(Lang("修改考勤机", "Modify"));
            editor.Text_Add_Up->setText(QStringLiteral("update"));
            ui::prompts().showModal(editor);
        }
    }
    Load_List();
}

// The row is not removed from Mach_Info but marked with Be_Power = 1. The editor deletes such
// marked rows for good when a terminal of the same number is added.
void Fg_Mach::deleteMach(int row)
{
    const QString number = Grid1->text(row, 2);
    const QString question = lang() == 0 ? u8("确定要删除考勤机 [ ") + number + u8(" ] 吗?")
                                         : QStringLiteral("Are you sure to deleting the Dev. No [ ") + number + QStringLiteral(" ] ?");
    if (!ask(this, question)) return;
    const qint32 id = Grid1->text(row, 1).toInt();
    const bool ok = core::Guarded(
        this,
        [&] {
            auto& cn = core::Main_Connection();
            // The commit comes after requireOneRow, so an update that did not hit exactly one row
            // throws first and is not committed.
            db::Transaction t(cn, db::WriteLock::Setup, core::Station_Wait_Notice(this));
            // The terminal the question named: another station may have given the row another
            // number meanwhile, or replaced it by a new terminal of that number.
            db::requireOneRow(cn.execute(QStringLiteral("UPDATE Mach_Info SET Be_Power = 1 WHERE ID = ? AND Mach_Name = ?"),
                                         {id, number.toInt()}));
            t.commit();
        },
        [this] { Load_List(); }); // the terminals as they are now
    if (!ok) return;
    // The grid has not been refilled on this path, so row still points at the deleted terminal.
    Grid1->removeRow(row);
    Grid1_Click(); // the row the grid makes current instead shows selected
    inform(this, Lang("删除完成!", "Deletion done!"));
}

void Fg_Mach::Test_Link(qint32 id)
{
    // Held in an optional so that it can be released before the function ends, ahead of the
    // enrollment window.
    std::optional<core::Terminal_Guard> guard(std::in_place);
    if (refuseWhenBusy(this, *guard)) return;
    const QString failed = Lang("测试连通失败!", "Communicate unsuccessfully!");
    Busy busy(*this);
    bool tested = false;
    // A return inside this body leaves just the lambda. tested becomes true on its last line, so
    // every earlier exit, an exception included, ends the function at the test further down.
    core::Guarded(this, [&] {
        Mach_Link link(main_);
        const Open_Outcome outcome = link.Open_Mach(Read_Mach_By_ID(id, false), {.setComPort = true});
        if (outcome == Open_Outcome::Usb_Disk) {
            warn(this, Lang("该考勤机的通讯方式为 U盘,无法测试连通!", "Communicate unsuccessfully by U-Disk!"));
            return;
        }
        if (outcome != Open_Outcome::Opened) {
            warn(this, failed);
            return;
        }
        // A no skips the clock and goes straight to closing the link; the test then still counts
        // as passed.
        if (ask(this, Lang("是否进行时钟校对?", "If setting the time of device?"))) {
            core::Pause_Pump(100);
            if (!link.call("SetDeviceTime", {I4(link.m)})) {
                // The link is closed before the message, so the connection is not kept while the
                // user reads it.
                link.Unlock_Close();
                warn(this, Lang("校对时钟失败!", "Time Synchronization failed!"));
                return;
            }
        }
        link.Close_Mach();
        tested = true;
    });
    // Ended here and not by the destructor, so the window is usable again while the last question
    // and the enrollment window are open.
    busy.end();
    if (!tested) return;
    const QString done = lang() == 0 ? u8("测试机器连通与校对时钟完成!") + "\n" + u8("是否进入指纹管理?")
                                     : QStringLiteral("Communication and Time Synchronization done; ") + "\n" +
                                           QStringLiteral("Enter into fingerprint management?");
    // The enrollment window takes the guard for each of its own operations.
    guard.reset();
    if (ask(this, done) && manageWindow()) manageWindow()(main_, id, this);
}

void Fg_Mach::Clear_Admin(qint32 id)
{
    core::Terminal_Guard guard;
    if (refuseWhenBusy(this, guard)) return;
    const QString failed = Lang("清除管理者失败!", "Clear unsuccessfully!");
    // Declared after the guard and therefore destroyed before it: the window is restored first,
    // then the controls are given up.
    Busy busy(*this);
    core::Guarded(this, [&] {
        Mach_Link link(main_);
        if (!openOrWarn(this, link, id, Lang("该考勤机的通讯方式为 U盘,无法清除管理者!", "Can't clear when communication is by U-Disk!"),
                        failed))
            return;
        // Has the terminal's user list read first; the GetAllUserID calls below then take the
        // entries from it one at a time.
        if (!link.call("ReadAllUserID", {I4(link.m)})) {
            // Only an empty store (code 6) means no data; a failed link or exchange is a failure
            // (TQ710B reports a user read lost on the link as 7, its buffer released).
            const bool empty = link.lastError() == 6;
            // The error code is taken before this call, since further calls on the link could
            // replace it.
            link.Unlock_Close();
            warn(this, empty ? Lang("考勤机内没有指纹数据!", "No fingerprint data!") : failed);
            return;
        }
        bool deleteFailed = false;
        // Each round fetches one entry and deletes it when it belongs to a manager; the loop ends
        // when GetAllUserID answers false.
        for (;;) {
            qint32 enroll = 0, terminal = 0, backup = 0, privilege = 0, enable = 0;
            core::Pause_Pump(0);
            bool more = false;
            // The TQ742E call has one more output, terminal, between the enrollment and the backup
            // number. The argument lists must keep this order, and the delete below passes the
            // same value back.
            if (link.isTQ742E())
                more = link.call("GetAllUserID", {I4(link.m), Variant::refI4(&enroll), Variant::refI4(&terminal),
                                                  Variant::refI4(&backup), Variant::refI4(&privilege), Variant::refI4(&enable)});
            else
                more = link.call("GetAllUserID", {I4(link.m), Variant::refI4(&enroll), Variant::refI4(&backup),
                                                  Variant::refI4(&privilege), Variant::refI4(&enable)});
            core::Pause_Pump(0);
            if (!more) break;
            // A privilege of 0 marks an ordinary user, who is kept. An entry with privilege 1 goes
            // on to the delete, which names enrollment and backup number together and so addresses
            // the entry just read.
            if (privilege <= 0) continue;
            const bool deleted = link.isTQ742E()
                                     ? link.call("DeleteEnrollData", {I4(link.m), I4(enroll), I4(terminal), I4(backup)})
                                     : link.call("DeleteEnrollData", {I4(link.m), I4(enroll), I4(backup)});
            // A failed delete is remembered and the loop goes on, so one bad entry does not keep
            // the others from being cleared. The failure text then appears once, at the end.
            if (!deleted) deleteFailed = true;
        }
        link.Close_Mach();
        if (deleteFailed)
            warn(this, failed);
        else
            inform(this, Lang("清除管理者完成!", "Clear done!"));
    });
}

void Fg_Mach::Init_Mach(qint32 id)
{
    core::Terminal_Guard guard;
    if (refuseWhenBusy(this, guard)) return;
    Busy busy(*this);
    core::Guarded(this, [&] {
        Mach_Link link(main_);
        if (!openOrWarn(this, link, id,
                        Lang("该考勤机的通讯方式为 U盘,无法初始化机器!", "Can't initialize terminal when communication is by U-Disk!"),
                        Lang("初始化机器失败!", "Initialize terminal unsuccessfully!")))
            return;
        // Pairs the name of the terminal call with the message for its failure, in both languages.
        struct Step {
            const char* member;
            const char* failed[2];
        };
        const Step steps[] = {
            {"EmptyGeneralLogData", {"删除出入记录失败!", "Delete In/Out Log unsuccessfully!"}},
            {"EmptySuperLogData", {"删除管理记录失败!", "Delete Management Log unsuccessfully!"}},
            {"EmptyEnrollData", {"删除指纹记录失败!", "Delete Fingerprint Log unsuccessfully!"}},
        };
        // The steps run in table order and stop at the first failure, with no way back: if
        // EmptySuperLogData fails, the general log is already gone and the enrollments have not
        // been touched.
        for (const Step& s : steps) {
            core::Pause_Pump(100);
            if (!link.call(s.member, {I4(link.m)})) {
                link.Unlock_Close();
                warn(this, u8(s.failed[lang()]));
                return;
            }
        }
        link.Close_Mach();
        inform(this, Lang("初始化完成!", "Initialization done!"));
    });
}

} // namespace tessaly::terminals
