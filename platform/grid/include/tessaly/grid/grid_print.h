#pragma once
// Page set-up, page rendering and print preview of a grid. One renderer draws the preview, the
// printer and PDF files.

#include "tessaly/grid/grid_data.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QString>

#include <memory>

class QPrinter;
class QPrintPreviewDialog;
class QWidget;

namespace tessaly::grid {

struct PageSetup {
    QString header;           // printed as it stands, bold 12 pt, on every page
    QString footerText;       // printed as it stands (names may contain "&P": they stay)
    QString footerTemplate;   // printed after footerText; &P = page number, &N = page count
    QMarginsF marginsMm{10, 15, 10, 15};
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    bool outline = true;      // heavier line around the table
    bool innerLines = true;   // thin lines between the cells

    // The windows' rule: the summed column widths above 700 print across the page.
    static QPageLayout::Orientation orientationFor(int totalColumnWidth)
    {
        return totalColumnWidth > 700 ? QPageLayout::Landscape : QPageLayout::Portrait;
    }
};

// &P and &N of the template only, replaced in one pass.
QString expandFooterTemplate(const QString& pattern, int page, int pageCount);

// Paper (A4), orientation and margins of the set-up.
void applyPageSetup(const PageSetup& setup, QPrinter& printer);

// The rows of each page, for the printer as set up: heading rows repeat on every page and are not listed here.
std::vector<std::vector<int>> paginate(const GridData& grid, const PageSetup& setup, QPrinter& printer);

// Draws every page on the printer as it is set up; returns the page count (0: cannot paint).
int renderGrid(const GridData& grid, const PageSetup& setup, QPrinter& printer);
bool printToPdf(const GridData& grid, const PageSetup& setup, const QString& path);

// The preview dialog, not yet shown, at the given zoom; the caller shows it (modally) and keeps
// the grid alive while it is open.
std::unique_ptr<QPrintPreviewDialog> createPrintPreview(const GridData& grid, const PageSetup& setup,
                                                        int zoomPercent, QWidget* parent = nullptr);

} // namespace tessaly::grid
