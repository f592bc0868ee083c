#pragma once
// For tests that show the program's real boxes and windows (the Qt prompts, not the scripted
// ones): each modal window that comes up is handed to `seen` while it is on screen, then closed
// as if the operator had pressed Escape.
//
//   Modal_Watch watch([&](QWidget& w) { boxes.push_back(w.frameGeometry()); });
//   ui::prompts().message(...);   // returns once the watch has closed the box

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <vector>

namespace tessaly::testing {

class Modal_Watch {
public:
    explicit Modal_Watch(std::function<void(QWidget&)> seen) : seen_(std::move(seen))
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }

private:
    void poll()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        for (const QPointer<QDialog>& done : handled_)
            if (done == dialog) return;
        handled_.emplace_back(dialog);
        seen_(*dialog);
        dialog->reject();
    }

    std::function<void(QWidget&)> seen_;
    QTimer timer_;
    std::vector<QPointer<QDialog>> handled_;
};

} // namespace tessaly::testing
