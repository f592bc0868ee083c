// Every window the main window opens, opened the way it opens them with the program's
// registrations, and the windows with push buttons that other windows open: no push button is
// a default or auto-default button, and Enter in each tree, grid and list writes nothing, shows
// nothing and opens nothing.

#include "app/core/mainwindow/sys_main.h"
#include "app/program_windows.h"
#include "app/core/fontpreview/font_preview.h"
#include "app/core/mainwindow/window_registry.h"
#include "app/personnel/hr_employee_load.h"
#include "app/terminals/fg_bell.h"
#include "app/terminals/fg_lock.h"
#include "app/terminals/fg_settime.h"
#include "platform/db/schema.h"
#include "tests/app/core/input_events.h"
#include "tests/app/setup/setup_test_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTabWidget>

using namespace tessaly;
using tessaly::testing::SetupTest;

namespace {

// Names that run an operation after the menu's own questions instead of showing a window.
const QStringList kOperations{"Backup_DB", "Restore_DB", "Compact_DB", "Init_DB"};

// Fixture for opening the program's windows against a filled database and pressing Enter in them.
// Its two helpers work as a pair: snapshot is taken before and after pressEnterEverywhere, and
// equal texts mean that the keys changed no row in the main tables.
class ProgramWindows : public SetupTest {
protected:
    void TearDown() override
    {
        // The main window goes first, while the database and prompts of the base fixture still
        // exist. The window registrations are global, so they are removed here to keep them from
        // reaching the next test, and pending events are handled before the base is torn down.
        main.reset();
        for (const QString& name : core::Registered_Windows()) core::Unregister_Window(name);
        QApplication::processEvents();
        SetupTest::TearDown();
    }
    // Every row of every main table, as text.
    QString snapshot()
    {
        QStringList out;
        for (const db::Table& t : db::mainTables()) {
            // Sorting by the first column keeps the row order stable, so two snapshots of
            // unchanged tables compare equal.
            const db::Recordset rs = c().query(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(t.name));
            for (int r = 0; r < rs.recordCount(); ++r) {
                QStringList cells;
                for (const QVariant& v : rs.row(r)) cells << v.toString();
                out << t.name + ": " + cells.join('|');
            }
        }
        return out.join('\n');
    }
    // Enter, both keys, in each tree, grid and list the operator can reach, on every tab.
    void pressEnterEverywhere(QDialog& d)
    {
        QList<QTabWidget*> tabs = d.findChildren<QTabWidget*>();
        // A window without tabs counts as one page, so the loop still runs once. Only the first
        // tab widget found is paged through; others stay on their current page.
        const int pages = tabs.isEmpty() ? 1 : tabs.front()->count();
        for (int page = 0; page < pages; ++page) {
            if (!tabs.isEmpty()) tabs.front()->setCurrentIndex(page);
            // Lets the page change take effect, because the visibility test below decides which
            // views get the keys.
            QApplication::processEvents();
            for (QAbstractItemView* v : d.findChildren<QAbstractItemView*>()) {
                // Views on other tab pages and the closed lists of combo boxes are also found as
                // children; being hidden, they are skipped.
                if (!v->isVisible() || !v->isEnabled() || v->focusPolicy() == Qt::NoFocus) continue;
                SCOPED_TRACE(v->objectName().isEmpty() ? v->parent()->objectName().toStdString()
                                                       : v->objectName().toStdString());
                v->setFocus();
                // Moves to the second row, and to the second column if there is one: five columns
                // give column 1, a single column gives 0. With fewer than two rows the current
                // item is left alone.
                if (v->model() && v->model()->rowCount() > 1)
                    v->setCurrentIndex(v->model()->index(1, std::min(1, v->model()->columnCount() - 1)));
                // Qt reports the main key as Key_Return and the one on the keypad as Key_Enter, so
                // a handler may react to just one of them.
                for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(v, key);
            }
        }
        // Anything the keys have queued must run before the caller compares tables and messages.
        QApplication::processEvents();
    }
    // Created by each test, not in a set-up step. The windows hold on to it, so it must outlive
    // them.
    std::unique_ptr<core::Sys_Main> main;
};

INSTANTIATE_TEST_SUITE_P(Engines, ProgramWindows, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

} // namespace

TEST_P(ProgramWindows, NoPushButtonIsADefaultAndEnterInAListWritesNothing)
{
    // Fills the lists with rows, since Enter in an empty list would prove little. Departments,
    // staff, holidays, periods and leave types get two each, enough for the move to the second
    // row.
    dept("Sales", 1);
    dept("East", 1, 1);
    staff("Ann", 1, "Sales");
    staff("Bob", 2, "East");
    holiday("Xmas", "2024-12-25");
    holiday("NewYear", "2025-01-01");
    const qint64 day = period("Day", "08:00", "17:00");
    period("Late", "12:00", "21:00");
    shift("Normal", day);
    c().execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('Sick')");
    c().execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('Trip')");
    c().execute("INSERT INTO Sys_Operator (Op_Name, Op_Grade, Be_Delete) VALUES ('Clerk', 1, 0)");

    Register_Program_Windows();
    main = std::make_unique<core::Sys_Main>();
    main->setRights({[](const QString&) { return false; }, [](const QString&) { return 1; }});

    QStringList names = core::Registered_Windows();
    // Adds these two names only if they are not registered, so that no window is opened twice.
    for (const QString& builtIn : {QStringLiteral("Sys_Op_PassWord"), QStringLiteral("Sys_DB_Manage")})
        if (!names.contains(builtIn)) names << builtIn;
    int opened = 0;
    for (const QString& name : names) {
        if (kOperations.contains(name)) continue;
        SCOPED_TRACE(name.toStdString());
        bool shown = false;
        // The handler must be in place before Open_Window, because it runs while the dialog is
        // open. If no dialog appears, shown stays false and the check after the call fails.
        prompts.onModal([&](QDialog& d) {
            shown = true;
            tessaly::testing::showForInput(d);
            // In a QDialog, push buttons are auto-default unless told otherwise, and Enter then
            // clicks one of them. Each button therefore has to switch this off explicitly.
            for (QPushButton* b : d.findChildren<QPushButton*>()) {
                EXPECT_FALSE(b->isDefault()) << b->objectName().toStdString() << " " << b->text().toStdString();
                EXPECT_FALSE(b->autoDefault()) << b->objectName().toStdString() << " " << b->text().toStdString();
            }
            // Taken once the window is up, so rows written or messages shown while opening are not
            // blamed on Enter.
            const QString before = snapshot();
            const size_t boxes = prompts.shown.size();
            pressEnterEverywhere(d);
            EXPECT_EQ(prompts.shown.size(), boxes) << prompts.last().text.toStdString();
            EXPECT_EQ(snapshot(), before);
            EXPECT_TRUE(d.isVisible()); // Enter closed nothing either
        });
        core::Open_Window(name, *main);
        EXPECT_TRUE(shown);
        if (shown) ++opened;
        // A handler left over would run for the next window and make its result meaningless.
        EXPECT_EQ(prompts.pending(), 0u);
        prompts.clear();
    }
    // Guards against an empty or shortened registry, with which the loop would pass without
    // testing much.
    EXPECT_GE(opened, 18);
}

TEST_P(ProgramWindows, WindowsOpenedFromOtherWindowsHaveNoDefaultButtonEither)
{
    main = std::make_unique<core::Sys_Main>();
    using Factory = std::function<std::unique_ptr<QDialog>()>;
    // Factories rather than finished windows: each one is built in its own turn of the loop and
    // destroyed before the next.
    const std::pair<const char*, Factory> windows[] = {
        {"HR_Employee_Load", [] { return std::make_unique<personnel::HR_Employee_Load>(); }},
        {"Fg_Bell_2", [this] { return std::make_unique<terminals::Fg_Bell_2>(*main, 0); }},
        {"Fg_Bell_3", [this] { return std::make_unique<terminals::Fg_Bell_3>(*main, 0); }},
        {"Fg_Lock", [this] { return std::make_unique<terminals::Fg_Lock>(*main, 0); }},
        {"Fg_Lock_2", [this] { return std::make_unique<terminals::Fg_Lock_2>(*main, 0); }},
        {"Fg_SetTime", [this] { return std::make_unique<terminals::Fg_SetTime>(*main); }},
        {"AboutBox", [] { return std::make_unique<fontpreview::AboutBox>("About", "Line 1", "Line 2"); }},
    };
    for (const auto& [name, make] : windows) {
        SCOPED_TRACE(name);
        const std::unique_ptr<QDialog> d = make();
        tessaly::testing::showForInput(*d);
        const QList<QPushButton*> buttons = d->findChildren<QPushButton*>();
        // Without this check, a window in which no button is found would pass the loop below
        // untested.
        EXPECT_FALSE(buttons.isEmpty());
        for (QPushButton* b : buttons) EXPECT_FALSE(b->isDefault() || b->autoDefault()) << b->text().toStdString();
        const QString before = snapshot();
        const size_t boxes = prompts.shown.size();
        pressEnterEverywhere(*d);
        // QDialog answers Enter by clicking its default button. With none set, the key must do
        // nothing and the window must stay open.
        QTest::keyClick(d.get(), Qt::Key_Return); // Enter reaching the window itself
        EXPECT_EQ(prompts.shown.size(), boxes);
        EXPECT_EQ(snapshot(), before);
        EXPECT_TRUE(d->isVisible());
        prompts.clear();
    }
}

