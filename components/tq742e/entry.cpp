// What the TQ742E component file exports: self-registration in the registry file and the
// factory entry the automation layer calls after loading the file.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "components/tq742e/CTQ742ECtrl.h"
#include "tessaly/automation/registry.h"

using namespace tessaly;

namespace {

// dladdr, given this function's own address, names the shared object that holds it, so the
// registry gets the path the file was really loaded from. The bare file name is used only when
// that lookup gives nothing.
std::string componentFile() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&componentFile), &info) && info.dli_fname) return info.dli_fname;
  return "TQ742E.so";
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t DllRegisterServer() {
  return automation::registerServer(components::serverRegistration(components::ControlKind::TQ742E, componentFile()),
                                    automation::RegistryFile::defaultPath());
}

extern "C" __attribute__((visibility("default"))) int32_t DllUnregisterServer() {
  return automation::unregisterServer(
      components::serverRegistration(components::ControlKind::TQ742E, componentFile()),
      automation::RegistryFile::defaultPath());
}

extern "C" __attribute__((visibility("default"))) automation::Dispatch* TessalyCreateObject(const char* clsid) {
  // The class id must match byte for byte, including letter case and braces. A null id is answered
  // before strcmp could read it.
  if (!clsid || std::strcmp(clsid, components::identityOf(components::ControlKind::TQ742E).clsid) != 0)
    return nullptr;
  // No exception may leave this C entry, so a constructor that throws is reported as null, just
  // like an unknown class id.
  try {
    return new components::CTQ742ECtrl();
  } catch (...) {
    return nullptr;
  }
}
