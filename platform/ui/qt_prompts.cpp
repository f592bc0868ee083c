#include "platform/ui/qt_prompts.h"
#include "platform/ui/pickers.h"

#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProxyStyle>
#include <QSpacerItem>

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

// Fits a drop-down box's list to its entries as the list is about to open: a press of the mouse
// or of a key is what opens it.
class List_Fitter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)
            if (auto* box = qobject_cast<QComboBox*>(watched)) fitListToEntries(*box);
        return false;
    }
};

// The program's style: every password box masks with "*", whatever the platform's own mask, and
// every drop-down list opens wide enough for its longest entry.
class Star_Mask_Style : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
    void polish(QWidget* widget) override
    {
        QProxyStyle::polish(widget);
        if (qobject_cast<QComboBox*>(widget)) widget->installEventFilter(&fitter_);
    }
    void unpolish(QWidget* widget) override
    {
        widget->removeEventFilter(&fitter_);
        QProxyStyle::unpolish(widget);
    }
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

private:
    List_Fitter fitter_;
};

// Room the title bar takes besides the title: the window icon and the buttons.
constexpr int kTitleBarExtras = 130;

int titleWidth(const QWidget& box)
{
    QFont font = box.font();
    font.setBold(true); // window managers commonly draw titles bold
    return QFontMetrics(font).horizontalAdvance(box.windowTitle()) + kTitleBarExtras;
}

} // namespace

void QtPrompts::installProgramStyle()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (dynamic_cast<Star_Mask_Style*>(QApplication::style())) return;
    QApplication::setStyle(new Star_Mask_Style);
}

namespace {
class Title_Spacer : public QSpacerItem {
public:
    explicit Title_Spacer(int width) : QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum) {}
};

// Keeps a box at least as wide as its title, also when the title is set after building it. A
// message box sizes itself from its grid layout, which it rebuilds on some changes: the spacer
// that holds it open is looked up in the layout of the moment and put back when it is gone.
class Title_Width_Keeper : public QObject {
public:
    explicit Title_Width_Keeper(QDialog& box) : QObject(&box), box_(box), base_(box.minimumWidth())
    {
        box.installEventFilter(this);
        update();
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::WindowTitleChange || e->type() == QEvent::Show) update();
        return false;
    }

private:
    void update()
    {
        const int wanted = titleWidth(box_);
        auto* grid = qobject_cast<QGridLayout*>(box_.layout());
        if (!grid) {
            box_.setMinimumWidth(std::max(base_, wanted));
            return;
        }
        Title_Spacer* spacer = nullptr;
        for (int i = 0; i < grid->count() && !spacer; ++i) spacer = dynamic_cast<Title_Spacer*>(grid->itemAt(i));
        if (!spacer) {
            spacer = new Title_Spacer(wanted);
            grid->addItem(spacer, grid->rowCount(), 0, 1, grid->columnCount());
        }
        spacer->changeSize(wanted, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        grid->invalidate();
    }
    QDialog& box_;
    int base_;
};
} // namespace

void QtPrompts::fitToTitle(QDialog& box) { new Title_Width_Keeper(box); }

std::unique_ptr<QInputDialog> QtPrompts::buildInputDialog(const QString& prompt, const QString& title,
                                                          const QString& defaultText, bool masked, QWidget* parent)
{
    auto dialog = std::make_unique<QInputDialog>(parent);
    dialog->setWindowTitle(title.isEmpty() ? kProgramTitle : title);
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setLabelText(prompt);
    dialog->setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    dialog->setTextValue(defaultText);
    // The prompt stays on its lines and the title in its bar: the dialog is sized to both.
    int promptWidth = 0;
    const QFontMetrics metrics(dialog->font());
    for (const QString& line : prompt.split(QLatin1Char('\n'))) promptWidth = std::max(promptWidth, metrics.horizontalAdvance(line));
    const int margins = 2 * dialog->style()->pixelMetric(QStyle::PM_LayoutLeftMargin) + 12;
    dialog->setMinimumWidth(std::max(dialog->minimumSizeHint().width(), promptWidth + margins));
    fitToTitle(*dialog);
    return dialog;
}

std::unique_ptr<QMessageBox> QtPrompts::buildMessageBox(const QString& text, Icon icon, Buttons buttons,
                                                        QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(standardIcon(icon), kProgramTitle, text, standardButtons(buttons),
                                             parent);
    box->setTextFormat(Qt::PlainText);
    fitToTitle(*box);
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
    auto box = buildMessageBox(text, icon, buttons, ownerWindow(parent));
    box->setWindowTitle(title);
    const int rc = box->exec();
    return answerFor(rc, buttons);
}

std::optional<QString> QtPrompts::doInput(const QString& prompt, const QString& title, const QString& defaultText,
                                        bool masked, QWidget* parent)
{
    auto dialog = buildInputDialog(prompt, title, defaultText, masked, ownerWindow(parent));
    if (dialog->exec() != QDialog::Accepted) return std::nullopt;
    return dialog->textValue();
}

std::optional<QString> QtPrompts::doOpenFile(const QString& filter, const QString& initialPath, QWidget* parent,
                                             const QString& title)
{
    const QString path = QFileDialog::getOpenFileName(ownerWindow(parent), title,
                                                      initialPath, nameFilter(filter));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::optional<QString> QtPrompts::doSaveFile(const QString& filter, const QString& initialPath, QWidget* parent,
                                             const QString& title)
{
    const QString path = QFileDialog::getSaveFileName(ownerWindow(parent), title,
                                                      initialPath, nameFilter(filter));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

int QtPrompts::showModal(QDialog& dialog) { return dialog.exec(); }

void QtPrompts::beep() { QApplication::beep(); }

} // namespace tessaly::ui
