#pragma once
// The about box of a control is shown by its host: the control only says what it holds. A host
// that never sets a hook gets no box.
//
// Across the component file boundary the hook is a plain C function, set through the exported
//   extern "C" void TessalySetAboutBoxHook(TessalyAboutBoxFn fn, void* context);
// and called with the caption and the two lines of the box.

#include <functional>
#include <string>

extern "C" {
typedef void (*TessalyAboutBoxFn)(void* context, const char* caption, const char* line1, const char* line2);
}

namespace tessaly::components {

struct AboutBoxText {
  std::string caption;
  std::string line1;
  std::string line2;
};

using AboutBoxHook = std::function<void(const AboutBoxText&)>;

}  // namespace tessaly::components
