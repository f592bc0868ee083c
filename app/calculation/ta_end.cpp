#include "app/calculation/ta_end.h"
#include "app/calculation/calc_error_text.h"
#include "platform/db/bulk_write.h"
#include "platform/db/loaded_row.h"
#include "app/calculation/ordered_work.h"
#include "app/calculation/run_inputs.h"
#include "app/calculation/text_pool.h"
#include "app/calculation/ta_end_view.h"
#include "app/core/busy_window.h"
#include "app/core/state.h"
#include "app/core/station_wait.h"
#include "app/core/window_helpers.h"
#include "platform/ui/pickers.h"
#include "platform/ui/prompts.h"
#include "tessaly/grid/flex_grid.h"

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QTreeWidget>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <unordered_map>

namespace tessaly::calculation {

using core::u8;

namespace {

int tw(int twips) { return twips / 15; }

struct Texts {
    const char* caption;
    const char* run;
    const char* find;
    const char* all;
    const char* none;
    const char* range;
    const char* subtotal;
    const char* total;
    const char* wrongTime;
    const char* tooLong;
    const char* noStaff;
    const char* tooManyTypes;
};
const Texts kTexts[2] = {
    {"考勤统计报表", "查找计算考勤结果", "查找员工", "全选", "取消", "日期", "小计:", "合计:", "日期段错误!",
     "日期段错误!不能跨越两个以上的月份", "请选择员工!", "请假类型不能超过14种!"},
    {"Attendance Stat. Report", "Search", "Search Staff", "All", "Cancel", "Time Range", "Subtotal", "Total",
     "Wrong time!", "Wrong time! The range don't reach as two months", "Please select staff!",
     "No more than 14 leave types allowed!"},
};
const Texts& texts() { return kTexts[core::state().Language_No == 0 ? 0 : 1]; }

class Stopwatch {
public:
    double lap()
    {
        const auto now = std::chrono::steady_clock::now();
        const double s = std::chrono::duration<double>(now - start_).count();
        start_ = now;
        return s;
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

QDate qdateOf(calc::Date d) { return QDate(1970, 1, 1).addDays(d); }

// A larger SQLite page cache for the run's transaction, and its statement journals kept in
// memory instead of a temporary file, both set back afterwards (the shared connection lives on).
class Larger_Cache {
public:
    explicit Larger_Cache(db::Connection& cn) : cn_(cn)
    {
        if (cn_.engine() != db::Engine::Sqlite) return;
        previous_ = cn_.query(QStringLiteral("PRAGMA cache_size")).row(0).at(0).toLongLong();
        previousTemp_ = cn_.query(QStringLiteral("PRAGMA temp_store")).row(0).at(0).toLongLong();
        cn_.execute(QStringLiteral("PRAGMA cache_size = -131072"));
        cn_.execute(QStringLiteral("PRAGMA temp_store = MEMORY"));
        set_ = true;
    }
    ~Larger_Cache()
    {
        if (!set_) return;
        try {
            cn_.execute(QStringLiteral("PRAGMA cache_size = %1").arg(previous_));
            cn_.execute(QStringLiteral("PRAGMA temp_store = %1").arg(previousTemp_));
        } catch (...) {
        }
    }
    Larger_Cache(const Larger_Cache&) = delete;
    Larger_Cache& operator=(const Larger_Cache&) = delete;

private:
    db::Connection& cn_;
    qint64 previous_ = 0, previousTemp_ = 0;
    bool set_ = false;
};

// The scratch tables (Temp_2 and TA_Day_End: each emptied and written) in one transaction of a
// settings connection opened, used and closed on a thread of its own (a connection serves only
// the thread that opened it). Rows arrive employee by employee while the run calculates. The
// regrouping takes the same rows from memory, decoded as the tables' reads would hand them back,
// so it waits for no read; the tables are left holding the rows, as before.
class Scratch_Tables {
public:
    Scratch_Tables(const QString& connection, const QStringList& reportColumns, const QStringList& dayColumns)
    {
        done_ = donePromise_.get_future();
        thread_ = std::thread([=, this] {
            try {
                db::Connection set;
                set.open(connection);
                if (set.engine() == db::Engine::Sqlite) set.execute(QStringLiteral("PRAGMA cache_size = -65536"));
                db::Transaction work(set);
                set.execute(QStringLiteral("DELETE FROM Temp_2"));
                set.execute(QStringLiteral("DELETE FROM TA_Day_End"));
                db::BulkInsert report(set, QStringLiteral("Temp_2"), reportColumns);
                db::BulkInsert days(set, QStringLiteral("TA_Day_End"), dayColumns);
                for (;;) {
                    std::pair<Shared_Rows, Shared_Rows> next;
                    {
                        std::unique_lock lock(mutex_);
                        arrived_.wait(lock, [&] { return !queue_.empty() || closed_; });
                        if (queue_.empty()) break;
                        next = std::move(queue_.front());
                        queue_.pop_front();
                    }
                    report.addRows(next.first->values);
                    days.addRows(next.second->values);
                }
                if (abandoned_) throw db::DbError(db::messageText("统计已停止。", "The run was stopped."));
                report.finish();
                days.finish();
                work.commit();
                set.close();
                donePromise_.set_value();
            } catch (...) {
                donePromise_.set_exception(std::current_exception());
            }
        });
    }
    ~Scratch_Tables()
    {
        // Leaving before the last rows came (the run failed): the thread stops without committing.
        {
            std::lock_guard lock(mutex_);
            if (!closed_) abandoned_ = true;
            closed_ = true;
        }
        arrived_.notify_all();
        thread_.join();
    }
    Scratch_Tables(const Scratch_Tables&) = delete;
    Scratch_Tables& operator=(const Scratch_Tables&) = delete;

    // One employee's rows of Temp_2 and TA_Day_End, in the run's order.
    void add(Shared_Rows report, Shared_Rows days)
    {
        {
            std::lock_guard lock(mutex_);
            queue_.emplace_back(std::move(report), std::move(days));
        }
        arrived_.notify_all();
    }
    // No more rows: the thread writes the last and commits.
    void close()
    {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        arrived_.notify_all();
    }
    // Waits for the thread; its failure is thrown here.
    void finish() { done_.get(); }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::pair<Shared_Rows, Shared_Rows>> queue_;
    bool closed_ = false, abandoned_ = false;
    std::promise<void> donePromise_;
    std::future<void> done_;
    std::thread thread_;
};

// Work on the window's main-database connection done on a thread of its own, through the
// engine's handle (the bulk writes of platform/db): the connection must not be used here until
// finish() or the destructor has waited for the work.
class Lent_Connection_Work {
public:
    explicit Lent_Connection_Work(std::function<void()> work)
    {
        thread_ = std::thread([work = std::move(work), this] {
            Stopwatch w;
            try {
                work();
            } catch (...) {
                error_ = std::current_exception();
            }
            seconds_ = w.lap();
        });
    }
    ~Lent_Connection_Work()
    {
        if (thread_.joinable()) thread_.join();
    }
    Lent_Connection_Work(const Lent_Connection_Work&) = delete;
    Lent_Connection_Work& operator=(const Lent_Connection_Work&) = delete;

    // Waits for the work; its failure is thrown here.
    void finish()
    {
        if (thread_.joinable()) thread_.join();
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    }
    // The work's own time, once finished.
    double seconds() const { return seconds_; }

private:
    std::thread thread_;
    std::exception_ptr error_;
    double seconds_ = 0;
};

} // namespace

TA_End::TA_End(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("TA_End"));
    setFixedSize(tw(11130), tw(7245));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(235, 236, 229));
    setPalette(pal);
    setFont(QFont(QStringLiteral("Microsoft Sans Serif"), 10));

    Toolbar1 = new core::Indexed_Toolbar(13, {1, 5, 7, 10, 13}, [this](int i) { Toolbar1_ButtonClick(i); }, this);
    Toolbar1->setGeometry(0, 0, width(), tw(765));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (int i = 1; i <= 13; ++i) Toolbar1->setButtonVisible(i, i == 3 || i == 6 || i == 11 || i == 12);
    const QStyle* st = QApplication::style();
    Toolbar1->setButtonIcon(3, st->standardIcon(QStyle::SP_MediaPlay));
    Toolbar1->setButtonIcon(6, st->standardIcon(QStyle::SP_FileDialogContentsView));
    Toolbar1->setButtonIcon(11, st->standardIcon(QStyle::SP_DialogApplyButton));
    Toolbar1->setButtonIcon(12, st->standardIcon(QStyle::SP_DialogCancelButton));

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(tw(795) - 40, tw(915) - 2, 36 + tw(600), 22);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto picker = [this](const char* name, int left) {
        auto* d = new ui::DatePicker(this);
        d->setObjectName(QString::fromLatin1(name));
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setGeometry(tw(left), tw(855), tw(1620), tw(360));
        return d;
    };
    DTPicker1 = picker("DTPicker1", 1395);
    DTPicker2 = picker("DTPicker2", 3495);
    for (QFrame** line : {&Line1, &Line2}) {
        *line = new QFrame(this);
        (*line)->setFrameShape(QFrame::HLine);
        (*line)->setFrameShadow(QFrame::Plain);
    }
    Line1->setGeometry(tw(3060), tw(1005), tw(390), 1);
    Line2->setGeometry(tw(3060), tw(1050), tw(390), 1);
    Bar1 = new QProgressBar(this);
    Bar1->setObjectName(QStringLiteral("Bar1"));
    Bar1->setGeometry(tw(5550), tw(930), tw(4260), tw(240));
    Bar1->setTextVisible(false);
    Bar1->hide();
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(tw(9825), tw(900), width() - tw(9825) - 4, 20);
    QPalette blue = Label2->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    Label2->setPalette(blue);
    Label2->hide();
    core::Keep_Look_When_Disabled(*Bar1);
    core::Keep_Look_When_Disabled(*Label2);

    personnel::Staff_Picker_Options o;
    o.tickPreset = QStringLiteral("0");
    o.findPromptEnglish = QStringLiteral("Please input staff name/No:");
    o.findCaptionEnglish = QStringLiteral("Search Staff");
    o.findButton = 6;
    o.tickAllButton = 11;
    o.untickAllButton = 12;
    o.treeWidth = tw(3195);
    Picker = new personnel::Staff_Picker(o, this);
    Picker->setGeometry(1, tw(1305), width() - 2, tw(5925));
    TV_D = Picker->TV_D;
    Grid1 = Picker->Grid1;

    Show_Viewer = [](TA_End_View& v) { ui::prompts().showModal(v); };
    Form_Load();
}

TA_End::~TA_End() = default;

void TA_End::Form_Load()
{
    core::Guarded(this, [&] {
        const Texts& t = texts();
        core::Apply_Main_Icon(*this);
        setWindowTitle(u8(t.caption));
        Toolbar1->setCaption(3, u8(t.run));
        Toolbar1->setCaption(6, u8(t.find));
        Toolbar1->setCaption(11, u8(t.all));
        Toolbar1->setCaption(12, u8(t.none));
        Label1->setText(u8(t.range));
        Sub_Label = u8(t.subtotal);
        Total_Label = u8(t.total);
        const QDate today = core::Now().date();
        DTPicker1->setDate(today);
        DTPicker2->setDate(today);
        Picker->Load();
    });
}

void TA_End::Toolbar1_ButtonClick(int index)
{
    if (running_) return;
    if (Picker->Toolbar_Button(index)) return;
    if (index == 3) Stat_Run();
}

Run_Progress TA_End::progress()
{
    // The bar is repainted about 100 times per pass, however long the pass is.
    struct Count {
        int value = 0, maximum = 0, stride = 1;
    };
    auto count = std::make_shared<Count>();
    auto show = [this, count] {
        Bar1->setMaximum(count->maximum);
        Bar1->setValue(count->value);
        Label2->setText(QStringLiteral("%1/%2").arg(count->value).arg(count->maximum));
    };
    return {[count, show](int maximum) {
                *count = {0, std::max(0, maximum), std::max(1, maximum / 100)};
                show();
            },
            [count, show] {
                if (count->value >= count->maximum) return;
                ++count->value;
                if (count->value % count->stride == 0 || count->value == count->maximum) show();
            }};
}

void TA_End::Stat_Run()
{
    const Texts& t = texts();
    const QDate from = DTPicker1->date();
    const QDate to = DTPicker2->date();
    std::vector<Month_Part> parts;
    switch (Month_Parts(from, to, parts)) {
    case Range_Check::From_After_To:
        ui::prompts().warning(u8(t.wrongTime), this);
        DTPicker1->setFocus();
        return;
    case Range_Check::Too_Many_Months:
        ui::prompts().warning(u8(t.tooLong), this);
        DTPicker1->setFocus();
        return;
    case Range_Check::Ok: break;
    }
    if (Picker->Picked().empty()) {
        ui::prompts().warning(u8(t.noStaff), this);
        return;
    }

    running_ = true;
    // The whole window, and it cannot be closed while the run lasts.
    core::Busy_Window busy(*this);
    Bar1->show();
    Label2->show();
    progress().restart(static_cast<int>(Picker->Picked().size()));
    repaint();

    bool ok = false, changed = false;
    try {
        ok = calculateAndStore();
    } catch (const db::DbError& e) {
        ui::prompts().message(e.description(), ui::Icon::Critical, ui::Buttons::Ok, this);
        changed = e.changed();
    } catch (const core::AppError& e) {
        ui::prompts().message(e.description(), ui::Icon::Critical, ui::Buttons::Ok, this);
    } catch (const calc::CalcError& e) {
        ui::prompts().message(Calc_Error_Text(e), ui::Icon::Critical, ui::Buttons::Ok, this);
    } catch (const std::exception& e) {
        ui::prompts().message(QString::fromUtf8(e.what()), ui::Icon::Critical, ui::Buttons::Ok, this);
    }
    auto& s = core::state();
    if (s.Cn_Set) s.Cn_Set.reset();
    // A failed run's rows reach neither the next viewer nor storage.
    if (!ok) view_.reset();
    Bar1->hide();
    Label2->hide();
    busy.end();
    running_ = false;
    // Another station changed a ticked employee: the picker lists the staff as stored now (its
    // fill leaves the window enabled, so it comes after the busy state).
    if (changed) Picker->Load();
    repaint();
    if (ok && view_) {
        Show_Viewer(*view_);
        view_.reset();
    }
}

bool TA_End::calculateAndStore()
{
    const Texts& t = texts();
    auto& s = core::state();
    if (!s.Cn_Main) throw db::DbError(db::notOpenText());
    db::Connection& cn = *s.Cn_Main;
    timings_ = {};
    Stopwatch watch;
    const QDate from = DTPicker1->date();
    const QDate to = DTPicker2->date();
    std::vector<Month_Part> parts;
    Month_Parts(from, to, parts);
    const std::vector<personnel::Picked_Staff> picked = Picker->Picked();

    // Everything the run stores is one transaction, committed after its last step. It holds the
    // results' lock from before the reads, so a run of another station reads what this one
    // stored, or stores after it; and all its reads see one state of the database, so a change
    // another station commits meanwhile is seen whole or not at all (docs/database.md).
    db::Transaction stored(cn, db::WriteLock::Results, core::Station_Wait_Notice(this), db::Reads::OneSnapshot);
    std::vector<qint32> ids;
    ids.reserve(picked.size());
    for (const personnel::Picked_Staff& p : picked) ids.push_back(p.id);
    Run_Inputs in = Run_Inputs::load(cn, from, to, parts, ids);
    // Each ticked employee as stored now, in the picker's order. One deleted since the picker
    // listed him refuses the run: nothing is stored, and the picker lists what is stored now.
    std::vector<calc::Staff> staff;
    staff.reserve(picked.size());
    for (const personnel::Picked_Staff& p : picked) {
        const calc::Staff* now = in.staffOf(p.id);
        if (!now) db::throwChanged();
        staff.push_back(*now);
    }
    // TA_Day_End holds one business-trip column and fourteen leave-type columns.
    if (in.tables.leaveTypes.size() > 14) {
        ui::prompts().warning(u8(t.tooManyTypes), this);
        return false;
    }
    const calc::MonthEngine engine(std::move(in.tables));
    view_ = std::make_unique<TA_End_View>(this);
    TA_End_View& v = *view_;
    timings_.load = watch.lap();

    const int lang = s.Language_No;
    // Short dates of the run's days are made once, here: the locale is read on this thread only.
    std::unordered_map<calc::Date, std::string> dates;
    for (QDate d = from.addDays(-1); d <= to.addDays(1); d = d.addDays(1))
        dates.emplace(calc::Date(QDate(1970, 1, 1).daysTo(d)), Short_Date(d).toStdString());
    std::mutex otherDatesLock;
    std::unordered_map<calc::Date, std::string> otherDates;
    const calc::CellStyle style{lang, [&](calc::Date d) {
                                    if (const auto it = dates.find(d); it != dates.end()) return it->second;
                                    std::lock_guard lock(otherDatesLock);
                                    auto it = otherDates.find(d);
                                    if (it == otherDates.end())
                                        it = otherDates.emplace(d, Short_Date(qdateOf(d)).toStdString()).first;
                                    return it->second;
                                }};

    // Employees are calculated and their rows laid out as texts on worker threads; this thread
    // appends them to the grids in the picker's order.
    struct Grid_Row {
        std::vector<QString> cells, data; // column 0 first; the row's ISO date as column 4's data
    };
    struct Employee_Rows {
        std::vector<std::array<std::vector<Grid_Row>, 5>> parts; // Grid_CQ, QQ, JB, QJ, Sum per month part
        // The rows of Temp_2 and TA_Day_End, as they would be taken from Grid_CQ and Grid_Sum.
        std::shared_ptr<Table_Rows> report = std::make_shared<Table_Rows>(), days = std::make_shared<Table_Rows>();
        std::vector<calc::PunchState> states;
        Figure_Sums sub{};
        double seconds = 0;
    };
    struct Layout {
        Text_Pool pool;
        std::array<Row_Texts, 5> texts{Row_Texts(pool), Row_Texts(pool), Row_Texts(pool), Row_Texts(pool), Row_Texts(pool)};
        std::unordered_map<calc::Date, QString> isoDates;
        const QString& iso(calc::Date d)
        {
            auto it = isoDates.find(d);
            if (it == isoDates.end()) it = isoDates.emplace(d, QString::fromStdString(calc::formatDate(d))).first;
            return it->second;
        }
    };
    const int sumColumns = v.Grid_Sum->cols();
    const QStringList dayColumns = Day_Result_Columns(sumColumns, lang);
    // Each employee's rows of Temp_2 and TA_Day_End: for the regrouping and the main database.
    std::vector<Shared_Rows> reportRows, dayRows;
    reportRows.reserve(picked.size());
    dayRows.reserve(picked.size());
    Scratch_Tables scratch(s.Conn_Set, Day_Report_Columns(), dayColumns);
    const unsigned threads = Ordered_Work<Employee_Rows>::threadsForProcess();
    std::vector<std::unique_ptr<Layout>> layouts;
    for (unsigned k = 0; k < threads; ++k) layouts.push_back(std::make_unique<Layout>());
    const auto work = [&](std::size_t i, unsigned thread, Employee_Rows& out) {
        Layout* mine = layouts[thread].get();
        const qint32 id = picked[i].id;
        const calc::EmployeeRows rows = in.rowsOf(id);
        for (const Month_Part& part : parts) {
            Stopwatch w;
            const calc::MonthResult r =
                engine.FenXi_Month({id, part.year, part.month, part.firstDay, part.lastDay, staff[i]}, rows);
            auto& grids = out.parts.emplace_back();
            // Sixteen short texts per report row; the daily rows are mostly numbers.
            out.report->values.reserveMore(r.cq.size() * 16, r.cq.size() * 16 * 8);
            out.days->values.reserveMore(r.sum.size() * static_cast<std::size_t>(dayColumns.size()), r.sum.size() * 48);
            auto lay = [&](std::vector<Grid_Row>& into, Row_Texts& fill, const auto& list, auto&& alsoStore) {
                into.reserve(list.size());
                for (const auto& row : list) {
                    const std::vector<std::string> cells = row.cells(style);
                    const QString& iso = mine->iso(row.date);
                    alsoStore(cells, iso);
                    into.push_back({fill.row(cells, true), {QString(), QString(), QString(), QString(), iso}});
                }
            };
            const auto none = [](const std::vector<std::string>&, const QString&) {};
            lay(grids[0], mine->texts[0], r.cq, [&](const std::vector<std::string>& cells, const QString& iso) {
                Add_Day_Report_Row(*out.report, Text_Row_Cells(cells, iso));
            });
            lay(grids[1], mine->texts[1], r.qq, none);
            lay(grids[2], mine->texts[2], r.jb, none);
            lay(grids[3], mine->texts[3], r.qj, none);
            lay(grids[4], mine->texts[4], r.sum, [&](const std::vector<std::string>& cells, const QString& iso) {
                Add_Day_Result_Row(*out.days, Text_Row_Cells(cells, iso), sumColumns);
            });
            out.states.insert(out.states.end(), r.states.begin(), r.states.end());
            for (const calc::CqRow& row : r.cq) {
                const calc::Figure* f[] = {&row.work, &row.overtime, &row.shortTime, &row.late,
                                           &row.early, &row.absent, &row.leave};
                for (std::size_t c = 0; c < 7; ++c) out.sub[c] += calc::figureValue(*f[c]);
            }
            out.seconds += w.lap();
        }
    };

    std::vector<calc::PunchState> states;
    Figure_Sums total{};
    const Run_Progress bar = progress();
    bar.restart(static_cast<int>(picked.size()));
    double calcSeconds = 0, gridSeconds = 0;
    {
        Ordered_Work<Employee_Rows> employees(picked.size(), work, threads);
        std::array<grid::FlexGrid*, 5> grids{v.Grid_CQ, v.Grid_QQ, v.Grid_JB, v.Grid_QJ, v.Grid_Sum};
        for (std::size_t i = 0; i < picked.size(); ++i) {
            Employee_Rows e = employees.take(i);
            Stopwatch w;
            calcSeconds += e.seconds;
            for (std::size_t k = 0; k < e.parts.size(); ++k) {
                for (std::size_t g = 0; g < grids.size(); ++g)
                    for (Grid_Row& r : e.parts[k][g]) grids[g]->addRowCells(std::move(r.cells), std::move(r.data));
                if (k == 0) QCoreApplication::processEvents();
            }
            states.insert(states.end(), e.states.begin(), e.states.end());
            scratch.add(e.report, e.days);
            reportRows.push_back(std::move(e.report));
            dayRows.push_back(std::move(e.days));
            // The first employee of the run without a row has nothing to close.
            if (v.Grid_CQ->rows() > 2) Append_Subtotal_Row(*v.Grid_CQ, Sub_Label, e.sub);
            for (std::size_t c = 0; c < 7; ++c) total[c] += e.sub[c];
            bar.step();
            gridSeconds += w.lap();
        }
    }
    bar.restart(v.Grid_CQ->rows() - 1);
    Append_Total_Row(*v.Grid_CQ, Total_Label, total);
    timings_.calculate = calcSeconds;
    timings_.grids = gridSeconds;
    watch.lap();

    Store_Context ctx;
    ctx.from = from;
    ctx.to = to;
    // The stored results are replaced under the staff numbers read above.
    for (const calc::Staff& e : staff) {
        bool isNumber = false;
        const qint64 code = QString::fromStdString(e.staffNo).trimmed().toLongLong(&isNumber);
        if (isNumber) ctx.staffNumbers.push_back(code);
    }
    ctx.subtotal = Sub_Label;
    ctx.total = Total_Label;
    ctx.languageNo = lang;
    ctx.progress = bar;
    ctx.main = &cn;

    scratch.close();

    // On SQLite the page cache is made large enough to hold the run's changes, so the engine
    // does not spill them (with a journal write and sync each time) before the commit.
    const Larger_Cache cache(cn);
    const Table_Rows leaveRows = Leave_Result_Rows(v, ctx);
    const QString fromIso = from.toString(QStringLiteral("yyyy-MM-dd")), toIso = to.toString(QStringLiteral("yyyy-MM-dd"));
    const auto storeResults = [&] {
        Update_Punch_States(cn, states, in.storedStates());
        Delete_Staff_Range(cn, QStringLiteral("TA_QJ_End"), fromIso, toIso, ctx.staffNumbers);
        Insert_Rows(cn, QStringLiteral("TA_QJ_End"), leaveRows);
        Delete_Staff_Range(cn, QStringLiteral("TA_Day_End"), fromIso, toIso, ctx.staffNumbers);
        db::BulkInsert days(cn, QStringLiteral("TA_Day_End"), dayColumns);
        for (const Shared_Rows& rows : dayRows) days.addRows(rows->values);
        days.finish();
    };
    {
        // The results are written on a thread of their own, through the engine's handle, while
        // this one fills the day report and the summary (which use no connection).
        Lent_Connection_Work storing(storeResults);
        watch.lap();
        Finish_Calculated_Grids(v, ctx, Grid1->columnWidth(3));
        Fill_Day_Report(v, ctx, Day_Lines_Of(reportRows));
        Fill_Summary(v, ctx, Stored_Days_Of(dayRows, sumColumns - 1));
        // The regrouped grids need no connection: finished while the results are still written.
        Finish_Regrouped_Grids(v, ctx, Grid1->columnWidth(3));
        scratch.finish();
        storing.finish();
        timings_.storage = storing.seconds();
        timings_.regrouping = watch.lap();
    }

    Shu_Min_Time(v, cn);
    stored.commit();
    timings_.finishing = watch.lap();
    return true;
}

} // namespace tessaly::calculation
