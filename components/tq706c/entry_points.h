#pragma once
// What a control file of the TQ706C family exports: self-registration in the registry file, the
// factory entry the automation layer calls after loading the file, and the host's about-box hook.
// Each file expands the macro once with its own control class and kind.

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "components/tq706c/tq706c_family.h"
#include "tessaly/automation/registry.h"

namespace tessaly::components::entry {

// The path the file was loaded from, for the registry entry.
inline std::string componentFile(void* anySymbol, const char* fallback) {
  Dl_info info{};
  if (::dladdr(anySymbol, &info) && info.dli_fname) return info.dli_fname;
  return fallback;
}

}  // namespace tessaly::components::entry

#define TESSALY_TQ706C_FAMILY_ENTRY_POINTS(ControlClass, Kind, FileName)                                      \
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
  }                                                                                                            \
  /* The host shows the about box; a null function takes the hook away. */                                   \
  extern "C" __attribute__((visibility("default"))) void TessalySetAboutBoxHook(TessalyAboutBoxFn fn,         \
                                                                                 void* context) {             \
    if (!fn) {                                                                                                 \
      ::tessaly::components::Tq706cFamily::setProcessAboutBoxHook(nullptr);                                  \
      return;                                                                                                  \
    }                                                                                                          \
    ::tessaly::components::Tq706cFamily::setProcessAboutBoxHook(                                              \
        [fn, context](const ::tessaly::components::AboutBoxText& t) {                                         \
          fn(context, t.caption.c_str(), t.line1.c_str(), t.line2.c_str());                                   \
        });                                                                                                    \
  }
