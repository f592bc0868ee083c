/*
 * Draws a popup menu as an image and shows it in a frameless window, with nested submenus. A
 * clsXPMenu holds the entries and highlight, while its Pubilce_XPMenu window passes mouse events
 * and timer ticks back to it. Init comes first, then AddItem for the entries, then ShowMenu.
 * Moving the pointer changes the highlight, which redraws the menu and may open a submenu; a click
 * on a text entry closes the popups and calls the shared click target. Unloading discards the
 * window but keeps the entries, so a later show builds a new window.
 */
#include "app/core/mainwindow/xpmenu.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace tessaly::core {
namespace {

// One target serves every menu, so a click in a submenu reaches the same handler as one in its
// parent.
clsXPMenu::Click_Target& clickTargetStore()
{
    static clsXPMenu::Click_Target target;
    return target;
}

// The drawing calls of the menu name both corners of a rectangle, and both are inside it.
void fillCorners(QPainter& p, int x1, int y1, int x2, int y2, const QColor& c)
{
    p.fillRect(QRect(QPoint(x1, y1), QPoint(x2, y2)), c);
}

void outlineCorners(QPainter& p, int x1, int y1, int x2, int y2, const QColor& c)
{
    p.setPen(QPen(c, 1));
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen draws the right and bottom edges at x + width and y + height, so passing the
    // plain differences puts them exactly on x2 and y2.
    p.drawRect(x1, y1, x2 - x1, y2 - y1);
}

constexpr int kTopMargin = 3;
constexpr int kBottomMargin = 4;
constexpr int kSeparatorRow = 9;
constexpr int kRowExtra = 8;    // a text row is the text height + 8
constexpr int kWidthExtra = 43; // icon 16 + 2 + 23 + 2 around the caption
constexpr int kSubmenuExtra = 8;

// ShowMenu sets the Tag and UnloadMenu clears it, so a window waiting for its deletion no longer
// counts. A null widget gives false.
bool isPopupWindow(const QWidget* w)
{
    auto* popup = qobject_cast<const Pubilce_XPMenu*>(w);
    return popup && popup->Tag == QLatin1String("XPMenu") && popup->isVisible();
}

} // namespace

// ---------------------------------------------------------------- Pubilce_XPMenu

Pubilce_XPMenu::Pubilce_XPMenu(clsXPMenu* owner)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), XPMenuClass(owner)
{
    setObjectName(QStringLiteral("Pubilce_XPMenu"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Without tracking, move events arrive only while a button is held, and the highlight would
    // not follow the pointer.
    setMouseTracking(true);
    setAutoFillBackground(false);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, clsXPMenu::kBackground);
    setPalette(pal);
    setFont(clsXPMenu::menuFont());
    tmrActive.setInterval(100);
    tmrHover.setInterval(50);
    connect(&tmrActive, &QTimer::timeout, this, &Pubilce_XPMenu::tmrActive_Timer);
    connect(&tmrHover, &QTimer::timeout, this, &Pubilce_XPMenu::tmrHover_Timer);
}

void Pubilce_XPMenu::setPicture(const QImage& picture)
{
    picture_ = picture;
    update();
}

void Pubilce_XPMenu::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), clsXPMenu::kBackground);
    p.drawImage(0, 0, picture_);
}

void Pubilce_XPMenu::mouseMoveEvent(QMouseEvent* e) { Form_MouseMove(static_cast<float>(e->position().y())); }

void Pubilce_XPMenu::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    // Stored before Form_Click, which finds the clicked entry from this position.
    Form_MouseUp(static_cast<float>(e->position().y()));
    // A click is a release over the window the press began in.
    if (rect().contains(e->position().toPoint())) Form_Click();
}

bool Pubilce_XPMenu::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate) beenActive = true;
    return QWidget::event(e);
}

void Pubilce_XPMenu::Form_MouseUp(float y) { mouseUpY_ = y; }

void Pubilce_XPMenu::Form_Click()
{
    clsXPMenu* menu = XPMenuClass;
    if (!menu) return;
    const qint16 n = menu->GetHilightedItem(mouseUpY_);
    // Separators, submenu entries and the margins end here, so clicking them leaves the popups
    // open.
    if (!menu->IsTextItem(n)) return;
    const QString name = menu->GetMenuName();
    const QString text = menu->GetItemText(n);
    // The name and text are copied first, so the target runs with the popups closed and may refill
    // this same menu. This window still exists afterwards, because unloading only schedules its
    // deletion.
    clsXPMenu::KillAllMenus();
    if (const auto& target = clsXPMenu::clickTarget()) target(name, n, text);
}

void Pubilce_XPMenu::Form_MouseMove(float y)
{
    clsXPMenu* menu = XPMenuClass;
    if (!menu) return;
    const qint16 n = menu->GetHilightedItem(y);
    if (n != menu->GetHilightNum()) menu->setHilightedItem(n);
}

void Pubilce_XPMenu::tmrHover_Timer()
{
    clsXPMenu* menu = XPMenuClass;
    if (!menu) return;
    QWidget* under = QApplication::widgetAt(QCursor::pos());
    // While a submenu is open its parent entry stays lit, although the pointer has left this
    // window for the submenu.
    if ((!under || under->window() != this) && !menu->PopupShown()) menu->setHilightedItem(-1);
}

void Pubilce_XPMenu::tmrActive_Timer()
{
    // Until the window has been activated once, a tick must not close it, or a slow activation
    // would make the menu vanish at once.
    if (!beenActive) return;
    // Focus that moved to another popup, such as a submenu, keeps this one open.
    if (isPopupWindow(QApplication::activeWindow())) return;
    clsXPMenu* menu = XPMenuClass;
    if (!menu) return;
    menu->KillPopupMenus();
    menu->UnloadMenu();
}

// ---------------------------------------------------------------- clsXPMenu

clsXPMenu::clsXPMenu() = default;

clsXPMenu::~clsXPMenu()
{
    // Only a window not yet unloaded is deleted here; UnloadMenu clears window_ once it has
    // scheduled the deletion.
    if (window_) delete window_.data();
}

QFont clsXPMenu::menuFont()
{
    QFont f;
    f.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("WenQuanYi Micro Hei")});
    f.setStyleHint(QFont::SansSerif);
    // A size in pixels keeps the text in proportion to the row and margin constants, which are
    // pixels too.
    f.setPixelSize(11);
    return f;
}

void clsXPMenu::setClickTarget(Click_Target target) { clickTargetStore() = std::move(target); }
const clsXPMenu::Click_Target& clsXPMenu::clickTarget() { return clickTargetStore(); }

Pubilce_XPMenu* clsXPMenu::ensureWindow()
{
    if (!window_) window_ = new Pubilce_XPMenu(this);
    return window_.data();
}

// Must run before AddItem, since it empties the entries. It also measures the text height that
// drawing and hit testing share. A null image list keeps the one bound earlier; the list is held
// by pointer and must outlive its use in Render.
void clsXPMenu::Init(const QString& strMenuName, const Image_List* imageListBind)
{
    name_ = strMenuName;
    ensureWindow()->XPMenuClass = this;
    if (imageListBind) icons_ = imageListBind;
    window_->setFont(menuFont());
    textHeight_ = qRound(QFontMetricsF(menuFont()).height());
    entries_.clear();
    highlight_ = 0;
}

void clsXPMenu::AddItem(qint32 IconNum, const QString& Text, bool bPopupmenu, bool bSeperator, clsXPMenu* mnuSubitem)
{
    XPMenu_Entry e;
    e.IconNum = IconNum;
    e.Text = Text;
    e.bPopupmenu = bPopupmenu;
    e.bSeperator = bSeperator;
    if (mnuSubitem) e.mnuSubitem = mnuSubitem;
    entries_.push_back(e);

    const QFontMetricsF fm(menuFont());
    // The menu grows to its widest entry: a 60-pixel caption needs 60 + 43 = 103 pixels, and a
    // submenu entry needs room for its arrow as well.
    qint32 needed = static_cast<qint32>(std::lround(fm.horizontalAdvance(Text) + kWidthExtra));
    if (bPopupmenu) needed += kSubmenuExtra + kArrowWidth;
    if (needed > width_) width_ = needed;
}

QString clsXPMenu::GetItemText(qint16 itemNum) const
{
    // Entry numbers start at 1, while the vector starts at 0.
    if (itemNum < 1 || itemNum > entryCount()) return QString();
    return entries_[itemNum - 1].Text;
}

bool clsXPMenu::IsTextItem(qint16 itemNum) const
{
    if (itemNum < 1 || itemNum > entryCount()) return false;
    const XPMenu_Entry& e = entries_[itemNum - 1];
    return !e.bPopupmenu && !e.bSeperator;
}

void clsXPMenu::KillAllMenus()
{
    // Unloading hides windows and defers their deletion, so the pointers in this list stay valid
    // through the loop. A submenu already closed through its parent fails the isPopupWindow test
    // when its turn comes.
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        auto* popup = qobject_cast<Pubilce_XPMenu*>(w);
        if (!popup || !isPopupWindow(popup) || !popup->XPMenuClass) continue;
        clsXPMenu* menu = popup->XPMenuClass;
        menu->KillPopupMenus();
        menu->UnloadMenu();
    }
}

// Closes the deepest submenus first. The recursion ends only if no menu contains itself, directly
// or through its submenus.
void clsXPMenu::KillPopupMenus()
{
    for (XPMenu_Entry& e : entries_) {
        if (!e.bPopupmenu || !e.mnuSubitem) continue;
        e.mnuSubitem->KillPopupMenus();
        e.mnuSubitem->UnloadMenu();
    }
}

// With a text height of 13, two text entries and a separator give 3 + 21 + 21 + 9 + 4 = 58. Render
// and GetHilightedItem must step through the rows with the same heights.
qint32 clsXPMenu::GetHeight() const
{
    qint32 h = kTopMargin;
    for (const XPMenu_Entry& e : entries_) h += e.bSeperator ? kSeparatorRow : textHeight_ + kRowExtra;
    return h + kBottomMargin;
}

qint16 clsXPMenu::GetHilightedItem(float y) const
{
    if (!std::isfinite(y)) return 0;
    qint32 t = kTopMargin;
    for (int i = 0; i < entryCount(); ++i) {
        const qint32 bottom = t + (entries_[i].bSeperator ? kSeparatorRow : textHeight_ + kRowExtra);
        // Neighbouring rows share their boundary, and the upper one wins: with a text height of 13
        // the first text row covers 3 to 24, so y = 24 is still entry 1. Separators are counted
        // too.
        if (y >= t && y <= bottom) return static_cast<qint16>(i + 1);
        t = bottom;
    }
    return 0;
}

QImage clsXPMenu::Render() const
{
    const int w = std::max(width_, 1);
    const int h = GetHeight();
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(kBackground);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    outlineCorners(p, 0, 0, w - 1, h - 1, kFrame);
    fillCorners(p, 1, 1, 24, h - 2, kIconColumn);
    p.setFont(menuFont());

    qint32 t = kTopMargin;
    for (int i = 0; i < entryCount(); ++i) {
        const XPMenu_Entry& e = entries_[i];
        QColor iconBack = kIconColumn;
        // A highlight of 0 or -1 matches no row, so nothing is lit.
        if (i + 1 == highlight_ && !e.bSeperator) {
            // Remembered for setHilightedItem, which opens the submenu level with this row.
            highlightTop_ = t;
            fillCorners(p, 3, t, w - 4, t + textHeight_ + kRowExtra, kHighlightFill);
            outlineCorners(p, 3, t, w - 4, t + textHeight_ + kRowExtra, kHighlightFrame);
            iconBack = kHighlightFill;
        }
        if (icons_ && e.IconNum != 0) {
            const QImage icon = icons_->image(e.IconNum);
            if (!icon.isNull()) {
                QImage cell(16, 16, QImage::Format_RGB32);
                // The cell takes the colour of the row behind it, so transparent parts of the icon
                // blend with a lit or plain row.
                cell.fill(iconBack);
                QPainter cp(&cell);
                cp.drawImage(QRect(0, 0, 16, 16), icon);
                cp.end();
                p.drawImage(6, t + (textHeight_ - 8) / 2, cell);
            }
        }
        if (e.bPopupmenu) {
            // A right-pointing triangle at the right edge, where the arrow glyph stands.
            const int size = kArrowWidth;
            const int ax = w - size - 4;
            const int ay = t + (textHeight_ - 8) / 2 + 2;
            const QPointF tri[3] = {QPointF(ax + size * 0.35, ay + size * 0.2), QPointF(ax + size * 0.35, ay + size * 0.8),
                                    QPointF(ax + size * 0.7, ay + size * 0.5)};
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawPolygon(tri, 3);
        }
        if (e.bSeperator) {
            p.setPen(QPen(kIconColumn, 1));
            // The line's end point is not drawn, so it stops short of the frame.
            p.drawLine(24, t + 4, w - 2, t + 4);
            t += kSeparatorRow;
        } else {
            p.setPen(Qt::black);
            // The caption starts at 32, so of the 43 extra pixels counted by AddItem 11 remain to
            // its right.
            p.drawText(QRect(32, t + 4, w, textHeight_ + 4), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, e.Text);
            t += textHeight_ + kRowExtra;
        }
    }
    return img;
}

void clsXPMenu::DrawMenu()
{
    const QImage img = Render();
    Pubilce_XPMenu* win = ensureWindow();
    win->XPMenuClass = this;
    // The window takes its size from the image, so the menu must be rendered first.
    win->setFixedSize(img.size());
    win->setPicture(img);
    if (!win->isVisible()) win->show();
    win->raise();
}

void clsXPMenu::ShowMenu(qint32 x, qint32 y)
{
    Pubilce_XPMenu* win = ensureWindow();
    win->XPMenuClass = this;
    win->move(x, y);
    DrawMenu();
    popupShown_ = false;
    // Cleared before the timers start, so an activation from an earlier showing cannot let
    // tmrActive close the menu before it gets focus.
    win->beenActive = false;
    win->tmrActive.start();
    win->tmrHover.start();
    win->Tag = QStringLiteral("XPMenu");
    win->activateWindow();
}

void clsXPMenu::MoveMenu(qint32 leftTwips, qint32 topTwips)
{
    if (!window_) return;
    // Twips are converted at 15 to the pixel, so 1500 becomes 100; ShowMenu takes pixels directly.
    window_->move(qRound(leftTwips / 15.0), qRound(topTwips / 15.0));
}

void clsXPMenu::setHilightedItem(qint16 item)
{
    // 0 means the pointer is over no entry, and the old highlight stays. Returning on an unchanged
    // item keeps an open submenu from being closed and reopened.
    if (item == 0 || item == highlight_) return;
    // Clears the highlight without closing submenus; tmrHover_Timer asks for this only when none
    // is shown.
    if (item == -1) {
        highlight_ = -1;
        DrawMenu();
        return;
    }
    highlight_ = item;
    KillPopupMenus();
    popupShown_ = false;
    // Must precede the submenu's ShowMenu, because drawing updates highlightTop_.
    DrawMenu();
    if (item < 1 || item > entryCount()) return;
    XPMenu_Entry& e = entries_[item - 1];
    if (!e.bPopupmenu || !e.mnuSubitem) return;
    popupShown_ = true;
    openSubmenu_ = e.mnuSubitem;
    const QRect g = window_->frameGeometry();
    // The submenu overlaps its parent by five pixels, leaving no gap for the pointer to cross: a
    // parent at x = 100 and 120 wide puts it at 215.
    e.mnuSubitem->ShowMenu(g.x() + g.width() - 5, g.y() + highlightTop_);
}

void clsXPMenu::UnloadMenu()
{
    highlight_ = 0;
    if (!window_) return;
    Pubilce_XPMenu* win = window_.data();
    win->tmrActive.stop();
    win->tmrHover.stop();
    win->Tag.clear();
    win->hide();
    // The window may be running one of its own handlers right now.
    win->XPMenuClass = nullptr;
    // The handlers return when XPMenuClass is null, so an event arriving before the deletion does
    // nothing.
    win->deleteLater();
    // Makes ensureWindow create a new window at the next show instead of reusing the one about to
    // be deleted.
    window_.clear();
}

} // namespace tessaly::core
