// The installation settings file is read only when it is a regular file: anything else in its
// place ends start-up's read at once with an error that names the file.

#include "app/core/install_settings.h"
#include "app/core/state.h"
#include "tests/support/odd_files.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace tessaly::core;
using tessaly::testing::OddFile;
namespace fs = std::filesystem;

TEST(InstallSettingsFile, OnlyARegularFileIsReadAndNothingElseIsWaitedOn)
{
    const struct {
        const char* name;
        OddFile kind;
        const char* says; // nullptr: read as the file it links to
        const char* saysChinese;
    } cases[] = {
        {"named pipe", OddFile::NamedPipe, "is a named pipe, not a regular file", "是命名管道,不是普通文件"},
        {"folder", OddFile::Folder, "is a folder, not a regular file", "是文件夹,不是普通文件"},
        // An installation may link the file from elsewhere: the link is followed, its target judged.
        {"link to a named pipe", OddFile::LinkToNamedPipe, "is a named pipe, not a regular file", "是命名管道,不是普通文件"},
        {"link to a device", OddFile::LinkToDevice, "is a character device, not a regular file", "是字符设备,不是普通文件"},
        {"link to a regular file", OddFile::LinkToRegularFile, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        for (const int language : {1, 0}) {
            SCOPED_TRACE(std::string(c.name) + (language ? " in English" : " in Chinese"));
            state().Language_No = language;
            QTemporaryDir dir;
            const QString appDir = dir.path() + QLatin1Char('/');
            const fs::path file = (appDir + kInstallFileName).toStdString();
            tessaly::testing::plantOddFile(file, c.kind);
            const auto error = std::make_shared<QString>();
            const auto settings = std::make_shared<Install_Settings>();
            if (!tessaly::testing::endsInTime(
                    [appDir, error, settings] {
                        try {
                            *settings = Read_Install_Settings(appDir);
                        } catch (const AppError& e) {
                            *error = e.description();
                        }
                    },
                    file))
                continue;
            if (!c.says) {
                EXPECT_EQ(*error, QString());
                EXPECT_EQ(settings->Init_System_Password, QStringLiteral("907815"));
                continue;
            }
            EXPECT_TRUE(error->contains(QLatin1Char('"') + appDir + kInstallFileName + QLatin1Char('"')))
                << error->toStdString();
            EXPECT_TRUE(error->contains(QString::fromUtf8(language ? c.says : c.saysChinese))) << error->toStdString();
        }
    }
}
