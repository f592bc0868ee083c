/*
 * Reads terminal rows from Mach_Info and drives one terminal through the automation control that
 * serves its model. Open_Mach picks the control, lets setUp write the link settings, opens the
 * port and then locks the device; call carries the operation's commands. Close_Mach and the
 * destructor both end in Unlock_Close, which acts only while open_ is set. The controls belong to
 * the main window object, so that object must outlive the link.
 */
#include "app/terminals/mach_link.h"

#include "app/core/helpers.h"
#include "app/core/mainwindow/sys_main.h"
#include "app/core/pause_pump.h"
#include "app/core/state.h"
#include "platform/db/loaded_row.h"
#include "tessaly/automation/dispatch.h"

namespace tessaly::terminals {

using automation::Variant;

namespace {

// The current row of a record set of Mach_Info.
Mach_Row rowOf(const db::Recordset& rs)
{
    Mach_Row r;
    r.ID = static_cast<qint32>(rs.number(QStringLiteral("ID")));
    r.Mach_Name = static_cast<qint32>(rs.number(QStringLiteral("Mach_Name")));
    r.Mach_Type = static_cast<qint32>(rs.number(QStringLiteral("Mach_Type")));
    r.Mach_Model = static_cast<qint32>(rs.number(QStringLiteral("Mach_Model")));
    r.Mach_Connent = static_cast<qint32>(rs.number(QStringLiteral("Mach_Connent")));
    r.Com_Num = rs.text(QStringLiteral("Com_Num"));
    r.Com_Bo = rs.text(QStringLiteral("Com_Bo"));
    r.Com_TX = rs.text(QStringLiteral("Com_TX"));
    r.Com_Password = rs.text(QStringLiteral("Com_Password"));
    r.Com_IP = rs.text(QStringLiteral("Com_IP"));
    r.Com_Telephone = rs.text(QStringLiteral("Com_Telephone"));
    r.Mach_Wait = rs.text(QStringLiteral("Mach_Wait"));
    r.Mach_Remark = rs.text(QStringLiteral("Mach_Remark"));
    r.Be_Power = static_cast<qint32>(rs.number(QStringLiteral("Be_Power")));
    return r;
}

// The where and order texts become part of the SQL, so they must be fixed fragments; values go
// through params. Throws DbError when the main database is not open.
std::vector<Mach_Row> readRows(const QString& where, const QVariantList& params, const QString& order)
{
    auto& cn = core::state().Cn_Main;
    if (!cn) throw db::DbError(db::notOpenText());
    db::Recordset rs = cn->query(QStringLiteral("SELECT * FROM Mach_Info WHERE ") + where + QStringLiteral(" ORDER BY ") + order, params);
    std::vector<Mach_Row> rows;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) rows.push_back(rowOf(rs));
    return rows;
}

// Rows come sorted by ID, so if several match, the one with the lowest ID is taken.
std::optional<Mach_Row> readRow(const QString& where, const QVariantList& params)
{
    std::vector<Mach_Row> rows = readRows(where, params, QStringLiteral("ID"));
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

// A result that yields no Boolean counts as false.
bool truthy(const Variant& v)
{
    const auto b = v.value().toBool();
    return b && *b;
}

} // namespace

std::optional<Mach_Row> Read_Mach_By_ID(qint32 id, bool liveOnly)
{
    // Unlike the other reads here, this one puts no condition on Mach_Type.
    return readRow(liveOnly ? QStringLiteral("ID = ? AND Be_Power = 0") : QStringLiteral("ID = ?"), {id});
}

std::optional<Mach_Row> Read_Mach_By_Name(qint32 machName)
{
    return readRow(QStringLiteral("Mach_Name = ? AND Be_Power = 0 AND Mach_Type = 0"), {machName});
}

std::vector<Mach_Row> Read_Live_Machs()
{
    return readRows(QStringLiteral("Be_Power = 0 AND Mach_Type = 0"), {}, QStringLiteral("Mach_Name, ID"));
}

Mach_Row Read_Shown_Mach(const Shown_Mach& shown)
{
    // The number is compared as text, so 7 matches "7" but not "07". The final dereference relies
    // on throwChanged not returning when the row is absent.
    const std::optional<Mach_Row> row = readRow(QStringLiteral("ID = ? AND Be_Power = 0 AND Mach_Type = 0"), {shown.id});
    // The remark as stored, byte for byte: it tells the operator which terminal this is.
    if (!row || QString::number(row->Mach_Name) != shown.number || row->Mach_Remark != shown.remark) db::throwChanged();
    return *row;
}

const QStringList& Baud_List()
{
    static const QStringList list{QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400"),
                                  QStringLiteral("57600"), QStringLiteral("115200")};
    return list;
}

Mach_Link::Mach_Link(core::Sys_Main& main) : main_(main) {}

Mach_Link::~Mach_Link()
{
    if (open_) Unlock_Close();
}

bool Mach_Link::call(const char* member, std::vector<Variant> args)
{
    if (!control_) return false;
    // A log walk calls the same member once per punch: its dispid is looked up once.
    auto it = dispids_.find(member);
    // Only names that were found are kept; an unknown member is looked up again at each call.
    if (it == dispids_.end()) {
        const auto id = control_->idOfName(member);
        if (!id) return false;
        it = dispids_.emplace(member, *id).first;
    }
    Variant result;
    if (control_->invoke(it->second, automation::InvokeKind::Method, std::move(args), &result) != automation::DispResult::Ok)
        return false;
    return truthy(result);
}

// Bypasses call because the code comes back through the reference argument, not as a TRUE answer.
// It stays -1 if the control leaves the argument untouched.
qint32 Mach_Link::lastError()
{
    qint32 code = -1;
    if (!control_ || control_->call("GetLastError", {Variant::refI4(&code)}) != automation::DispResult::Ok) return -1;
    return code;
}

// Needs control_ and model already set, since isTQ742E decides which properties are written.
bool Mach_Link::setUp(const Mach_Row& row)
{
    // Every setting of the row's kind is set afresh and checked, so a bad row never opens the
    // link that an earlier terminal left set.
    auto& c = *control_;
    const auto put = [&](const char* name, const Variant& v) {
        return c.putProperty(name, v) == automation::DispResult::Ok;
    };
    switch (row.Mach_Connent) {
    case 0:
    case 3: {
        const qint32 port = core::To_Lng(row.Com_Num);
        const QString baudText = row.Com_Bo.trimmed();
        // The rate must match a listed text after trimming: " 9600 " passes, "4800" is refused
        // before any property is written.
        if (port < 1 || port > 255 || !Baud_List().contains(baudText)) return false;
        if (!put("CommPort", I4(port))) return false;
        // Written for a serial row too, so a modem setting from an earlier terminal is switched
        // off.
        if (!put("UsingModem", B(row.Mach_Connent == 3))) return false;
        if (!isTQ742E() && !put("Baudrate", I4(baudText.toInt()))) return false;
        if (row.Mach_Connent == 3) {
            if (!put("TelNumber", Variant::bstr(row.Com_Telephone.toStdString()))) return false;
            const char* wait = isTQ742E() ? "WaitDialTime" : "waitDialTime";
            if (!put(wait, I4(core::To_Lng(row.Mach_Wait)))) return false;
        }
        return true;
    }
    case 2: {
        const qint32 tcpPort = core::To_Lng(row.Com_TX);
        if (row.Com_IP.trimmed().isEmpty() || tcpPort < 1 || tcpPort > 65535) return false;
        return call("SetIPAddress",
                    {Variant::bstr(row.Com_IP.trimmed().toStdString()), I4(tcpPort), I4(core::To_Lng(row.Com_Password))});
    }
    default:
        return false;
    }
}

// Call it with no link open: it replaces m and control_, which Unlock_Close needs to release the
// earlier terminal.
Open_Outcome Mach_Link::Open_Mach(const std::optional<Mach_Row>& row, Open_Options options)
{
    if (!row) return Open_Outcome::Not_Found;
    if (row->Mach_Connent == 1) return Open_Outcome::Usb_Disk;
    if (options.setComPort && (row->Mach_Connent == 0 || row->Mach_Connent == 3))
        core::Set_Com_Port(core::To_Lng(row->Com_Num), core::To_Lng(row->Com_Bo));
    m = row->Mach_Name;
    model = row->Mach_Model;
    // Dispatch ids belong to one control and must not be used on another.
    dispids_.clear();
    switch (model) {
    case 0: control_ = main_.TQ742E1.get(); break;
    case 1:
    case 2: control_ = main_.TQ710B1.get(); break;
    default: control_ = nullptr; break; // no control serves it: the open fails
    }
    if (!control_ || !setUp(*row)) return Open_Outcome::Failed;
    core::Pause_Pump(100);

    bool opened = false;
    if (isTQ742E()) {
        opened = call("OpenCommPort", {I4(m)});
    } else {
        Variant baud;
        // This control takes the rate as an argument, so the value it now holds is read back; one
        // that does not convert is passed as 0.
        control_->getProperty("Baudrate", baud);
        opened = call("OpenCommPort", {I4(m), I4(3), I4(baud.value().toI4().value_or(0))});
    }
    if (!opened) {
        if (options.closeOnOpenFailure) call("CloseCommPort", {});
        return Open_Outcome::Failed;
    }
    // Set before the lock is tried, because Unlock_Close does nothing while open_ is false and a
    // refused lock would leave the port open.
    open_ = true;
    core::Pause_Pump(100);
    if (!call("EnableDevice", {I4(m), B(false)})) {
        Unlock_Close();
        return Open_Outcome::Failed;
    }
    core::Pause_Pump(100);
    return Open_Outcome::Opened;
}

void Mach_Link::Unlock_Close()
{
    if (!open_) return;
    // Cleared first, so a later call from Close_Mach or the destructor does nothing. The unlock
    // goes out while the port is still open, and a refused unlock does not stop the close.
    open_ = false;
    call("EnableDevice", {I4(m), B(true)});
    call("CloseCommPort", {});
}

void Mach_Link::Close_Mach()
{
    // Tested here as well, to skip the pause when nothing is open.
    if (!open_) return;
    core::Pause_Pump(100);
    Unlock_Close();
}

} // namespace tessaly::terminals
