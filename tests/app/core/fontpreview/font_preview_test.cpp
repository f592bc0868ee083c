// The preview drawn offscreen and checked at grid lines and dots; bound to the loaded FontForTQ
// file it repaints on the change notice; the about box goes through the program's prompts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <array>
#include <cstdlib>
#include <filesystem>

#include "app/core/fontpreview/font_preview.h"
#include "components/fontfortq/CFontForTQCtrl.h"
#include "platform/ui/scripted_prompts.h"
#include "tessaly/automation/registry.h"

using namespace tessaly;
using namespace tessaly::fontpreview;
namespace fs = std::filesystem;

namespace {

// qRgb sets alpha to 255 and QImage::pixel returns opaque pixels the same way, so colours compare
// exactly without masking.
const QRgb kRed = qRgb(255, 0, 0), kBlue = qRgb(0, 0, 160), kBlack = qRgb(0, 0, 0), kWhite = qRgb(255, 255, 255);

// The lowest bit of a byte is the leftmost of its eight columns: dot (2, 9) sets bit 1 of byte 2 *
// kRowBytes + 1. Only ORs bits in, so dots add up in an array that starts zeroed.
void setDot(std::array<uint8_t, 224>& rows, int r, int c) { rows[size_t(r * kRowBytes + c / 8)] |= uint8_t(1 << (c % 8)); }

TEST(FontPreview, GridLinesEveryThreePixelsEveryEighthRed)
{
    std::array<uint8_t, 224> rows{};
    const QImage img = renderPreview(rows.data());
    // A line every three pixels plus the closing one: 112 columns give 3 * 112 + 1 = 337 and 16
    // rows give 3 * 16 + 1 = 49.
    ASSERT_EQ(img.size(), QSize(337, 49));
    struct Pixel {
        int x, y;
        QRgb colour;
    } pixels[] = {
        {0, 1, kRed},   {3, 1, kBlue},  {21, 1, kBlue}, {24, 1, kRed},  {333, 2, kBlue}, {336, 2, kRed},
        {1, 0, kRed},   {1, 3, kBlue},  {1, 24, kRed},  {2, 48, kRed},  {2, 45, kBlue},  {335, 21, kBlue},
    };
    for (const auto& p : pixels) EXPECT_EQ(img.pixel(p.x, p.y), p.colour) << p.x << "," << p.y;
    // Dots off are white 2 x 2 squares between the lines.
    EXPECT_EQ(img.pixel(1, 1), kWhite);
    // Lower right pixel of the last dot, column 111 and row 15, just inside the closing lines.
    EXPECT_EQ(img.pixel(335, 47), kWhite);
}

TEST(FontPreview, EachDotIsATwoByTwoSquare)
{
    std::array<uint8_t, 224> rows{};
    setDot(rows, 2, 9);
    // The last dot of the bitmap, in the top bit of the final byte; together with (0, 0) it checks
    // both ends of the array.
    setDot(rows, 15, 111);
    setDot(rows, 0, 0);
    const QImage img = renderPreview(rows.data());
    for (auto [r, c] : {std::pair{2, 9}, std::pair{15, 111}, std::pair{0, 0}})
        for (int dx : {0, 1})
            for (int dy : {0, 1}) EXPECT_EQ(img.pixel(3 * c + 1 + dx, 3 * r + 1 + dy), kBlack) << r << "," << c;
    // The right and lower neighbours of dot (2, 9) must stay white, which shows that a square does
    // not spill over its grid line.
    EXPECT_EQ(img.pixel(3 * 10 + 1, 3 * 2 + 1), kWhite);
    EXPECT_EQ(img.pixel(3 * 9 + 1, 3 * 3 + 1), kWhite);
    EXPECT_EQ(img.pixel(3 * 9 + 3, 3 * 2 + 1), kBlue);  // the line beside the dot stays a line
}

// The control linked into this test renders into the buffer behind FontForTQPreview, and the
// widget is handed that same buffer, so dot() can serve as the expected picture.
TEST(FontPreview, TheWidgetShowsWhatAControlRendered)
{
    components::CFontForTQCtrl control;
    std::vector<int32_t> a(54, 0);
    ASSERT_EQ(control.GetTextBitmap(1, "张三丰", {a.data(), a.size()}), 1);
    FontPreview preview;
    preview.setRows(components::FontForTQPreview::rows().data());
    // The pixel format of a grabbed pixmap depends on the platform; a fixed one keeps the exact
    // colour comparison valid.
    const QImage img = preview.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int on = 0;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            const bool dot = components::FontForTQPreview::dot(r, c);
            on += dot;
            ASSERT_EQ(img.pixel(3 * c + 2, 3 * r + 2), dot ? kBlack : kWhite) << r << "," << c;
        }
    // A blank bitmap shown as a blank grid would pass the loop above, so a minimum of set dots is
    // required too.
    EXPECT_GT(on, 30);
    // Written for a look at it: TESSALY_PREVIEW_PNG names the file (a run under Xvfb shows the window).
    if (const char* out = std::getenv("TESSALY_PREVIEW_PNG")) {
        preview.show();
        QCoreApplication::processEvents();
        const QImage shown = preview.grab().toImage();
        ASSERT_TRUE(shown.save(out));
        ASSERT_TRUE(shown.scaled(shown.size() * 3).save(QString::fromUtf8(out) + ".x3.png"));
    }
}

// Registers the control library in a registry file of its own, in a folder named after the process
// id so that parallel runs do not share it.
class LoadedFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("tessaly-fontpreview-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        registry = dir / "controls.reg";
        // Looked up beside the running test program, which makes the result independent of the
        // working directory.
        const fs::path lib = fs::read_symlink("/proc/self/exe").parent_path() / "libFontForTQ.so";
        ASSERT_EQ(automation::registerServer(components::CFontForTQCtrl::registration(lib.string()), registry), 0);
        ui::setPrompts(&prompts);
    }
    void TearDown() override
    {
        // The prompts object is a member of the fixture, so the global pointer to it must be
        // cleared before the fixture is destroyed.
        ui::setPrompts(nullptr);
        fs::remove_all(dir);
    }
    fs::path dir, registry;
    ui::ScriptedPrompts prompts;
};

TEST_F(LoadedFile, ThePreviewRepaintsOnTheChangeNoticeAndTheAboutBoxIsModal)
{
    // What the main window does at load: create by ProgID, then bind the preview and the hook.
    auto control = automation::createObject("FONTFORTQ.FontForTQCtrl.1", registry);
    ASSERT_NE(control, nullptr);
    const auto file = componentFileOf("FONTFORTQ.FontForTQCtrl.1", registry);
    ASSERT_TRUE(file);
    FontPreview preview;
    ASSERT_TRUE(bindPreview(preview, *file));
    ASSERT_TRUE(installAboutBoxHook(*file));
    // The library loaded from the file has its own static buffer, apart from the copy linked into
    // this test. Binding to the linked copy would leave the preview blank.
    EXPECT_NE(preview.rows(), components::FontForTQPreview::rows().data());  // the file's own buffer

    std::vector<int32_t> a(54, 0);
    ASSERT_EQ(control->invoke(1, automation::InvokeKind::Method,
                              {automation::Variant::i4(1), automation::Variant::bstr("中"),
                               automation::Variant::callerArray({a.data(), a.size()})}),
              automation::DispResult::Ok);
    // setRows is not called here, so black dots can only reach the widget through the binding.
    QCoreApplication::processEvents();
    const QImage img = preview.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int black = 0;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < 16; ++c) black += img.pixel(3 * c + 1, 3 * r + 1) == kBlack;
    EXPECT_GT(black, 5);

    QString title, line1;
    // Must be in place before the about box is invoked: the handler reads the texts while the
    // dialog exists and accepts it, which ends the modal call.
    prompts.onModal([&](QDialog& d) {
        title = d.windowTitle();
        line1 = d.findChild<QLabel*>("Line1")->text();
        d.accept();
    });
    // -552 is the standard dispatch id of an about box (DISPID_ABOUTBOX).
    ASSERT_EQ(control->invoke(-552, automation::InvokeKind::Method, {}), automation::DispResult::Ok);
    EXPECT_EQ(title, "About FontForTQ Control");
    EXPECT_EQ(line1, "FontForTQ Control, Version 1.0");
    // Unbound while the preview on this stack still exists, so that the loaded library keeps no
    // tie to a destroyed widget.
    unbindPreview(*file);
    EXPECT_FALSE(installAboutBoxHook(dir / "libNotLoaded.so"));
    EXPECT_FALSE(componentFileOf("TQ706C.Missing.1", registry));
}

}  // namespace
