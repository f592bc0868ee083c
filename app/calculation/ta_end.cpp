#include "app/calculation/ta_end.h"
#include "app/calculation/bulk_sql.h"
#include "app/calculation/run_inputs.h"
#include "app/calculation/text_pool.h"
#include "app/calculation/ta_end_view.h"
#include "app/core/state.h"
#include "app/core/window_helpers.h"
#include "platform/ui/prompts.h"
#include "tessaly/grid/flex_grid.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateEdit>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QTreeWidget>
#include <chrono>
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

// A larger SQLite page cache for the run's transaction, set back to the connection's own size
// afterwards (the shared connection lives on).
class Larger_Cache {
public:
    explicit Larger_Cache(db::Connection& cn) : cn_(cn)
    {
        if (cn_.engine() != db::Engine::Sqlite) return;
        previous_ = cn_.query(QStringLiteral("PRAGMA cache_size")).row(0).at(0).toLongLong();
        cn_.execute(QStringLiteral("PRAGMA cache_size = -131072"));
        set_ = true;
    }
    ~Larger_Cache()
    {
        if (!set_) return;
        try {
            cn_.execute(QStringLiteral("PRAGMA cache_size = %1").arg(previous_));
        } catch (...) {
        }
    }
    Larger_Cache(const Larger_Cache&) = delete;
    Larger_Cache& operator=(const Larger_Cache&) = delete;

private:
    db::Connection& cn_;
    qint64 previous_ = 0;
    bool set_ = false;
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
        auto* d = new QDateEdit(this);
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

void TA_End::setControlsEnabled(bool on)
{
    Toolbar1->setEnabled(on);
    TV_D->setEnabled(on);
    Grid1->setEnabled(on);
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
    Bar1->show();
    Label2->show();
    setControlsEnabled(false);
    progress().restart(static_cast<int>(Picker->Picked().size()));
    repaint();

    bool ok = false;
    try {
        ok = calculateAndStore();
    } catch (const db::DbError& e) {
        ui::prompts().message(e.description(), ui::Icon::Critical, ui::Buttons::Ok, this);
    } catch (const core::AppError& e) {
        ui::prompts().message(e.description(), ui::Icon::Critical, ui::Buttons::Ok, this);
    } catch (const std::exception& e) {
        ui::prompts().message(QString::fromUtf8(e.what()), ui::Icon::Critical, ui::Buttons::Ok, this);
    }
    auto& s = core::state();
    if (s.Cn_Set) s.Cn_Set.reset();
    // A failed run's rows reach neither the next viewer nor storage.
    if (!ok) view_.reset();
    Bar1->hide();
    Label2->hide();
    setControlsEnabled(true);
    running_ = false;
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
    if (!s.Cn_Main) throw db::DbError(QStringLiteral("The database connection is not open."));
    db::Connection& cn = *s.Cn_Main;
    timings_ = {};
    Stopwatch watch;
    const QDate from = DTPicker1->date();
    const QDate to = DTPicker2->date();
    std::vector<Month_Part> parts;
    Month_Parts(from, to, parts);
    const std::vector<personnel::Picked_Staff> picked = Picker->Picked();

    Run_Inputs in = Run_Inputs::load(cn, from, to, parts);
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
    std::unordered_map<calc::Date, std::string> dates;
    const calc::CellStyle style{lang, [&dates](calc::Date d) {
                                    auto it = dates.find(d);
                                    if (it == dates.end())
                                        it = dates.emplace(d, Short_Date(qdateOf(d)).toStdString()).first;
                                    return it->second;
                                }};
    std::unordered_map<calc::Date, QString> isoDates;
    auto iso = [&isoDates](calc::Date d) -> const QString& {
        auto it = isoDates.find(d);
        if (it == isoDates.end()) it = isoDates.emplace(d, QString::fromStdString(calc::formatDate(d))).first;
        return it->second;
    };
    Text_Pool pool;
    std::array<Row_Texts, 5> texts{Row_Texts(pool), Row_Texts(pool), Row_Texts(pool), Row_Texts(pool), Row_Texts(pool)};
    auto append = [&](grid::FlexGrid& g, Row_Texts& fill, const auto& rows) {
        for (const auto& r : rows) {
            const int row = g.addRowTexts(fill.row(r.cells(style)));
            g.setCellData(row, 4, iso(r.date));
        }
    };

    std::vector<calc::PunchState> states;
    Figure_Sums total{};
    const Run_Progress bar = progress();
    bar.restart(static_cast<int>(picked.size()));
    double calcSeconds = 0, gridSeconds = 0;
    for (const personnel::Picked_Staff& p : picked) {
        Figure_Sums sub{};
        const calc::EmployeeRows rows = in.rowsOf(p.id);
        for (std::size_t k = 0; k < parts.size(); ++k) {
            const Month_Part& part = parts[k];
            Stopwatch w;
            const calc::MonthResult r = engine.FenXi_Month(
                {p.id, part.year, part.month, part.firstDay, part.lastDay,
                 {p.name.toStdString(), p.code.toStdString(), p.dept.toStdString()}},
                rows);
            calcSeconds += w.lap();
            append(*v.Grid_CQ, texts[0], r.cq);
            append(*v.Grid_QQ, texts[1], r.qq);
            append(*v.Grid_JB, texts[2], r.jb);
            append(*v.Grid_QJ, texts[3], r.qj);
            append(*v.Grid_Sum, texts[4], r.sum);
            states.insert(states.end(), r.states.begin(), r.states.end());
            for (const calc::CqRow& row : r.cq) {
                const calc::Figure* f[] = {&row.work, &row.overtime, &row.shortTime, &row.late,
                                           &row.early, &row.absent, &row.leave};
                for (std::size_t c = 0; c < 7; ++c) sub[c] += calc::figureValue(*f[c]);
            }
            gridSeconds += w.lap();
            if (k == 0) QCoreApplication::processEvents();
        }
        // The first employee of the run without a row has nothing to close.
        if (v.Grid_CQ->rows() > 2) Append_Subtotal_Row(*v.Grid_CQ, Sub_Label, sub);
        for (std::size_t c = 0; c < 7; ++c) total[c] += sub[c];
        bar.step();
    }
    bar.restart(v.Grid_CQ->rows() - 1);
    Append_Total_Row(*v.Grid_CQ, Total_Label, total);
    timings_.calculate = calcSeconds;
    timings_.grids = gridSeconds;
    watch.lap();

    Store_Context ctx;
    ctx.from = from;
    ctx.to = to;
    for (const personnel::Picked_Staff& p : picked) {
        bool isNumber = false;
        const qint64 code = p.code.trimmed().toLongLong(&isNumber);
        if (isNumber) ctx.staffNumbers.push_back(code);
    }
    ctx.subtotal = Sub_Label;
    ctx.total = Total_Label;
    ctx.languageNo = lang;
    ctx.progress = bar;
    ctx.main = &cn;

    // The scratch tables live in the settings database, opened for these steps only.
    s.Cn_Set = std::make_unique<db::Connection>();
    s.Cn_Set->open(s.Conn_Set);
    ctx.set = s.Cn_Set.get();
    if (s.Cn_Set->engine() == db::Engine::Sqlite) s.Cn_Set->execute(QStringLiteral("PRAGMA cache_size = -65536"));
    db::Transaction setWork(*s.Cn_Set);
    Build_Day_Report(v, ctx);
    const double regroupA = watch.lap();

    // Everything the run stores is one transaction, committed after its last step. On SQLite the
    // page cache is made large enough to hold the run's changes, so the engine does not spill
    // them (with a journal write and sync each time) before the commit.
    const Larger_Cache cache(cn);
    db::Transaction stored(cn);
    Update_Punch_States(cn, states, in.storedStates());
    Store_Leave_Results(v, ctx);
    Store_Day_Results(v, ctx);
    timings_.storage = watch.lap();
    Rebuild_Summary(v, ctx);
    setWork.commit();
    ctx.set = nullptr;
    s.Cn_Set->close();
    s.Cn_Set.reset();
    timings_.regrouping = regroupA + watch.lap();

    Finish_Result_Grids(v, ctx, Grid1->columnWidth(3));
    Shu_Min_Time(v, cn);
    stored.commit();
    timings_.finishing = watch.lap();
    return true;
}

void TA_End::closeEvent(QCloseEvent* e)
{
    // A run in progress keeps its window.
    if (running_) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TA_End::reject()
{
    if (!running_) QDialog::reject();
}

} // namespace tessaly::calculation
