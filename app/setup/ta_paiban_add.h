#pragma once
// The schedule generation window TA_PaiBan_Add: the operator describes one cycle (a week, or 1
// to 31 days) of day codes, and Save repeats it over the host's range for every ticked employee,
// month by month, marking public holidays unless told to schedule them as usual.
//
//   TA_PaiBan_Add w(host);                 // host: the open Ta_PaiBan
//   w.Pick(1, "---Rest---"); ...           // what choosing in column 3 does
//   w.Toolbar1_ButtonClick(1);             // Save

#include <QDialog>
#include <QHash>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;

namespace tessaly::core {
class Indexed_Toolbar;
}
namespace tessaly::grid {
class FlexGrid;
}

namespace tessaly::setup {

class Ta_PaiBan;

class TA_PaiBan_Add : public QDialog {
public:
    explicit TA_PaiBan_Add(Ta_PaiBan& host, QWidget* parent = nullptr);

    core::Indexed_Toolbar* Toolbar1 = nullptr; // 1 save, 2 cancel
    QLabel* Label1 = nullptr;                  // the host sets the staff count
    QLabel* Label2 = nullptr;                  // the host sets the range
    QCheckBox* Check1 = nullptr;               // schedule holidays as usual
    QLabel* Label3 = nullptr;
    QComboBox* Combo1 = nullptr;               // 0 week, 1 day
    QLabel* Label4 = nullptr;
    QComboBox* Combo2 = nullptr;               // cycle length "1" .. "31"
    grid::FlexGrid* Grid1 = nullptr;
    QProgressBar* Bar1 = nullptr;

    void Toolbar1_ButtonClick(int index);
    // Rebuilds the cycle rows for the unit and length chosen; picks so far are discarded.
    void Build_Cycle();
    // What a change of a column-3 cell does to its row.
    void Grid1_CellEdited(int row, int col);
    // Puts the text into column 3 of the row as the operator's choice would, then fills the row.
    void Pick(int row, const QString& text);
    // Writes the schedules; true when every month was written.
    bool Generate();

private:
    void Form_Load();
    void Fill_Choices();
    void Fit();

    Ta_PaiBan& host_;
    bool loading_ = true;
    // The shifts the drop-down offers, ID by name, as read when it was filled.
    QHash<QString, qint64> offered_;
};

} // namespace tessaly::setup
