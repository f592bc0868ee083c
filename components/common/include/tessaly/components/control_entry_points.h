/*
 * Two exported calls build one registration record from a control's kind and the path of its
 * loaded file, then add it to or remove it from the default registry file. The third compares a
 * requested class id with the control's own and returns a new object on a match. All of this is a
 * macro because the exported C names and the function whose address locates the file must be
 * compiled into each control library. No state is kept between calls, so they need no particular
 * order.
 */
#pragma once
// What a control file exports: self-registration in the registry file and the factory entry the
// automation layer calls after loading the file. Each control file expands the macro once with
// its own control class, kind and fallback file name.

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "tessaly/automation/registry.h"
#include "tessaly/components/identities.h"

namespace tessaly::components::entry {

// The path the file was loaded from, for the registry entry.
inline std::string componentFile(void* anySymbol, const char* fallback) {
  // Zeroed first, so the name is null unless dladdr fills it in.
  Dl_info info{};
  // dladdr returns 0 on failure. The name belongs to the loader, so returning it as a std::string
  // copies it.
  if (::dladdr(anySymbol, &info) && info.dli_fname) return info.dli_fname;
  // Must not be null, since a std::string is built from it.
  return fallback;
}

}  // namespace tessaly::components::entry

// Expand at global scope, once per library, because a second expansion would redefine the C names.
// thisFile has internal linkage, so its address lies in this library and cannot resolve to another
// control's copy. The class id must match exactly, including letter case; null or a different id
// gives nullptr. An exception from the constructor also becomes nullptr, so none crosses the C
// boundary. ControlClass needs a default constructor, and the new object is handed to the caller
// with no reference kept here.
#define TESSALY_CONTROL_ENTRY_POINTS(ControlClass, Kind, FileName)                                            \
  namespace {                                                                                                  \
  std::string thisFile() {                                                                                     \
    return ::tessaly::components::entry::componentFile(reinterpret_cast<void*>(&thisFile), FileName);         \
  }                                                                                                            \
  }                                                                                                            \
  extern "C" __attribute__((visibility("default"))) int32_t DllRegisterServer() {                             \
    return ::tessaly::automation::registerServer(::tessaly::components::serverRegistration(Kind, thisFile()), \
                                                 ::tessaly::automation::RegistryFile::defaultPath());          \
  }                                                                                                            \
  extern "C" __attribute__((visibility("default"))) int32_t DllUnregisterServer() {                           \
    return ::tessaly::automation::unregisterServer(::tessaly::components::serverRegistration(Kind, thisFile()), \
                                                   ::tessaly::automation::RegistryFile::defaultPath());        \
  }                                                                                                            \
  extern "C" __attribute__((visibility("default"))) ::tessaly::automation::Dispatch* TessalyCreateObject(     \
      const char* clsid) {                                                                                     \
    if (!clsid || std::strcmp(clsid, ::tessaly::components::identityOf(Kind).clsid) != 0) return nullptr;    \
    try {                                                                                                      \
      return new ControlClass();                                                                               \
    } catch (...) {                                                                                            \
      return nullptr;                                                                                          \
    }                                                                                                          \
  }
