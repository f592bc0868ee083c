#pragma once
// Pictures for a look at what the clerk sees: with TESSALY_SHOT_DIR set (a run under Xvfb),
// saved as <dir>/<name>.png; otherwise nothing happens. Grab_Shot takes a window as it stands,
// shown already; Screen_Shot the whole screen once `shown` has been drawn, so that a box or a
// list lying over a window is in the picture with it.

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

namespace tessaly::testing {

inline QString shotPath(const QString& name)
{
    const QByteArray dir = qgetenv("TESSALY_SHOT_DIR");
    return dir.isEmpty() ? QString() : QString::fromLocal8Bit(dir) + "/" + name + ".png";
}

inline void Grab_Shot(QWidget& w, const QString& name)
{
    const QString path = shotPath(name);
    if (path.isEmpty()) return;
    QApplication::processEvents();
    w.grab().save(path);
}

inline void Screen_Shot(QWidget& shown, const QString& name, QRect area = {})
{
    const QString path = shotPath(name);
    if (path.isEmpty()) return;
    QTest::qWaitForWindowExposed(&shown);
    QTest::qWait(200);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (area.isEmpty()) area = screen->geometry();
    screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(path);
}

} // namespace tessaly::testing
