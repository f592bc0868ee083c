// Where the program's real message boxes stand: the bell and lock windows say a failed read while
// they load, before they are on screen; the box stands over the register that opens them, where
// the window then opens, not at the corner of the screen.

#include "app/terminals/fg_bell.h"
#include "platform/ui/qt_prompts.h"
#include "settings_test_support.h"
#include "tests/support/modal_watch.h"
#include "tests/support/screen_shots.h"

#include <QMessageBox>
#include <QTest>

using namespace tessaly;
using tessaly::testing::SettingsTest;

namespace {

class MessagePlaceTest : public SettingsTest {};

// Placing boxes does not depend on the database kind.
INSTANTIATE_TEST_SUITE_P(Engines, MessagePlaceTest, ::testing::Values(db::Engine::Sqlite), tessaly::testing::engineName);

TEST_P(MessagePlaceTest, AFailedReadIsSaidOverTheWindowThatCouldNotRead)
{
    struct Case {
        const char* window;
        int button;  // of the register's toolbar
        int command; // the read the terminal refuses
        qint32 language;
        const char* message;
    };
    const Case cases[] = {
        {"Fg_Bell_3", 11, 0xC5, 1, "Read parameter unsuccessfully!"},
        {"Fg_Bell_3", 11, 0xC5, 0, "读取响铃参数失败!"},
        {"Fg_Lock_2", 12, 0xE2, 1, "Read parameter unsuccessfully!"},
        {"Fg_Lock_2", 12, 0xE2, 0, "读取开锁参数失败!"},
    };
    tcpMach(2, 1);
    ui::QtPrompts qt;
    ui::ScopedPrompts use(qt);
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.window) + " " + std::to_string(k.language));
        core::state().Language_No = k.language;
        terminals::Fg_Mach& reg = registerAt(2);
        reg.move(140, 90);
        reg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&reg));
        simulator.addFault({sim::FaultKind::Refuse, 1, 0, static_cast<std::uint8_t>(k.command)});
        QString said;
        QRect box, window;
        QWidget* owner = nullptr;
        tessaly::testing::Modal_Watch watch([&](QWidget& w) {
            if (auto* m = qobject_cast<QMessageBox*>(&w)) {
                said = m->text();
                box = m->frameGeometry();
                owner = m->parentWidget();
                tessaly::testing::Screen_Shot(w, QString("message_over_%1_%2").arg(k.window).arg(k.language));
            } else if (w.objectName() == k.window) {
                window = w.frameGeometry();
                tessaly::testing::Screen_Shot(w, QString("window_after_message_%1_%2").arg(k.window).arg(k.language));
            }
        });
        reg.Toolbar1_ButtonClick(k.button);
        EXPECT_EQ(said, QString::fromUtf8(k.message));
        ASSERT_TRUE(window.isValid()) << "the window opened after its message";
        EXPECT_EQ(owner, &reg);
        EXPECT_TRUE(window.contains(box));
        // Centred on the same point, but for the room a small screen leaves a tall window.
        EXPECT_LE((window.center() - box.center()).manhattanLength(), 60);
        reg.hide();
    }
}

} // namespace
