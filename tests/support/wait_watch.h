#pragma once
// Watches for the program's wait for another station (core::Station_Wait_Notice): when the wait
// window shows, keeps its text, saves a picture of it under Xvfb (TESSALY_SHOT_DIR set) and runs
// `onShow` once, as the other station ending its write. The wait itself lets the timer run.

#include "app/core/station_wait.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QScreen>
#include <QTimer>
#include <functional>

namespace tessaly::testing {

class Wait_Watch {
public:
    explicit Wait_Watch(std::function<void()> onShow = {}, QString shotName = {})
        : onShow_(std::move(onShow)), shotName_(std::move(shotName))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start(5);
    }
    QString text; // the wait's text as shown; empty while it never showed

private:
    void look()
    {
        if (!text.isEmpty()) return;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<QProgressDialog*>(top);
            if (!d || d->objectName() != QLatin1String(core::kStationWaitName) || !d->isVisible()) continue;
            text = d->labelText();
            shot(*d);
            if (onShow_) onShow_();
            return;
        }
    }
    void shot(QProgressDialog& d)
    {
        const QByteArray dir = qgetenv("TESSALY_SHOT_DIR");
        if (dir.isEmpty() || shotName_.isEmpty()) return;
        QApplication::processEvents();
        // Under Xvfb the whole screen shows the wait over its window.
        const QPixmap picture = QGuiApplication::platformName() == "xcb"
                                    ? QGuiApplication::primaryScreen()->grabWindow(0)
                                    : d.grab();
        picture.save(QString::fromLocal8Bit(dir) + "/" + shotName_ + ".png");
    }
    std::function<void()> onShow_;
    QString shotName_;
    QTimer timer_;
};

} // namespace tessaly::testing
