// A second station as a process of its own, for tests of what one station's sessions may do to
// another's: it opens the connection text it is given (argument 1), holds the Punches lock and the
// row of TA_QJ_Type named by argument 2 (updated in its open transaction), says "held" on its
// output and keeps them until its input closes or it is killed.

#include "platform/db/connection.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) return 2;
    try {
        tessaly::db::Connection c;
        c.open(QString::fromUtf8(argv[1]));
        tessaly::db::Transaction t(c, tessaly::db::WriteLock::Punches);
        c.execute("UPDATE TA_QJ_Type SET QJ_Name = QJ_Name WHERE QJ_Name = ?", {QString::fromUtf8(argv[2])});
        std::cout << "held" << std::endl;
        std::string line;
        while (std::getline(std::cin, line)) {
        }
    } catch (const tessaly::db::DbError& e) {
        std::cerr << e.description().toStdString() << std::endl;
        return 1;
    }
    return 0;
}
