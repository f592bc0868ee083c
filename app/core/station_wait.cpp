#include "app/core/station_wait.h"

#include "platform/ui/prompts.h"

#include <QApplication>
#include <QPointer>
#include <QProgressDialog>
#include <memory>

namespace tessaly::core {

namespace {

// The window of one wait; it goes with the last copy of the notice at the latest.
struct Shown {
    QPointer<QProgressDialog> dialog;
    ~Shown() { delete dialog.data(); }
};

} // namespace

db::WaitNotice Station_Wait_Notice(QWidget* parent)
{
    auto shown = std::make_shared<Shown>();
    QPointer<QWidget> owner(parent);
    return [shown, owner](bool waiting) {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
        if (!waiting) {
            delete shown->dialog.data();
            return;
        }
        if (!shown->dialog) {
            auto* d = new QProgressDialog(db::waitingText(), QString(), 0, 0, ui::ownerWindow(owner.data()));
            d->setObjectName(QString::fromLatin1(kStationWaitName));
            d->setWindowTitle(ui::kProgramTitle);
            d->setCancelButton(nullptr);
            d->setWindowModality(Qt::ApplicationModal);
            d->setMinimumDuration(0);
            d->setMinimumWidth(320);
            d->setAutoClose(false);
            d->setAutoReset(false);
            d->show();
            shown->dialog = d;
        }
        // The layer names who holds what the write waits for as soon as the server tells it.
        const QString said = db::waitingText();
        if (shown->dialog->labelText() != said) shown->dialog->setLabelText(said);
        // Painting and timers go on; the operator's clicks and keys wait with the write.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
}

} // namespace tessaly::core
