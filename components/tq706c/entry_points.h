#pragma once
// What a control file of the TQ706C family exports: what every control file exports, and the
// host's about-box hook. Each file expands the macro once with its own control class and kind.

#include "components/tq706c/tq706c_family.h"
#include "tessaly/components/control_entry_points.h"

#define TESSALY_TQ706C_FAMILY_ENTRY_POINTS(ControlClass, Kind, FileName)                                      \
  TESSALY_CONTROL_ENTRY_POINTS(ControlClass, Kind, FileName)                                                   \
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
