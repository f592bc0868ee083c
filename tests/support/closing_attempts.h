#pragma once
// Every way an operator closes a window, tried in turn on a window that should refuse them all
// while it works: Escape on the window and on one of its controls, the program's close(), and
// the window manager's close request (its close button and Alt+F4 both send this).

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <functional>

namespace tessaly::testing {

struct Closing_Attempts {
    int made = 0;
    int closed = 0;  // attempts after which the window was no longer shown
    int enabled = 0; // attempts that found the window enabled
};

inline Closing_Attempts tryEveryWayOfClosing(QWidget& w, QWidget* control)
{
    Closing_Attempts a;
    const std::function<void()> ways[] = {
        [&] { QTest::keyClick(&w, Qt::Key_Escape); },
        [&] { QTest::keyClick(control, Qt::Key_Escape); },
        [&] { w.close(); },
        [&] {
            QCloseEvent e;
            QCoreApplication::sendEvent(w.windowHandle(), &e);
        },
    };
    for (const auto& way : ways) {
        way();
        ++a.made;
        if (!w.isVisible()) ++a.closed;
        if (w.isEnabled()) ++a.enabled;
    }
    return a;
}

} // namespace tessaly::testing
