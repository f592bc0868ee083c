/*
 * Turns the language setting and a terminal's numeric codes into display text; a code outside the
 * known ones gives an empty QString instead of an error.
 */
#include "app/terminals/texts.h"

#include "app/core/state.h"

namespace tessaly::terminals {

QString Lang(const char* chinese, const char* english)
{
    return QString::fromUtf8(core::state().Language_No == 0 ? chinese : english);
}

QString Model_Name(qint32 model)
{
    static const char* names[] = {"Vireo-A", "Vireo-B&24Bell", "Vireo-C"};
    // The range is tested before the array is indexed, so -1 or 3 never reads outside the three
    // names.
    return model >= 0 && model <= 2 ? QString::fromUtf8(names[model]) : QString();
}

QString Connent_Name(qint32 kind)
{
    switch (kind) {
    case 0: return QStringLiteral("485/232");
    case 1: return Lang("U盘", "U-Disk");
    case 2: return QStringLiteral("TCP/IP");
    case 3: return Lang("电话", "Modem");
    default: return QString();
    }
}

QString Type_Name(qint32 type)
{
    switch (type) {
    case 0: return Lang("考勤机", "T&A");
    case 1: return Lang("门禁机", "Access Control");
    default: return QString();
    }
}

} // namespace tessaly::terminals
