// What the FontForTQ component file exports: self-registration, the factory entry, the host's
// about-box hook, and the process's preview with its change notice for the host to paint.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "components/fontfortq/CFontForTQCtrl.h"

using namespace tessaly;
using components::CFontForTQCtrl;
using components::FontForTQPreview;

namespace {

std::string componentFile() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&componentFile), &info) && info.dli_fname) return info.dli_fname;
  return "libFontForTQ.so";
}

}  // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int32_t DllRegisterServer() {
  return automation::registerServer(CFontForTQCtrl::registration(componentFile()),
                                    automation::RegistryFile::defaultPath());
}

EXPORT int32_t DllUnregisterServer() {
  return automation::unregisterServer(CFontForTQCtrl::registration(componentFile()),
                                      automation::RegistryFile::defaultPath());
}

EXPORT automation::Dispatch* TessalyCreateObject(const char* clsid) {
  if (!clsid || std::strcmp(clsid, CFontForTQCtrl::clsid()) != 0) return nullptr;
  try {
    return new CFontForTQCtrl();
  } catch (...) {
    return nullptr;
  }
}

EXPORT void TessalySetAboutBoxHook(TessalyAboutBoxFn fn, void* context) {
  if (!fn) {
    CFontForTQCtrl::setAboutBoxHook(nullptr);
    return;
  }
  CFontForTQCtrl::setAboutBoxHook([fn, context](const components::FontForTQAboutText& t) {
    fn(context, t.caption.c_str(), t.line1.c_str(), t.line2.c_str());
  });
}

// The 16 x 14 bytes of the preview; they live as long as the file is loaded.
EXPORT const unsigned char* FontForTQPreviewRows() { return FontForTQPreview::rows().data(); }

// fn(context) after every change of the preview; a null fn takes the notice away.
EXPORT void FontForTQSetPreviewHook(void (*fn)(void*), void* context) {
  if (!fn) {
    FontForTQPreview::setChangeHook(nullptr);
    return;
  }
  FontForTQPreview::setChangeHook([fn, context] { fn(context); });
}
