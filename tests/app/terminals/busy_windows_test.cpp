// Windows that talk to a terminal, driven with real clicks: while the operation runs the whole
// window is disabled, and Escape (on the window or one of its boxes), close() and the window
// manager's close request all leave it open; the operation runs to its end, and afterwards the
// window is usable and Escape closes it.

#include "app/terminals/fg_bell.h"
#include "app/terminals/fg_lock.h"
#include "app/terminals/fg_mach.h"
#include "app/terminals/fg_manage.h"
#include "app/terminals/fg_record.h"
#include "app/core/window_helpers.h"
#include "settings_test_support.h"
#include "tessaly/components/records.h"
#include "tests/support/closing_attempts.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <QWindow>

using namespace tessaly;
using namespace tessaly::terminals;
using tessaly::testing::SettingsTest;

namespace {

sim::Bytes glog(int enroll, int h, int mi)
{
    return tessaly::testing::Punch_Log(enroll, 1, 1, components::LogDate{2024, 5, 17, h, mi});
}

QWidget* toolButton(core::Indexed_Toolbar* bar, int index) { return bar->widgetForAction(bar->button(index)); }

// What the closing attempts made during the run left.
using Attempts = tessaly::testing::Closing_Attempts;

class BusyWindowsTest : public SettingsTest {
public:
    // Clicks start and, at the operation's first pause, tries every way of closing the window;
    // with a shot name, the busy window is photographed there too (under Xvfb).
    Attempts clickAndTryClosing(QDialog& w, QWidget* start, QWidget* child, const QString& shot = {})
    {
        Attempts a;
        bool tried = false;
        onPause = [&](int) {
            if (tried) return;
            tried = true;
            a = tessaly::testing::tryEveryWayOfClosing(w, child);
            const QByteArray dir = qgetenv("TESSALY_SHOT_DIR");
            if (!shot.isEmpty() && !dir.isEmpty()) {
                // From the screen, as the operator sees it: a list whose drawing is suspended for
                // the run keeps what it showed, which a grab of the widget cannot render.
                QApplication::processEvents();
                QPixmap seen = w.screen()->grabWindow(w.winId());
                if (seen.isNull()) seen = w.grab();
                seen.save(QString::fromLocal8Bit(dir) + "/" + shot + ".png");
            }
        };
        QTest::mouseClick(start, Qt::LeftButton);
        onPause = nullptr;
        return a;
    }
    qint32 staff(const QString& name, int code)
    {
        c().execute("INSERT INTO HR_Personnel (Dept_ID, Dept_Name, Per_Name, Per_Code, Be_Power) VALUES (0, 'Works', ?, ?, 0)",
                    {name, code});
        return number("SELECT MAX(ID) AS N FROM HR_Personnel");
    }
    std::unique_ptr<Fg_Record> collectionWindow(int punches)
    {
        terminals.with(1, [&](sim::tq710b::Model& m) {
            m.generalLogs.clear();
            for (int k = 0; k < punches; ++k) m.generalLogs.push_back(glog(101, 7, k));
        });
        auto w = std::make_unique<Fg_Record>(*main);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get())); // drawn once, as before an operator's click
        QTest::mouseClick(toolButton(w->Toolbar1, 12), Qt::LeftButton); // tick all
        return w;
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, BusyWindowsTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

struct Run_Case {
    const char* name;
    // The window shown, ready for the click.
    std::function<std::unique_ptr<QDialog>(BusyWindowsTest&, qint32 id)> open;
    std::function<QWidget*(QDialog&)> start; // the button whose click starts the operation
    std::function<QWidget*(QDialog&)> child; // a box of the window that gets an Escape too
    std::vector<ui::Answer> answers;         // the operation's questions
    QString last;                            // the last thing shown: the operation reached its end
    bool openAfter = true;                   // a successful lock save closes its window
};

template <class W>
W& as(QDialog& d)
{
    return dynamic_cast<W&>(d);
}

std::unique_ptr<QDialog> shownRegister(BusyWindowsTest&, core::Sys_Main& main)
{
    auto w = std::make_unique<Fg_Mach>(main);
    w->show();
    w->Grid1->setActiveCell(1, 2);
    return w;
}

TEST_P(BusyWindowsTest, ClosingIsRefusedWhileTheOperationRunsAndItRunsToItsEnd)
{
    const qint32 id = tcpMach(1, 1);
    staff("Ann", 101);
    core::Sys_Main& m = *main;
    const QString completion = "Communication and Time Synchronization done; \nEnter into fingerprint management?";
    const Run_Case cases[] = {
        {"Fg_Mach connection test", [&](BusyWindowsTest& t, qint32) { return shownRegister(t, m); },
         [](QDialog& d) { return toolButton(as<Fg_Mach>(d).Toolbar1, 6); }, [](QDialog& d) { return as<Fg_Mach>(d).Grid1; },
         {ui::Answer::Ok, ui::Answer::Cancel}, completion},
        {"Fg_Mach clear managers", [&](BusyWindowsTest& t, qint32) { return shownRegister(t, m); },
         [](QDialog& d) { return toolButton(as<Fg_Mach>(d).Toolbar1, 8); }, [](QDialog& d) { return as<Fg_Mach>(d).Grid1; },
         {ui::Answer::Ok}, "No fingerprint data!"},
        {"Fg_Mach initialisation", [&](BusyWindowsTest& t, qint32) { return shownRegister(t, m); },
         [](QDialog& d) { return toolButton(as<Fg_Mach>(d).Toolbar1, 10); }, [](QDialog& d) { return as<Fg_Mach>(d).Grid1; },
         {ui::Answer::Ok, ui::Answer::Ok}, "Initialization done!"},
        {"Fg_Mach bell connection test", [&](BusyWindowsTest& t, qint32) { return shownRegister(t, m); },
         [](QDialog& d) { return toolButton(as<Fg_Mach>(d).Toolbar1, 11); }, [](QDialog& d) { return as<Fg_Mach>(d).Grid1; },
         {}, "Fg_Bell_3"},
        {"Fg_Record new punches", [](BusyWindowsTest& t, qint32) -> std::unique_ptr<QDialog> { return t.collectionWindow(3); },
         [](QDialog& d) { return toolButton(as<Fg_Record>(d).Toolbar1, 2); }, [](QDialog& d) { return as<Fg_Record>(d).Grid2; },
         {}, "Upload done!"},
        {"Fg_Record all punches", [](BusyWindowsTest& t, qint32) -> std::unique_ptr<QDialog> { return t.collectionWindow(3); },
         [](QDialog& d) { return toolButton(as<Fg_Record>(d).Toolbar1, 3); }, [](QDialog& d) { return as<Fg_Record>(d).Grid2; },
         {}, "Upload done!"},
        {"Fg_Manage upload",
         [&](BusyWindowsTest&, qint32 mach) -> std::unique_ptr<QDialog> {
             auto w = std::make_unique<Fg_Manage>(m, mach);
             w->show();
             w->Grid1->setText(1, 2, "1");
             return w;
         },
         [](QDialog& d) { return toolButton(as<Fg_Manage>(d).Toolbar1, 2); }, [](QDialog& d) { return as<Fg_Manage>(d).Grid1; },
         {}, "Upload done!"},
        {"Fg_Bell_3 save",
         [&](BusyWindowsTest& t, qint32 mach) -> std::unique_ptr<QDialog> {
             auto w = std::make_unique<Fg_Bell_3>(m, mach, &t.registerAt(1));
             w->show();
             return w;
         },
         [](QDialog& d) { return as<Fg_Bell_3>(d).Command1; }, [](QDialog& d) { return as<Fg_Bell_3>(d).txtHoldTime; }, {},
         "Sunday Set successfully!"},
        {"Fg_Lock_2 save",
         [&](BusyWindowsTest& t, qint32 mach) -> std::unique_ptr<QDialog> {
             auto w = std::make_unique<Fg_Lock_2>(m, mach, &t.registerAt(1));
             w->show();
             return w;
         },
         [](QDialog& d) { return as<Fg_Lock_2>(d).Command1; }, [](QDialog& d) { return as<Fg_Lock_2>(d).DTPicker2[0]; }, {},
         "Set Successfully!", false},
    };
    for (const Run_Case& k : cases) {
        auto w = k.open(*this, id);
        prompts.clear();
        for (ui::Answer a : k.answers) prompts.answer(a);
        simulator.clearTranscript();
        const Attempts a = clickAndTryClosing(*w, k.start(*w), k.child(*w));
        EXPECT_EQ(a.made, 4) << k.name; // the operation paused at least once
        EXPECT_EQ(a.closed, 0) << k.name;
        EXPECT_EQ(a.enabled, 0) << k.name;
        EXPECT_EQ(prompts.last().text, k.last) << k.name;
        EXPECT_EQ(prompts.pending(), 0u) << k.name;
        EXPECT_TRUE(keypadEnabled(1)) << k.name;
        if (!k.openAfter) continue;
        EXPECT_TRUE(w->isVisible()) << k.name;
        EXPECT_TRUE(w->isEnabled()) << k.name;
        QTest::keyClick(w.get(), Qt::Key_Escape);
        EXPECT_FALSE(w->isVisible()) << k.name; // an idle window closes
    }
}

// The operator's report: Escape right after "Upload All Log" closed the window while the
// collection went on. Now the window stays, and every punch is stored and listed.
TEST_P(BusyWindowsTest, EscapeRightAfterUploadAllLogLeavesTheCollectionItsWindow)
{
    tcpMach(1, 1);
    auto w = collectionWindow(25);
    const Attempts a = clickAndTryClosing(*w, toolButton(w->Toolbar1, 3), w->Grid1);
    EXPECT_EQ(a.closed, 0);
    EXPECT_EQ(number("SELECT COUNT(*) AS N FROM TA_Record_Info"), 25);
    EXPECT_EQ(w->Grid1->rows(), 26);
    EXPECT_EQ(prompts.messages(), QStringList{"Upload done!"});
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->Pic_1->isVisible());
}

TEST_P(BusyWindowsTest, LooksBusyInBothLanguages)
{
    if (GetParam() != db::Engine::Sqlite) GTEST_SKIP() << "pictures, one engine is enough";
    tcpMach(1, 1);
    for (int language : {1, 0}) {
        core::state().Language_No = language;
        const QString suffix = language == 0 ? "_zh" : "_en";
        {
            auto w = collectionWindow(3);
            clickAndTryClosing(*w, toolButton(w->Toolbar1, 3), w->Grid1, "Fg_Record_busy" + suffix);
        }
        auto w = std::make_unique<Fg_Mach>(*main);
        w->show();
        w->Grid1->setActiveCell(1, 2);
        prompts.answer(ui::Answer::Ok);
        prompts.answer(ui::Answer::Cancel);
        clickAndTryClosing(*w, toolButton(w->Toolbar1, 6), w->Grid1, "Fg_Mach_busy" + suffix);
        EXPECT_TRUE(w->isVisible());
    }
}

} // namespace
