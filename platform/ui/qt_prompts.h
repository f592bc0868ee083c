#pragma once
// The program's prompts: Qt message boxes, input dialogs and file dialogs.

#include "platform/ui/prompts.h"

#include <memory>

class QMessageBox;

namespace tessaly::ui {

class QtPrompts : public Prompts {
public:
    Answer doMessage(const QString& text, Icon icon, Buttons buttons, QWidget* parent, const QString& title) override;
    std::optional<QString> doInput(const QString& prompt, const QString& title, const QString& defaultText,
                                 bool masked, QWidget* parent) override;
    std::optional<QString> doOpenFile(const QString& filter, const QString& initialPath, QWidget* parent,
                                      const QString& title) override;
    std::optional<QString> doSaveFile(const QString& filter, const QString& initialPath, QWidget* parent,
                                      const QString& title) override;
    int showModal(QDialog& dialog) override;
    void beep() override;

    // The box message() shows, before it is shown: title, icon, text and buttons set.
    static std::unique_ptr<QMessageBox> buildMessageBox(const QString& text, Icon icon, Buttons buttons,
                                                        QWidget* parent);
    // The answer a pressed standard button stands for.
    static Answer answerFor(int standardButton, Buttons buttons);
};

} // namespace tessaly::ui
