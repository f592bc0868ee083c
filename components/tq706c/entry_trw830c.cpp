// The exports of the TRW830C control file.
#include "components/tq706c/CTRW830CCtrl.h"
#include "components/tq706c/entry_points.h"

TESSALY_TQ706C_FAMILY_ENTRY_POINTS(::tessaly::components::CTRW830CCtrl, ::tessaly::components::ControlKind::TRW830C,
                                   "libTRW830C.so")
