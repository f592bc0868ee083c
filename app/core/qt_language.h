#pragma once
// Qt's own texts (standard buttons, print preview, file dialog) in the program's language.

#include <QtGlobal>

namespace tessaly::core {

// Language_No 0 installs Qt's Chinese translation, any other removes it. True when the
// translation the language asks for is in place (always for English).
bool Load_Qt_Translation(qint32 languageNo);

} // namespace tessaly::core
