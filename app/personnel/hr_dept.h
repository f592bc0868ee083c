#pragma once
// The department window HR_Dept: adds, renames and deletes departments of the four-level tree
// and changes the company name. Opened modally from the HR popup and the "Dept" shortcut:
//
//   HR_Dept w(mainWindow());  ui::prompts().showModal(w);
//
// Tests drive it through its handlers: click a node with TV_D_NodeClick(node), then
// Toolbar1_ButtonClick(2) (add), (3) (rename) or (4) (delete), or Command1_Click() for the
// company name; the answers come from the prompts service.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tessaly::core {
class Indexed_Toolbar;
}

namespace tessaly::personnel {

using core::Indexed_Toolbar;

class HR_Dept : public QDialog {
public:
    explicit HR_Dept(QWidget* parent = nullptr);

    Indexed_Toolbar* Toolbar1 = nullptr; // 2 add, 3 rename, 4 delete; 6, 7, 8 hidden
    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;          // company name
    QPushButton* Command1 = nullptr;     // changes the company name
    QLabel* Label3 = nullptr;
    QLineEdit* Text2 = nullptr;          // name of the selected node (display only)
    QLineEdit* Text3 = nullptr;          // hidden: key of the selected node
    QTreeWidget* TV_D = nullptr;         // every live department

    // Captions, company name, selection back to the root, tree without pruning.
    void Form_Load();
    void TV_D_NodeClick(QTreeWidgetItem* node);
    void Toolbar1_ButtonClick(int index);
    void Command1_Click();

private:
    // Each answers true when the tree changed.
    bool addDept();
    bool renameDept();
    bool deleteDept();
    void done();
    // The HR_Dept ID the selected node carries (0 for the company); with Text2 and Text3 it is
    // what the operator acts on, checked under the lock before any write.
    qint64 selectedId_ = 0;
};

} // namespace tessaly::personnel
