#pragma once
// The two output operations of the result viewer and the record views: a grid to an Excel
// workbook chosen by the operator, and a grid's print preview with the program's footer.
//
//   core::Grid_Excel_Export(*Grid_CQ, okText, failedText, this);
//   core::Grid_Print_Preview(*Grid_CQ, title, core::Preview_Margins::Result_View, this);

#include <QString>

class QWidget;

namespace tessaly::grid {
class FlexGrid;
struct PageSetup;
}

namespace tessaly::core {

// Asks for the workbook's name and writes the grid into it. Done shows `done` with the
// information icon, a failure `failed` with the warning icon; a cancelled file dialog is silent.
// An exception on the way shows its description with the critical icon.
void Grid_Excel_Export(const grid::FlexGrid& grid, const QString& done, const QString& failed, QWidget* parent);

// The margins of the two callers: the result viewer sets all six, the record views only the
// first two and keep the grid's defaults for the rest.
enum class Preview_Margins { Result_View, Record_View };

// The page set-up: the title as header, the footer "打印人:" + Login_Name + ... + "第 &P 页;共 &N 页"
// (English "PRN staff:" ... " &P Page; &N Page") with today's short date, outline and inner
// lines, landscape when the column widths add up to more than 700.
grid::PageSetup Grid_Print_Setup(const grid::FlexGrid& grid, const QString& title, Preview_Margins margins);

// Shows the print preview at zoom 100, modally through the prompts service; a failure shows its
// description with the critical icon.
void Grid_Print_Preview(const grid::FlexGrid& grid, const QString& title, Preview_Margins margins, QWidget* parent);

} // namespace tessaly::core
