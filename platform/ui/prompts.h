#pragma once
// Every message box, question, input box, file dialog and modal window of the program goes
// through one Prompts object, so that tests can answer them from a script instead of a person.
//
//   using namespace tessaly::ui;
//   prompts().message(text, Icon::Warning);                       // OK box
//   if (prompts().message(text, Icon::Question, Buttons::OkCancel) != Answer::Ok) return;
//   auto name = prompts().input(promptText, {}, defaultText);     // nullopt = cancelled
//   auto file = prompts().openFile("*.TXT");                      // nullopt = cancelled
//   int rc = prompts().showModal(dialog);                         // QDialog::exec() result
//
// Message boxes and file dialogs carry the program's title, "Tessaly", unless the caller gives
// one of its own (the last argument).

#include <QString>
#include <optional>

class QDialog;
class QWidget;

namespace tessaly::ui {

// The program's title on every message box and input box without a title of its own.
inline const QString kProgramTitle = QStringLiteral("Tessaly");

enum class Icon { None, Information, Warning, Critical, Question };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class Answer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

class Prompts {
public:
    virtual ~Prompts() = default;

    // A message box; answers the button pressed (closing the box answers Cancel, or the only
    // button of an OK box).
    // An empty title means the program's title.
    Answer message(const QString& text, Icon icon = Icon::None, Buttons buttons = Buttons::Ok,
                   QWidget* parent = nullptr, const QString& title = {})
    {
        return doMessage(text, icon, buttons, parent, title.isEmpty() ? kProgramTitle : title);
    }

    // An input box: nullopt when cancelled. masked shows '*' for each character typed.
    // An empty title means the program's title.
    std::optional<QString> input(const QString& prompt, const QString& title = {}, const QString& defaultText = {},
                                 bool masked = false, QWidget* parent = nullptr)
    {
        return doInput(prompt, title, defaultText, masked, parent);
    }

    // The file dialog: the chosen path, or nullopt when cancelled. filter is a pattern list
    // such as "*.TXT" or "Excel (*.xls *.xlsx)". An empty title means the program's title.
    std::optional<QString> openFile(const QString& filter, const QString& initialPath = {}, QWidget* parent = nullptr,
                                    const QString& title = {})
    {
        return doOpenFile(filter, initialPath, parent, title.isEmpty() ? kProgramTitle : title);
    }
    std::optional<QString> saveFile(const QString& filter, const QString& initialPath = {}, QWidget* parent = nullptr,
                                    const QString& title = {})
    {
        return doSaveFile(filter, initialPath, parent, title.isEmpty() ? kProgramTitle : title);
    }

    // Shows a window modally and answers its QDialog result code when it closes.
    virtual int showModal(QDialog& dialog) = 0;

    // The computer's beep (a refused key press).
    virtual void beep() = 0;

    // Shorthands.
    Answer information(const QString& text, QWidget* parent = nullptr) { return message(text, Icon::Information, Buttons::Ok, parent); }
    Answer warning(const QString& text, QWidget* parent = nullptr) { return message(text, Icon::Warning, Buttons::Ok, parent); }
    Answer critical(const QString& text, QWidget* parent = nullptr) { return message(text, Icon::Critical, Buttons::Ok, parent); }
    // An OK/Cancel question: true when OK was chosen.
    bool confirm(const QString& text, Icon icon = Icon::Question, QWidget* parent = nullptr)
    {
        return message(text, icon, Buttons::OkCancel, parent) == Answer::Ok;
    }

protected:
    // The title reaches the implementations already resolved (never empty).
    virtual Answer doMessage(const QString& text, Icon icon, Buttons buttons, QWidget* parent,
                             const QString& title) = 0;
    virtual std::optional<QString> doInput(const QString& prompt, const QString& title, const QString& defaultText,
                                           bool masked, QWidget* parent) = 0;
    virtual std::optional<QString> doOpenFile(const QString& filter, const QString& initialPath, QWidget* parent,
                                              const QString& title) = 0;
    virtual std::optional<QString> doSaveFile(const QString& filter, const QString& initialPath, QWidget* parent,
                                              const QString& title) = 0;
};

// The window a box shown for `parent` stands over, centred on it: parent's window when it is on
// screen; for a window not shown yet (one still loading) the nearest window on screen it opens
// over, where it will appear; without either, the active window, else the main window on screen.
// Null when no window is on screen.
QWidget* ownerWindow(QWidget* parent);

// The process-wide service: the Qt implementation unless another one was installed.
Prompts& prompts();
// Installs p (not owned) as the service; nullptr restores the Qt implementation.
void setPrompts(Prompts* p);

// Installs a service for the lifetime of a scope and restores the previous one after.
class ScopedPrompts {
public:
    explicit ScopedPrompts(Prompts& p);
    ~ScopedPrompts();
    ScopedPrompts(const ScopedPrompts&) = delete;
    ScopedPrompts& operator=(const ScopedPrompts&) = delete;

private:
    Prompts* previous_;
};

} // namespace tessaly::ui
