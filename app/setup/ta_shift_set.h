#pragma once
// The time periods and shifts window TA_Shift_Set: tab 0 keeps the periods (TA_TimeTable),
// tab 1 the shifts (TA_Shift). Each tab has its own toolbar (by position: 2 Add, 3 Modify,
// 4 Delete, 6 Save, 7 Cancel), list grid and edit mode; a successful save on either tab reloads
// the whole window from the database.
//
//   TA_Shift_Set w(parent);  ui::prompts().showModal(w);
//   w.Toolbar1_ButtonClick(2); w.Text2->setText("Day"); ... w.Toolbar1_ButtonClick(6);

#include "platform/db/loaded_row.h"

#include <QDialog>
#include <QSet>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTimeEdit;

namespace tessaly::core {
class Indexed_Toolbar;
}
namespace tessaly::grid {
class FlexGrid;
}

namespace tessaly::setup {

using core::Indexed_Toolbar;

class TA_Shift_Set : public QDialog {
public:
    enum class Mode { Browsing, Adding, Modifying };

    explicit TA_Shift_Set(QWidget* parent = nullptr);

    QTabWidget* SSTab1 = nullptr;

    // Periods tab.
    Indexed_Toolbar* Toolbar1 = nullptr;
    grid::FlexGrid* Grid1 = nullptr;       // key, name, on-duty, off-duty
    QLineEdit* Text2 = nullptr;            // name, 30 characters
    QTimeEdit* DTPicker2 = nullptr;        // SB_Time
    QTimeEdit* DTPicker3 = nullptr;        // XB_Time
    QTimeEdit* DTPicker4 = nullptr;        // SB_Begin
    QTimeEdit* DTPicker5 = nullptr;        // ChiDao_K
    QTimeEdit* DTPicker6 = nullptr;        // ZaoTui_K
    QTimeEdit* DTPicker7 = nullptr;        // XB_End
    QCheckBox* Check1 = nullptr;           // SB_ShuaKa
    QCheckBox* Check2 = nullptr;           // XB_ShuaKa
    QCheckBox* Check3 = nullptr;           // Be_JiaBan
    QCheckBox* Check4 = nullptr;           // Be_JiaBan_Xian
    QCheckBox* Check5 = nullptr;           // BD_ZD_Jia
    QLineEdit* Text1 = nullptr;            // Jia_Time, digits, 4
    QLineEdit* Text5 = nullptr;            // workdays, digits and point, 4
    QLineEdit* Text6 = nullptr;            // Work_Time_M, digits, 4
    QLineEdit* Text3 = nullptr;            // hidden late allowance, never loaded or saved
    QLineEdit* Text4 = nullptr;            // hidden early allowance, never loaded or saved
    QTimeEdit* DTPicker1 = nullptr;        // hidden free overtime start, never loaded or saved
    std::array<QLabel*, 15> Label{};       // the periods tab's captions; 12 to 14 hidden

    // Shifts tab.
    Indexed_Toolbar* Toolbar2 = nullptr;
    grid::FlexGrid* Grid2 = nullptr;       // key, name, periods 1 to 3
    QLineEdit* Text11 = nullptr;           // name, 30 characters
    QComboBox* Combo1 = nullptr;           // "None", then the live periods by name; item data BD_ID
    QComboBox* Combo2 = nullptr;
    QComboBox* Combo3 = nullptr;
    std::array<QLabel*, 4> Label_Shift{};

    Mode Period_Mode() const { return periodMode_; }
    Mode Shift_Mode() const { return shiftMode_; }
    // The selected data row of each grid, 0 for none: the grid's current row, the one acted on.
    int Period_Row() const;
    int Shift_Row() const;

    // Opening, and the reload after every successful save.
    void Form_Load();
    // A click on a cell, or keys or the mouse moving the current cell: the row shown in the
    // editor. The heading row, a row whose item is gone or a failed read changes nothing.
    void Grid1_Click(int row);
    void Grid2_Click(int row);
    void Toolbar1_ButtonClick(int index);
    void Toolbar2_ButtonClick(int index);
    void Check4_Click();
    void Check5_Click();

private:
    void setCaptions();
    void setBrowsing(Indexed_Toolbar& bar, bool browsing);
    // The tab's mode with its buttons and grid: browsing shows Add, Modify, Delete and enables
    // the grid; adding and modifying show Save and Cancel and disable it.
    void setMode(Indexed_Toolbar& bar, grid::FlexGrid& grid, Mode& mode, Mode to);
    // Marks the selected row's item deleted after the question: `table` keyed by `key`, the row
    // the editor shows as `loaded`, on tab `tab`. Returns the key deleted, 0 for none.
    qint64 softDelete(grid::FlexGrid& grid, int& shown, const char* selectText, const QString& table, const QString& key,
                      const db::Loaded_Row& loaded, int tab);
    void fillPeriods();
    void fillShifts();
    // The three period lists: "None" alone, then the periods of a query (BD_ID, BD_Name).
    void clearLists();
    void addToLists(const db::Recordset& periods);
    // After a save refused because another station changed what the window showed: the window
    // as stored now, on the tab the save was made on.
    void reloadOnTab(int tab);
    void selectRow(grid::FlexGrid& grid, int row);
    void clearSelection(grid::FlexGrid& grid);

    void addPeriod();
    void modifyPeriod();
    void deletePeriod();
    void savePeriod();
    bool checkPeriod();
    void cancelPeriod();

    void addShift();
    void modifyShift();
    void deleteShift();
    void saveShift();
    void cancelShift();

    Mode periodMode_ = Mode::Browsing;
    Mode shiftMode_ = Mode::Browsing;
    // The row each editor shows, to which the grid returns when a click or move changes
    // nothing; acting reads the grid's current row.
    int periodRow_ = 0;
    int shiftRow_ = 0;
    // The rows the editors show, as read then: a save or delete over one that another station
    // changed or deleted since is refused.
    db::Loaded_Row periodLoaded_;
    db::Loaded_Row shiftLoaded_;
    // Periods deleted on the periods tab since the window loaded: the lists still offer them.
    QSet<qint64> periodsDeletedHere_;
};

} // namespace tessaly::setup
