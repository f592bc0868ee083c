#pragma once
// The employee editor HR_Employee_A_U: adds one employee or changes one. The register loads it,
// sets the caption and the mode box Text_Add_Up ("add" or "update"), in "update" mode fills
// Text_ID, Text2, Text3, Label5 and the custom boxes, then shows it modally:
//
//   HR_Employee_A_U e(this);
//   e.setWindowTitle(...); e.Text_Add_Up->setText("update"); e.Text_ID->setText(id); ...
//   ui::prompts().showModal(e);
//
//   e.Hold_Shown_Row();   // "update": the row as the boxes show it, checked again by the save
//
// Save (button 2, or Enter in the last open custom box) checks the boxes, then Add_Per or
// Update_Per checks and writes the row with bound values in one transaction under the Staff lock. The staff number box takes digits only, at most
// seven by typing; a longer number put in by the register is kept whole, never cut.

#include "platform/db/loaded_row.h"

#include <QDialog>
#include <array>

class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace tessaly::core {
class Indexed_Toolbar;
}

namespace tessaly::personnel {

using core::Indexed_Toolbar;

class HR_Employee_A_U : public QDialog {
public:
    static constexpr int kSlots = 20;

    explicit HR_Employee_A_U(QWidget* parent = nullptr);

    Indexed_Toolbar* Toolbar1 = nullptr; // 2 save, 3 cancel
    QTreeWidget* TV_D = nullptr;         // pruned to the operator's departments
    QLabel* Label2 = nullptr;
    QLineEdit* Text2 = nullptr;          // name
    QLabel* Label3 = nullptr;
    QLineEdit* Text3 = nullptr;          // staff number
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;            // department name, set by a tree click
    std::array<QLabel*, kSlots> Label1{};   // custom field names
    std::array<QLineEdit*, kSlots> Text1{}; // custom values; slot i is Custom_(i+1)
    QLineEdit* Text_ID = nullptr;        // hidden: HR_Personnel.ID in "update" mode
    QLineEdit* Text_Add_Up = nullptr;    // hidden: "add" or "update"

    // Which slots are open (their boxes shown) and the last open one (-1: none), as loaded.
    std::array<bool, kSlots> Slot_Open{};
    int Last_Open_Slot = -1;

    void Form_Load();
    // The custom boxes of the open fields, labelled with their names, as stored now.
    void Load_Fields();
    // "update" mode, once the boxes show the employee of Text_ID: reads his row as the save must
    // find it again. Throws the changed-row DbError when the stored row is gone or no longer
    // holds what the boxes show (the register's list was older than another station's edit).
    void Hold_Shown_Row();
    // Columns and the department box sized to their longest texts (after load and on show).
    void Place_Fields();
    void TV_D_NodeClick(QTreeWidgetItem* node);
    void Toolbar1_ButtonClick(int index);
    // The checks of the save button, then Add_Per or Update_Per by the mode.
    void Save();
    void Add_Per();
    void Update_Per();
    // Key presses as character codes (13 Enter, 8 Backspace); a key set to 0 is dropped.
    void Text2_KeyPress(int& keyAscii);
    void Text3_KeyPress(int& keyAscii);
    void Text1_KeyPress(int index, int& keyAscii);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // The department the box shows, by the ID the window carries for it: 0 when the box shows no
    // department the window knows. Throws the changed-row DbError when another station deleted it,
    // renamed it or gave its name to another since it was shown.
    qint64 deptId();
    // After such a refusal: the tree as stored, and no department chosen.
    void Reload_Depts();
    // After a save refused as changed: what changed, as stored now.
    void reloadChanged();
    bool codeTaken(qint32 code, qint64 exceptId);
    // The custom fields are still open exactly as loaded (slots and names).
    bool fieldsAsLoaded();
    // The checks under the lock shared by both modes: a refusal's text and its box, or null. What
    // changed since it was shown throws the changed-row DbError.
    const char* refusal(qint32 code, qint64 self, const char* noDept, QWidget*& focus, qint64& dept);
    QVariantList rowValues(qint64 dept, qint32 code);
    void warn(const char* text, QWidget* focus);
    std::array<QString, kSlots> fieldNames_;
    db::Loaded_Row shown_;
    // The department the box shows: the clicked node's, or the employee's own as loaded.
    db::Shown_Name chosenDept_;
    // What a save found changed since it was shown: the department, the open fields, the
    // employee's own row ("update").
    bool deptChanged_ = false;
    bool fieldsChanged_ = false;
    bool rowChanged_ = false;
    int typedLength_ = 0;
    friend class Staff_No_Validator;
};

} // namespace tessaly::personnel
