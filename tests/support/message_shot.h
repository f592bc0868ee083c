#pragma once
// Pictures of the program's message boxes for a look at them: with TESSALY_SHOT_DIR set (a run
// under Xvfb), the box a scripted prompt stood in for is built as the program builds it and
// saved as <dir>/<name>.png; otherwise nothing happens.

#include "platform/ui/qt_prompts.h"

#include <QApplication>
#include <QMessageBox>

namespace tessaly::testing {

inline void Message_Shot(const QString& text, ui::Icon icon, ui::Buttons buttons, const QString& name)
{
    const QByteArray dir = qgetenv("TESSALY_SHOT_DIR");
    if (dir.isEmpty()) return;
    const auto box = ui::QtPrompts::buildMessageBox(text, icon, buttons, nullptr);
    box->show();
    QApplication::processEvents();
    box->grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
    box->hide();
}

} // namespace tessaly::testing
