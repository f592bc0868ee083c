/*
 * Builds the frame that record windows and their record lists share: a dialog with a toolbar above
 * a staff picker, and a second dialog with one grid of records. Open_View shows a list once staff
 * are ticked, and the list keeps for its records the stored values they were read with.
 * Delete_Ticked compares these and the employees with the database under its locks before it
 * deletes. An employee found changed sets a flag in the opening window, which Reload_Refused reads
 * once to choose between reloading the staff and reloading the list.
 */
#include "app/records/record_frame.h"
#include "app/core/grid_output.h"
#include "app/core/state.h"
#include "app/core/station_wait.h"
#include "app/personnel/shown_staff.h"
#include "platform/db/bulk_write.h"
#include "platform/db/connection.h"
#include "platform/db/loaded_row.h"
#include "platform/ui/pickers.h"
#include "platform/ui/prompts.h"
#include "tessaly/grid/flex_grid.h"

#include <QApplication>
#include <QDateEdit>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <optional>
#include <unordered_map>
#include <utility>

namespace tessaly::records {

QString Lang_Text::text() const { return u8(Chinese() ? zh : en); }

bool Chinese() { return core::state().Language_No == 0; }

QString Short_Date(const QDate& date) { return QLocale().toString(date, QLocale::ShortFormat); }

QString System_Time(const QTime& time)
{
    // The long time form without its zone name ("h:mm:ss AP t" -> "h:mm:ss AP").
    static const QRegularExpression zone(QStringLiteral("\\s*t+\\s*$|^\\s*t+\\s*"));
    // The second half of the pattern is for locales that put the zone in front, so "t h:mm:ss"
    // also becomes "h:mm:ss".
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    format.remove(zone);
    return time.toString(format.trimmed());
}

QString System_Date_Time(const QDateTime& dateTime)
{
    return Short_Date(dateTime.date()) + QLatin1Char(' ') + System_Time(dateTime.time());
}

// Independent of the station's locale, and in date order when compared as text: "2024-09-30" comes
// before "2024-10-01". An invalid date or time gives an empty text.
QString Stored_Date(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }
QString Stored_Time(const QTime& time) { return time.toString(QStringLiteral("HH:mm:ss")); }

// Indexes the rows by key in one pass and then walks the staff, so the output follows the order of
// the staff and, for each employee, the order of the query. Rows with the keys 7, 3, 7 and the
// staff 3, 7 give the rows 1, 0, 2. Employees without rows and rows of employees not in the list
// are skipped; an employee listed twice gets his rows twice.
void For_Each_Ticked_Row(const db::Recordset& rows, int keyColumn, const std::vector<personnel::Picked_Staff>& staff,
                         const std::function<void(const personnel::Picked_Staff&, const std::vector<QVariant>&)>& add)
{
    std::unordered_map<qint64, std::vector<int>> byKey;
    for (int r = 0; r < rows.recordCount(); ++r) byKey[rows.row(r).at(static_cast<size_t>(keyColumn)).toLongLong()].push_back(r);
    for (const personnel::Picked_Staff& p : staff) {
        const auto it = byKey.find(p.id);
        if (it == byKey.end()) continue;
        for (int r : it->second) add(p, rows.row(r));
    }
}

QDateEdit* New_Date_Picker(const QString& name, QWidget* parent)
{
    auto* p = new ui::DatePicker(parent);
    p->setObjectName(name);
    p->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    p->setCalendarPopup(true);
    return p;
}

QTimeEdit* New_Time_Picker(const QString& name, QWidget* parent)
{
    auto* p = new ui::TimePicker(parent);
    p->setObjectName(name);
    p->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    return p;
}

namespace {

constexpr Qt::WindowFlags kFixedDialog =
    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// Buttons 1 .. 13 with their separators, every button hidden until a window shows its own.
Indexed_Toolbar* New_Toolbar(const std::vector<Button_Text>& shown, std::function<void(int)> click, QWidget* parent)
{
    auto* bar = new Indexed_Toolbar(13, {1, 5, 7, 10, 13}, std::move(click), parent);
    const QStyle* st = QApplication::style();
    const std::pair<int, QStyle::StandardPixmap> icons[] = {
        {2, QStyle::SP_FileDialogNewFolder}, {3, QStyle::SP_FileDialogDetailedView}, {4, QStyle::SP_TrashIcon},
        {6, QStyle::SP_FileDialogContentsView}, {8, QStyle::SP_DialogSaveButton}, {9, QStyle::SP_FileIcon},
        {11, QStyle::SP_DialogApplyButton}, {12, QStyle::SP_DialogCancelButton}};
    for (const auto& [i, icon] : icons) bar->setButtonIcon(i, st->standardIcon(icon));
    for (int i = 1; i <= 13; ++i) bar->setButtonVisible(i, false);
    // Only the position counts here. The captions are set later by Frame_Captions or Begin_Load,
    // in the language current then.
    for (const Button_Text& b : shown) bar->setButtonVisible(b.index, true);
    return bar;
}

// Uses the window's present size, so it has to run after setFixedSize. A window 800 by 600 gets
// its corner 400 left of and 300 above the middle of the free screen area. Without a screen the
// position is left as it is.
void Centre(QWidget& w)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        w.move(screen->availableGeometry().center() - QPoint(w.width() / 2, w.height() / 2));
}

} // namespace

// Throws when no connection is open instead of handing out a null, so it is to be called where a
// DbError is caught, as Delete_Ticked does inside Guarded.
db::Connection& Cn_Main()
{
    auto& cn = core::state().Cn_Main;
    if (!cn) throw db::DbError(db::notOpenText());
    return *cn;
}

Record_Window::Record_Window(const Window_Frame& frame, QWidget* parent)
    : QDialog(parent, kFixedDialog), frame_(frame)
{
    setObjectName(QString::fromLatin1(frame_.objectName));
    setFixedSize(frame_.width, frame_.height);
    std::vector<Button_Text> shown = frame_.buttons;
    // The picker's three buttons go into a local copy, only to be made visible. frame_.buttons
    // keeps the window's own, and Frame_Captions asks the picker for the wording of these three,
    // so the empty texts are never shown.
    for (int i : {6, 11, 12}) shown.push_back({i, {"", ""}});
    Toolbar1 = New_Toolbar(shown, [this](int i) { Toolbar1_ButtonClick(i); }, this);
    Fields = new QWidget(this);
    Fields->setObjectName(QStringLiteral("Fields"));

    personnel::Staff_Picker_Options o;
    o.tickPreset = QStringLiteral("0");
    o.findPromptEnglish = QString::fromLatin1(frame_.findPromptEnglish);
    o.findCaptionEnglish = QString::fromLatin1(frame_.findCaptionEnglish);
    // These positions must agree with the 6, 11, 12 made visible above and captioned in
    // Frame_Captions; a button outside the set would fall through to Own_Button.
    o.findButton = 6;
    o.tickAllButton = 11;
    o.untickAllButton = 12;
    Picker = new personnel::Staff_Picker(o, this);
    // Shortcuts to the picker's own widgets, which the picker creates and owns.
    TV_D = Picker->TV_D;
    Grid1 = Picker->Grid1;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(Toolbar1);
    layout->addWidget(Fields);
    layout->addWidget(Picker, 1);
    Centre(*this);
}

void Record_Window::Frame_Captions()
{
    core::Apply_Main_Icon(*this);
    setWindowTitle(frame_.caption.text());
    for (const Button_Text& b : frame_.buttons) Toolbar1->setCaption(b.index, b.caption.text());
    for (int i : {6, 11, 12}) Toolbar1->setCaption(i, Picker->Button_Caption(i));
}

int Record_Window::Count_Ticks() const
{
    int n = 0;
    for (int r = 1; r < Grid1->rows(); ++r)
        if (Grid1->text(r, 2) == QLatin1String("1")) ++n;
    return n;
}

// Notes that a refusal came from the employees and not from the records, then passes the same
// exception on, so that the caller's transaction still fails and the error is still reported.
// Other database errors leave the flag alone.
void Record_Window::Check_Ticked(db::Connection& cn, const std::vector<personnel::Picked_Staff>& staff)
{
    try {
        personnel::Check_Shown_Staff(cn, staff);
    } catch (const db::DbError& e) {
        if (e.changed()) staffChanged_ = true;
        throw;
    }
}

bool Record_Window::Reload_Refused(const std::function<void()>& list)
{
    // Reads and clears the flag in one step; left set, it would make a later failure with another
    // cause look like changed staff. After the picker's reload the old ticks are gone, so the list
    // function is not run and true tells the caller that its rows are out of date.
    if (std::exchange(staffChanged_, false)) {
        Picker->Load();
        return true;
    }
    if (list) list();
    return false;
}

void Record_Window::Toolbar1_ButtonClick(int index)
{
    // The picker is asked first, so a window cannot use the positions 6, 11 and 12 for buttons of
    // its own.
    if (Picker->Toolbar_Button(index)) return;
    Own_Button(index);
}

// The view is built inside Guarded, so a query that fails while it loads ends here and no
// half-filled list opens. The function must return a dialog or throw, as the result is used
// without a test for null. The view is destroyed when its modal run ends.
void Record_Window::Open_View(const std::function<std::unique_ptr<QDialog>()>& make)
{
    if (Count_Ticks() == 0) {
        ui::prompts().message(frame_.noTick.text(), ui::Icon::Warning, ui::Buttons::Ok, this);
        return;
    }
    std::unique_ptr<QDialog> view;
    if (!core::Guarded(this, [&] { view = make(); })) return;
    ui::prompts().showModal(*view);
}

Record_View::Record_View(const View_Frame& frame, Record_Window& opener)
    : QDialog(&opener, kFixedDialog), frame_(frame), window_(opener)
{
    setObjectName(QString::fromLatin1(frame_.objectName));
    setFixedSize(frame_.width, frame_.height);
    // Added to the view's own copy of the frame, so Begin_Load captions them like the others and
    // the caller's frame does not grow with each view.
    frame_.buttons.push_back({8, {"导出Excel", "Export to Excel"}});
    frame_.buttons.push_back({9, {"打印", "Print"}});
    if (frame_.tickColumn) {
        frame_.buttons.push_back({11, {"全选", "All"}});
        frame_.buttons.push_back({12, {"取消", "Cancel"}});
    }
    Toolbar1 = New_Toolbar(frame_.buttons, [this](int i) { Toolbar1_ButtonClick(i); }, this);
    Grid1 = new grid::FlexGrid(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setReadOnly(true);
    Grid1->setFixedRows(1);
    Grid1->setFixedCols(1);
    // Column 0 holds the row number, so heading k stands in column k + 1 and five headings make
    // six columns. In a frame with ticks the ID must therefore come first and the tick second,
    // since Delete_Ticked reads them from columns 1 and 2.
    Grid1->setCols(static_cast<int>(frame_.headings.size()) + 1);
    Grid1->setRows(1);
    if (frame_.tickColumn) connect(Grid1, &grid::FlexGrid::cellClicked, this, [this](int, int) { personnel::Toggle_Tick(*Grid1); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(Toolbar1);
    layout->addWidget(Grid1, 1);
    Centre(*this);
}

QString Record_View::Print_Header() const { return core::state().Company_Name + frame_.printTitle.text(); }

// Opens a load that End_Load must close, because the redraw stays off in between. The kept records
// are cleared along with the rows, so that none remains for a row that is no longer listed.
void Record_View::Begin_Load()
{
    core::Apply_Main_Icon(*this);
    setWindowTitle(frame_.caption.text());
    for (const Button_Text& b : frame_.buttons) Toolbar1->setCaption(b.index, b.caption.text());
    Grid1->setRedraw(false);
    Grid1->setRows(1);
    listed_.clear();
    for (size_t k = 0; k < frame_.headings.size(); ++k) Grid1->setText(0, static_cast<int>(k) + 1, frame_.headings[k].text());
    if (frame_.tickColumn) Grid1->setColumnCellType(2, grid::CellType::CheckBox);
}

int Record_View::Add_Row(const QStringList& fields) { return Grid1->addRow(fields); }

// The columns must be those of the SELECT that Check_Listed runs, in its order and with the ID
// first, because the two are compared by position. Keeping the same ID again replaces the earlier
// entry.
void Record_View::Keep_Listed(qint64 id, const std::vector<QVariant>& columns, const personnel::Picked_Staff& staff)
{
    listed_[id] = {columns, staff};
}

void Record_View::End_Load()
{
    if (Grid1->rows() < frame_.smallList) Grid1->applyListDisplay(5);
    Grid1->fitAllColumns();
    // Done after the fitting, which would widen the column again. An idColumn of 0 means that no
    // column is hidden.
    if (frame_.idColumn > 0) Grid1->setColumnWidth(frame_.idColumn, 0);
    Grid1->setRedraw(true);
    Grid1->update();
}

void Record_View::Toolbar1_ButtonClick(int index)
{
    switch (index) {
    case 8: Excel_Export(); break;
    case 9: Print_Preview(); break;
    // Without a tick column, column 2 holds data that Tick_All and Untick_All would overwrite, so
    // both positions then do nothing.
    case 11:
        if (frame_.tickColumn) personnel::Tick_All(*Grid1);
        break;
    case 12:
        if (frame_.tickColumn) personnel::Untick_All(*Grid1);
        break;
    default: Own_Button(index); break;
    }
}

void Record_View::Excel_Export()
{
    core::Grid_Excel_Export(*Grid1, u8(Chinese() ? "输出Excel成功." : "Export to Excel successfully"),
                            u8(Chinese() ? "输出Excel失败." : "Export to Excel unsuccessfully."), this);
}

void Record_View::Print_Preview()
{
    core::Grid_Print_Preview(*Grid1, Print_Header(), core::Preview_Margins::Record_View, this);
}

// Reads the records as stored now, in batches of 1,024 keys, and throws the changed-row error at
// the first that differs from what Keep_Listed was given. To be of use it has to run inside the
// transaction that then writes.
void Record_View::Check_Listed(db::Connection& cn, const QString& sql, const std::vector<qint64>& ids) const
{
    QHash<qint64, std::vector<std::optional<QString>>> now;
    db::runForKeys(cn, sql, {}, ids, 1024, [&](const db::RowReader& r) {
        auto& columns = now[r.integer(0)];
        const auto it = listed_.find(r.integer(0));
        // Reads as many columns as were kept for this record. The query may return more but not
        // fewer, and an ID that was never kept gets none and is refused in the loop below.
        const size_t n = it == listed_.end() ? 0 : it->second.columns.size();
        for (size_t k = 0; k < n; ++k) {
            const int col = static_cast<int>(k);
            columns.push_back(r.isNull(col) ? std::nullopt : std::optional<QString>(r.text(col)));
        }
    });
    for (const qint64 id : ids) {
        const auto kept = listed_.find(id);
        const auto stored = now.constFind(id);
        if (kept == listed_.end() || stored == now.constEnd()) db::throwChanged();
        const std::vector<QVariant>& was = kept->second.columns;
        for (size_t k = 0; k < was.size(); ++k) {
            const std::optional<QString>& is = (*stored)[k];
            // Null and empty text count as different: a value listed as null and now stored as ""
            // is a change. The texts are compared only when both sides have one, and a change of
            // case is enough to refuse.
            if (was[k].isNull() != !is.has_value() || (is && was[k].toString() != *is)) db::throwChanged();
        }
    }
}

// Counts the ticks, asks, collects the rows, then checks and deletes in one transaction. The grid
// is touched only after the commit. On failure the second function given to Guarded either closes
// the view, when the opener had to reload its staff, or loads the list again.
void Record_View::Delete_Ticked(const Delete_Texts& t)
{
    int count = 0;
    for (int r = 1; r < Grid1->rows(); ++r)
        if (Grid1->text(r, 2) == QLatin1String("1")) ++count;
    if (count == 0) {
        ui::prompts().message(t.noTick.text(), ui::Icon::Warning, ui::Buttons::Ok, this);
        return;
    }
    QString question = t.questionHead.text();
    if (Chinese() || t.englishCount) question += QString::number(count);
    question += t.questionTail.text();
    if (ui::prompts().message(question, ui::Icon::None, ui::Buttons::OkCancel, this) != ui::Answer::Ok) return;
    std::vector<int> ticked;
    std::vector<qint64> ids;
    std::vector<personnel::Picked_Staff> staff; // each employee of the ticked rows once
    QSet<qint64> seen;
    // Walks upwards from the last row so that ticked is in falling order for the removal below.
    // With rows 2 and 5 ticked, removing 5 first leaves 2 in place; removing 2 first would turn 5
    // into 4.
    for (int r = Grid1->rows() - 1; r >= 1; --r) {
        if (Grid1->text(r, 2) != QLatin1String("1")) continue;
        ticked.push_back(r);
        ids.push_back(Grid1->text(r, 1).toLongLong());
        const auto it = listed_.find(ids.back());
        // Several records of one employee need only one check of him. A row with no kept entry
        // adds no employee here, but its ID is in ids, and Check_Listed refuses it.
        if (it != listed_.end() && !seen.contains(it->second.staff.id)) {
            seen.insert(it->second.staff.id);
            staff.push_back(it->second.staff);
        }
    }
    // All or none: a failure halfway leaves every record and the list as they were. Each record
    // must still be stored as listed, and its employee as shown, or nothing is deleted: another
    // station may have deleted it, replaced it by a new one, or changed what the row showed.
    const bool done = core::Guarded(
        this,
        [&] {
            db::Connection& cn = Cn_Main();
            const db::WaitNotice notice = core::Station_Wait_Notice(this);
            std::optional<db::Transaction> tx;
            // Staff is locked in both cases, because the employees compared by Check_Ticked must
            // not change before the commit. The optional is there since the set of locks is chosen
            // at run time; it ends with this function, so an exception before commit() leaves the
            // transaction uncommitted.
            if (t.lock == db::WriteLock::Punches)
                tx.emplace(cn, db::WriteLocks{db::WriteLock::Punches, db::WriteLock::Staff}, notice);
            else
                tx.emplace(cn, db::WriteLocks{db::WriteLock::Staff, db::WriteLock::Setup, t.lock}, notice);
            // Both checks come after the locks are taken and before the DELETE; made any earlier,
            // they could pass on a row that another station then changes.
            Check_Listed(cn, QString::fromLatin1(t.listed) + QStringLiteral(" WHERE ") + QString::fromLatin1(t.listedKey) +
                                 QStringLiteral(" IN (%1)"),
                         ids);
            window_.Check_Ticked(cn, staff);
            db::runForKeys(cn, QStringLiteral("DELETE FROM ") + QString::fromLatin1(t.table) + QStringLiteral(" WHERE ID IN (%1)"),
                           {}, ids);
            tx->commit();
        },
        [this] {
            // Rows listed for employees who changed cannot be listed again: the window shows its
            // staff as stored now, to be ticked afresh.
            if (window_.Reload_Refused()) reject();
            else Form_Load();
        });
    // After a failure the list may have been loaded afresh, and the row numbers in ticked would
    // then point at other records.
    if (!done) return;
    for (const int r : ticked) Grid1->removeRow(r);
    // Keeps the kept records in step with the rows left in the grid.
    for (const qint64 id : ids) listed_.erase(id);
    ui::prompts().message(u8(Chinese() ? "删除完成!" : "Deletion done!"), ui::Icon::Information, ui::Buttons::Ok, this);
}

} // namespace tessaly::records
