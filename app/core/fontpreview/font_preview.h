#pragma once
// The FontForTQ preview as the program shows it: the process's 16 x 112 dot buffer enlarged
// three times on a grid, repainted whenever a FontForTQ control reports a change.

#include <QDialog>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tessaly::fontpreview {

// 16 rows of 14 bytes, leftmost column in the low bit of each byte.
constexpr int kRows = 16, kColumns = 112, kRowBytes = kColumns / 8;
constexpr int kWidth = 3 * kColumns + 1, kHeight = 3 * kRows + 1;  // 337 x 49: lines to 336 and 48

// Grid lines every 3 pixels, every eighth red (255, 0, 0) and the others (0, 0, 160); each dot a
// 2 x 2 square at (3c + 1, 3r + 1), black when on and white when off. A null buffer is all off.
QImage renderPreview(const uint8_t* rows);

class FontPreview : public QWidget {
    Q_OBJECT
public:
    explicit FontPreview(QWidget* parent = nullptr);
    // The buffer to paint; it must outlive the widget (the component keeps it while loaded).
    void setRows(const uint8_t* rows);
    const uint8_t* rows() const { return rows_; }
    QSize sizeHint() const override { return {kWidth, kHeight}; }

public slots:
    // Safe from any thread: the repaint is queued to the widget's thread.
    void previewChanged();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const uint8_t* rows_ = nullptr;
};

// The about box of a control: its icon, two lines and an "OK" button.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    AboutBox(const QString& caption, const QString& line1, const QString& line2, QWidget* parent = nullptr);
};

// Shows the about box modally through the program's prompts.
void showAboutBox(const QString& caption, const QString& line1, const QString& line2);

// The component file a ProgID is registered to; nullopt when it is not registered.
std::optional<std::filesystem::path> componentFileOf(const std::string& progId, const std::filesystem::path& registry);

// Gives a loaded component file the program's about box (its exported TessalySetAboutBoxHook).
// False when the file is not loaded or exports no hook.
bool installAboutBoxHook(const std::filesystem::path& componentFile);

// Points the preview at the loaded FontForTQ file's buffer and subscribes it to the change notice
// (FontForTQPreviewRows, FontForTQSetPreviewHook). False when the file is not loaded.
bool bindPreview(FontPreview& preview, const std::filesystem::path& componentFile);
// Takes the change notice away again, before the preview goes.
void unbindPreview(const std::filesystem::path& componentFile);

}  // namespace tessaly::fontpreview
