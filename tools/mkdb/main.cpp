// Writes the two database files an installation supplies into a program folder:
// "Connect_Data.mdb" (settings, no rows) and "Main_Data.mdb" (all tables, no rows).
// A file that already exists is never touched.

#include "platform/db/connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tessaly_mkdb <program folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(dir.absolutePath())) {
        std::fprintf(stderr, "cannot create folder %s\n", argv[1]);
        return 1;
    }
    struct File {
        const char* name;
        const std::vector<tessaly::db::Table>& tables;
    };
    for (const File& f : {File{"Connect_Data.mdb", tessaly::db::settingsTables()},
                          File{"Main_Data.mdb", tessaly::db::mainTables()}}) {
        const QString path = dir.filePath(QString::fromLatin1(f.name));
        if (QFileInfo::exists(path)) continue;
        try {
            tessaly::db::createSqliteFile(path, f.tables);
            std::printf("created %s\n", qPrintable(path));
        } catch (const tessaly::db::DbError& e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.description()));
            return 1;
        }
    }
    return 0;
}
