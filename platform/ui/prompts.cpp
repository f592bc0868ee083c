#include "platform/ui/prompts.h"
#include "platform/ui/qt_prompts.h"

#include <QApplication>
#include <QWidget>

namespace tessaly::ui {
namespace {
Prompts* installed = nullptr;
}

Prompts& prompts()
{
    if (installed) return *installed;
    static QtPrompts qt;
    return qt;
}

void setPrompts(Prompts* p) { installed = p; }

QWidget* ownerWindow(QWidget* parent)
{
    for (QWidget* w = parent; w; w = w->window()->parentWidget())
        if (w->window()->isVisible()) return w->window();
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    // A timer's box while the program is not the active one: over the main window, which is the
    // one window on screen that opens over nothing.
    QWidget* any = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip) continue;
        if (!w->parentWidget()) return w;
        if (!any) any = w;
    }
    return any;
}

ScopedPrompts::ScopedPrompts(Prompts& p) : previous_(installed) { installed = &p; }
ScopedPrompts::~ScopedPrompts() { installed = previous_; }

} // namespace tessaly::ui
