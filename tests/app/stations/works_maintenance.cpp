// Works of a station that writes while another station compacts or restores the main file.
//
//   add-leave-types STOPFILE PREFIX   inserts the leave types PREFIX1, PREFIX2, ... one at a time
//                                     until STOPFILE exists
//   hold-leave-type STOPFILE NAME     inserts the leave type NAME in a locked transaction, prints
//                                     "holding", and commits once STOPFILE exists
//
// Each row goes in as the program writes: odd ones in a locked transaction of the set-up kind
// (which waits with the wait shown), even ones as one statement on its own, as the leave type
// window stores them. It prints "stored <name>" once it was told a row is stored, and at the end
// "sees: <names>", every leave type its connection reads then, in key order. A failed write
// ends the work with the failure's text as an error box, so the station fails with it.

#include "app/core/state.h"
#include "app/core/station_wait.h"
#include "platform/db/connection.h"
#include "station_works.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace tessaly;

namespace {

void print(const QString& line)
{
    std::fputs((line + '\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Far beyond any test's need; a test that never stops the station still ends.
constexpr qint64 kLongestMs = 120000;

const testing::Station_Work_Registration addLeaveTypes(
    "add-leave-types", [](const QStringList& args, ui::ScriptedPrompts& prompts) {
        db::Connection& cn = *core::state().Cn_Main;
        const QString stop = args.value(0), prefix = args.value(1);
        QElapsedTimer running;
        running.start();
        for (int n = 1; !QFile::exists(stop) && running.elapsed() < kLongestMs; ++n) {
            const QString name = prefix + QString::number(n);
            try {
                if (n % 2 == 1) {
                    db::Transaction tx(cn, db::WriteLock::Setup, core::Station_Wait_Notice(nullptr));
                    cn.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES (?)", {name});
                    tx.commit();
                } else {
                    cn.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES (?)", {name});
                }
            } catch (const db::DbError& e) {
                prompts.critical(e.description());
                return false;
            }
            print("stored " + name);
            // An operator's saves come one after the other, never back to back.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        try {
            const db::Recordset rs = cn.query("SELECT QJ_Name FROM TA_QJ_Type ORDER BY ID");
            QStringList names;
            for (int r = 0; r < rs.recordCount(); ++r) names << rs.row(r).at(0).toString();
            print("sees: " + names.join(','));
        } catch (const db::DbError& e) {
            prompts.critical(e.description());
            return false;
        }
        return true;
    });

const testing::Station_Work_Registration holdLeaveType(
    "hold-leave-type", [](const QStringList& args, ui::ScriptedPrompts& prompts) {
        db::Connection& cn = *core::state().Cn_Main;
        const QString stop = args.value(0), name = args.value(1);
        try {
            db::Transaction tx(cn, db::WriteLock::Setup, core::Station_Wait_Notice(nullptr));
            cn.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES (?)", {name});
            print("holding");
            QElapsedTimer held;
            held.start();
            while (!QFile::exists(stop) && held.elapsed() < kLongestMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            tx.commit();
        } catch (const db::DbError& e) {
            prompts.critical(e.description());
            return false;
        }
        print("stored " + name);
        return true;
    });

} // namespace
