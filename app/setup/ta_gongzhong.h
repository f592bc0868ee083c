#pragma once
// The holiday window TA_GongZhong: registers a holiday over 1 to 15 consecutive days (each day
// also becomes -2 in every existing schedule row of its month) and deletes single holiday days.
// Opened modally from the Attendance popup; tests drive it through its handlers:
//
//   TA_GongZhong w;  w.Toolbar1_ButtonClick(2);  w.Text1->setText("National Day");
//   w.DTPicker1->setDate(...);  w.Combo1->setCurrentIndex(2);  w.Toolbar1_ButtonClick(6);

#include <QDialog>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace tessaly::core {
class Indexed_Toolbar;
}
namespace tessaly::grid {
class FlexGrid;
}

namespace tessaly::setup {

class TA_GongZhong : public QDialog {
public:
    explicit TA_GongZhong(QWidget* parent = nullptr);

    core::Indexed_Toolbar* Toolbar1 = nullptr; // 2 add, 3 modify (always hidden), 4 delete, 6 save, 7 cancel
    QGroupBox* Frame1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Text1 = nullptr;   // name, at most 30 characters
    QDateEdit* DTPicker1 = nullptr;
    QComboBox* Combo1 = nullptr;  // "1" .. "15" days
    grid::FlexGrid* Grid1 = nullptr;

    void Form_Load();
    void Toolbar1_ButtonClick(int index);
    // A click on a cell, or keys or the mouse moving the current cell: a data row becomes the
    // grid's current row, selected whole; the heading row changes nothing.
    void Grid1_Click(int row);
    // The holiday acted on: the grid's current data row, 0 for none.
    int Selected_Row() const;
    bool Adding() const { return adding_; }

private:
    void Fill_Grid();
    void Add();
    void Save();
    void Delete();
    void Browse();

    void Clear_Selection();

    int lastRow_ = 0; // the row a click on the heading row leaves selected; never acted on
    bool adding_ = false;
};

} // namespace tessaly::setup
