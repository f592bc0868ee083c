#pragma once
// The test double of the prompts service: records every box, input, file dialog, modal window
// and beep, and answers from queues the test fills beforehand.
//
//   ScriptedPrompts p;  ScopedPrompts use(p);
//   p.answer(Answer::Cancel);                  // the next message box
//   p.answerInput(QStringLiteral("907815"));   // the next input box
//   p.onModal([](QDialog& d) { ...drive d...; d.accept(); });
//   ... run the code ...
//   EXPECT_EQ(p.shown.back().text, "Operation done!");
//
// Unscripted message boxes answer their first button (OK, Yes, Retry or Abort); unscripted
// inputs and file dialogs answer cancel; an unscripted modal window closes at once, rejected.

#include "platform/ui/prompts.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

namespace tessaly::ui {

class ScriptedPrompts : public Prompts {
public:
    enum class Kind { Message, Input, OpenFile, SaveFile, Modal };
    struct Shown {
        Kind kind = Kind::Message;
        QString text;   // message or input prompt; file filter; the modal window's objectName
        Icon icon = Icon::None;
        Buttons buttons = Buttons::Ok;
        QString title;  // box, input or file dialog title; the modal window's title
        bool masked = false;
    };

    Answer doMessage(const QString& text, Icon icon, Buttons buttons, QWidget* parent, const QString& title) override;
    std::optional<QString> doInput(const QString& prompt, const QString& title, const QString& defaultText,
                                 bool masked, QWidget* parent) override;
    std::optional<QString> doOpenFile(const QString& filter, const QString& initialPath, QWidget* parent,
                                      const QString& title) override;
    std::optional<QString> doSaveFile(const QString& filter, const QString& initialPath, QWidget* parent,
                                      const QString& title) override;
    // Shows the window (modal flag set), runs the next handler on it, then closes it when the
    // handler left it open (rejected) and answers dialog.result(), as exec() would.
    int showModal(QDialog& dialog) override;
    void beep() override { ++beeps; }

    void answer(Answer a) { answers_.push_back(a); }
    // nullopt answers cancel.
    void answerInput(const std::optional<QString>& text) { inputs_.emplace_back(text.has_value(), text.value_or(QString())); }
    void answerFile(const std::optional<QString>& path) { files_.emplace_back(path.has_value(), path.value_or(QString())); }
    void onModal(std::function<void(QDialog&)> handler) { modals_.push_back(std::move(handler)); }

    // Everything shown, in order.
    std::vector<Shown> shown;
    int beeps = 0;
    // The initial path the last file dialog was given.
    QString lastInitialPath;

    // The texts of the message boxes shown, in order.
    QStringList messages() const;
    // The last thing shown; a default Shown when nothing was.
    Shown last() const { return shown.empty() ? Shown{} : shown.back(); }
    // Forgets what was shown and every answer still queued.
    void clear();
    // Answers still queued (a test can check that its script was used up).
    size_t pending() const { return answers_.size() + inputs_.size() + files_.size() + modals_.size(); }

private:
    std::deque<Answer> answers_;
    std::deque<std::pair<bool, QString>> inputs_; // (given, text); not given = cancel
    std::deque<std::pair<bool, QString>> files_;
    std::deque<std::function<void(QDialog&)>> modals_;
};

} // namespace tessaly::ui
