// What the TRW830C component file exports: self-registration in the registry file, the factory
// entry the automation layer calls after loading the file, and the host's about-box hook.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "components/tq706c/CTRW830CCtrl.h"
#include "tessaly/automation/registry.h"

using namespace tessaly;

namespace {

std::string componentFile() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&componentFile), &info) && info.dli_fname) return info.dli_fname;
  return "libTRW830C.so";
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t DllRegisterServer() {
  return automation::registerServer(components::serverRegistration(components::ControlKind::TRW830C, componentFile()),
                                    automation::RegistryFile::defaultPath());
}

extern "C" __attribute__((visibility("default"))) int32_t DllUnregisterServer() {
  return automation::unregisterServer(
      components::serverRegistration(components::ControlKind::TRW830C, componentFile()),
      automation::RegistryFile::defaultPath());
}

extern "C" __attribute__((visibility("default"))) automation::Dispatch* TessalyCreateObject(const char* clsid) {
  if (!clsid || std::strcmp(clsid, components::identityOf(components::ControlKind::TRW830C).clsid) != 0)
    return nullptr;
  try {
    return new components::CTRW830CCtrl();
  } catch (...) {
    return nullptr;
  }
}

// The host shows the about box; a null function takes the hook away.
extern "C" __attribute__((visibility("default"))) void TessalySetAboutBoxHook(TessalyAboutBoxFn fn, void* context) {
  if (!fn) {
    components::Tq706cFamily::setProcessAboutBoxHook(nullptr);
    return;
  }
  components::Tq706cFamily::setProcessAboutBoxHook([fn, context](const components::AboutBoxText& t) {
    fn(context, t.caption.c_str(), t.line1.c_str(), t.line2.c_str());
  });
}
