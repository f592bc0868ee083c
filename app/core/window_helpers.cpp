/*
 * Supports the program's windows with toolbar, icon, connection and error-reporting helpers. The
 * toolbar keeps a map from position to action, and its captions, icons and visibility go through
 * button(), so an unknown position is ignored or answered with an empty value. Main_Connection and
 * Guarded work as a pair: the first throws when no connection is open, and the second, wrapped
 * around a window's action, turns that into a message and a false answer.
 */
#include "app/core/window_helpers.h"
#include "app/core/state.h"
#include "app/core/windows.h"
#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "platform/ui/prompts.h"

#include <QAction>
#include <QPainter>
#include <QPixmap>

namespace tessaly::core {

Indexed_Toolbar::Indexed_Toolbar(int count, const std::set<int>& separators, std::function<void(int)> click,
                                 QWidget* parent)
    : QToolBar(parent)
{
    setObjectName(QStringLiteral("Toolbar1"));
    setMovable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (int i = 1; i <= count; ++i) {
        // A separator uses up its position without entering buttons_: with count 8 and separators
        // {1, 5} the buttons are 2, 3, 4, 6, 7 and 8.
        if (separators.count(i)) {
            addSeparator();
            continue;
        }
        QAction* a = addAction(QString());
        a->setObjectName(QStringLiteral("Button%1").arg(i));
        connect(a, &QAction::triggered, this, [click, i] { click(i); });
        buttons_[i] = a;
    }
}

QAction* Indexed_Toolbar::button(int index) const
{
    const auto it = buttons_.find(index);
    return it == buttons_.end() ? nullptr : it->second;
}

void Indexed_Toolbar::setCaption(int index, const QString& text)
{
    if (QAction* a = button(index)) a->setText(text);
}

QString Indexed_Toolbar::caption(int index) const
{
    const QAction* a = button(index);
    return a ? a->text() : QString();
}

void Indexed_Toolbar::setButtonVisible(int index, bool visible)
{
    if (QAction* a = button(index)) a->setVisible(visible);
}

bool Indexed_Toolbar::isButtonVisible(int index) const
{
    // This is the action's own flag, so it can be true while the window itself is not yet shown.
    const QAction* a = button(index);
    return a && a->isVisible();
}

void Indexed_Toolbar::setButtonIcon(int index, const QIcon& icon)
{
    if (QAction* a = button(index)) a->setIcon(icon);
}

QIcon Printer_Icon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The shapes below are given on a 32 by 32 grid and scaled to each size: at 16 the factor
        // is 0.5, so the body, 26 units wide, covers 13 pixels.
        p.scale(size / 32.0, size / 32.0);
        p.setPen(QPen(QColor(60, 60, 70), 1.2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 3, 14, 10));  // paper going in
        p.setBrush(QColor(110, 118, 132));
        p.drawRoundedRect(QRectF(3, 11, 26, 12), 2, 2);  // body
        p.setBrush(QColor(70, 76, 88));
        p.drawRect(QRectF(7, 19, 18, 3));  // slot
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 20, 14, 9));  // printed sheet
        p.setPen(QPen(QColor(90, 120, 180), 1));
        for (double y : {23.0, 25.5}) p.drawLine(QPointF(11, y), QPointF(21, y));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(80, 200, 90));
        p.drawEllipse(QPointF(25, 14.5), 1.3, 1.3);  // power light
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

void Apply_Main_Icon(QWidget& window)
{
    if (QWidget* main = mainWindow(); main && !main->windowIcon().isNull()) window.setWindowIcon(main->windowIcon());
}

db::Connection& Main_Connection()
{
    auto& c = state().Cn_Main;
    if (!c) throw db::DbError(db::notOpenText());
    return *c;
}

bool Guarded(QWidget* parent, const std::function<void()>& action)
{
    return Guarded(parent, action, {});
}

bool Guarded(QWidget* parent, const std::function<void()>& action, const std::function<void()>& reload)
{
    // The text is kept here so that the message appears only after the action's stack is unwound;
    // a transaction opened inside the action has ended before the box waits for the operator. Only
    // a DbError can set changed, and reload runs outside the try, so its own exceptions reach the
    // caller.
    QString failure;
    bool changed = false;
    try {
        action();
        return true;
    } catch (const db::DbError& e) {
        failure = e.description();
        changed = e.changed();
    } catch (const AppError& e) {
        failure = e.description();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    ui::prompts().message(failure, ui::Icon::Critical, ui::Buttons::Ok, parent);
    if (changed && reload) reload();
    return false;
}

} // namespace tessaly::core
