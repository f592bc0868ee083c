#pragma once
// The staff picker: the department tree TV_D and the staff grid Grid1 that every window acting
// on a set of staff carries (the employee register, schedules, statistics, the record windows,
// enrollment). Built once here; each host creates one with its own options, places it under its
// toolbar and forwards its toolbar clicks.
//
// Grid contract (what host actions read), row 0 the headings, rows 1.. one live employee each,
// in ID order:
//   column 0 row number; 1 HR_Personnel.ID (hidden); 2 tick "1"/"0" (check box);
//   3 Per_Name; 4 Per_Code; 5 Dept_Name; 6.. one per open custom field, in Custom_No order,
//   headed by the field's trimmed name.
//   Without a tick column (the employee register) everything from the tick on moves one to the
//   left: 2 name, 3 staff number, 4 department, 5.. custom fields. Use Col_Name() and friends.
//
// A host with a tick column (statistics window, for example):
//
//   Staff_Picker_Options o;
//   o.findPromptEnglish = "Please input staff name/No:";   // the host's own wording
//   o.findButton = 6; o.tickAllButton = 11; o.untickAllButton = 12;
//   picker = new Staff_Picker(o, this);
//   picker->setGeometry(0, 60, width(), height() - 60);
//   toolbar caption of position 6: picker->Button_Caption(6)  (also 11, 12)
//   void TA_End::Toolbar1_ButtonClick(int i) { if (picker->Toolbar_Button(i)) return; ...own buttons... }
//   picker->Load();                                       // opening fill: pruned tree + own staff
//   for (const Picked_Staff& p : picker->Picked()) ...   // ticked rows, top to bottom
//
// Options per host: tick preset "1" (Ta_PaiBan) or "0"; no tick column and a click that only
// selects the row (HR_Employee); a fill of the host's own (Fg_Manage), which receives the
// condition the tree click, the find and the opening fill would pass to Refresh_G and fills
// Grid1 itself (the tick handling still works on column 2).
//
// Every fill disables the host window and the grid's redrawing until it ends, and resets the
// ticks to the preset. A failing fill shows the error (critical icon) and keeps the rows so far.

#include "app/core/rights.h"

#include <QString>
#include <QVariantList>
#include <QWidget>
#include <functional>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace tessaly::grid {
class FlexGrid;
}

namespace tessaly::personnel {

// A condition on HR_Personnel columns with '?' placeholders and their values; joined with AND
// to the test for live rows. Empty: every live employee.
struct Staff_Condition {
    QString sql;
    QVariantList params;

    static Staff_Condition from(const core::Dept_Condition& c);
    bool isEmpty() const { return sql.isEmpty(); }
    // Both conditions must hold.
    Staff_Condition operator&&(const Staff_Condition& other) const;
};

// The find's condition: Per_Name or the decimal text of Per_Code contains the text. The text
// is bound as a value: quotes and backslashes are ordinary characters, while % and _ typed by
// the operator keep their wildcard meaning.
Staff_Condition Find_Condition(const QString& text);

struct Staff_Picker_Options {
    bool tickColumn = true;            // false: the register's layout, no column 2 tick
    QString tickPreset = QStringLiteral("0"); // every fill sets each row's tick to this
    bool clickToggles = true;          // false: a click on a row only selects it
    // The find's prompt (also its title); the Chinese prompt is the same in every host.
    QString findPromptEnglish = QStringLiteral("Please input staff name/No:");
    QString findCaptionEnglish = QStringLiteral("Search Staff"); // or "Search staff"
    // Toolbar positions of the host that the picker answers; 0 = the host has no such button.
    int findButton = 6;
    int tickAllButton = 11;
    int untickAllButton = 12;
    // A fill of the host's own instead of Refresh_G; empty = Refresh_G.
    std::function<void(const Staff_Condition&)> fill;
    int treeWidth = 3195 / 15;         // the tree's width; the grid takes the rest
};

// One ticked employee: the HR_Personnel ID a host acts on, with what the grid showed of him, so
// that a host's save can check the row unchanged under its lock.
struct Picked_Staff {
    int row = 0;
    qint32 id = 0;
    QString name;
    QString code;
    QString dept;
};

class Staff_Picker : public QWidget {
public:
    explicit Staff_Picker(Staff_Picker_Options options = {}, QWidget* parent = nullptr);

    QTreeWidget* TV_D = nullptr;
    grid::FlexGrid* Grid1 = nullptr;
    const Staff_Picker_Options& options() const { return options_; }

    // Column numbers of this picker's layout.
    static constexpr int Col_ID = 1;
    int Col_Tick() const { return options_.tickColumn ? 2 : -1; }
    int Col_Name() const { return options_.tickColumn ? 3 : 2; }
    int Col_Code() const { return Col_Name() + 1; }
    int Col_Dept() const { return Col_Name() + 2; }
    int First_Custom_Col() const { return Col_Name() + 3; }
    // The slot n (column Custom_n) of each custom column from First_Custom_Col() on, as the last
    // Refresh_G laid them out.
    std::vector<int> Custom_Slots;

    // Opening fill: the tree pruned to the operator's departments, then the fill with the
    // operator's department condition (Dept_Filter on Dept_ID).
    void Load();
    // Refills Grid1 with the live employees that meet the condition, in ID order.
    void Refresh_G(const Staff_Condition& condition);
    // The fill the options choose (Refresh_G or the host's own).
    void Fill(const Staff_Condition& condition);
    // The operator's department condition (Dept_Filter on Dept_ID).
    static Staff_Condition Operator_Condition();

    // The root lists the operator's staff; a department lists its subtree that he may see, by the
    // department ID the node carries. A node whose department another station deleted, renamed or
    // moved since the tree was filled lists nothing: the changed-row refusal, then the tree as
    // stored now.
    void NodeClick(QTreeWidgetItem* node);
    // A click on a cell of Grid1 (the active cell): selects the data row and flips its tick.
    void Grid1_Click();
    // Selects a data row whole (the heading row: nothing).
    void Select_Row(int row);
    void Toggle_Tick();
    // Asks for a text; a blank answer or cancel changes nothing.
    void Find_Staff();
    void Tick_All();
    void Untick_All();

    // Runs the picker's action for a host toolbar position; false when the position is not
    // one of the picker's.
    bool Toolbar_Button(int index);
    // Caption for the picker's toolbar positions in the current language; "" for others.
    QString Button_Caption(int index) const;

    // The row of the active cell, 0 when none (the heading row).
    int Selected_Row() const;
    // The ticked rows, top to bottom (empty without a tick column).
    std::vector<Picked_Staff> Picked() const;

private:
    Staff_Picker_Options options_;
};

// The tick handling on any grid whose column 2 is a tick column (also the record views).
void Toggle_Tick(grid::FlexGrid& grid);
void Tick_All(grid::FlexGrid& grid);
void Untick_All(grid::FlexGrid& grid);

} // namespace tessaly::personnel
