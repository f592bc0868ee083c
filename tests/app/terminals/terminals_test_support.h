/*
 * Builds a small running program around each test and takes it down again. SetUp makes the
 * database, fills the global state, fixes time and pauses, constructs the main window and gives it
 * a control wired to the fixture's links and clock. A test then adds terminals with the helpers,
 * which enter each one both in the simulator and in Mach_Info, so that the program finds a row and
 * something answers for it. What was sent is read back from the simulator, what was stored through
 * the test's own connection. Derived fixtures run this SetUp before their own steps and this
 * TearDown after them.
 */
#pragma once
// Fixtures of the terminal-window tests: a main database on either engine with a logged-in
// operator, the main window with a TQ710B control of the test's own (its own link state and a
// manual clock) talking to the simulated terminals over TCP or a pty, scripted prompts, a fixed
// Now() and a pause that records instead of sleeping.

#include "app/core/mainwindow/sys_main.h"
#include "app/core/pause_pump.h"
#include "app/core/state.h"
#include "components/tq710b/CTQ710BCtrl.h"
#include "links/wire/clock.h"
#include "platform/db/connection.h"
#include "platform/ui/scripted_prompts.h"
#include "platform/winapi/profile.h"
#include "tessaly/components/records.h"
#include "tests/support/db/test_database.h"
#include "tests/support/sim_tq710b/sim_tq710b.h"
#include "tests/support/simulator/simulator.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

// GoogleTest finds this by the argument's namespace, and QString lives in the global one, so it
// has to stay outside the namespaces below.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace tessaly::testing {

namespace comp = tessaly::components;

// One punch of a terminal's general log, as the terminal sends it.
inline sim::Bytes Punch_Log(int enroll, int verify, int inOut, comp::LogDate date)
{
    comp::GLogRecord8 g;
    g.flag = 1;
    g.enrollNumber = enroll;
    g.verifyMode = verify;
    g.inOutMode = inOut;
    g.date = date;
    // The buffer gets its eight bytes first, because the fixed-size span requires that many to
    // exist.
    sim::Bytes b(8);
    g.encode(std::span<uint8_t, 8>(b.data(), 8));
    return b;
}

class TerminalsTest : public ::testing::TestWithParam<db::Engine> {
public:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ::setenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit().constData(), 1);
        core::Reset_State();
        // c() dereferences db, so no statement can run before this line.
        db = TestDatabase::create(GetParam());
        c().execute("INSERT INTO Sys_Operator (Op_Name, Op_Grade, Be_Delete) VALUES ('Admin', 0, 0)");
        auto& s = core::state();
        s.Language_No = 1;
        s.App_Dir = folder.path() + "/";
        s.Conn_Main = db->connectionText();
        // The program gets a connection of its own to the database c() uses. A test can therefore
        // close and reopen the program's without losing its own.
        s.Cn_Main = std::make_unique<db::Connection>();
        s.Cn_Main->open(db->connectionText());
        s.Login_ID = static_cast<qint32>(c().query("SELECT ID FROM Sys_Operator").number("ID"));
        s.Login_Name = "Admin";
        core::setNowForTests([] { return QDateTime(QDate(2024, 5, 17), QTime(9, 0, 0)); });
        // The lambda captures the fixture, so TearDown has to clear it. onPause lets a test act in
        // the middle of a wait, for instance to change a terminal.
        core::setPausePumpForTests([this](int ms) {
            pauses.push_back(ms);
            if (onPause) onPause(ms);
        });
        // The factory returning null is in place just while the main window is constructed; the
        // test's own control is assigned further down.
        core::Sys_Main::Set_Control_Factory([](const std::string&) { return nullptr; });
        main = std::make_unique<core::Sys_Main>();
        core::Sys_Main::Set_Control_Factory({});
        // Stopped timers cannot start work of their own when a test runs the event loop.
        main->Timer_Auto.stop();
        main->Timer_DT.stop();
        links.net.setTimeoutCap(400);
        links.serial.setTimeoutCap(400);
        comp::CTQ710BCtrl::Options o;
        o.lockDirectory = std::filesystem::path(folder.path().toStdString()) / "locks";
        // The control is handed plain pointers to fixture members, so it must not be used after
        // the fixture is gone.
        o.links = &links;
        o.clock = &clock;
        tq710b = std::make_shared<comp::CTQ710BCtrl>(o);
        main->TQ710B1 = tq710b;
        tcpPort = simulator.startTcp();
    }
    void TearDown() override
    {
        // The window goes first, while the state, the simulator and the hooks it may use still
        // stand.
        main.reset();
        simulator.stop();
        core::setPausePumpForTests({});
        core::setNowForTests({});
        core::Reset_State();
        QApplication::processEvents();
    }

    db::Connection& c() { return db->conn(); }
    qint32 number(const QString& sql, const QVariantList& params = {})
    {
        // The query has to name its result column N, as in SELECT COUNT(*) AS N.
        return static_cast<qint32>(c().query(sql, params).number(QStringLiteral("N")));
    }

    // A live terminal row; returns its ID.
    qint32 mach(int name, int model, int kind, const QString& num = {}, const QString& bo = {}, const QString& tx = {},
                const QString& password = {}, const QString& ip = {}, const QString& tel = {}, const QString& wait = {},
                const QString& remark = {}, int deleted = 0)
    {
        // The deleted argument lands in Be_Power, where 0 marks a live row.
        c().execute("INSERT INTO Mach_Info (Mach_Name, Mach_Type, Mach_Model, Mach_Connent, Com_Num, Com_Bo, Com_TX, "
                    "Com_Password, Com_IP, Com_Telephone, Mach_Wait, Mach_Remark, Be_Power) "
                    "VALUES (?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    {name, model, kind, num, bo, tx, password, ip, tel, wait, remark, deleted});
        // The highest ID is the new row's as long as keys rise and nobody else inserts in between.
        return number("SELECT MAX(ID) AS N FROM Mach_Info");
    }
    // A model-1 terminal on the simulator's TCP port.
    qint32 tcpMach(int name, int model = 1)
    {
        // The simulator takes the number as one byte, so name must stay within 0 to 255: 257 would
        // answer as 1 while the row says 257.
        terminals.add(static_cast<uint8_t>(name));
        return mach(name, model, 2, {}, {}, QString::number(tcpPort), "0", "127.0.0.1");
    }
    // A serial terminal on COM<port>, the pty of the simulator.
    qint32 serialMach(int name, int port, int model = 1)
    {
        // The pty is started once and shared, so several COM ports of one test lead to the same
        // line.
        if (ptyPath.empty()) ptyPath = simulator.startPty();
        // Loading the profile before adding to it keeps the ports that earlier calls entered.
        auto ini = winapi::IniFile::load(winapi::portsProfilePath());
        ini.set("Devices", "COM" + std::to_string(port), ptyPath);
        std::filesystem::create_directories(winapi::portsProfilePath().parent_path());
        EXPECT_TRUE(ini.saveAtomically(winapi::portsProfilePath()));
        terminals.add(static_cast<uint8_t>(name));
        return mach(name, model, 0, QString::number(port), "115200");
    }
    // The command codes the terminals received, in order.
    std::vector<int> commands() const
    {
        std::vector<int> out;
        for (const auto& r : simulator.requests()) out.push_back(r.command);
        return out;
    }
    bool keypadEnabled(int machine)
    {
        bool on = false;
        terminals.with(static_cast<uint8_t>(machine), [&](sim::tq710b::Model& m) { on = m.enabled; });
        return on;
    }

    // Members are destroyed from the bottom up: the window and control go before the clock and
    // links they point to, and the folder goes last. Keep users below what they use.
    QTemporaryDir folder;
    std::unique_ptr<TestDatabase> db;
    ui::ScriptedPrompts prompts;
    ui::ScopedPrompts use{prompts};
    std::vector<int> pauses;
    std::function<void(int)> onPause;
    sim::Simulator simulator;
    sim::tq710b::Terminals terminals{simulator};
    std::uint16_t tcpPort = 0;
    std::string ptyPath;
    legacylinks::LinkState links;
    wire::ManualClock clock;
    std::shared_ptr<comp::CTQ710BCtrl> tq710b;
    std::unique_ptr<core::Sys_Main> main;
};

} // namespace tessaly::testing
