// Self-registration and the factory entry the automation layer loads.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "tessaly/automation/registry.h"
#include "tessaly/tq710s/CTQ710SCtrl.h"

namespace {
// Finds the path of the shared library holding this code by asking the loader which file contains
// this function's own address. Empty when the loader cannot tell.
std::string thisLibrary() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&thisLibrary), &info) == 0 || !info.dli_fname) return {};
  return info.dli_fname;
}

const tessaly::components::ControlIdentity& identity() {
  return tessaly::components::identityOf(tessaly::components::ControlKind::TQ710S);
}
}  // namespace

// Creates the control only for its own class id, compared exactly, including case; a null or
// different id gives nullptr. The object comes from new and nothing here keeps or frees it.
extern "C" __attribute__((visibility("default"))) tessaly::automation::Dispatch* TessalyCreateObject(const char* clsid) {
  if (!clsid || std::strcmp(clsid, identity().clsid) != 0) return nullptr;
  return new tessaly::tq710s::CTQ710SCtrl();
}

// Registers in the user's registry file, like the other control files.
extern "C" __attribute__((visibility("default"))) int32_t DllRegisterServer() {
  const auto file = tessaly::automation::RegistryFile::defaultPath();
  return tessaly::automation::registerServer(
      tessaly::components::serverRegistration(tessaly::components::ControlKind::TQ710S, thisLibrary()), file);
}

// Builds its entry from the same kind, library path and registry file as DllRegisterServer; keep
// the two in step.
extern "C" __attribute__((visibility("default"))) int32_t DllUnregisterServer() {
  const auto file = tessaly::automation::RegistryFile::defaultPath();
  return tessaly::automation::unregisterServer(
      tessaly::components::serverRegistration(tessaly::components::ControlKind::TQ710S, thisLibrary()), file);
}
