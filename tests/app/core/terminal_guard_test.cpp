/*
 * Checks that a second Terminal_Guard is refused while one is held and that leaving the scope
 * frees it, that the busy text follows Language_No, and that Pause_Pump serves due timers and can
 * be swapped for a stub.
 */
#include "app/core/pause_pump.h"
#include "app/core/state.h"
#include "app/core/terminal_guard.h"

#include <QTimer>
#include <gtest/gtest.h>

using namespace tessaly::core;

TEST(TerminalGuard, OneHolderAtATimeAndFreedByScope)
{
    {
        Terminal_Guard first;
        ASSERT_TRUE(first.held());
        EXPECT_TRUE(Terminal_Guard::busy());
        Terminal_Guard second;
        EXPECT_FALSE(second.held());
    }
    EXPECT_FALSE(Terminal_Guard::busy());
    Terminal_Guard again;
    EXPECT_TRUE(again.held());
}

TEST(TerminalGuard, BusyTextFollowsLanguage)
{
    state().Language_No = 0;
    EXPECT_EQ(Terminal_Busy_Text(), QString::fromUtf8("考勤机正在通讯,请稍候再试!"));
    state().Language_No = 1;
    EXPECT_EQ(Terminal_Busy_Text(), QStringLiteral("Terminals busy, try again later!"));
}

// A timer that falls due during a pause runs inside it: that is why terminal work holds the guard.
TEST(PausePump, ServesTimersWhileWaitingAndCanBeReplaced)
{
    bool fired = false;
    QTimer::singleShot(10, [&] { fired = true; });
    Pause_Pump(200);
    EXPECT_TRUE(fired);

    int asked = -1;
    setPausePumpForTests([&](int ms) { asked = ms; });
    Pause_Pump(500);
    EXPECT_EQ(asked, 500);
    // An empty function ends the replacement; the lambda writes to the local asked, so it must not
    // outlive this test.
    setPausePumpForTests({});
}
