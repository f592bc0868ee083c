// The exports of the TQ706C control file.
#include "components/tq706c/CTQ706CCtrl.h"
#include "components/tq706c/entry_points.h"

TESSALY_TQ706C_FAMILY_ENTRY_POINTS(::tessaly::components::CTQ706CCtrl, ::tessaly::components::ControlKind::TQ706C,
                                   "libTQ706C.so")
