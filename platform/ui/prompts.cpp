#include "platform/ui/prompts.h"
#include "platform/ui/qt_prompts.h"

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

ScopedPrompts::ScopedPrompts(Prompts& p) : previous_(installed) { installed = &p; }
ScopedPrompts::~ScopedPrompts() { installed = previous_; }

} // namespace tessaly::ui
