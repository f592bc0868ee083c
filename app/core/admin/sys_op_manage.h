#pragma once
// The operator manager Sys_Op_Manage: lists the live operators, shows the grade and the
// function, department and terminal rights of the one selected, adds operators with a password,
// changes an operator's name, grade and rights, and deletes operators. Opened modally from the
// System popup:
//
//   Sys_Op_Manage w(main.Showing_Layout());  ui::prompts().showModal(w);
//
// Tests drive the handlers: select a name in List1 and call List1_Click(); tick nodes with
// setCheckState (the tick rules run as for a click); Toolbar1_ButtonClick(1 add, 2 modify,
// 3 delete, 4 save, 5 cancel).
//
// A Modify saves only over the operator and rights as the selection showed them: another
// station's change or delete since then refuses the save. Every check of a save runs again
// inside its transaction, under the set-up lock. Departments and terminals are ticked and written
// by the IDs the tree's nodes and the terminal list's items carry, and operators deleted by the IDs
// the list's items carry, each still live under the name or number shown; otherwise the save is
// refused and the window loaded again.

#include "platform/db/loaded_row.h"

#include <QDialog>
#include <QStringList>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace tessaly::core {
class Indexed_Toolbar;
}

namespace tessaly::admin {

class Sys_Op_Manage : public QDialog {
public:
    enum class Mode { Browse, Add, Modify };

    explicit Sys_Op_Manage(QWidget* parent = nullptr);

    core::Indexed_Toolbar* Toolbar1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr; // name
    QLabel* Label5 = nullptr;
    QComboBox* Combo1 = nullptr; // grade: 0 super, 1 general
    QLabel* Label2 = nullptr;
    QLineEdit* Text2 = nullptr; // password (Add only)
    QLabel* Label3 = nullptr;
    QLineEdit* Text3 = nullptr; // its confirmation
    QListWidget* List1 = nullptr; // live operators; item data the Sys_Operator ID
    QLabel* Label4 = nullptr;
    QTreeWidget* TV_CD = nullptr; // right groups and keys
    QLabel* Label6 = nullptr;
    QTreeWidget* TV_D = nullptr; // every live department
    QLabel* Label7 = nullptr;
    QListWidget* List2 = nullptr; // every live terminal; item data the Mach_Info ID

    // Browse, captions, lists and trees refilled, nothing ticked or selected.
    void Form_Load();
    void List1_Click();
    void TV_CD_NodeCheck(QTreeWidgetItem* node);
    void TV_D_NodeCheck(QTreeWidgetItem* node);
    void Toolbar1_ButtonClick(int index);
    // Enter (13) moves on: Text1 -> Combo1 -> Text2 (Add only) -> Text3.
    void Text1_KeyPress(int keyAscii);
    void Combo1_KeyPress(int keyAscii);
    void Text2_KeyPress(int keyAscii);

    Mode mode() const { return mode_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void setMode(Mode m);
    QString selectedName() const;
    void addClick();
    void modifyClick();
    void deleteClick();
    void saveClick();
    void cancelClick();
    void writeRights(qint64 opId);
    void setTick(QTreeWidgetItem* node, bool on);

    Mode mode_ = Mode::Browse;
    QString editName_;    // the operator a Modify works on
    db::Loaded_Row loadedOp_;   // the operator the selection showed: name and grade
    std::vector<db::Loaded_Rows> loadedRights_; // and its rights rows, as shown
    bool ticking_ = false; // ticks set by the window itself run no tick rules
};

} // namespace tessaly::admin
