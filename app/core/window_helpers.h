#pragma once
// Small pieces the windows of every subsystem share: the indexed toolbar, the texts, the icon and the
// error box.
//
// A toolbar whose buttons are addressed by their position from 1, as the windows' toolbars
// are; the positions listed as separators hold a divider and no button.
//
//   auto* bar = new Indexed_Toolbar(8, {1, 5}, [this](int i) { Toolbar1_ButtonClick(i); }, this);
//   bar->setCaption(2, "Append");
//   bar->setButtonVisible(6, false);

#include <QIcon>
#include <QString>
#include <QToolBar>
#include <functional>
#include <map>
#include <set>

class QAction;

namespace tessaly::db {
class Connection;
}

namespace tessaly::core {

class Indexed_Toolbar : public QToolBar {
public:
    Indexed_Toolbar(int count, const std::set<int>& separators, std::function<void(int)> click, QWidget* parent);

    // nullptr for a separator or a position beyond the last.
    QAction* button(int index) const;
    void setCaption(int index, const QString& text);
    QString caption(int index) const;
    void setButtonVisible(int index, bool visible);
    bool isButtonVisible(int index) const;
    void setButtonIcon(int index, const QIcon& icon);

private:
    std::map<int, QAction*> buttons_;
};

// A text of the window tables, written in UTF-8 in the source.
inline QString u8(const char* s) { return QString::fromUtf8(s); }

// A printer for the toolbars' print buttons, drawn at the sizes the style's own icons come in.
QIcon Printer_Icon();

// The window takes the main window's icon (image 1 of Main_TuBiao) when there is a main window.
void Apply_Main_Icon(QWidget& window);

// Cn_Main, the shared main-database connection; throws DbError ("The database is not open.")
// when there is none, so the windows report it like any database failure.
db::Connection& Main_Connection();

// Runs an action; a database or program failure shows its description with the critical icon
// and answers false.
bool Guarded(QWidget* parent, const std::function<void()>& action);
// The same; when the action was refused because another station changed what the window showed
// (DbError::changed()), `reload` runs after the message, so the window shows what is stored and a
// retry starts from it.
bool Guarded(QWidget* parent, const std::function<void()>& action, const std::function<void()>& reload);

} // namespace tessaly::core
