// The USB-disk import of Fg_Record: the terminal's tab-separated export read by the window
// itself (line by line through usb_export.h), any other file through TQ710S1's file readers. Each punch is stored like a collected
// one; a file that was read whole is deleted afterwards.

#include "app/core/helpers.h"
#include "app/core/station_wait.h"
#include "app/core/mainwindow/sys_main.h"
#include "app/core/state.h"
#include "app/terminals/fg_record.h"
#include "app/terminals/mach_link.h"
#include "app/terminals/punch_store.h"
#include "app/terminals/texts.h"
#include "app/terminals/usb_export.h"
#include "platform/ui/prompts.h"
#include "tessaly/automation/dispatch.h"
#include "tessaly/grid/flex_grid.h"

#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QProgressBar>

namespace tessaly::terminals {

using automation::Variant;

namespace {

QString usbInOutText(int layout, qint32 inOut)
{
    if (layout == 2) return QStringLiteral("Auto");
    if (layout == 3 && inOut == 3) return Lang("出", "Out");
    return In_Out_Text(inOut);
}

// The verify modes of a file: 1 fingerprint, 2 password, 3 card; others have no mapping.
qint32 fileVerify(qint32 mode) { return Map_Verify(mode); }

} // namespace

bool Fg_Record::Check_File(const QString& path)
{
    // Only a file that begins with an export header is an export: the terminal's own log
    // files hold "No" in their headers too.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    QByteArray line = f.readLine(4096);
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    if (line.startsWith("\xEF\xBB\xBF")) line.remove(0, 3);
    return Usb_Export_Layout(QString::fromLatin1(line)) != 0;
}

void Fg_Record::CJ_Record_For_U()
{
    const auto warn = [this](const QString& text) { ui::prompts().message(text, ui::Icon::Warning, ui::Buttons::Ok, this); };
    const std::optional<QString> chosen = ui::prompts().openFile(QStringLiteral("*.TXT"), {}, this);
    if (!chosen) return; // the dialog's cancel passes silently
    const QString path = *chosen;
    if (path.isEmpty()) {
        warn(Lang("请选择存放记录的文件!", "Please select File!"));
        return;
    }
    beginRun(0);
    Bar1->setVisible(false);
    Bar2->setVisible(false);
    Label7->setVisible(false);
    Label1->setVisible(false);
    QString error;
    bool read = false;    // the whole file was read: it is deleted
    bool refused = false; // neither reader accepted it
    try {
        auto& cn = core::state().Cn_Main;
        if (!cn) throw db::DbError(db::notOpenText());
        Punch_Store store(*cn);
        if (Check_File(path))
            refused = !importText(path, store, read);
        else
            refused = !(read = importComponent(path, store));
    } catch (const core::AppError& e) {
        error = e.description();
    } catch (const db::DbError& e) {
        error = e.description();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    endRun();
    if (!error.isEmpty()) {
        ui::prompts().message(error, ui::Icon::Critical, ui::Buttons::Ok, this);
        return;
    }
    if (refused) {
        warn(Lang("你所选择的文件不是有效的数据文件", "The file selected is invalid"));
        return;
    }
    if (read && !core::Kill_File(path))
        warn(core::state().Language_No == 0
                 ? QString::fromUtf8("数据采集完成,但删除文件 ") + path + QString::fromUtf8(" 失败,请手工删除.")
                 : QStringLiteral("Collecting data done, pls delete file by handle."));
}

bool Fg_Record::importText(const QString& path, Punch_Store& store, bool& read)
{
    core::Open_Txt_Read(path);
    const int layout = Usb_Export_Layout(core::Read_Txt_Line());
    if (layout == 0) {
        core::Close_Txt();
        return false;
    }
    auto& cn = *core::state().Cn_Main;
    // The Staff lock keeps each staff number on the employee the batch finds carrying it.
    db::Transaction transaction(cn, db::WriteLocks{db::WriteLock::Punches, db::WriteLock::Staff},
                                core::Station_Wait_Notice(this));
    int lineNo = 1;
    QString badLine;
    Punch_Batch batch(store, [this, layout](const Punch& p, const Stored_Punch& s) {
        addListRow(p, s.Per_Name, s.Dept_Name, s.R_State, usbInOutText(layout, p.In_Out));
    });
    while (!core::Txt_EOF()) {
        const QString line = core::Read_Txt_Line().trimmed();
        ++lineNo;
        if (line.isEmpty()) continue;
        // A line the export cannot have written ends the import before any insert of it.
        const std::optional<Usb_Export_Line> parsed = Read_Usb_Export_Line(layout, line);
        if (!parsed) {
            badLine = line;
            break;
        }
        Punch p;
        p.Mach_Name = parsed->Mach_Name;
        p.Per_Code = parsed->Per_Code;
        p.In_Out = parsed->In_Out;
        p.FP_Mode = fileVerify(parsed->Verify);
        p.Date_Time = parsed->Date_Time;
        batch.Add(p);
    }
    // The lines before a bad one are stored.
    batch.Flush();
    transaction.commit();
    core::Close_Txt();
    if (!badLine.isEmpty())
        throw core::AppError(core::state().Language_No == 0
                                 ? QString::fromUtf8("第 %1 行的数据无效,导入已停止: %2").arg(lineNo).arg(badLine)
                                 : QStringLiteral("Invalid data in line %1, import stopped: %2").arg(lineNo).arg(badLine));
    read = true;
    return true;
}

bool Fg_Record::importComponent(const QString& path, Punch_Store& store)
{
    automation::Dispatch* c = main_.TQ710S1.get();
    if (!c) return false;
    const auto callTrue = [&](const char* member, std::vector<Variant> args) {
        Variant r;
        if (c->call(member, std::move(args), &r) != automation::DispResult::Ok) return false;
        const auto b = r.value().toBool();
        return b && *b;
    };
    const auto dateText = [](double ole) {
        const auto t = automation::fromOleDate(ole);
        if (!t) return QString();
        const QDateTime d(QDate(t->year, t->month, t->day), QTime(t->hour, t->minute, t->second));
        return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
    };
    const std::string file = path.toStdString();
    bool read = false;
    qint32 lastInOut = 0; // management records carry none: they take the last punch's
    auto& cn = *core::state().Cn_Main;
    db::Transaction transaction(cn, db::WriteLocks{db::WriteLock::Punches, db::WriteLock::Staff},
                                core::Station_Wait_Notice(this));
    // Management records carry the last punch's in/out, so both lists read it from the punch.
    Punch_Batch batch(store, [this](const Punch& p, const Stored_Punch& s) {
        addListRow(p, s.Per_Name, s.Dept_Name, s.R_State, In_Out_Text(p.In_Out));
    });
    if (callTrue("USBReadGeneralLogDataFromFile", {Variant::bstr(file)})) {
        read = true;
        for (;;) {
            qint32 enroll = 0, verify = 0, inOut = 0;
            double date = 0;
            if (!callTrue("GetGeneralLogData", {I4(0), Variant::refI4(&enroll), Variant::refI4(&verify), Variant::refI4(&inOut),
                                                Variant::refDate(&date)}))
                break;
            Punch p;
            p.Mach_Name = 1; // machine 0 of the file, plus 1
            p.Per_Code = enroll;
            p.In_Out = inOut;
            lastInOut = inOut;
            p.FP_Mode = fileVerify(verify);
            p.Date_Time = dateText(date);
            if (p.Date_Time.isEmpty()) continue;
            batch.Add(p);
        }
    }
    if (callTrue("USBReadSuperLogDataFromFile", {Variant::bstr(file)})) {
        read = true;
        for (;;) {
            qint32 sEnroll = 0, gEnroll = 0, manipulation = 0, backup = 0;
            double date = 0;
            if (!callTrue("GetSuperLogData", {I4(0), Variant::refI4(&sEnroll), Variant::refI4(&gEnroll),
                                              Variant::refI4(&manipulation), Variant::refI4(&backup), Variant::refDate(&date)}))
                break;
            Punch p;
            p.Mach_Name = 1;
            p.Per_Code = sEnroll;
            p.In_Out = lastInOut;
            p.FP_Mode = backup >= 0 && backup <= 255 ? backup : 0;
            p.Date_Time = dateText(date);
            if (p.Date_Time.isEmpty()) continue;
            batch.Add(p);
        }
    }
    batch.Flush();
    transaction.commit();
    return read;
}

} // namespace tessaly::terminals
