/*
 * Swaps Qt's own Chinese translation in or out and sets the default locale.
 */
#include "app/core/qt_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace tessaly::core {

bool Load_Qt_Translation(qint32 languageNo)
{
    static QTranslator* installed = nullptr;
    // The old translator is taken out before it is deleted, and before the language is looked at,
    // so repeated calls do not stack two.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    if (languageNo != 0) return true;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    // Ownership passes to the static pointer here; after a failed load the unique_ptr frees the
    // object instead.
    installed = translator.release();
    QCoreApplication::installTranslator(installed);
    return true;
}

QLocale Set_Program_Locale(qint32 languageNo, const QLocale& system)
{
    const QLocale chosen = system.language() == QLocale::C && languageNo == 0 ? QLocale(QLocale::Chinese, QLocale::China)
                                                                             : system;
    QLocale::setDefault(chosen);
    return chosen;
}

} // namespace tessaly::core
