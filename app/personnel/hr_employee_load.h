#pragma once
// The staff import HR_Employee_Load: new employees in bulk from the first sheet of a workbook.
// The operator picks the file, says in the mapping grid Grid1 which sheet column (rows 1..23 =
// columns A..W) holds the name, the staff number, the department and each open custom field,
// and presses Import (Command1). The sheet is read once per run into memory (rows 1..1000);
// Check_Excel lists every fault in Grid2 and may add unknown departments; only a sheet without
// faults is imported by Import_Excel, all rows in one transaction. Shown modally by the
// employee register's Import button:
//
//   HR_Employee_Load w(parent);  ui::prompts().showModal(w);

#include "platform/db/loaded_row.h"
#include "tessaly/workbook/workbook.h"

#include <QDialog>
#include <QStringList>
#include <array>
#include <map>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tessaly::grid {
class FlexGrid;
}

namespace tessaly::personnel {

class HR_Employee_Load : public QDialog {
public:
    static constexpr int kSlots = 20;
    static constexpr int kSheetColumns = 23; // A..W
    static constexpr int kSheetRows = 1000;

    explicit HR_Employee_Load(QWidget* parent = nullptr);

    QLabel* Label2 = nullptr;
    QLineEdit* Text1 = nullptr;       // the workbook's path
    QPushButton* Command3 = nullptr;  // browse
    QLabel* Label1 = nullptr;         // the red note
    grid::FlexGrid* Grid1 = nullptr;  // mapping: column 1 the sheet column's letter, 2 the choice
    grid::FlexGrid* Grid2 = nullptr;  // result: one fault per row
    QProgressBar* Bar1 = nullptr;
    QPushButton* Command1 = nullptr;  // Import
    QPushButton* Command2 = nullptr;  // Cancel

    // The non-empty choices of the mapping grid's list, in its order.
    QStringList Choices;
    // Data rows found by the last check.
    int Data_Rows = 0;

    void Form_Load();
    void Command1_Click();
    void Command2_Click() { reject(); }
    void Command3_Click();

    // The passes over one snapshot of the sheet. Check_Excel: true when no fault was found.
    // Import_Excel: true when the transaction committed; the employees inserted go to imported.
    bool Check_Excel(const workbook::Workbook& book);
    bool Import_Excel(const workbook::Workbook& book, int& imported);

private:
    struct Mapping {
        int name = 0, code = 0, dept = 0; // sheet columns, 0 none
        std::array<int, kSlots> custom{}; // per slot, 0 none
    };
    std::optional<Mapping> checkMapping();
    std::vector<int> dataRows(const workbook::Workbook& book) const;
    void advanceBar();
    void addFault(const QString& line);
    Mapping mapping_;
    // The slot (Custom_No) of each custom choice, Choices[3..] in order, as the list offered them.
    std::vector<int> choiceSlots_;
    // The departments the last check found or added, by their trimmed name without case: the
    // import writes these, still live under these names.
    std::map<QString, db::Shown_Name> checkedDepts_;
};

} // namespace tessaly::personnel
