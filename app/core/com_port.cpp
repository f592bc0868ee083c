#include "app/core/helpers.h"
#include "platform/winapi/profile.h"

#include <string>

namespace tessaly::core {

qint32 Set_Com_Port(qint32 port, qint32 baud)
{
    // The link libraries read the line settings back from the same profile entry; a value that
    // cannot be stored changes nothing and is not reported, as callers expect.
    try {
        // The stored value is always 13 bytes with its ending zero: two blanks follow the line
        // settings, cut at 13 characters (a 6-digit rate keeps one blank, none of the zero).
        winapi::writePortSetting(port, (std::to_string(baud) + ",n,8,1  ").substr(0, 13));
    } catch (...) {
    }
    return 0;
}

} // namespace tessaly::core
