/*
 * Hands a grid to the Excel exporter or to a print preview and deals with what the operator sees
 * around it. Both operations run inside Guarded, with the caller's window as parent of their
 * dialogs. Export picks its closing message from the exporter's result. The preview first builds a
 * page set-up from the title, the margins kind and the shared state's language and login name,
 * then shows the finished dialog modally.
 */
#include "app/core/grid_output.h"
#include "app/core/state.h"
#include "app/core/window_helpers.h"
#include "platform/ui/prompts.h"

#include "tessaly/grid/excel_export.h"
#include "tessaly/grid/flex_grid.h"
#include "tessaly/grid/grid_print.h"

#include <QLocale>
#include <QPrintPreviewDialog>

namespace tessaly::core {
namespace {

constexpr double kMmPerInch = 25.4;

} // namespace

void Grid_Excel_Export(const grid::FlexGrid& g, const QString& done, const QString& failed, QWidget* parent)
{
    Guarded(parent, [&] {
        QString error;
        // The exporter receives the file prompt as a callback, not a finished name, so it is the
        // exporter that asks for the name.
        const grid::ExportResult r = grid::exportToExcel(
            g.data(), [parent] { return ui::prompts().saveFile(QStringLiteral("Excel (*.xlsx)"), {}, parent); }, &error);
        // A result that is neither Done nor Failed passes both tests, which keeps a cancelled
        // prompt silent.
        if (r == grid::ExportResult::Done)
            ui::prompts().message(done, ui::Icon::Information, ui::Buttons::Ok, parent);
        else if (r == grid::ExportResult::Failed)
            ui::prompts().message(failed, ui::Icon::Warning, ui::Buttons::Ok, parent);
    });
}

grid::PageSetup Grid_Print_Setup(const grid::FlexGrid& g, const QString& title, Preview_Margins margins)
{
    const State& s = state();
    const bool chinese = s.Language_No == 0;
    grid::PageSetup setup;
    setup.header = title;
    const QString date = QLocale().toString(Now().date(), QLocale::ShortFormat);
    // The pieces are joined with + and not with arg(), so a "%1" inside a login name stays as
    // typed.
    setup.footerText = (chinese ? u8("打印人:") : QStringLiteral("PRN staff:")) + s.Login_Name +
                       (chinese ? u8("           打印日期 : ") : QStringLiteral("           Date : ")) + date +
                       QStringLiteral("            ");
    setup.footerTemplate = chinese ? u8("第 &P 页;共 &N 页") : QStringLiteral(" &P Page; &N Page");
    setup.outline = true;
    setup.innerLines = true;
    // The grid's page units are inches: the viewer's left/right 0.3, top/bottom 1 (header and
    // footer distances 0.5 are where the renderer puts them); the record views set left and
    // right to 1 and keep the defaults for the rest.
    if (margins == Preview_Margins::Result_View)
        setup.marginsMm = QMarginsF(0.3 * kMmPerInch, 1 * kMmPerInch, 0.3 * kMmPerInch, 1 * kMmPerInch);
    else
        setup.marginsMm = QMarginsF(1 * kMmPerInch, setup.marginsMm.top(), 1 * kMmPerInch, setup.marginsMm.bottom());
    setup.orientation = grid::PageSetup::orientationFor(g.totalColumnWidth());
    return setup;
}

void Grid_Print_Preview(const grid::FlexGrid& g, const QString& title, Preview_Margins margins, QWidget* parent)
{
    Guarded(parent, [&] {
        auto preview = grid::createPrintPreview(g.data(), Grid_Print_Setup(g, title, margins), 100, parent);
        preview->setObjectName(QStringLiteral("Print_Preview"));
        ui::prompts().showModal(*preview);
    });
}

} // namespace tessaly::core
