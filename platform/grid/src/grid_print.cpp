/*
 * Lays a grid out on printer pages and paints it, into a PDF file or a preview dialog. makeLayout
 * works out the scales and the room per page, paginateWith splits the data rows into pages, and
 * PageDrawer paints runs of rows; renderGrid ties them together and repeats the heading rows on
 * every page. Sizes come in device pixels, grid pixels, and table units, which are grid pixels
 * before the table is shrunk to the page width. The page setup must be on the printer first,
 * because the layout reads its paint rectangle.
 */
#include "tessaly/grid/grid_print.h"

#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>

#include <algorithm>

namespace tessaly::grid {

namespace {

// Grid sizes are screen pixels; pages are laid out at this many of them per inch.
constexpr double kGridDpi = 96.0;
constexpr double kCellPadding = 3.0;
// Background of fixed cells that have no colour of their own.
const QColor kFixedBack(0xE4, 0xE4, 0xE4);

QFont sizedFont(const QFont& base, double pointSize, bool bold)
{
    QFont f = base;
    // 9 points become 9 * 96 / 72 = 12 pixels. A pixel size is needed because the painter is
    // already scaled to the device; a point size would be scaled by the resolution a second time.
    // Qt does not accept a pixel size below 1.
    f.setPixelSize(std::max(1, qRound(pointSize * kGridDpi / 72.0)));
    f.setBold(bold);
    // Ligatures would turn "ff" in a printed "staff" into one glyph that a search no longer finds.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

// Qt reports -1 for a font that was sized in pixels, and 9 points stand in for it.
double basePointSize(const GridData& grid)
{
    const double pt = grid.font().pointSizeF();
    return pt > 0 ? pt : 9.0;
}

struct Layout {
    double dev = 1;         // device pixels per grid pixel
    double fit = 1;         // shrink of the table when it is wider than the page
    double pageW = 0;       // in grid pixels
    double pageH = 0;
    double headerH = 0;
    double footerH = 0;
    double headingH = 0;    // the heading rows, in table units
    double capacity = 0;    // room for data rows on one page, in table units
    std::vector<int> cols;  // visible columns
    // Has one entry more than there are columns, so x[c + 1] is the right edge of column c, the
    // last one included.
    std::vector<double> x;  // left edge of every column (hidden ones: width 0)
    double tableW = 0;
};

} // namespace

// Has to run before paginate or renderGrid, neither of which applies the size, orientation or
// margins itself.
void applyPageSetup(const PageSetup& setup, QPrinter& printer)
{
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(setup.orientation);
    printer.setPageMargins(setup.marginsMm, QPageLayout::Millimeter);
}

namespace {

Layout makeLayout(const GridData& grid, const PageSetup& setup, QPrinter& printer)
{
    Layout l;
    // At 1200 dpi this is 12.5, so a paint rectangle 9600 device pixels wide is 768 grid pixels.
    l.dev = printer.resolution() / kGridDpi;
    const QRectF paint = printer.pageLayout().paintRectPixels(printer.resolution());
    l.pageW = paint.width() / l.dev;
    l.pageH = paint.height() / l.dev;

    const QFontMetricsF headerFm(sizedFont(grid.font(), 12, true));
    const QFontMetricsF footerFm(sizedFont(grid.font(), basePointSize(grid), false));
    l.headerH = setup.header.isEmpty() ? 0 : headerFm.height() + 10;
    // Either footer part alone is enough to reserve the space.
    l.footerH = setup.footerText.isEmpty() && setup.footerTemplate.isEmpty() ? 0 : footerFm.height() + 8;

    l.x.assign(static_cast<std::size_t>(grid.cols()) + 1, 0);
    for (int c = 0; c < grid.cols(); ++c) {
        const int w = grid.columnWidth(c);
        // Hidden columns keep an entry here, so x can be indexed by the grid's own column numbers;
        // they are left out of cols only.
        l.x[static_cast<std::size_t>(c) + 1] = l.x[static_cast<std::size_t>(c)] + w;
        if (w > 0)
            l.cols.push_back(c);
    }
    l.tableW = l.x.back();
    // A table 1000 wide on a page of 700 gets 0.7. A narrower table keeps 1 and is not enlarged.
    if (l.tableW > l.pageW && l.tableW > 0)
        l.fit = l.pageW / l.tableW;

    for (int r = 0; r < std::min(grid.fixedRows(), grid.rows()); ++r)
        l.headingH += grid.rowHeight(r);
    // The page's free height is divided by fit because shrunken rows take less paper. With 950
    // free, a fit of 0.5 and headings of 40, the data rows get 950 / 0.5 - 40 = 1860.
    l.capacity = (l.pageH - l.headerH - l.footerH) / l.fit - l.headingH;
    return l;
}

// Returns the data rows of each page as consecutive row numbers, an order renderGrid relies on
// when it passes just the first and last to drawSegment. Heading rows are not listed, as their
// height is already taken off the capacity.
std::vector<std::vector<int>> paginateWith(const GridData& grid, const Layout& l)
{
    const int first = std::min(grid.fixedRows(), grid.rows());
    const int rows = grid.rows();
    // Rows joined by a merge stay on one page when they fit on one.
    std::vector<int> reach(static_cast<std::size_t>(rows), 0);
    for (int r = 0; r < rows; ++r)
        reach[static_cast<std::size_t>(r)] = r;
    for (const CellRange& m : grid.merges())
        for (int r = std::max(m.row1, first); r <= m.row2 && r < rows; ++r)
            reach[static_cast<std::size_t>(r)] = std::max(reach[static_cast<std::size_t>(r)], m.row2);

    // Starts with one page, so a grid without data rows still prints its headings.
    std::vector<std::vector<int>> pages(1);
    double used = 0;
    int r = first;
    while (r < rows) {
        int end = r;
        // The end moves on while the loop runs, which chains merges in different columns: with
        // rows 3 to 5 and 5 to 7 merged, the block starting at row 3 runs to row 7.
        for (int k = r; k <= end && k < rows; ++k)
            end = std::max(end, std::min(rows - 1, reach[static_cast<std::size_t>(k)]));
        double blockH = 0;
        for (int k = r; k <= end; ++k)
            blockH += grid.rowHeight(k);
        // The test for used > 0 keeps a block that is too tall from leaving an empty page before
        // it.
        if (used > 0 && used + blockH > l.capacity) {
            pages.emplace_back();
            used = 0;
        }
        // With a capacity of 100, a block of four rows of 40 is split two and two, and the next
        // block may follow on the second page because used stands at 80. A single row that is too
        // tall goes whole to the branch below.
        if (blockH > l.capacity && used == 0 && end > r) {
            // A block taller than a page is cut between its rows, never inside one.
            for (int k = r; k <= end; ++k) {
                const double h = grid.rowHeight(k);
                if (used > 0 && used + h > l.capacity) {
                    pages.emplace_back();
                    used = 0;
                }
                pages.back().push_back(k);
                used += h;
            }
        } else {
            for (int k = r; k <= end; ++k)
                pages.back().push_back(k);
            used += blockH;
        }
        r = end + 1;
    }
    return pages;
}

// Paints cells in table units on a painter that is already scaled and moved. It keeps references
// to the grid, layout and painter, so all three must outlive it.
class PageDrawer {
public:
    PageDrawer(const GridData& grid, const Layout& l, QPainter& p)
        : grid_(grid), l_(l), p_(p), plain_(sizedFont(grid.font(), basePointSize(grid), false)),
          bold_(sizedFont(grid.font(), basePointSize(grid), true))
    {
    }

    // Draws rows first..last (contiguous) from y; returns the y below them.
    double drawSegment(int first, int last, double y)
    {
        if (first > last)
            return y;
        const int cols = grid_.cols();
        // One edge more than there are rows: heights 20 and 30 from y = 10 give 10, 30 and 60, the
        // last being the value returned.
        std::vector<double> top(static_cast<std::size_t>(last - first + 2), y);
        for (int r = first; r <= last; ++r)
            top[static_cast<std::size_t>(r - first + 1)] = top[static_cast<std::size_t>(r - first)] + grid_.rowHeight(r);
        auto rowTop = [&](int r) { return top[static_cast<std::size_t>(r - first)]; };
        std::vector<char> covered(static_cast<std::size_t>(last - first + 1) * static_cast<std::size_t>(cols), 0);

        // A merge is drawn once per page, over the part of it that lies on the page.
        for (const CellRange& m : grid_.merges()) {
            if (m.row2 < first || m.row1 > last)
                continue;
            const int r1 = std::max(m.row1, first);
            const int r2 = std::min(m.row2, last);
            // Marks the merged cells so that the loop further down does not paint over them.
            for (int r = r1; r <= r2; ++r)
                for (int c = m.col1; c <= m.col2; ++c)
                    covered[static_cast<std::size_t>(r - first) * cols + c] = 1;
            const QRectF rect(l_.x[static_cast<std::size_t>(m.col1)], rowTop(r1),
                              l_.x[static_cast<std::size_t>(m.col2) + 1] - l_.x[static_cast<std::size_t>(m.col1)],
                              rowTop(r2 + 1) - rowTop(r1));
            if (rect.width() > 0 && rect.height() > 0)
                drawCell(m.row1, m.col1, rect);
        }
        for (int r = first; r <= last; ++r) {
            const double h = grid_.rowHeight(r);
            if (h <= 0)
                continue;
            for (int c : l_.cols) {
                if (covered[static_cast<std::size_t>(r - first) * cols + c])
                    continue;
                drawCell(r, c, QRectF(l_.x[static_cast<std::size_t>(c)], rowTop(r), grid_.columnWidth(c), h));
            }
        }
        return rowTop(last + 1);
    }

    bool innerLines = true;

private:
    void drawCell(int r, int c, const QRectF& rect)
    {
        const CellFormat& f = grid_.format(r, c);
        if (f.hasBack)
            p_.fillRect(rect, QColor::fromRgb(f.back));
        else if (grid_.isFixed(r, c))
            p_.fillRect(rect, kFixedBack);

        const CellType type = grid_.effectiveType(r, c);
        const QString text = grid_.text(r, c);
        if (type == CellType::CheckBox) {
            // Leaves a pixel on each side in small cells: a cell 8 high gets a box of 6, and from
            // 12 up the box stays at 10.
            const double s = std::min(10.0, std::min(rect.width(), rect.height()) - 2);
            const QRectF box(rect.center().x() - s / 2, rect.center().y() - s / 2, s, s);
            p_.setPen(QPen(Qt::black, 0.8));
            p_.drawRect(box);
            // Exactly "1" counts as ticked; other text leaves the box empty.
            if (text == QLatin1String("1")) {
                p_.drawLine(QPointF(box.left() + s * 0.2, box.top() + s * 0.5),
                            QPointF(box.left() + s * 0.45, box.bottom() - s * 0.2));
                p_.drawLine(QPointF(box.left() + s * 0.45, box.bottom() - s * 0.2),
                            QPointF(box.right() - s * 0.15, box.top() + s * 0.2));
            }
        } else if (type == CellType::Image) {
            const QImage img = grid_.image(text);
            if (!img.isNull()) {
                QSizeF size = img.size();
                // Fits the image into the cell less one pixel per side, enlarging small ones too:
                // 100 by 50 in a cell of 52 by 42 becomes 50 by 25.
                size.scale(rect.size() - QSizeF(2, 2), Qt::KeepAspectRatio);
                p_.drawImage(QRectF(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2,
                                    size.width(), size.height()),
                             img);
            }
        } else if (!text.isEmpty()) {
            p_.setFont(f.bold ? bold_ : plain_);
            p_.setPen(f.hasFore ? QColor::fromRgb(f.fore) : QColor(Qt::black));
            int flags = Qt::AlignVCenter;
            switch (grid_.effectiveAlign(r, c)) {
            case Align::Center:
                flags |= Qt::AlignHCenter;
                break;
            case Align::Right:
                flags |= Qt::AlignRight;
                break;
            default:
                flags |= Qt::AlignLeft;
            }
            if (f.wrap)
                flags |= Qt::TextWordWrap;
            const QRectF inner = rect.adjusted(kCellPadding, 0, -kCellPadding, 0);
            // The clip keeps long text out of neighbouring cells, and the restore lifts it again
            // so the frame below is drawn in full.
            p_.save();
            p_.setClipRect(rect);
            p_.drawText(inner, flags, text);
            p_.restore();
        }
        if (innerLines) {
            p_.setPen(QPen(Qt::black, 0.5));
            p_.setBrush(Qt::NoBrush);
            p_.drawRect(rect);
        }
    }

    const GridData& grid_;
    const Layout& l_;
    QPainter& p_;
    QFont plain_;
    QFont bold_;
};

} // namespace

// Replaces &P with the page and &N with the page count: "&P/&N" on page 2 of 5 gives "2/5". An
// ampersand before anything else, or at the end, is copied as it stands.
QString expandFooterTemplate(const QString& pattern, int page, int pageCount)
{
    QString out;
    out.reserve(pattern.size() + 8);
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == QLatin1Char('&') && i + 1 < pattern.size()) {
            const QChar code = pattern[i + 1];
            if (code == QLatin1Char('P')) {
                out += QString::number(page);
                // Skips the code letter, while the loop's own step passes the ampersand.
                ++i;
                continue;
            }
            if (code == QLatin1Char('N')) {
                out += QString::number(pageCount);
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

// Uses the same layout and split as renderGrid, so the pages agree as long as the printer is set
// up alike.
std::vector<std::vector<int>> paginate(const GridData& grid, const PageSetup& setup, QPrinter& printer)
{
    return paginateWith(grid, makeLayout(grid, setup, printer));
}

// Returns the number of pages, which is at least 1, or 0 if painting could not start.
int renderGrid(const GridData& grid, const PageSetup& setup, QPrinter& printer)
{
    const Layout l = makeLayout(grid, setup, printer);
    const auto pages = paginateWith(grid, l);
    const int pageCount = static_cast<int>(pages.size());

    QPainter p;
    if (!p.begin(&printer))
        return 0;
    const QFont headerFont = sizedFont(grid.font(), 12, true);
    const QFont footerFont = sizedFont(grid.font(), basePointSize(grid), false);
    const int headingRows = std::min(grid.fixedRows(), grid.rows());

    for (int i = 0; i < pageCount; ++i) {
        // Starting the painter already opens the first page.
        if (i > 0)
            printer.newPage();
        // Scales and offsets add up, so each page starts again from the plain device transform.
        p.resetTransform();
        p.scale(l.dev, l.dev);
        p.setPen(Qt::black);
        if (!setup.header.isEmpty()) {
            p.setFont(headerFont);
            p.drawText(QRectF(0, 0, l.pageW, l.headerH), Qt::AlignHCenter | Qt::AlignTop, setup.header);
        }
        if (l.footerH > 0) {
            p.setFont(footerFont);
            // Codes are expanded in the template only; footerText is printed literally.
            const QString footer = setup.footerText + expandFooterTemplate(setup.footerTemplate, i + 1, pageCount);
            p.drawText(QRectF(0, l.pageH - l.footerH, l.pageW, l.footerH), Qt::AlignHCenter | Qt::AlignBottom,
                       footer);
        }

        // Moves down before shrinking, because headerH is in grid pixels. The header and footer
        // above are drawn at full size for the same reason.
        p.translate(0, l.headerH);
        p.scale(l.fit, l.fit);
        PageDrawer drawer(grid, l, p);
        drawer.innerLines = setup.innerLines;
        // Without heading rows the range is 0 to -1, for which drawSegment returns y unchanged.
        double y = drawer.drawSegment(0, headingRows - 1, 0);
        const auto& rows = pages[static_cast<std::size_t>(i)];
        if (!rows.empty())
            y = drawer.drawSegment(rows.front(), rows.back(), y);
        // Drawn last so that it lies over the cell frames; y is now the bottom of the rows on this
        // page.
        if (setup.outline && y > 0 && l.tableW > 0) {
            p.setPen(QPen(Qt::black, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(0, 0, l.tableW, y));
        }
    }
    p.end();
    return pageCount;
}

bool printToPdf(const GridData& grid, const PageSetup& setup, const QString& path)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    applyPageSetup(setup, printer);
    return renderGrid(grid, setup, printer) > 0;
}

// The pages are rendered whenever the dialog asks for them, not here. The grid is captured by
// reference and must outlive the dialog, while the setup is copied.
std::unique_ptr<QPrintPreviewDialog> createPrintPreview(const GridData& grid, const PageSetup& setup,
                                                        int zoomPercent, QWidget* parent)
{
    auto dialog = std::make_unique<QPrintPreviewDialog>(parent);
    applyPageSetup(setup, *dialog->printer());
    QObject::connect(dialog.get(), &QPrintPreviewDialog::paintRequested, dialog.get(),
                     [&grid, setup](QPrinter* printer) { renderGrid(grid, setup, *printer); });
    if (auto* preview = dialog->findChild<QPrintPreviewWidget*>()) {
        preview->setZoomMode(QPrintPreviewWidget::CustomZoom);
        // Qt takes a factor, so 75 percent becomes 0.75.
        preview->setZoomFactor(zoomPercent / 100.0);
    }
    return dialog;
}

} // namespace tessaly::grid
