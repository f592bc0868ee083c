#pragma once
// The fixture of the month test: a fresh program folder made from the build's empty databases,
// the program's own start-up and login, the main window with a TQ710B control of the test's own
// talking to a simulated terminal over TCP, scripted prompts, and a fixed clock. Every row of
// the main database comes from a window, a control or the collection.

#include "app/calculation/ta_end.h"
#include "app/calculation/ta_end_view.h"
#include "app/core/mainwindow/sys_main.h"
#include "app/core/mainwindow/window_registry.h"
#include "app/core/pause_pump.h"
#include "app/core/startup.h"
#include "app/core/state.h"
#include "app/core/sys_login.h"
#include "app/core/windows.h"
#include "app/program_windows.h"
#include "components/tq710b/CTQ710BCtrl.h"
#include "links/wire/clock.h"
#include "platform/db/connection.h"
#include "platform/ui/scripted_prompts.h"
#include "tessaly/components/conversions.h"
#include "tessaly/components/records.h"
#include "tessaly/grid/flex_grid.h"
#include "tests/support/db/test_database.h"
#include "tests/support/sim_tq710b/sim_tq710b.h"
#include "tests/support/simulator/simulator.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace tessaly::testing {

namespace comp = tessaly::components;

// The texts of a grid, copied before its window closes.
struct Grid_Copy {
    QString name;
    std::vector<QStringList> rows;
    QString text(int r, int c) const { return r < count() ? rows[static_cast<std::size_t>(r)].value(c) : QString(); }
    int count() const { return static_cast<int>(rows.size()); }
};
inline Grid_Copy copyOf(const QString& name, const grid::FlexGrid& g)
{
    Grid_Copy out{name, {}};
    for (int r = 0; r < g.rows(); ++r) {
        QStringList row;
        for (int c = 0; c < g.cols(); ++c) row << g.text(r, c);
        out.rows.push_back(row);
    }
    return out;
}

struct Run_Copy {
    bool shown = false;
    Grid_Copy cq, qq, jb, qj, day, sum;
};

// One simulated punch: staff number, class (1 in, 2 out, 0 none), date and time.
struct Punch {
    int enroll;
    int inOut;
    const char* when; // "yyyy-MM-dd HH:mm"
};

// One record of a terminal's management log: the manager at the keypad, the staff acted on.
struct Management_Record {
    int manager;
    int staff;
    const char* when; // "yyyy-MM-dd HH:mm"
};

class MonthScenario : public ::testing::TestWithParam<db::Engine> {
public:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ::setenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit().constData(), 1);
        core::Reset_State();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The database files as an installation writes them, by the build's own installer step;
        // the copies in the build's program folder hold whatever the program was last used for.
        QProcess mkdb;
        mkdb.start(QStringLiteral(TESSALY_MKDB), {folder.path()});
        ASSERT_TRUE(mkdb.waitForFinished(60000)) << mkdb.errorString().toStdString();
        ASSERT_EQ(mkdb.exitCode(), 0) << mkdb.readAllStandardError().toStdString();
        for (const char* f : {"Main_Data.mdb", "Connect_Data.mdb"}) ASSERT_TRUE(QFile::exists(folder.filePath(f))) << f;
        core::setNowForTests([this] { return now; });
        core::setPausePumpForTests([](int) {});
        core::setEndProgramAction([] {});
        tessaly::Register_Program_Windows();
        links.net.setTimeoutCap(400);
        links.serial.setTimeoutCap(400);
        comp::CTQ710BCtrl::Options o;
        o.lockDirectory = std::filesystem::path(folder.path().toStdString()) / "locks";
        o.links = &links;
        o.clock = &clock;
        tq710b = std::make_shared<comp::CTQ710BCtrl>(o);
        core::Sys_Main::Set_Control_Factory([](const std::string&) { return nullptr; });
        core::setMainWindowFactory([this] {
            auto* m = new core::Sys_Main;
            m->Timer_Auto.stop();
            m->Timer_DT.stop();
            m->TQ710B1 = tq710b;
            return m;
        });
        tcpPort = simulator.startTcp();
        // On PostgreSQL the scenario makes the main database "Main_Data" with the server-creation
        // window; one left by a broken run goes first.
        if (GetParam() == db::Engine::Postgres) {
            ASSERT_NO_THROW(dropLocalMainData());
        }
    }
    void TearDown() override
    {
        delete core::mainWindow();
        delete core::loginWindow();
        simulator.stop();
        core::Sys_Main::Set_Control_Factory({});
        core::setMainWindowFactory({});
        core::setEndProgramAction({});
        core::setPausePumpForTests({});
        core::setNowForTests({});
        core::Reset_State();
        QLocale::setDefault(QLocale::system());
        QApplication::processEvents();
        if (GetParam() == db::Engine::Postgres) {
            EXPECT_NO_THROW(dropLocalMainData());
        }
    }

    core::Sys_Main& main() { return *dynamic_cast<core::Sys_Main*>(core::mainWindow()); }
    db::Connection& cn() { return *core::state().Cn_Main; }

    // The step under way, named in every failure.
    QString step;
    std::string where(const QString& table, const QString& row, const QString& column) const
    {
        return QString("step \"%1\", %2, row %3, column %4").arg(step, table, row, column).toStdString();
    }
    // Fails naming the step, the table or grid, the row and the column.
    void expectText(const QString& table, const QString& row, const QString& column, const QString& expected,
                    const QString& got)
    {
        EXPECT_EQ(expected, got) << where(table, row, column) << ": expected \"" << expected.toStdString()
                                 << "\", got \"" << got.toStdString() << "\"";
    }
    // The prompts shown since the last check must be exactly these texts.
    void expectMessages(const QStringList& texts)
    {
        EXPECT_EQ(prompts.messages(), texts) << "step \"" << step.toStdString() << "\": prompts";
        prompts.clear();
    }

    // A menu entry of the main window, as a click on it would run it.
    void menu(int popup, int position) { main().Menu_Click(QString("Menu_Main_%1").arg(popup), static_cast<qint16>(position), {}); }
    // Runs `drive` on the window the next modal showing brings, if it is a W.
    template <typename W>
    void whenShown(std::function<void(W&)> drive)
    {
        prompts.onModal([this, drive](QDialog& d) {
            auto* w = dynamic_cast<W*>(&d);
            ASSERT_NE(w, nullptr) << "step \"" << step.toStdString() << "\": another window opened: "
                                  << d.metaObject()->className();
            drive(*w);
        });
    }

    // A query's rows as "a|b|c" texts.
    QStringList rowsOf(const QString& sql, const QVariantList& params = {})
    {
        const db::Recordset rs = cn().query(sql, params);
        QStringList out;
        for (int r = 0; r < rs.recordCount(); ++r) {
            QStringList f;
            for (const QVariant& v : rs.row(r)) f << v.toString();
            out << f.join("|");
        }
        return out;
    }
    qint64 number(const QString& sql, const QVariantList& params = {}) { return cn().query(sql, params).row(0).at(0).toLongLong(); }

    // An enrollment a person made at the simulated terminal: a fingerprint template of their own
    // under the header the terminal writes, or a password or card block.
    static sim::Bytes enrollmentRecord(int enroll, int backup, quint32 number)
    {
        if (backup >= 10) {
            const auto block = comp::PasswordCardBlock::build(0, enroll, static_cast<qint32>(number), comp::EnrollForm::Wide);
            return sim::Bytes(block.begin(), block.end());
        }
        sim::Bytes raw(comp::enroll_template::kSize);
        for (std::size_t i = 0; i < raw.size(); ++i)
            raw[i] = static_cast<std::uint8_t>((i * 131 + static_cast<std::size_t>(enroll) * 29 + static_cast<std::size_t>(backup) * 7) ^ (i >> 3));
        raw[0] = 1;
        raw[2] = 0;
        comp::enroll_template::prepareForWrite(std::span<std::uint8_t, comp::enroll_template::kSize>(raw.data(), raw.size()), 0,
                                               backup, enroll, comp::EnrollForm::Wide);
        return raw;
    }
    // The template elements the program sees for a fingerprint record (the terminal scrambles
    // what it keeps; four bytes to an element, least significant first).
    static std::vector<qint32> templateElements(sim::Bytes raw)
    {
        comp::scrambleTemplate(raw);
        std::vector<qint32> out(raw.size() / 4);
        for (std::size_t k = 0; k < out.size(); ++k) out[k] = static_cast<qint32>(comp::readU32(&raw[4 * k]));
        return out;
    }

    // Records waiting in the simulated terminal's management log.
    void terminalManagementLog(int machine, const std::vector<Management_Record>& records)
    {
        terminals.with(static_cast<uint8_t>(machine), [&](sim::tq710b::Model& m) {
            for (const auto& [manager, staff, when] : records) {
                const QDateTime t = QDateTime::fromString(when, "yyyy-MM-dd HH:mm");
                comp::SLogRecord16 r;
                r.flag = 1;
                r.manipulation = 3;
                r.sEnrollNumber = manager;
                r.gEnrollNumber = staff;
                r.date = comp::LogDate{t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute()};
                sim::Bytes b(comp::SLogRecord16::kSize);
                r.encode(std::span<uint8_t, comp::SLogRecord16::kSize>(b.data(), b.size()));
                m.superLogs.push_back(b);
            }
        });
    }

    // Punches waiting in the simulated terminal's log.
    void terminalPunches(int machine, const std::vector<Punch>& punches)
    {
        terminals.with(static_cast<uint8_t>(machine), [&](sim::tq710b::Model& m) {
            for (const Punch& p : punches) {
                const QDateTime t = QDateTime::fromString(p.when, "yyyy-MM-dd HH:mm");
                comp::GLogRecord8 g;
                g.flag = 1;
                g.enrollNumber = p.enroll;
                g.verifyMode = 1;
                g.inOutMode = p.inOut;
                g.date = comp::LogDate{t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute()};
                sim::Bytes b(8);
                g.encode(std::span<uint8_t, 8>(b.data(), 8));
                m.generalLogs.push_back(b);
            }
        });
    }

    QTemporaryDir folder;
    QDateTime now{QDate(2024, 4, 1), QTime(9, 0, 0)};
    ui::ScriptedPrompts prompts;
    ui::ScopedPrompts use{prompts};
    sim::Simulator simulator;
    sim::tq710b::Terminals terminals{simulator};
    std::uint16_t tcpPort = 0;
    legacylinks::LinkState links;
    wire::ManualClock clock;
    std::shared_ptr<comp::CTQ710BCtrl> tq710b;
};

} // namespace tessaly::testing
