#include "app/core/install_settings.h"
#include "app/core/state.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace tessaly::core {
namespace {
Install_Settings& current()
{
    static Install_Settings s;
    return s;
}
} // namespace

Install_Settings Read_Install_Settings(const QString& appDir)
{
    Install_Settings s;
    const QString path = appDir + kInstallFileName;
    QFileInfo info(path);
    if (!info.exists()) return s;
    // The file holds secrets: refuse one that others could read or change.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther;
    if (info.permissions() & others)
        throw AppError(QStringLiteral("The installation settings file \"%1\" may be read or changed by other "
                                      "users; allow only its owner (chmod 600).")
                           .arg(path));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot read the installation settings file \"%1\": %2").arg(path, f.errorString()));
    return Parse_Install_Settings(f.readAll(), path);
}

Install_Settings Parse_Install_Settings(QByteArray bytes, const QString& path)
{
    Install_Settings s;
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    const QString text = QString::fromUtf8(bytes);
    int lineNo = 0;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        ++lineNo;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('[')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            throw AppError(QStringLiteral("Installation settings file \"%1\", line %2: \"key=value\" expected.")
                               .arg(path)
                               .arg(lineNo));
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Settings_DB_Password")) s.Settings_DB_Password = value;
        else if (key == QLatin1String("Main_DB_Password")) s.Main_DB_Password = value;
        else if (key == QLatin1String("Init_System_Password")) s.Init_System_Password = value;
        else if (key == QLatin1String("Initial_Admin_Password")) s.Initial_Admin_Password = value;
        else
            throw AppError(QStringLiteral("Installation settings file \"%1\", line %2: unknown setting \"%3\".")
                               .arg(path)
                               .arg(lineNo)
                               .arg(key));
    }
    return s;
}

const Install_Settings& installSettings() { return current(); }

void setInstallSettings(const Install_Settings& settings) { current() = settings; }

} // namespace tessaly::core
