// A minimal component library: one class, created through the exported entry point.
#include <cstring>

#include "tessaly/automation/dispatch.h"

using namespace tessaly::automation;

namespace {
class ModuleControl : public Dispatch {
 public:
  ModuleControl() {
    addMethod({7, "Answer", {}, [](DispArgs&) { return Variant::i4(42); }});
  }
};
}  // namespace

extern "C" __attribute__((visibility("default"))) Dispatch* TessalyCreateObject(const char* clsid) {
  if (std::strcmp(clsid, "{0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9}") != 0) return nullptr;
  return new ModuleControl;
}
