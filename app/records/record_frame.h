#pragma once
// The frame the four record windows and their four views share.
//
// A window (Record_Window) is a fixed-size dialog: Toolbar1 of 13 buttons addressed by index
// (separators 1, 5, 7, 10, 13), a strip of entry fields (Fields, laid out by the window) and
// the staff picker (TV_D, Grid1 with its tick column). A view (Record_View) is a fixed-size
// dialog with Toolbar1 over one read-only grid listing stored rows of the employees ticked in
// its window; it reads the window's controls while it loads.
//
//   class TA_JiaBan : public Record_Window {
//       TA_JiaBan(QWidget* parent) : Record_Window(kFrame, parent) { ...fields...; Form_Load(); }
//       void Own_Button(int index) override;            // 2 add, 3 view
//   };
//   Open_View([&] { return std::make_unique<TA_JiaBan_View>(*this); });
//
// Failures of a handler show their description with the critical icon (core::Guarded).
//
// Several stations share the database: a save acts only on what its window showed. The ticked
// employees are checked inside the save's transaction, under the Staff lock, with Check_Ticked;
// a view's delete checks each ticked row as the view listed it. A refusal shows the changed-row
// text and reloads what changed (Reload_Refused).

#include "app/core/window_helpers.h"
#include "app/personnel/staff_picker.h"
#include "platform/db/write_lock.h"

#include <QDate>
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QDateEdit;
class QTimeEdit;
class QTreeWidget;

namespace tessaly::grid {
class FlexGrid;
}
namespace tessaly::db {
class Connection;
class Recordset;
}

namespace tessaly::records {

using core::Indexed_Toolbar;
using core::u8;

// A text in both languages, picked by Language_No when it is used.
struct Lang_Text {
    const char* zh;
    const char* en;
    QString text() const;
};

// A toolbar button's index and caption.
struct Button_Text {
    int index;
    Lang_Text caption;
};

bool Chinese();

// Headings several views share.
inline constexpr Lang_Text Heading_Select{"选定", "Select"};
inline constexpr Lang_Text Heading_Name{"姓名", "Name"};
inline constexpr Lang_Text Heading_Code{"工号", "Staff No"};
inline constexpr Lang_Text Heading_Dept{"部门", "Dept"};
inline constexpr Lang_Text Heading_Date{"日期", "Date"};
inline constexpr Lang_Text Heading_Week{"星期", "Week"};

// The shared connection; throws when it is not open.
db::Connection& Cn_Main();

// Each ticked employee's rows of one query result, picked through a map from the key column
// (never by scanning the result once per employee): `add` runs in the staff grid's order, each
// employee's rows in the result's order.
void For_Each_Ticked_Row(const db::Recordset& rows, int keyColumn, const std::vector<personnel::Picked_Staff>& staff,
                         const std::function<void(const personnel::Picked_Staff&, const std::vector<QVariant>&)>& add);

// Date and time texts of the system's forms (the locale's short date; its long time without a
// zone name) and the stored forms "yyyy-mm-dd", "hh:mm:ss".
QString Short_Date(const QDate& date);
QString System_Time(const QTime& time);
QString System_Date_Time(const QDateTime& dateTime);
QString Stored_Date(const QDate& date);
QString Stored_Time(const QTime& time);

// Date and time pickers as the windows use them.
QDateEdit* New_Date_Picker(const QString& name, QWidget* parent);
QTimeEdit* New_Time_Picker(const QString& name, QWidget* parent);

// What a window's frame shows: captions, the find's English prompt and caption, the no-tick
// warning when opening the view.
struct Window_Frame {
    const char* objectName;
    Lang_Text caption;
    std::vector<Button_Text> buttons; // the window's own buttons; find (6), all (11) and cancel (12) come with the picker
    const char* findPromptEnglish;
    const char* findCaptionEnglish;
    Lang_Text noTick;
    int width;
    int height;
};

class Record_Window : public QDialog {
public:
    Record_Window(const Window_Frame& frame, QWidget* parent);

    Indexed_Toolbar* Toolbar1 = nullptr;
    QWidget* Fields = nullptr; // the strip of entry fields between the toolbar and the picker
    personnel::Staff_Picker* Picker = nullptr;
    QTreeWidget* TV_D = nullptr;     // the picker's tree
    grid::FlexGrid* Grid1 = nullptr; // the picker's staff grid: 1 ID, 2 tick, 3 name, 4 staff no, 5 dept

    const Window_Frame& frame() const { return frame_; }

    // Rows 1 to the last whose column 2 reads "1".
    int Count_Ticks() const;
    // The ticked employees in the grid's order.
    std::vector<personnel::Picked_Staff> Ticked() const { return Picker->Picked(); }

    // Inside a save's transaction, under the Staff lock: the employees as the staff grid showed
    // them (Check_Shown_Staff). A refusal it throws makes the next Reload_Refused reload the grid.
    void Check_Ticked(db::Connection& cn, const std::vector<personnel::Picked_Staff>& staff);
    // After a changed-row refusal: the staff grid again (its ticks cleared) when the ticked
    // employees changed, and then true; otherwise `list`, the window's own list, and false.
    bool Reload_Refused(const std::function<void()>& list = {});

    // The picker answers its buttons (6, 11, 12); the window the others.
    void Toolbar1_ButtonClick(int index);
    virtual void Own_Button(int index) = 0;

protected:
    // Load steps 1 and 2 of every window: icon, caption and button captions. Step 3 is the
    // window's own; steps 4 and 5 are Picker->Load().
    void Frame_Captions();
    // No tick: the window's warning; otherwise the view built by `make` shown modally.
    void Open_View(const std::function<std::unique_ptr<QDialog>()>& make);

private:
    Window_Frame frame_;
    bool staffChanged_ = false;
};

// What a view's frame shows.
struct View_Frame {
    const char* objectName;
    Lang_Text caption;
    std::vector<Button_Text> buttons; // the view's own; Excel (8), print (9) and, with ticks, all (11) and cancel (12) come with the frame
    Lang_Text printTitle;
    std::vector<Lang_Text> headings;   // columns 1 .. the last
    int smallList;                 // below this many rows (heading included) the list display
    int idColumn;                  // the hidden ID column, 0 when none
    bool tickColumn;               // column 2 holds ticks (the deleting views)
    int width;
    int height;
};

// What deleting ticked rows says and where.
struct Delete_Texts {
    const char* table;
    // The kind of write that the table's rows belong to: Punches (held with Staff), or
    // Registrations (held with Staff and Setup, whose periods the rows name).
    db::WriteLock lock;
    // The view's query of the stored columns a row shows, as its load reads them (without a
    // condition; the first column is the key), and that key's name in the query: the delete reads
    // the ticked rows through it again, to compare them with what Keep_Listed kept.
    const char* listed;
    const char* listedKey;
    Lang_Text noTick;
    Lang_Text questionHead; // text before the count
    Lang_Text questionTail; // text after the count; the English question may leave the count out
    bool englishCount;
};

class Record_View : public QDialog {
public:
    Record_View(const View_Frame& frame, Record_Window& opener);

    Indexed_Toolbar* Toolbar1 = nullptr;
    grid::FlexGrid* Grid1 = nullptr;

    const View_Frame& frame() const { return frame_; }
    // Company_Name followed by the view's print title.
    QString Print_Header() const;

    void Toolbar1_ButtonClick(int index);
    // Buttons other than 8, 9, 11 and 12.
    virtual void Own_Button(int index) { (void)index; }

    void Excel_Export();
    void Print_Preview();

    // Lists the opener's ticked employees' rows again.
    virtual void Form_Load() = 0;

protected:
    // Load step 1 and 2: icon and captions, redraw off, the grid cut to its headings.
    void Begin_Load();
    // Steps 4 and 5: the small-list display, fitted columns, the ID column hidden, redraw on.
    void End_Load();
    // Appends a row from the fields for columns 1 ..; answers its number.
    int Add_Row(const QStringList& fields);
    // Keeps what a listed row was made of: its stored columns as the view's query read them and
    // the employee it was listed under. A delete acts only on rows still as kept.
    void Keep_Listed(qint64 id, const std::vector<QVariant>& columns, const personnel::Picked_Staff& staff);
    // Deletes the ticked rows' records in one transaction under the table's lock, then removes
    // their grid rows from the last row up. Each must still be stored as the view listed it and
    // its employee as the window showed him; otherwise nothing is deleted and the view lists its
    // rows again (the window lists its staff again, and the view closes, when an employee changed).
    void Delete_Ticked(const Delete_Texts& texts);

private:
    struct Listed_Row {
        std::vector<QVariant> columns;
        personnel::Picked_Staff staff;
    };
    // Throws the changed-row DbError unless each of the rows is stored as it was kept.
    void Check_Listed(db::Connection& cn, const QString& sql, const std::vector<qint64>& ids) const;

    View_Frame frame_;
    Record_Window& window_; // the opener
    std::unordered_map<qint64, Listed_Row> listed_;
};

} // namespace tessaly::records
