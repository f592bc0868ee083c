#include "platform/ui/qt_prompts.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace tessaly::ui {
namespace {

QMessageBox::StandardButtons standardButtons(Buttons b)
{
    switch (b) {
    case Buttons::Ok: return QMessageBox::Ok;
    case Buttons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case Buttons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case Buttons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case Buttons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    case Buttons::AbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon standardIcon(Icon i)
{
    switch (i) {
    case Icon::None: return QMessageBox::NoIcon;
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Critical: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Qt wants name filters in "Text (patterns)" form; a bare pattern list gets one.
QString nameFilter(const QString& filter)
{
    if (filter.isEmpty() || filter.contains(QLatin1Char('('))) return filter;
    return filter + QStringLiteral(" (") + filter + QLatin1Char(')');
}

} // namespace

std::unique_ptr<QMessageBox> QtPrompts::buildMessageBox(const QString& text, Icon icon, Buttons buttons,
                                                        QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(standardIcon(icon), kProgramTitle, text, standardButtons(buttons),
                                             parent);
    box->setTextFormat(Qt::PlainText);
    return box;
}

Answer QtPrompts::answerFor(int standardButton, Buttons buttons)
{
    switch (standardButton) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Cancel: return Answer::Cancel;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Retry: return Answer::Retry;
    case QMessageBox::Abort: return Answer::Abort;
    case QMessageBox::Ignore: return Answer::Ignore;
    default: break;
    }
    // Closed by the title bar: the escape answer of the buttons shown.
    switch (buttons) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::YesNo: return Answer::No;
    case Buttons::AbortRetryIgnore: return Answer::Abort;
    default: return Answer::Cancel;
    }
}

Answer QtPrompts::doMessage(const QString& text, Icon icon, Buttons buttons, QWidget* parent, const QString& title)
{
    auto box = buildMessageBox(text, icon, buttons, parent ? parent : QApplication::activeWindow());
    box->setWindowTitle(title);
    const int rc = box->exec();
    return answerFor(rc, buttons);
}

std::optional<QString> QtPrompts::doInput(const QString& prompt, const QString& title, const QString& defaultText,
                                        bool masked, QWidget* parent)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent ? parent : QApplication::activeWindow(),
                                               title.isEmpty() ? kProgramTitle : title, prompt,
                                               masked ? QLineEdit::Password : QLineEdit::Normal, defaultText, &ok);
    if (!ok) return std::nullopt;
    return text;
}

std::optional<QString> QtPrompts::doOpenFile(const QString& filter, const QString& initialPath, QWidget* parent,
                                             const QString& title)
{
    const QString path = QFileDialog::getOpenFileName(parent ? parent : QApplication::activeWindow(), title,
                                                      initialPath, nameFilter(filter));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::optional<QString> QtPrompts::doSaveFile(const QString& filter, const QString& initialPath, QWidget* parent,
                                             const QString& title)
{
    const QString path = QFileDialog::getSaveFileName(parent ? parent : QApplication::activeWindow(), title,
                                                      initialPath, nameFilter(filter));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

int QtPrompts::showModal(QDialog& dialog) { return dialog.exec(); }

void QtPrompts::beep() { QApplication::beep(); }

} // namespace tessaly::ui
