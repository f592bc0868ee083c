#pragma once
// The month schedule view TA_PaiBan_Up: one row per ticked employee of the host, one drop-down
// column per day of the host's range (always inside one month); every day the operator changes
// is written at once.
//
//   TA_PaiBan_Up w(host);                 // loads from the host's range and ticks
//   w.Choose(2, 5, "Day shift");          // as choosing in the cell's drop-down does

#include "app/personnel/staff_picker.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <vector>

namespace tessaly::db {
class Connection;
}
namespace tessaly::grid {
class FlexGrid;
}

namespace tessaly::setup {

class Ta_PaiBan;

class TA_PaiBan_Up : public QDialog {
public:
    explicit TA_PaiBan_Up(Ta_PaiBan& host, QWidget* parent = nullptr);

    grid::FlexGrid* Grid1 = nullptr;

    // Writes the day of a changed cell; header rows, the name columns and blank texts write nothing.
    void Grid1_CellEdited(int row, int col);
    // Puts the text into the cell through the grid, as the operator's choice would.
    void Choose(int row, int col, const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Form_Load();
    // The employees the rows show: at opening the host's ticked rows as shown there; after a
    // refusal the same employees as stored now.
    std::vector<personnel::Picked_Staff> shownStaff(db::Connection& c);

    Ta_PaiBan& host_;
    // The shifts the drop-downs offer, ID by name, as read when the view opened.
    QHash<QString, qint64> offered_;
    // The employees of the rows, by ID, in the order the view opened with.
    std::vector<qint64> staff_;
};

} // namespace tessaly::setup
