#pragma once
// The owner-drawn popup menu of the main window: a flat menu drawn by hand into a borderless
// window of its own (an icon column on the left, a framed highlight under the pointer, grey
// separator lines). One clsXPMenu holds the entries of one menu and owns one Pubilce_XPMenu
// window; a click on a text entry closes every popup and is handed to the menu click target.
//
//   clsXPMenu menu;
//   menu.Init("Menu_Main_0", &icons);
//   menu.AddItem(1, "Set Database Connection   ", false, false);
//   menu.AddItem(0, "", false, true);                  // separator
//   menu.ShowMenu(x, y);                               // screen pixels
//   menu.MoveMenu(leftTwips, topTwips);
//
// All measurements are pixels; twips are 15 to the pixel whatever the screen.

#include "app/core/mainwindow/image_list.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

namespace tessaly::core {

class clsXPMenu;

// One entry, numbered from 1 in the order added.
struct XPMenu_Entry {
    qint32 IconNum = 0;          // 1-based index into the bound icon list; 0 no icon
    QString Text;                // drawn unchanged, trailing blanks included
    bool bPopupmenu = false;     // opens a sub-menu (drawn with an arrow)
    clsXPMenu* mnuSubitem = nullptr;
    bool bSeperator = false;     // drawn as a separator line
};

// The popup window of one menu object.
class Pubilce_XPMenu : public QWidget {
    Q_OBJECT
public:
    explicit Pubilce_XPMenu(clsXPMenu* owner);

    clsXPMenu* XPMenuClass = nullptr; // the menu object that owns this window
    QString Tag;                      // "XPMenu" once shown
    QTimer tmrActive;                 // 100 ms: close when the program turned to another window
    QTimer tmrHover;                  // 50 ms: clear the highlight when the pointer left

    // The drawing shown as the window's picture.
    void setPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }

    // Event handlers (public so tests can drive them).
    void Form_MouseUp(float y);
    void Form_Click();
    void Form_MouseMove(float y);
    void tmrHover_Timer();
    void tmrActive_Timer();

    // Set by ShowMenu: the window must become active again before a loss of the activation
    // counts, so that a popup re-shown from a click on the main window is not closed at once.
    bool beenActive = false;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool event(QEvent* e) override;

private:
    QImage picture_;
    float mouseUpY_ = 0;
};

class clsXPMenu {
public:
    // Receives a click on a text entry: menu name, position from 1 (separators counted), text.
    using Click_Target = std::function<void(const QString&, qint16, const QString&)>;

    clsXPMenu();
    ~clsXPMenu();
    clsXPMenu(const clsXPMenu&) = delete;
    clsXPMenu& operator=(const clsXPMenu&) = delete;

    void AddItem(qint32 IconNum, const QString& Text, bool bPopupmenu, bool bSeperator,
                 clsXPMenu* mnuSubitem = nullptr);
    qint16 GetHilightNum() const { return static_cast<qint16>(highlight_); }
    QString GetItemText(qint16 itemNum) const;
    QString GetMenuName() const { return name_; }
    bool IsTextItem(qint16 itemNum) const;
    bool IsVisible() const { return false; }
    // Closes every shown popup of the process, with its sub-menus.
    static void KillAllMenus();
    void KillPopupMenus();
    bool PopupShown() const { return popupShown_; }
    void ShowMenu(qint32 x, qint32 y);
    void DrawMenu();
    qint32 GetHeight() const;
    qint16 GetHilightedItem(float y) const;
    void Init(const QString& strMenuName, const Image_List* imageListBind);
    void MoveMenu(qint32 leftTwips, qint32 topTwips);
    void setHilightedItem(qint16 item);
    void UnloadMenu();

    // The drawing DrawMenu shows, made without touching the window.
    QImage Render() const;

    qint32 width() const { return width_; }
    qint32 textHeight() const { return textHeight_; }
    int entryCount() const { return static_cast<int>(entries_.size()); }
    const XPMenu_Entry& entry(int itemNum) const { return entries_.at(itemNum - 1); }
    // The popup window while one exists (created by Init and ShowMenu, deleted by UnloadMenu).
    Pubilce_XPMenu* window() const { return window_.data(); }
    // y of the highlighted text entry's row, set while drawing.
    qint32 highlightTop() const { return highlightTop_; }

    // The font the entries are drawn and measured in ("Tahoma" 8.25 point = 11 pixels).
    static QFont menuFont();
    // Width of the arrow of a sub-menu entry (the "Marlett" '4').
    static constexpr int kArrowWidth = 13;

    // Where clicks on text entries go (the main window's Menu_Click); process-wide.
    static void setClickTarget(Click_Target target);
    static const Click_Target& clickTarget();

    // Colours of the drawing.
    static inline const QColor kBackground{249, 248, 247};
    static inline const QColor kFrame{102, 102, 102};
    static inline const QColor kIconColumn{216, 216, 209};
    static inline const QColor kHighlightFill{182, 189, 210};
    static inline const QColor kHighlightFrame{10, 36, 106};

private:
    Pubilce_XPMenu* ensureWindow();

    QString name_;
    qint32 width_ = 0;
    qint32 textHeight_ = 0;
    QPointer<Pubilce_XPMenu> window_;
    clsXPMenu* openSubmenu_ = nullptr;
    bool popupShown_ = false;
    mutable qint32 highlightTop_ = 0;
    const Image_List* icons_ = nullptr;
    std::vector<XPMenu_Entry> entries_;
    qint32 highlight_ = 0;
};

} // namespace tessaly::core
