#pragma once
// Pictures of the windows for a look at them: with TESSALY_SHOT_DIR set (a run under Xvfb),
// Window_Shot saves the window as <dir>/<name>.png; otherwise it does nothing.

#include <QApplication>
#include <QWidget>

namespace tessaly::testing {

inline void Window_Shot(QWidget& w, const QString& name)
{
    const QByteArray dir = qgetenv("TESSALY_SHOT_DIR");
    if (dir.isEmpty()) return;
    w.show();
    QApplication::processEvents();
    w.grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
    w.hide();
}

} // namespace tessaly::testing
