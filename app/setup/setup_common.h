#pragma once
// What both set-up windows need beyond the number boxes: the shared connection and the name test.

#include "app/core/state.h"
#include "app/core/window_helpers.h"
#include "platform/db/connection.h"
#include "platform/db/db_error.h"

#include <QString>

namespace tessaly::setup {

// Cn_Main; a failure the windows report like any database error when it is not open.
inline db::Connection& Cn() { return core::Main_Connection(); }

// A typed name without its surrounding blanks, as names are tested for emptiness and uniqueness.
inline QString Blank_Trimmed(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b) == QLatin1Char(' ')) ++b;
    while (e > b && s.at(e - 1) == QLatin1Char(' ')) --e;
    return s.mid(b, e - b);
}

} // namespace tessaly::setup
