// The exports of the TQ710B control file.
#include "components/tq710b/CTQ710BCtrl.h"
#include "tessaly/components/control_entry_points.h"

TESSALY_CONTROL_ENTRY_POINTS(::tessaly::components::CTQ710BCtrl, ::tessaly::components::ControlKind::TQ710B,
                             "TQ710B.so")
