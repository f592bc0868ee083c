#include "app/core/helpers.h"
#include "platform/winapi/profile.h"

#include <string>

namespace tessaly::core {

qint32 Set_Com_Port(qint32 port, qint32 baud)
{
    // The link libraries read the line settings back from the same profile entry; a value that
    // cannot be stored changes nothing and is not reported, as callers expect.
    try {
        winapi::writePortSetting(port, std::to_string(baud) + ",n,8,1");
    } catch (...) {
    }
    return 0;
}

} // namespace tessaly::core
