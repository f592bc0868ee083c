#pragma once
// One terminal connection: the terminal's Mach_Info row, the control that serves its model
// (TQ742E1 for model 0, TQ710B1 for models 1 and 2), the link set up by connection kind, the
// keypad locked while the operation runs, then unlocked and closed.
//
//   Mach_Link link(main);
//   if (link.Open_Mach(Read_Mach_By_ID(id), {.setComPort = true}) != Open_Outcome::Opened) { message; return; }
//   if (!link.call("SetDeviceTime", {I4(link.m)})) { link.Unlock_Close(); message; return; }
//   link.Close_Mach();
//
// Whatever way the operation ends, the destructor unlocks and closes a link still open, so a
// thrown error never leaves a terminal locked.

#include "tessaly/automation/variant.h"

#include <QString>
#include <map>
#include <string>
#include <optional>
#include <vector>

namespace tessaly::automation {
class Dispatch;
}
namespace tessaly::core {
class Sys_Main;
}

namespace tessaly::terminals {

// The Mach_Info columns a connection reads.
struct Mach_Row {
    qint32 ID = 0;
    qint32 Mach_Name = 0;
    qint32 Mach_Type = 0;    // 0 attendance, 1 access control
    qint32 Mach_Model = 0;
    qint32 Mach_Connent = 0; // 0 serial, 1 USB disk, 2 TCP/IP, 3 modem
    QString Com_Num, Com_Bo, Com_TX, Com_Password, Com_IP, Com_Telephone, Mach_Wait;
    QString Mach_Remark;
    qint32 Be_Power = 0;
};

// The row of that ID (live rows only when asked); none when absent.
std::optional<Mach_Row> Read_Mach_By_ID(qint32 id, bool liveOnly);
// The live attendance terminal of that number; none when absent.
std::optional<Mach_Row> Read_Mach_By_Name(qint32 machName);
// Every live attendance terminal, by number (then ID), as the register and the collection list them.
std::vector<Mach_Row> Read_Live_Machs();

// A terminal as a window showed it: its ID, with the number and remark shown.
struct Shown_Mach {
    qint32 id = 0;
    QString number;
    QString remark;
};
// The live attendance terminal the window showed, read again by its ID: throws the changed-row
// DbError (db::changedRowText()) when another station deleted it, renumbered it or changed its
// remark since the window showed it, so that nothing is read from, sent to or stored for a
// terminal other than the one shown.
Mach_Row Read_Shown_Mach(const Shown_Mach& shown);

// The baud rates the editor offers; a serial or modem row with another rate is not opened.
const QStringList& Baud_List();

enum class Open_Outcome {
    Opened,    // link open, keypad locked
    Not_Found, // no row
    Usb_Disk,  // a USB-disk terminal has no on-line link
    Failed,    // bad link settings, unknown model, no control, open or lock refused
};

struct Open_Options {
    bool setComPort = false;          // write the port's default line settings first
    bool closeOnOpenFailure = false;  // a refused open still gets its CloseCommPort
};

class Mach_Link {
public:
    explicit Mach_Link(core::Sys_Main& main);
    ~Mach_Link();
    Mach_Link(const Mach_Link&) = delete;
    Mach_Link& operator=(const Mach_Link&) = delete;

    Open_Outcome Open_Mach(const std::optional<Mach_Row>& row, Open_Options options = {});
    // Pause, keypad on, link closed.
    void Close_Mach();
    // Keypad on and link closed at once: the end of a failed step.
    void Unlock_Close();
    bool isOpen() const { return open_; }

    // A member of the open control: true when it ran and answered TRUE.
    bool call(const char* member, std::vector<automation::Variant> args);
    // The control's last-error code (-1 when it cannot be read).
    qint32 lastError();

    qint32 m = 0;                             // the terminal number
    qint32 model = 0;                         // Mach_Model of the open row
    bool isTQ742E() const { return model == 0; }
    automation::Dispatch* control() const { return control_; }

private:
    bool setUp(const Mach_Row& row);
    core::Sys_Main& main_;
    automation::Dispatch* control_ = nullptr;
    bool open_ = false;
    std::map<std::string, int32_t> dispids_;
};

// The value as the automation layer passes it.
inline automation::Variant I4(qint32 v) { return automation::Variant::i4(v); }
inline automation::Variant B(bool v) { return automation::Variant::boolean(v); }

} // namespace tessaly::terminals
