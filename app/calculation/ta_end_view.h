#pragma once
// The result viewer TA_End_View: six read-only result grids on the tabs of SSTab1, their
// headings and unit rows, the layout finished after a run, Excel export and print preview of
// the selected tab's grid. The statistics run loads it hidden, fills it and shows it modally.
//
//   TA_End_View view(parent);       // loads the layouts (reads TA_QJ_Type and TA_Sys_Sum)
//   view.Grid_CQ->addRow(...);       // drawing stays suspended until Finish_Grid
//   view.Finish_Grid(*view.Grid_CQ, nameWidth);
//   ui::prompts().showModal(view);

#include "app/core/window_helpers.h"

#include <QDialog>
#include <array>

class QTabWidget;

namespace tessaly::grid {
class FlexGrid;
}

namespace tessaly::calculation {

class TA_End_View : public QDialog {
public:
    explicit TA_End_View(QWidget* parent = nullptr);

    core::Indexed_Toolbar* Toolbar1 = nullptr;
    QTabWidget* SSTab1 = nullptr;
    grid::FlexGrid* Grid_CQ = nullptr;
    grid::FlexGrid* Grid_QQ = nullptr;
    grid::FlexGrid* Grid_JB = nullptr;
    grid::FlexGrid* Grid_QJ = nullptr;
    grid::FlexGrid* Grid_Day = nullptr;
    grid::FlexGrid* Grid_Sum = nullptr;
    // The grids in tab order.
    std::array<grid::FlexGrid*, 6> grids() const { return {Grid_CQ, Grid_QQ, Grid_JB, Grid_QJ, Grid_Day, Grid_Sum}; }

    // The unit of the "QingJia" row read at load; -1 without that row.
    int QingJia_Unit() const { return qingJiaUnit_; }

    // Builds every layout: captions, headings, merges, leave-type columns, unit rows, tab 0.
    void Form_Load();
    // After a run: display settings below 1000 rows, fitted columns, the grid's widths, drawing on.
    // nameWidth: the width of the staff grid's name column in the statistics window.
    void Finish_Grid(grid::FlexGrid& g, int nameWidth);

    void Toolbar1_ButtonClick(int index);
    // Company_Name + "    ------    " + the selected tab's caption.
    QString Print_Title() const;
    // The grid of the selected tab.
    grid::FlexGrid& Current_Grid() const;

    // The resize rule: above 9000 x 6000 twips the tab control fills the window below the
    // toolbar and each grid its tab; a smaller window keeps the previous layout.
    void Form_Resize();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void loadGrid(int tab);
    void loadUnits();
    int qingJiaUnit_ = -1;
};

// The unit word of a Sum_Unit (0 minutes, 1 hours, 2 count, 3 days); empty for other values.
QString Unit_Word(int unit, int languageNo);

} // namespace tessaly::calculation
