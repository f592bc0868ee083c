/*
 * Loads the installation's settings from a key=value file and holds the copy the program runs
 * with. Reading first settles whether the file may be used, then passes its bytes to the parser,
 * which starts from the defaults and replaces those the file names. The result is only returned: a
 * caller puts it into force with setInstallSettings, and until then installSettings answers with
 * the defaults.
 */
#include "app/core/install_settings.h"
#include "app/core/state.h"
#include "app/core/file_refusal.h"

#include "platform/winapi/private_files.h"

#include <QFile>

namespace tessaly::core {
namespace {
// The one shared copy, built with the defaults on first use. installSettings hands out a reference
// to it, so a later setInstallSettings also changes what holders of that reference see.
Install_Settings& current()
{
    static Install_Settings s;
    return s;
}
} // namespace

Install_Settings Read_Install_Settings(const QString& appDir)
{
    // The two parts are joined as they stand, so appDir must end with a path separator.
    const QString path = appDir + kInstallFileName;
    // Read only as a regular file: a named pipe in its place would hold start-up forever.
    const auto file = winapi::readSettingsFile(QFile::encodeName(path).toStdString());
    if (file.status == winapi::SettingsFile::Status::Missing) return {};
    if (file.status == winapi::SettingsFile::Status::Refused)
        throw AppError(Own_Text("安装设置文件 \"%1\" %2。", "The installation settings file \"%1\" %2.")
                           .arg(path, File_Refusal_Text(file)));
    // The file holds secrets: refuse one that others could read or change.
    if (file.mode & 077)
        throw AppError(Own_Text("安装设置文件 \"%1\" 可被其他用户读取或修改,请只允许其所有者读写(chmod 600)。",
                                "The installation settings file \"%1\" may be read or changed by other users; allow only "
                                "its owner (chmod 600).")
                           .arg(path));
    return Parse_Install_Settings(QByteArray::fromStdString(file.bytes), path);
}

Install_Settings Parse_Install_Settings(QByteArray bytes, const QString& path)
{
    Install_Settings s;
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    const QString text = QString::fromUtf8(bytes);
    int lineNo = 0;
    // Splitting at LF is enough for CR LF files as well, since trimming removes the CR.
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        // Counted before blank lines and comments are skipped, so an error names the line number
        // an editor shows.
        ++lineNo;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('[')))
            continue;
        // The first '=' divides the line, so a value may itself contain one: "key=a=b" gives
        // "a=b".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            throw AppError(Own_Text("安装设置文件 \"%1\" 第 %2 行应为 \"名称=值\" 的形式。",
                                    "Installation settings file \"%1\", line %2: \"key=value\" expected.")
                               .arg(path)
                               .arg(lineNo));
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // Names are compared with case. A repeated key keeps its last value, and an empty value
        // replaces the default with empty text.
        if (key == QLatin1String("Settings_DB_Password")) s.Settings_DB_Password = value;
        else if (key == QLatin1String("Main_DB_Password")) s.Main_DB_Password = value;
        else if (key == QLatin1String("Init_System_Password")) s.Init_System_Password = value;
        else if (key == QLatin1String("Initial_Admin_Password")) s.Initial_Admin_Password = value;
        else
            throw AppError(Own_Text("安装设置文件 \"%1\" 第 %2 行的设置 \"%3\" 无法识别。",
                                    "Installation settings file \"%1\", line %2: unknown setting \"%3\".")
                               .arg(path)
                               .arg(lineNo)
                               .arg(key));
    }
    return s;
}

const Install_Settings& installSettings() { return current(); }

void setInstallSettings(const Install_Settings& settings) { current() = settings; }

} // namespace tessaly::core
