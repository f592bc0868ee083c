#pragma once
// Fixture of the bell and lock window tests: the terminals fixture with a TQ742E stand-in of the
// test's own for model-0 terminals, a modem terminal behind the fake modem, and the terminal
// register whose active row heads the windows.

#include "app/terminals/fg_mach.h"
#include "app/terminals/register_windows.h"
#include "components/tq742e/CTQ742ECtrl.h"
#include "tessaly/grid/flex_grid.h"
#include "terminals_test_support.h"
#include "tests/support/simulator/fake_modem.h"

namespace tessaly::testing {

class SettingsTest : public TerminalsTest {
public:
    void SetUp() override
    {
        TerminalsTest::SetUp();
        ownLinks.net.setTimeoutCap(400);
        ownLinks.serial.setTimeoutCap(400);
        components::CTQ742ECtrl::Options o;
        o.lockDirectory = std::filesystem::path(folder.path().toStdString()) / "locks742";
        o.links = &ownLinks;
        o.clock = &clock;
        main->TQ742E1 = std::make_shared<components::CTQ742ECtrl>(o);
        terminals::Register_Terminal_Operations();
    }
    void TearDown() override
    {
        registers_.clear();
        terminals::Fg_Mach::Set_Manage_Window({});
        terminals::Fg_Mach::Set_Bell_Window({});
        terminals::Fg_Mach::Set_Lock_Window({});
        modem.stop();
        if (main) main->TQ742E1.reset();
        TerminalsTest::TearDown();
    }
    // A terminal dialled on COM<port> through the fake modem.
    qint32 modemMach(int name, int port, int model)
    {
        const std::string path = modem.start();
        auto ini = winapi::IniFile::load(winapi::portsProfilePath());
        ini.set("Devices", "COM" + std::to_string(port), path);
        std::filesystem::create_directories(winapi::portsProfilePath().parent_path());
        EXPECT_TRUE(ini.saveAtomically(winapi::portsProfilePath()));
        terminals.add(static_cast<uint8_t>(name));
        return mach(name, model, 3, QString::number(port), "9600", {}, {}, {}, "5551234", "5");
    }
    // A register listing the terminals, with the row of that terminal number active. It lives
    // until the test ends, as the windows it parents may.
    terminals::Fg_Mach& registerAt(int machName)
    {
        auto& w = *registers_.emplace_back(std::make_unique<terminals::Fg_Mach>(*main));
        for (int r = 1; r < w.Grid1->rows(); ++r)
            if (w.Grid1->text(r, 2) == QString::number(machName)) w.Grid1->setActiveCell(r, 2);
        return w;
    }
    // The command codes sent, without the keypad lock and unlock.
    std::vector<int> sentWithoutKeypad() const
    {
        std::vector<int> out;
        for (int cmd : commands())
            if (cmd != 0x81) out.push_back(cmd);
        return out;
    }
    sim::Bytes bells(int machine)
    {
        sim::Bytes b;
        terminals.with(static_cast<uint8_t>(machine), [&](sim::tq710b::Model& m) { b = m.bells; });
        return b;
    }
    // The lock block of a model-0 terminal, or the pass time of the others.
    sim::Bytes passTime(int machine)
    {
        sim::Bytes b;
        terminals.with(static_cast<uint8_t>(machine), [&](sim::tq710b::Model& m) { b = m.passTime; });
        return b;
    }

    legacylinks::LinkState ownLinks;
    sim::FakeModem modem{simulator};
    std::vector<std::unique_ptr<terminals::Fg_Mach>> registers_;
};

} // namespace tessaly::testing
