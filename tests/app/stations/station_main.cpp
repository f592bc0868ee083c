// One station of the multi-station tests: a program process of its own, with its own connection
// to the shared main database and its own settings database, that runs one real window's work
// and reports on stdout.
//
//   tessaly_test_station MAIN SETTINGS stats 2024-03-01 2024-03-10 1,2,3
//   tessaly_test_station MAIN SETTINGS import /tmp/export.txt
//   tessaly_test_station MAIN SETTINGS <work> <args...>    (a work of station_works.h)
//
// It prints "waiting" once the window shows that it waits for another station, "said: <text>"
// for each information box, then "done", or "failed: <messages>" with exit code 1 when the work
// failed or the window showed a warning or an error.

#include "app/calculation/ta_end.h"
#include "app/calculation/ta_end_view.h"
#include "app/core/mainwindow/sys_main.h"
#include "app/core/state.h"
#include "app/core/station_wait.h"
#include "app/terminals/fg_record.h"
#include "platform/db/connection.h"
#include "platform/ui/scripted_prompts.h"
#include "station_works.h"
#include "tessaly/grid/flex_grid.h"

#include <QApplication>
#include <QDateEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

using namespace tessaly;

namespace {

void say(const QString& line)
{
    std::fputs((line + '\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

bool runStatistics(const QString& from, const QString& to, const QStringList& codes)
{
    calculation::TA_End w;
    bool shown = false;
    w.Show_Viewer = [&](calculation::TA_End_View&) { shown = true; };
    w.DTPicker1->setDate(QDate::fromString(from, Qt::ISODate));
    w.DTPicker2->setDate(QDate::fromString(to, Qt::ISODate));
    for (int r = 1; r < w.Grid1->rows(); ++r) w.Grid1->setText(r, 2, codes.contains(w.Grid1->text(r, 4)) ? "1" : "0");
    w.Stat_Run();
    return shown;
}

bool runImport(ui::ScriptedPrompts& prompts, const QString& file)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    core::state().App_Dir = config.path() + "/";
    core::Sys_Main::Set_Control_Factory([](const std::string&) { return nullptr; });
    auto main = std::make_unique<core::Sys_Main>();
    core::Sys_Main::Set_Control_Factory({});
    main->Timer_Auto.stop();
    main->Timer_DT.stop();
    terminals::Fg_Record w(*main);
    prompts.answerFile(file);
    w.Toolbar1_ButtonClick(4);
    return w.Grid1->rows() > 1;
}

std::vector<std::pair<QString, tessaly::testing::Station_Work>>& works()
{
    static std::vector<std::pair<QString, tessaly::testing::Station_Work>> all;
    return all;
}

} // namespace

namespace tessaly::testing {

Station_Work_Registration::Station_Work_Registration(const char* name, Station_Work work)
{
    works().emplace_back(QString::fromUtf8(name), std::move(work));
}

void Station_Say(const QString& line) { say(line); }

void Station_Show(const QStringList& items) { say("shown: " + items.join('|')); }

QStringList Tree_Texts(const QTreeWidget& tree)
{
    QStringList out;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&tree)); *it; ++it) out << (*it)->text(0);
    return out;
}

const Station_Work* Find_Station_Work(const QString& name)
{
    for (const auto& [n, w] : works())
        if (n == name) return &w;
    return nullptr;
}

} // namespace tessaly::testing

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        say("failed: usage: MAIN SETTINGS stats FROM TO CODES | MAIN SETTINGS import FILE");
        return 2;
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Short polls keep the tests quick; the time-out stays long enough for the other station.
    db::setWaitLimits({std::chrono::milliseconds(60000), std::chrono::milliseconds(5000), std::chrono::milliseconds(20)});

    ui::ScriptedPrompts prompts;
    ui::ScopedPrompts use(prompts);
    auto& s = core::state();
    s.Language_No = 1;
    s.Company_Name = "Acme Works";
    s.Login_ID = 1;
    s.Login_Name = "Admin";
    s.Conn_Main = args[1];
    s.Conn_Set = args[2];
    s.Cn_Main = std::make_unique<db::Connection>();
    try {
        s.Cn_Main->open(s.Conn_Main);
    } catch (const db::DbError& e) {
        say("failed: " + e.description());
        return 1;
    }

    // The wait shows as the program's own progress window; the test learns of it here.
    QTimer watch;
    bool told = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (told) return;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String(core::kStationWaitName) && top->isVisible()) {
                told = true;
                say("waiting");
            }
    });
    watch.start(5);

    bool ok = false;
    if (args[3] == "stats" && args.size() >= 7)
        ok = runStatistics(args[4], args[5], args[6].split(','));
    else if (args[3] == "import")
        ok = runImport(prompts, args[4]);
    else if (const testing::Station_Work* work = testing::Find_Station_Work(args[3]))
        ok = (*work)(args.mid(4), prompts);
    else
        say("failed: no work " + args[3]);
    QStringList failures;
    for (const ui::ScriptedPrompts::Shown& box : prompts.shown) {
        if (box.kind != ui::ScriptedPrompts::Kind::Message) continue;
        if (box.icon == ui::Icon::Warning || box.icon == ui::Icon::Critical) failures << box.text;
        else say("said: " + box.text);
    }
    core::Reset_State();
    if (!ok || !failures.isEmpty()) {
        say("failed: " + failures.join(" | "));
        return 1;
    }
    say("done");
    return 0;
}
