#pragma once
// Qt's own texts (standard buttons, print preview, file dialog) in the program's language, and
// the program's locale for the dates its windows show.

#include <QLocale>
#include <QtGlobal>

namespace tessaly::core {

// Language_No 0 installs Qt's Chinese translation, any other removes it. True when the
// translation the language asks for is in place (always for English).
bool Load_Qt_Translation(qint32 languageNo);

// Chooses the locale every QLocale() of the program stands for (the short dates of the grids, the
// fields of the date boxes) and returns it: the system's, except that a machine without one
// (C/POSIX) gives Language_No 0 the Chinese forms instead of English month names. Chosen once at
// start, before any window; windows use QLocale(), never QLocale::system(), which ignores it.
QLocale Set_Program_Locale(qint32 languageNo, const QLocale& system = QLocale::system());

} // namespace tessaly::core
