/*
 * Paints a dot buffer enlarged on a grid and ties that widget, and the program's about box, to a
 * component library already loaded in the process. The library's exports are found by name and
 * handed plain C callbacks. A change notice comes back through such a callback, is queued to the
 * widget's thread and ends in a repaint that reads the buffer afresh. The component holds a raw
 * pointer to the widget, so bindPreview must be undone by unbindPreview before the widget is
 * destroyed.
 */
#include "app/core/fontpreview/font_preview.h"

#include <dlfcn.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/prompts.h"
#include "tessaly/automation/registry.h"

namespace tessaly::fontpreview {

namespace {

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 160);

bool dotOn(const uint8_t* rows, int r, int c)
{
    // Row 2, column 10 is byte 2 * 14 + 1 = 29, bit 2.
    return rows && ((rows[r * kRowBytes + c / 8] >> (c % 8)) & 1);
}

void paintPreview(QPainter& p, const uint8_t* rows)
{
    // Lines counted from the first one; every eighth is red.
    for (int i = 0; i <= kColumns; ++i) p.fillRect(3 * i, 0, 1, kHeight, i % 8 == 0 ? kRed : kBlue);
    // Drawn after the vertical lines, so a crossing takes the colour of its horizontal line: pixel
    // (0, 3) is blue although column 0 is red.
    for (int i = 0; i <= kRows; ++i) p.fillRect(0, 3 * i, kWidth, 1, i % 8 == 0 ? kRed : kBlue);
    // Off dots are painted too, so no cell depends on what was there before. The last column, 111,
    // fills pixels 334 and 335, just short of the line at 336.
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            p.fillRect(3 * c + 1, 3 * r + 1, 2, 2, dotOn(rows, r, c) ? Qt::black : Qt::white);
}

// The control's icon: a small dot-matrix letter.
QPixmap controlIcon()
{
    QImage img(32, 32, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // Five by seven dots, each 3 pixels wide on a pitch of 4; starting at (6, 2) they end at (24,
    // 28), inside the 32 pixel icon.
    static const char* glyph[] = {"11111", "10000", "11110", "10000", "10000", "10000", "10000"};
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 5; ++x)
            if (glyph[y][x] == '1') p.fillRect(6 + 4 * x, 2 + 4 * y, 3, 3, Qt::black);
    return QPixmap::fromImage(img);
}

// A handle that is not null carries a reference of its own, which each caller gives back with
// dlclose.
void* loadedFile(const std::filesystem::path& file)
{
    // Only a file the automation layer already loaded; this never loads one.
    return ::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

extern "C" void programAboutBox(void*, const char* caption, const char* line1, const char* line2)
{
    showAboutBox(QString::fromUtf8(caption), QString::fromUtf8(line1), QString::fromUtf8(line2));
}

// The context is the widget pointer that bindPreview registered.
extern "C" void previewNotice(void* context)
{
    static_cast<FontPreview*>(context)->previewChanged();
}

}  // namespace

// Shares its painting with the widget, so the image and the screen match dot for dot.
QImage renderPreview(const uint8_t* rows)
{
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    paintPreview(p, rows);
    return img;
}

FontPreview::FontPreview(QWidget* parent) : QWidget(parent)
{
    setFixedSize(kWidth, kHeight);
}

void FontPreview::setRows(const uint8_t* rows)
{
    // Only the pointer is kept; later changes to the buffer show at the next repaint.
    rows_ = rows;
    update();
}

void FontPreview::previewChanged()
{
    // With the widget as context object, a call still queued when the widget is destroyed is
    // dropped.
    QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

void FontPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintPreview(p, rows_);
}

AboutBox::AboutBox(const QString& caption, const QString& line1, const QString& line2, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(caption);
    auto* icon = new QLabel(this);
    icon->setObjectName("Icon");
    icon->setPixmap(controlIcon());
    auto* first = new QLabel(line1, this);
    first->setObjectName("Line1");
    auto* second = new QLabel(line2, this);
    second->setObjectName("Line2");
    // A plain button, neither default nor auto-default: Enter presses no push button anywhere
    // in the program (Escape closes the box).
    auto* buttons = new QPushButton(QStringLiteral("OK"), this);
    buttons->setObjectName("OK");
    buttons->setAutoDefault(false);
    connect(buttons, &QPushButton::clicked, this, &QDialog::accept);
    auto* texts = new QVBoxLayout;
    texts->addWidget(first);
    texts->addWidget(second);
    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    row->addWidget(buttons, 0, Qt::AlignTop);
    setLayout(row);
}

void showAboutBox(const QString& caption, const QString& line1, const QString& line2)
{
    AboutBox box(caption, line1, line2);
    ui::prompts().showModal(box);
}

std::optional<std::filesystem::path> componentFileOf(const std::string& progId, const std::filesystem::path& registry)
{
    const auto reg = automation::lookupProgId(registry, progId);
    if (!reg) return std::nullopt;
    // The path is returned as registered, with no check here that the file exists.
    return std::filesystem::path(reg->library);
}

bool installAboutBoxHook(const std::filesystem::path& componentFile)
{
    void* handle = loadedFile(componentFile);
    if (!handle) return false;
    using SetHook = void (*)(void (*)(void*, const char*, const char*, const char*), void*);
    // The symbol is looked up before the handle is given back. The pointer stays usable afterwards
    // only because the automation layer's own reference keeps the library loaded.
    auto set = reinterpret_cast<SetHook>(::dlsym(handle, "TessalySetAboutBoxHook"));
    ::dlclose(handle);  // drops only the reference NOLOAD took
    if (!set) return false;
    set(&programAboutBox, nullptr);
    return true;
}

bool bindPreview(FontPreview& preview, const std::filesystem::path& componentFile)
{
    void* handle = loadedFile(componentFile);
    if (!handle) return false;
    auto rows = reinterpret_cast<const unsigned char* (*)()>(::dlsym(handle, "FontForTQPreviewRows"));
    auto setHook = reinterpret_cast<void (*)(void (*)(void*), void*)>(::dlsym(handle, "FontForTQSetPreviewHook"));
    ::dlclose(handle);
    // Both exports are required before either is used, so a failure leaves the widget and the
    // component as they were.
    if (!rows || !setHook) return false;
    // The buffer is set before the hook, so a repaint caused by the first notice already has rows
    // to read.
    preview.setRows(rows());
    setHook(&previewNotice, &preview);
    return true;
}

void unbindPreview(const std::filesystem::path& componentFile)
{
    void* handle = loadedFile(componentFile);
    if (!handle) return;
    auto setHook = reinterpret_cast<void (*)(void (*)(void*), void*)>(::dlsym(handle, "FontForTQSetPreviewHook"));
    ::dlclose(handle);
    // Null clears both callback and context; a library no longer loaded has nothing to undo.
    if (setHook) setHook(nullptr, nullptr);
}

}  // namespace tessaly::fontpreview
