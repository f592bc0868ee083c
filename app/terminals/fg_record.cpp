#include "app/terminals/fg_record.h"

#include "app/core/busy_window.h"
#include "app/core/helpers.h"
#include "app/core/station_wait.h"
#include "app/core/mainwindow/sys_main.h"
#include "app/core/pause_pump.h"
#include "app/core/rights.h"
#include "app/core/state.h"
#include "app/core/terminal_guard.h"
#include "app/core/window_helpers.h"
#include "app/terminals/fg_settime.h"
#include "app/terminals/mach_link.h"
#include "app/terminals/pending_collection.h"
#include "app/terminals/punch_store.h"
#include "app/terminals/texts.h"
#include "platform/db/schema.h"
#include "platform/ui/prompts.h"
#include "tessaly/automation/dispatch.h"
#include "tessaly/grid/flex_grid.h"

#include <QApplication>
#include <QColor>
#include <QDate>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <algorithm>
#include <cstdio>
#include <map>

namespace tessaly::terminals {

using automation::Variant;
using core::u8;

namespace {

int lang() { return core::state().Language_No == 0 ? 0 : 1; }

const char* const kHeadings[2][7] = {{"姓名", "工号", "部门", "考勤机编号", "日期时间", "出入模式", "考勤状态"},
                                     {"Name", "Staff No.", "Dept", "Dev. No", "Date Time", "In/Out Mode", "State"}};
const int kWidths[7] = {70, 70, 90, 90, 150, 100, 100};

QString describe(const std::exception& e)
{
    if (auto* d = dynamic_cast<const db::DbError*>(&e)) return d->description();
    if (auto* a = dynamic_cast<const core::AppError*>(&e)) return a->description();
    return QString::fromUtf8(e.what());
}

// Both controls refuse a log read of an empty store with ERR_LOG_END: there is nothing to
// collect, which is no failure.
constexpr qint32 kEmptyStore = 6;

QString nowText() { return core::Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// Grid1's place below Grid2; while Lab_Pending shows, Grid1 starts below it.
constexpr int kListTop = 216;

} // namespace

Fg_Record::Fg_Record(core::Sys_Main& main, QWidget* parent, bool silent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      main_(main), silent_(silent)
{
    setObjectName(QStringLiteral("Fg_Record"));
    setFixedSize(780, 540);
    Toolbar1 = new core::Indexed_Toolbar(13, {1, 6, 8, 11}, [this](int i) { Toolbar1_ButtonClick(i); }, this);
    Toolbar1->setGeometry(0, 0, width(), 58);
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (int hidden : {9, 10}) Toolbar1->setButtonVisible(hidden, false);
    const QStyle* st = QApplication::style();
    const std::pair<int, QStyle::StandardPixmap> icons[] = {
        {2, QStyle::SP_ArrowUp},          {3, QStyle::SP_FileDialogListView}, {4, QStyle::SP_DriveFDIcon},
        {5, QStyle::SP_DialogResetButton}, {7, QStyle::SP_BrowserReload},      {12, QStyle::SP_DialogYesButton},
        {13, QStyle::SP_DialogNoButton}};
    for (const auto& [i, icon] : icons) Toolbar1->setButtonIcon(i, st->standardIcon(icon));

    Grid2 = new grid::FlexGrid(this);
    Grid2->setObjectName(QStringLiteral("Grid2"));
    Grid2->setGeometry(4, 62, width() - 8, 150);
    Grid2->setReadOnly(true);
    connect(Grid2, &grid::FlexGrid::cellClicked, this, [this](int r, int c) { Grid2_Click(r, c); });

    Grid1 = new grid::FlexGrid(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setGeometry(4, kListTop, width() - 8, height() - kListTop - 4);
    Grid1->setReadOnly(true);

    Lab_Pending = new QLabel(this);
    Lab_Pending->setObjectName(QStringLiteral("Lab_Pending"));
    Lab_Pending->setGeometry(6, kListTop, width() - 12, 20);
    Lab_Pending->setWordWrap(true);
    Lab_Pending->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Lab_Pending->setStyleSheet(QStringLiteral("color: #c00000;"));
    Lab_Pending->hide();

    Pic_1 = new QFrame(this);
    Pic_1->setObjectName(QStringLiteral("Pic_1"));
    Pic_1->setFrameShape(QFrame::Box);
    Pic_1->setAutoFillBackground(true);
    Pic_1->setGeometry((width() - 400) / 2, 260, 400, 120);
    Pic_1_Label = new QLabel(Pic_1);
    Pic_1_Label->setGeometry(10, 6, 380, 24);
    Pic_1_Label->setAlignment(Qt::AlignCenter);
    Bar1 = new QProgressBar(Pic_1);
    Bar1->setGeometry(10, 36, 270, 20);
    Bar1->setTextVisible(false);
    Label7 = new QLabel(Pic_1);
    Label7->setGeometry(286, 36, 108, 20);
    Bar2 = new QProgressBar(Pic_1);
    Bar2->setGeometry(10, 70, 270, 20);
    Bar2->setTextVisible(false);
    Label1 = new QLabel(Pic_1);
    Label1->setGeometry(286, 70, 108, 20);
    core::Keep_Look_When_Disabled(*Pic_1);
    Pic_1->hide();
    Form_Load();
}

Fg_Record::~Fg_Record() = default;

void Fg_Record::showError(const QString& text)
{
    if (!silent_) ui::prompts().message(text, ui::Icon::Critical, ui::Buttons::Ok, this);
}

void Fg_Record::Form_Load()
{
    core::Apply_Main_Icon(*this);
    setWindowTitle(Lang("考勤屏", "T&A Screen"));
    const std::pair<int, std::pair<const char*, const char*>> captions[] = {
        {2, {"上传新记录", "Upload New Log"}},       {3, {"上传所有记录", "Upload All Log"}},
        {4, {"上传U盘记录", "Upload U-Disk Log"}},   {5, {"清除机器旧记录", "Clear Terminal Old Log"}},
        {7, {"定时上传时间", "Timing Upload"}},     {12, {"全选", "All"}},
        {13, {"取消", "Cancel"}}};
    for (const auto& [i, t] : captions) Toolbar1->setCaption(i, Lang(t.first, t.second));
    Pic_1_Label->setText(Lang("正在处理,请稍候......", "Processing, please wait......"));

    // The duplicate test of every stored punch needs this index; a failure only costs speed.
    if (auto& cn = core::state().Cn_Main) {
        try {
            db::createMissingIndexes(*cn, *db::findTable(db::mainTables(), QStringLiteral("TA_Record_Info")));
        } catch (...) {
        }
        Pending_Collections::Create_Table(*cn);
    }

    Grid1->setCols(8);
    Grid1->setRows(1);
    Grid1->setFixedRows(1);
    Grid1->setColumnWidth(0, 0);
    for (int k = 0; k < 7; ++k) {
        Grid1->setText(0, k + 1, u8(kHeadings[lang()][k]));
        Grid1->setColumnWidth(k + 1, kWidths[k]);
    }
    Load_Mach();
    if (!silent_) Show_Pending();
}

void Fg_Record::Show_Pending()
{
    std::vector<Pending_Collections::Entry> entries;
    try {
        if (auto& cn = core::state().Cn_Main) entries = Pending_Collections(*cn).List();
    } catch (...) {
        // Without the table there is nothing to show; the next collection reports the database.
    }
    const auto pending = [&](qint32 name) {
        return std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.Mach_Name == name; });
    };
    for (int col = 1; col < Grid2->cols(); ++col)
        Grid2->setForeColor(3, col, 3, col, pending(core::To_Lng(Grid2->text(3, col))) ? QColor(Qt::red) : QColor());
    QStringList lines, numbers;
    for (const auto& e : entries) {
        const QString reason = !e.Fail_Reason.isEmpty() ? e.Fail_Reason : Lang("采集中断或仍在进行", "collection cut off or still running");
        lines << (lang() == 0 ? u8("考勤机 %1: %2 读取的记录未能保存 (%3)。下次采集将重新读取其全部记录。")
                              : QStringLiteral("Terminal %1: punches read at %2 were not stored (%3). Its next collection reads all "
                                               "its punches."))
                     .arg(e.Mach_Name)
                     .arg(e.Fail_Time, reason);
        numbers << QString::number(e.Mach_Name);
    }
    QString shown = lines.join(QLatin1Char('\n'));
    if (lines.size() > 2)
        shown = lines.first() + QLatin1Char('\n') +
                (lang() == 0 ? u8("考勤机 %1 也在等待重新采集其全部记录。") : QStringLiteral("Terminals %1 wait for the same."))
                    .arg(numbers.mid(1).join(QStringLiteral(", ")));
    Lab_Pending->setText(shown);
    Lab_Pending->setToolTip(lines.join(QLatin1Char('\n')));
    Lab_Pending->setVisible(!lines.isEmpty());
    int notice = 0;
    if (!lines.isEmpty()) {
        // As many lines as the text needs, up to five; the tool tip holds the rest.
        notice = std::min(Lab_Pending->heightForWidth(Lab_Pending->width()), 5 * Lab_Pending->fontMetrics().lineSpacing() + 4);
        Lab_Pending->resize(Lab_Pending->width(), notice);
        notice += 4;
    }
    Grid1->setGeometry(4, kListTop + notice, width() - 8, height() - kListTop - notice - 4);
}

void Fg_Record::Load_Mach()
{
    Grid2->setRedraw(false);
    Grid2->setCols(1);
    Grid2->setRows(5);
    Grid2->setColumnWidth(0, 0);
    Grid2->setRowHeight(0, 0);
    Grid2->setRowHeight(1, 20);
    Grid2->setRowHeight(2, 50);
    Grid2->setRowHeight(3, 20);
    Grid2->setRowHeight(4, 40);
    Grid2->registerImage(QStringLiteral("Mach_1"), QImage(core::state().App_Dir + QStringLiteral("Mach.gif")));
    try {
        for (const Mach_Row& r : Read_Live_Machs()) {
            const int col = Grid2->cols();
            Grid2->setCols(col + 1);
            Grid2->setColumnWidth(col, 100);
            Grid2->setCellType(1, col, 1, col, grid::CellType::CheckBox);
            Grid2->setCellType(2, col, 2, col, grid::CellType::Image);
            Grid2->setText(1, col, QStringLiteral("0"));
            Grid2->setText(2, col, QStringLiteral("Mach_1"));
            // The hidden row 0 carries the terminal's ID: the column collects that terminal.
            Grid2->setText(0, col, QString::number(r.ID));
            Grid2->setText(3, col, QString::number(r.Mach_Name));
            Grid2->setText(4, col, r.Mach_Remark);
            Grid2->setAlignment(1, col, 4, col, grid::Align::Center);
            Grid2->setWordWrap(4, col, 4, col, true);
        }
    } catch (const std::exception& e) {
        showError(describe(e));
    }
    Grid2->setRedraw(true);
}

void Fg_Record::Grid2_Click(int row, int col)
{
    if (row < 1 || col < 1 || col >= Grid2->cols()) return;
    Grid2->setText(1, col, Grid2->text(1, col) == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1"));
}

void Fg_Record::Tick_All(bool ticked)
{
    for (int col = 1; col < Grid2->cols(); ++col) Grid2->setText(1, col, ticked ? QStringLiteral("1") : QStringLiteral("0"));
}

int Fg_Record::Ticked_Count() const
{
    int n = 0;
    for (int col = 1; col < Grid2->cols(); ++col)
        if (Grid2->text(1, col) == QLatin1String("1")) ++n;
    return n;
}

void Fg_Record::Toolbar1_ButtonClick(int index)
{
    switch (index) {
    case 2: buttonCollect(false); break;
    case 3: buttonCollect(true); break;
    case 4: CJ_Record_For_U(); break;
    case 7: {
        Fg_SetTime w(main_, this);
        ui::prompts().showModal(w);
        break;
    }
    case 12: Tick_All(true); break;
    case 13: Tick_All(false); break;
    default: break; // 5 clears nothing
    }
}

void Fg_Record::buttonCollect(bool all)
{
    const auto warn = [this](const QString& text) { ui::prompts().message(text, ui::Icon::Warning, ui::Buttons::Ok, this); };
    if (Ticked_Count() == 0) {
        warn(all ? Lang("请选择要上传所有记录的考勤机.", "Please select terminal!")
                 : Lang("请选择要上传新记录的考勤机.", "Please select terminal."));
        return;
    }
    QStringList refused;
    const bool asked = core::Guarded(this, [&] {
        for (int col = 1; col < Grid2->cols(); ++col) {
            const bool granted = core::Mach_Power(shownMach(col).id, 1);
            if (!granted && Grid2->text(1, col) == QLatin1String("1")) refused << Grid2->text(3, col);
        }
    });
    if (!asked) return;
    if (!refused.isEmpty()) {
        warn(refused.join(QLatin1Char('-')) + Lang(" - 没有使用的权限!", " - Right Limited!"));
        return;
    }
    if (core::Terminal_Guard::busy()) {
        warn(core::Terminal_Busy_Text());
        return;
    }
    if (all)
        CJ_Record_All();
    else
        CJ_Record();
    if (refused_) return; // the terminals shown are no longer those stored: nothing was collected
    if (skippedDates_ > 0)
        warn(lang() == 0 ? u8("有 [ ") + QString::number(skippedDates_) + u8(" ] 条记录日期无效,已跳过!")
                         : QStringLiteral("[ ") + QString::number(skippedDates_) + QStringLiteral(" ] record(s) with invalid date skipped!"));
    const int k = Ticked_Count();
    if (k > 0)
        warn(lang() == 0 ? u8("有 [ ") + QString::number(k) + (all ? u8(" ] 台考勤机上传所有记录失败!") : u8(" ] 台考勤机上传新记录失败!"))
                         : QStringLiteral("terminal [ ") + QString::number(k) + QStringLiteral(" ] is/are failed!"));
    ui::prompts().message(all ? Lang("上传考勤机所有记录完成!", "Upload done!") : Lang("上传考勤机新记录完成!", "Upload done!"),
                          ui::Icon::Information, ui::Buttons::Ok, this);
}

void Fg_Record::beginRun(int bar2Max)
{
    // The whole window, and it cannot be closed while the run lasts.
    busy_ = std::make_unique<core::Busy_Window>(*this);
    Pic_1->show();
    Pic_1->raise();
    Bar1->setVisible(true);
    Bar2->setVisible(true);
    Label7->setVisible(true);
    Label1->setVisible(true);
    Bar1->setMaximum(std::max(1, Grid2->cols() - 1));
    Bar1->setValue(0);
    Label7->setText(QStringLiteral("0/%1").arg(Grid2->cols() - 1));
    Bar2->setMaximum(std::max(1, bar2Max));
    Bar2->setValue(0);
    Label1->setText(QStringLiteral("0/%1").arg(bar2Max));
    Grid1->setRedraw(false);
    Grid1->setRows(1);
}

void Fg_Record::endRun()
{
    core::Close_Txt();
    Grid1->fitAllColumns();
    Grid1->setColumnWidth(0, 0);
    Grid1->setRedraw(true);
    Pic_1->hide();
    Bar1->setVisible(true);
    Bar2->setVisible(true);
    Label7->setVisible(true);
    Label1->setVisible(true);
    busy_.reset();
}

void Fg_Record::advanceBar2()
{
    // A hidden window (the automatic collection) shows no progress.
    if (!isVisible() || Bar2->value() >= Bar2->maximum()) return;
    Bar2->setValue(Bar2->value() + 1);
    Label1->setText(QStringLiteral("%1/%2").arg(Bar2->value()).arg(Bar2->maximum()));
}

void Fg_Record::addListRow(const Punch& p, const QString& name, const QString& dept, qint32 state, const QString& inOutText)
{
    Grid1->addRow({name, QString::number(p.Per_Code), dept, QString::number(p.Mach_Name), p.Date_Time, inOutText, State_Text(state)});
    // The list shows itself every tenth row while a long run goes on. Each showing lays the
    // whole list out again, so a long list shows itself at most four times a second, and a
    // hidden window (the automatic collection) never.
    if (Grid1->rows() % 10 == 0 && isVisible()) {
        if (Grid1->rows() > 1000 && drawClock_.isValid() && drawClock_.elapsed() < 250) return;
        drawClock_.start();
        Grid1->setActiveCell(Grid1->rows() - 1, 1);
        Grid1->setRedraw(true);
        Grid1->setRedraw(false);
    }
}

void Fg_Record::CJ_Record() { collect(false); }
void Fg_Record::CJ_Record_All() { collect(true); }

void Fg_Record::collect(bool all)
{
    core::Terminal_Guard guard;
    if (!guard.held()) {
        if (!silent_) ui::prompts().message(core::Terminal_Busy_Text(), ui::Icon::Warning, ui::Buttons::Ok, this);
        return;
    }
    skippedDates_ = 0;
    refused_ = false;
    beginRun(Ticked_Count());
    QString error;
    try {
        auto& cn = core::state().Cn_Main;
        if (!cn) throw db::DbError(db::notOpenText());
        // Every ticked terminal as the strip shows it, before any is asked for punches: a column
        // whose terminal another station deleted, renumbered or replaced since the strip was
        // filled would store punches under a number the operator never ticked.
        std::map<int, Mach_Row> rows;
        {
            db::Transaction check(*cn, db::WriteLock::Punches, core::Station_Wait_Notice(this));
            for (int col = 1; col < Grid2->cols(); ++col)
                if (Grid2->text(1, col) == QLatin1String("1")) rows.emplace(col, Read_Shown_Mach(shownMach(col)));
            check.commit();
        }
        Punch_Store store(*cn);
        Pending_Collections pending(*cn);
        for (int col = 1; col < Grid2->cols(); ++col) {
            if (const auto it = rows.find(col); it != rows.end()) collectColumn(col, it->second, all, store, pending);
            Bar1->setValue(std::min(Bar1->maximum(), col));
            Label7->setText(QStringLiteral("%1/%2").arg(col).arg(Grid2->cols() - 1));
        }
    } catch (const db::DbError& e) {
        refused_ = e.changed();
        error = e.description();
    } catch (const std::exception& e) {
        error = describe(e);
    }
    endRun();
    if (refused_) {
        // Nothing was collected; the strip shows the terminals as they are now, none ticked.
        showError(error);
        Load_Mach();
        if (!silent_) Show_Pending();
        return;
    }
    if (!silent_) Show_Pending();
    if (!error.isEmpty()) showError(error);
}

Shown_Mach Fg_Record::shownMach(int col) const
{
    return {Grid2->text(0, col).toInt(), Grid2->text(3, col), Grid2->text(4, col)};
}

void Fg_Record::collectColumn(int col, const Mach_Row& row, bool all, Punch_Store& store, Pending_Collections& pending)
{
    const auto untick = [&] { Grid2->setText(1, col, QStringLiteral("0")); };
    Mach_Link link(main_);
    if (link.Open_Mach(row, {.setComPort = true}) != Open_Outcome::Opened) return; // stays ticked
    const Variant m = I4(link.m);
    core::Pause_Pump(100);
    if (!link.call("SetDeviceTime", {m})) return; // the link's end unlocks and closes
    core::Pause_Pump(100);
    link.control()->putProperty("ReadMark", B(true));
    qint32 n = 0;
    if (!link.call("GetDeviceStatus", {m, I4(6), Variant::refI4(&n)})) return;
    // A terminal whose punches were read but not stored is read whole until a collection of it
    // succeeds: its punches are no longer new on the terminal.
    const qint64 seen = pending.Newest(link.m);
    const bool whole = all || seen > 0;
    if (!whole && n == 0) {
        link.Unlock_Close();
        untick();
        return;
    }
    // The read of new punches makes the terminal mark them read: the terminal is written down
    // first, so a failure from here on never loses them.
    qint64 ownMark = 0;
    if (!whole) {
        // A write beside another station's collection: it waits, shown, as the storing does.
        db::Transaction marking(*core::state().Cn_Main, db::WriteLock::Punches, core::Station_Wait_Notice(this));
        ownMark = pending.Mark(link.m, nowText());
        marking.commit();
    }
    const char* read = whole ? "ReadAllGLogData" : "ReadGeneralLogData";
    core::Pause_Pump(500);
    bool empty = false;
    if (!link.call(read, {m})) {
        empty = link.lastError() == kEmptyStore;
        if (!empty) {
            core::Pause_Pump(500);
            if (!link.call(read, {m})) {
                const qint32 code = link.lastError();
                empty = code == kEmptyStore;
                if (!empty) {
                    const QString name = core::Get_Err_Name(code);
                    pending.Failed(link.m, nowText(),
                                   Lang("读取记录失败", "Reading the punches failed") + QStringLiteral(" (") +
                                       (name.isEmpty() ? QString::number(code) : name) + QLatin1Char(')'),
                                   ownMark != 0);
                    return; // stays ticked
                }
            }
        }
    }
    if (empty) {
        // Nothing to collect, and nothing was marked read. Another station may have written the
        // terminal down since this collection began and be reading or storing its punches: its
        // mark stays, and a storing under way ends first.
        db::Transaction clearing(*core::state().Cn_Main, db::WriteLock::Punches, core::Station_Wait_Notice(this));
        pending.Clear_Seen(link.m, seen, ownMark);
        clearing.commit();
        link.Unlock_Close();
        untick();
        return;
    }
    Bar2->setMaximum(whole ? 100 : std::max(1, n));
    Bar2->setValue(0);
    Label1->setText(QStringLiteral("0/%1").arg(whole ? 100 : n));

    auto& cn = *core::state().Cn_Main;
    const char* next = whole ? "GetAllGLogData" : "GetGeneralLogData";
    const bool e = link.isTQ742E();
    bool walked = true;
    try {
        // The terminal's punches go in as one transaction, committed when the walk ends, an
        // early end included; a database failure rolls back this terminal's punches only. The
        // Staff lock keeps each staff number on the employee the batch finds carrying it.
        db::Transaction transaction(cn, db::WriteLocks{db::WriteLock::Punches, db::WriteLock::Staff},
                                    core::Station_Wait_Notice(this));
        // Listed as they are stored, a batch at a time.
        Punch_Batch batch(store, [this](const Punch& p, const Stored_Punch& s) {
            addListRow(p, s.Per_Name, s.Dept_Name, s.R_State, In_Out_Text(p.In_Out));
        });
        for (qint64 k = 0; whole || k < n; ++k) {
            qint32 terminal = 0, enroll = 0, inOut = 0, verify = 0, y = 0, mo = 0, d = 0, h = 0, mi = 0;
            const bool got = e ? link.call(next, {m, Variant::refI4(&terminal), Variant::refI4(&enroll), Variant::refI4(&inOut),
                                                  Variant::refI4(&verify), Variant::refI4(&y), Variant::refI4(&mo), Variant::refI4(&d),
                                                  Variant::refI4(&h), Variant::refI4(&mi)})
                               : link.call(next, {m, Variant::refI4(&enroll), Variant::refI4(&verify), Variant::refI4(&inOut),
                                                  Variant::refI4(&y), Variant::refI4(&mo), Variant::refI4(&d), Variant::refI4(&h),
                                                  Variant::refI4(&mi)});
            if (!got) {
                walked = whole; // the end of "all" punches is the normal end
                break;
            }
            if (k % 64 == 63) core::Pause_Pump(0);
            if (whole && isVisible() && Bar2->value() >= Bar2->maximum()) Bar2->setValue(0);
            // The terminal has marked these logs read: a punch without a real date is skipped and
            // counted, so the rest of this terminal and of the run are not lost.
            const QDate date(y, mo, d);
            const QTime time(h, mi, 0);
            if (!date.isValid() || !time.isValid()) {
                ++skippedDates_;
                advanceBar2();
                continue;
            }
            Punch p;
            p.Mach_Name = link.m;
            p.Per_Code = enroll;
            p.In_Out = Map_In_Out(e, inOut);
            p.FP_Mode = Map_Verify(verify);
            char text[24];
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:00", y, mo, d, h, mi);
            p.Date_Time = QString::fromLatin1(text);
            batch.Add(p);
            advanceBar2();
        }
        batch.Flush();
        // Every punch the read handed over is stored with this commit; a mark another station
        // wrote since this read began stays for that station's read.
        if (walked) pending.Clear_Seen(link.m, seen, ownMark);
        transaction.commit();
    } catch (const std::exception& x) {
        // Rolled back by now: the terminal stays written down, with the reason.
        pending.Failed(link.m, nowText(), describe(x), ownMark != 0);
        throw;
    }
    if (!walked) {
        pending.Failed(link.m, nowText(), Lang("考勤机未交出全部新记录", "The terminal handed over fewer punches than it counted"),
                       ownMark != 0);
        return; // stays ticked; the link's end unlocks and closes
    }
    core::Pause_Pump(0);
    core::Pause_Pump(100);
    if (!all) link.call("EmptySuperLogData", {m});
    core::Pause_Pump(100);
    core::Pause_Pump(0);
    link.Unlock_Close();
    untick();
}

void Fg_Record::Collect_Step(core::Sys_Main& main)
{
    if (core::Terminal_Guard::busy()) return; // due again at a later tick
    Fg_Record w(main, nullptr, true);
    w.Tick_All(true);
    w.CJ_Record();
}

} // namespace tessaly::terminals
