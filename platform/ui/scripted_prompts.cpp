/*
 * Plays the user for code that opens dialogs: a request is first recorded in shown, then answered
 * from a queue without waiting for anyone. Message, input and modal answers have queues of their
 * own, while open and save dialogs draw on one, so their paths must be queued in the order the
 * dialogs come up. A modal window is really shown and handed to a queued handler.
 */
#include "platform/ui/scripted_prompts.h"

#include <QDialog>

namespace tessaly::ui {
namespace {

Answer firstButton(Buttons b)
{
    switch (b) {
    case Buttons::Ok:
    case Buttons::OkCancel: return Answer::Ok;
    case Buttons::YesNo:
    case Buttons::YesNoCancel: return Answer::Yes;
    case Buttons::RetryCancel: return Answer::Retry;
    case Buttons::AbortRetryIgnore: return Answer::Abort;
    }
    return Answer::Ok;
}

// Gives nullopt both for an empty queue and for an entry queued as cancel, but only the latter
// uses up an entry.
std::optional<QString> takeFront(std::deque<std::pair<bool, QString>>& q)
{
    if (q.empty()) return std::nullopt;
    // Copied, not bound by reference, because pop_front destroys the element.
    const auto [given, text] = q.front();
    q.pop_front();
    if (!given) return std::nullopt;
    return text;
}

} // namespace

Answer ScriptedPrompts::doMessage(const QString& text, Icon icon, Buttons buttons, QWidget*, const QString& title)
{
    shown.push_back({Kind::Message, text, icon, buttons, title, false});
    if (buttons == Buttons::Ok) {
        // A plain box can only be acknowledged; a queued answer is still used up so that
        // scripts stay in step with the boxes shown.
        if (!answers_.empty()) answers_.pop_front();
        return Answer::Ok;
    }
    if (answers_.empty()) return firstButton(buttons);
    const Answer a = answers_.front();
    answers_.pop_front();
    return a;
}

std::optional<QString> ScriptedPrompts::doInput(const QString& prompt, const QString& title, const QString&,
                                              bool masked, QWidget*)
{
    shown.push_back({Kind::Input, prompt, Icon::None, Buttons::OkCancel, title.isEmpty() ? kProgramTitle : title,
                     masked});
    return takeFront(inputs_);
}

std::optional<QString> ScriptedPrompts::doOpenFile(const QString& filter, const QString& initialPath, QWidget*,
                                                   const QString& title)
{
    lastInitialPath = initialPath;
    shown.push_back({Kind::OpenFile, filter, Icon::None, Buttons::OkCancel, title, false});
    return takeFront(files_);
}

std::optional<QString> ScriptedPrompts::doSaveFile(const QString& filter, const QString& initialPath, QWidget*,
                                                   const QString& title)
{
    lastInitialPath = initialPath;
    shown.push_back({Kind::SaveFile, filter, Icon::None, Buttons::OkCancel, title, false});
    return takeFront(files_);
}

int ScriptedPrompts::showModal(QDialog& dialog)
{
    shown.push_back({Kind::Modal, dialog.objectName(), Icon::None, Buttons::Ok, dialog.windowTitle(), false});
    // Clears a result left from an earlier showing, so a handler that merely hides the window
    // yields Rejected.
    dialog.setResult(QDialog::Rejected);
    dialog.setModal(true);
    dialog.show();
    if (!modals_.empty()) {
        // Taken off the queue before it runs: a handler that leads to another modal window must
        // find the next handler there, not itself.
        auto handler = std::move(modals_.front());
        modals_.pop_front();
        handler(dialog);
    }
    // A handler that called accept() has already hidden the window, so its result is kept.
    if (dialog.isVisible()) dialog.reject();
    return dialog.result();
}

QStringList ScriptedPrompts::messages() const
{
    QStringList out;
    for (const Shown& s : shown)
        if (s.kind == Kind::Message) out << s.text;
    return out;
}

void ScriptedPrompts::clear()
{
    shown.clear();
    beeps = 0;
    answers_.clear();
    inputs_.clear();
    files_.clear();
    modals_.clear();
}

} // namespace tessaly::ui
