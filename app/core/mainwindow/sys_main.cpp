/*
 * Runs the main window, which comes in a small and a large layout with the same labels.
 * Main_Layout turns raw mouse events into hover looks and clicks, and hands what goes beyond its
 * own look to its owner, a Sys_Main, which is itself the small layout and creates the large one on
 * demand. A popup choice travels from Show_Popup through the menu to Menu_Click and runEntry,
 * which checks the right, asks any questions and opens the target by name. Both layouts share one
 * menu, its open flag and index, and the program state. Timers drive the clock and the periodic
 * work.
 */
#include "app/core/mainwindow/sys_main.h"
#include "tessaly/automation/registry.h"
#include "app/core/fontpreview/font_preview.h"

#include "app/core/helpers.h"
#include "app/core/install_settings.h"
#include "app/core/mainwindow/menus.h"
#include "app/core/mainwindow/pictures.h"
#include "app/core/mainwindow/window_registry.h"
#include "app/core/rights.h"
#include "app/core/startup.h"
#include "app/core/state.h"
#include "app/core/timer_auto.h"
#include "platform/ui/prompts.h"

#include <QCloseEvent>
#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QHideEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace tessaly::core {
namespace {

const QString kCaption = QStringLiteral("Tessaly 1.0.0  Tarvik Group");
const QColor kWhite(255, 255, 255);
const QColor kBlue(0, 0, 192);

// Adding 7 before the integer division rounds to the nearest pixel at 15 twips each: tw(8100) is
// 540 and tw(7710) is 514. It is meant for values from zero up, as division truncates towards
// zero.
constexpr int tw(int twips) { return (twips + 7) / 15; } // twips to the nearest pixel

// Holds just the places that differ between the two layouts, in pixels; the other labels have the
// same coordinates in both. The constants below fill it by position, so the order of the fields
// matters.
struct Layout_Places {
    QSize client;
    QPoint loginName;
    int clockRight; // the clock is right-aligned: its right edge stays put as the text changes
    int clockTop;
    int helpRight;
    int helpTop;
    QPoint exit;
    int dividerX;
};

// The window is given its whole outer size as its inner size, so that every label keeps its
// place whatever frame the window manager adds.
const Layout_Places kSmall{{tw(11985), tw(8100)}, {tw(1560), tw(7710)}, tw(11985) - 12, tw(7710),
                           tw(11070) - 13, tw(210), {tw(11265), tw(195)}, tw(11070)};
const Layout_Places kLarge{{tw(15390), tw(11010)}, {tw(1560), tw(10239)}, tw(15390) - 12, tw(10239),
                           tw(13797) - 13, tw(210), {tw(13992), tw(195)}, tw(13797)};

// These tables are in twips and indexed by label number. Each highlight is wider than its caption
// (78 to 80 pixels against 77), so it frames the text.
constexpr int kCdLabLeft[6] = {1905, 3075, 4245, 5430, 6600, 7770};
constexpr int kCdImageLeft[6] = {1890, 3075, 4275, 5445, 6615, 7770};
constexpr int kCdImageWidth[6] = {1200, 1200, 1170, 1170, 1170, 1185};
constexpr int kKjLabLeft[6] = {1980, 3300, 4650, 5925, 7230, 8565};

// The window's fonts are missing here; the condensed sans keeps captions inside their labels.
QFont sansFont(int pixelSize, bool bold)
{
    QFont f;
    f.setFamilies({QStringLiteral("Microsoft Sans Serif"), QStringLiteral("DejaVu Sans Condensed"),
                   QStringLiteral("WenQuanYi Micro Hei")});
    f.setStyleHint(QFont::SansSerif);
    // Label rectangles are fixed in pixels, so the font is too; a point size could outgrow them on
    // a screen with another resolution.
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

void setColour(QLabel* label, const QColor& c)
{
    // The palette is copied, changed in its text role alone and set back, which leaves the label's
    // other colours as they were.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, c);
    label->setPalette(pal);
}

QString utf8(const char* s) { return QString::fromUtf8(s); }

} // namespace

// ---------------------------------------------------------------- Main_Layout

Main_Layout::Main_Layout(Sys_Main* owner, bool large)
    : QWidget(nullptr, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      owner_(owner ? owner : static_cast<Sys_Main*>(this)), large_(large)
{
    // For the small layout this runs before the Sys_Main part of the object exists, so nothing in
    // this constructor may use owner(). Captions and pictures that come from the owner are set
    // later, by Load_Captions.
    setObjectName(large ? QStringLiteral("Sys_Main_1024") : QStringLiteral("Sys_Main"));
    setWindowTitle(kCaption);
    const Layout_Places& places = large ? kLarge : kSmall;
    setFixedSize(places.client);
    setFont(sansFont(14, false)); // 10.5 point
    // Without tracking, moves would arrive only while a button is held, and the hover looks would
    // not follow the pointer. The labels need it for the same reason.
    setMouseTracking(true);
    // The dark footer starts 10 pixels above the welcome line, at 504 in the small layout. The
    // picture is painted once here and merely copied in paintEvent.
    background_ = Background_Picture(places.client, places.loginName.y() - 10);

    auto makeLabel = [this](const QString& name, int pixelSize, bool bold, const QColor& colour) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        l->setFont(sansFont(pixelSize, bold));
        l->setAutoFillBackground(false);
        l->setAttribute(Qt::WA_TranslucentBackground);
        l->setMouseTracking(true);
        setColour(l, colour);
        // The filter brings the label's mouse events to eventFilter of this layout, where hover
        // and clicks are decided.
        l->installEventFilter(this);
        return l;
    };
    // The highlights are created before the captions because later siblings lie on top; the other
    // way round a lit tab would cover its own text.
    for (int i = 0; i < 6; ++i) {
        QLabel* img = makeLabel(QStringLiteral("CD_Image_%1").arg(i), 12, false, kWhite);
        img->setScaledContents(true);
        img->setGeometry(tw(kCdImageLeft[i]), tw(420), tw(kCdImageWidth[i]), tw(405));
        img->hide();
        CD_Image[i] = img;
    }
    for (int i = 0; i < 6; ++i) {
        QLabel* l = makeLabel(QStringLiteral("CD_Lab_%1").arg(i), 12, true, kWhite);
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        l->setGeometry(tw(kCdLabLeft[i]), tw(495), tw(1155), tw(360));
        CD_Lab[i] = l;
    }
    for (int i = 0; i < 6; ++i) {
        QLabel* l = makeLabel(QStringLiteral("KJ_Lab_%1").arg(i), 12, true, kWhite);
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        l->setGeometry(tw(kKjLabLeft[i]), tw(975), tw(870), tw(315));
        l->setCursor(Qt::PointingHandCursor);
        KJ_Lab[i] = l;
    }
    Lab_Unit_Name = makeLabel(QStringLiteral("Lab_Unit_Name"), 12, false, kBlue);
    Lab_LoginName = makeLabel(QStringLiteral("Lab_LoginName"), 12, false, kWhite);
    Lab_DateTime = makeLabel(QStringLiteral("Lab_DateTime"), 12, false, kWhite);
    Lab_DateTime->setAlignment(Qt::AlignRight | Qt::AlignTop);
    Lab_Help = makeLabel(QStringLiteral("Lab_Help"), 12, true, kWhite);
    Lab_Help->setAlignment(Qt::AlignRight | Qt::AlignTop);
    Lab_Help->setCursor(Qt::PointingHandCursor);
    Lab_Exit = makeLabel(QStringLiteral("Lab_Exit"), 12, true, kWhite);
    Lab_Exit->setCursor(Qt::PointingHandCursor);
    Line_H_E = new QFrame(this);
    Line_H_E->setObjectName(QStringLiteral("Line_H_E"));
    Line_H_E->setGeometry(places.dividerX, tw(210), 1, tw(450) - tw(210));
    // The divider is a filled frame one pixel wide, from y 14 to y 30. It shows because its
    // background is filled with the white window colour set below.
    Line_H_E->setAutoFillBackground(true);
    QPalette pal = Line_H_E->palette();
    pal.setColor(QPalette::Window, kWhite);
    Line_H_E->setPalette(pal);
    // The divider lets the pointer through, so a click on it reaches the window behind.
    Line_H_E->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The width has to be fitted to the text before the move, since the left edge is worked out from
// it: a right edge of 787 and a text 150 wide give x 637. The vertical place is kept.
void Main_Layout::placeRightAligned(QLabel* label, int rightX)
{
    label->adjustSize();
    label->move(rightX - label->width(), label->y());
}

// Runs after the texts are set, because each size is taken from the current text. The clock and
// Help get their height first, as placeRightAligned changes only the horizontal place.
void Main_Layout::placeLabels()
{
    const Layout_Places& places = large_ ? kLarge : kSmall;
    Lab_Unit_Name->adjustSize();
    Lab_Unit_Name->move(tw(225), tw(1320));
    Lab_LoginName->adjustSize();
    Lab_LoginName->move(places.loginName);
    Lab_DateTime->move(Lab_DateTime->x(), places.clockTop);
    placeRightAligned(Lab_DateTime, places.clockRight);
    Lab_Help->move(Lab_Help->x(), places.helpTop);
    placeRightAligned(Lab_Help, places.helpRight);
    Lab_Exit->adjustSize();
    Lab_Exit->move(places.exit);
}

// Takes language, login name and company from the program state, and the pictures from the owner's
// lists, so those lists must be filled before. The indexes in the popup and shortcut tables are
// used unchecked and must stay within 0 to 5.
void Main_Layout::Load_Captions()
{
    const State& s = state();
    const bool zh = s.Language_No == 0;
    const Sys_Main& main = owner();
    for (const Popup_Def& p : Popups()) CD_Lab[p.index]->setText(utf8(zh ? p.zhLabel : p.enLabel));
    for (const Shortcut_Def& k : Shortcuts()) KJ_Lab[k.index]->setText(utf8(zh ? k.zh : k.en));
    Lab_Help->setText(zh ? QStringLiteral("帮助") : QStringLiteral("Help"));
    Lab_Exit->setText(zh ? QStringLiteral("退出") : QStringLiteral("Exit"));
    Set_Company_Line();
    Lab_LoginName->setText(zh ? QStringLiteral("欢迎 [ ") + s.Login_Name + QStringLiteral(" ] 使用Tessaly")
                              : QStringLiteral("Welcome [ ") + s.Login_Name + QStringLiteral(" ] to use Tessaly"));
    // Labels count from 0 and image lists from 1, hence i + 1.
    for (int i = 0; i < 6; ++i) CD_Image[i]->setPixmap(QPixmap::fromImage(main.Cai_Dan.image(i + 1)));
    const QImage icon = main.Main_TuBiao.image(1);
    if (!icon.isNull()) setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    placeLabels();
}

void Main_Layout::Set_Company_Line()
{
    const State& s = state();
    Lab_Unit_Name->setText(s.Language_No == 0
                               ? QStringLiteral(">>  [ ") + s.Company_Name + QStringLiteral("  -  标准版Tessaly ] ")
                               : QStringLiteral(">>  [ ") + s.Company_Name + QStringLiteral(" ] "));
    // The line is anchored at its left edge, so a new name needs a new size but no move.
    Lab_Unit_Name->adjustSize();
}

// The text is placed again each time because its width changes with the digits. repaint draws at
// once instead of waiting for the next pass of the event loop.
void Main_Layout::Set_Clock_Text(const QString& text)
{
    Lab_DateTime->setText(text);
    placeRightAligned(Lab_DateTime, (large_ ? kLarge : kSmall).clockRight);
    Lab_DateTime->repaint();
}

void Main_Layout::Form_Click() { owner().Close_Popup(); }

// The layout passes itself along, which tells Switch_Layout which way to change.
void Main_Layout::Form_DblClick() { owner().Switch_Layout(*this); }

// The pointer is over bare background, so no label is hovered. Unlike Reset_Hover this asks for no
// pointer position and makes no exception for the open popup's highlight.
void Main_Layout::Form_MouseMove()
{
    for (QLabel* img : CD_Image) img->hide();
    setColour(Lab_Help, kWhite);
    setColour(Lab_Exit, kWhite);
    for (QLabel* l : KJ_Lab) setColour(l, kWhite);
}

void Main_Layout::CD_Lab_MouseMove(int i)
{
    if (i < 0 || i > 5) return;
    for (QLabel* img : CD_Image) img->hide();
    CD_Image[i]->show();
    Sys_Main& main = owner();
    // While a popup is open, sliding to another label opens that one without a click: with popup 1
    // open, a move over label 2 shows popup 2. Comparing the index keeps repeated moves over the
    // same label from rebuilding the menu.
    if (main.Menu_Popup_Open && i != main.Menu_Popup_Index) main.Show_Popup(*this, i);
}

void Main_Layout::CD_Lab_Click(int i)
{
    if (i < 0 || i > 5) return;
    owner().Show_Popup(*this, i);
}

void Main_Layout::KJ_Lab_MouseMove(int i)
{
    if (i < 0 || i > 5) return;
    // All six are whitened first, so a direct move from one label to its neighbour leaves a single
    // blue caption.
    for (QLabel* l : KJ_Lab) setColour(l, kWhite);
    setColour(KJ_Lab[i], kBlue);
}

void Main_Layout::KJ_Lab_Click(int i)
{
    if (i < 0 || i > 5) return;
    owner().openShortcut(i);
}

void Main_Layout::Lab_Help_MouseMove() { setColour(Lab_Help, kBlue); }
void Main_Layout::Lab_Help_Click() { Form_Click(); }
void Main_Layout::Lab_Exit_MouseMove() { setColour(Lab_Exit, kBlue); }
void Main_Layout::Lab_Exit_Click() { owner().Ask_Exit(*this); }

void Main_Layout::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, background_);
}

// Qt reports a double click as press, release, double click, release. The first release therefore
// acts as an ordinary click and closes any popup; the second finds swallowRelease_ set and
// switches the layout instead of clicking again.
void Main_Layout::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    if (swallowRelease_) {
        swallowRelease_ = false;
        // The layouts change only once the double click's release is in: a window hidden with
        // the button still down would never see it and would swallow its next click instead.
        if (switchOnRelease_) {
            switchOnRelease_ = false;
            Form_DblClick();
        }
        return;
    }
    Form_Click();
}

void Main_Layout::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    swallowRelease_ = true;
    switchOnRelease_ = true;
}

void Main_Layout::hideEvent(QHideEvent* e)
{
    // A half-seen click never outlives the layout: its first click after showing again counts.
    swallowRelease_ = false;
    switchOnRelease_ = false;
    QWidget::hideEvent(e);
}

void Main_Layout::Reset_Hover()
{
    // A modal window or a popup may have taken the pointer away without a move or a leave
    // reaching the labels: whatever is no longer under the pointer loses its hover look.
    const Sys_Main& main = owner();
    // A set cursorSource_ replaces the real cursor; Show_Popup follows the same rule, so both work
    // from one pointer position.
    const QPoint pointer = main.cursorSource_ ? main.cursorSource_() : QCursor::pos();
    auto under = [&pointer](const QWidget* w) {
        return w->isVisible() && w->rect().contains(w->mapFromGlobal(pointer));
    };
    for (int i = 0; i < 6; ++i) {
        if (!under(KJ_Lab[i])) setColour(KJ_Lab[i], kWhite);
        // The open popup keeps its highlight, so Menu_Popup_Open has to be cleared before this
        // runs if that highlight is to go.
        const bool popupHere = main.Menu_Popup_Open && main.Menu_Popup_Index == i;
        if (!popupHere && !under(CD_Lab[i]) && !under(CD_Image[i])) CD_Image[i]->hide();
    }
    if (!under(Lab_Help)) setColour(Lab_Help, kWhite);
    if (!under(Lab_Exit)) setColour(Lab_Exit, kWhite);
}

void Main_Layout::mouseMoveEvent(QMouseEvent*) { Form_MouseMove(); }

void Main_Layout::showEvent(QShowEvent* e)
{
    // The window is centred on its first showing only; later switches between the layouts leave it
    // where the user put it. The available area excludes space reserved by the desktop, such as a
    // taskbar.
    if (!shownOnce_) {
        shownOnce_ = true;
        if (QScreen* screen = this->screen()) {
            const QRect area = screen->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
    }
    QWidget::showEvent(e);
}

// Closing either layout ends the program, not just that window.
void Main_Layout::closeEvent(QCloseEvent* e)
{
    e->accept();
    owner().Shut_Down();
}

// Returning true ends the event here, while false lets the label handle it; a plain label ignores
// mouse buttons and moves, so they go on to the layout behind it.
bool Main_Layout::eventFilter(QObject* watched, QEvent* e)
{
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label) return QWidget::eventFilter(watched, e);
    const QEvent::Type type = e->type();
    // The pointer may leave a label straight into another window, in which case no move over the
    // background follows to clear the hover look.
    if (type == QEvent::Leave) {
        Reset_Hover();
        return QWidget::eventFilter(watched, e);
    }
    const bool mouse = type == QEvent::MouseMove || type == QEvent::MouseButtonPress ||
                       type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick;
    if (!mouse) return QWidget::eventFilter(watched, e);
    // The highlight pictures take the pointer's events and do nothing with them.
    for (QLabel* img : CD_Image)
        if (label == img) return true;
    auto indexIn = [label](const std::array<QLabel*, 6>& labels) {
        for (int i = 0; i < 6; ++i)
            if (labels[i] == label) return i;
        return -1;
    };
    const int cd = indexIn(CD_Lab);
    const int kj = indexIn(KJ_Lab);
    if (type == QEvent::MouseMove) {
        if (cd >= 0) CD_Lab_MouseMove(cd);
        else if (kj >= 0) KJ_Lab_MouseMove(kj);
        else if (label == Lab_Help) Lab_Help_MouseMove();
        else if (label == Lab_Exit) Lab_Exit_MouseMove();
        else return false; // the company, welcome and clock lines pass the pointer to the window
        return true;
    }
    auto* me = static_cast<QMouseEvent*>(e);
    if (me->button() != Qt::LeftButton) return true;
    const bool passive = cd < 0 && kj < 0 && label != Lab_Help && label != Lab_Exit;
    // A left click on the company, welcome or clock line goes through to the window and counts as
    // a click on the background.
    if (passive) return false;
    // The first release of the pair has already run the label's click, so the second is swallowed;
    // otherwise one double click would open the same target twice. switchOnRelease_ stays
    // untouched, so a label never switches the layout this way.
    if (type == QEvent::MouseButtonDblClick) {
        swallowRelease_ = true;
        return true;
    }
    if (type == QEvent::MouseButtonPress) return true;
    if (swallowRelease_) {
        swallowRelease_ = false;
        return true;
    }
    // A click counts on release. The pressed label still receives the release when the pointer has
    // been dragged off it, and that drag cancels the click.
    if (!label->rect().contains(me->position().toPoint())) return true;
    if (cd >= 0) CD_Lab_Click(cd);
    else if (kj >= 0) KJ_Lab_Click(kj);
    else if (label == Lab_Help) Lab_Help_Click();
    else if (label == Lab_Exit) Lab_Exit_Click();
    return true;
}

// ---------------------------------------------------------------- Sys_Main

Sys_Main::Sys_Main() : Main_Layout(this, false)
{
    rights_.Menu_Hide = [](const QString& key) { return Menu_Hide(key); };
    rights_.Menu_Power = [](const QString& key) { return Menu_Power(key); };
    // The click target is shared by the whole menu class and holds this object's address, which is
    // why the destructor must clear it.
    clsXPMenu::setClickTarget([this](const QString& name, qint16 pos, const QString& text) { Menu_Click(name, pos, text); });
    Timer_DT.setInterval(1000);
    Timer_Auto.setInterval(50000);
    QObject::connect(&Timer_DT, &QTimer::timeout, this, [this] { Timer_DT_Timer(); });
    QObject::connect(&Timer_Auto, &QTimer::timeout, this, [this] { Timer_Auto_Timer(); });
    // Comes last because it draws on what is set above and starts the timers.
    Form_Load();
}

// What could still call into this object is undone first: the preview binding, the timers, the
// menu and its click target. The large layout was created without a Qt parent, so it must be
// deleted here by hand.
Sys_Main::~Sys_Main()
{
    if (FontForTQ1_Preview) fontpreview::unbindPreview(fontForTQFile_);
    Timer_DT.stop();
    Timer_Auto.stop();
    menu_.UnloadMenu();
    clsXPMenu::setClickTarget({});
    delete layout1024_;
}

// The order counts: Load_Captions takes its highlights and icon from the lists filled in the first
// step. The clock is set once directly, so it does not stay blank for the first second.
void Sys_Main::Form_Load()
{
    // Each step may fail on its own; the next one still runs.
    try {
        Cai_Dan_JiBen = background_;
        Main_TuBiao = Image_List({Program_Icon()});
        std::vector<QImage> highlights;
        for (int n = 1; n <= 6; ++n) highlights.push_back(Highlight_Picture(n));
        Cai_Dan = Image_List(std::move(highlights));
        CD_Tu_Biao_1 = Popup_Icons();
    } catch (...) {
    }
    try {
        Load_Captions();
    } catch (...) {
    }
    try {
        Timer_DT_Timer();
    } catch (...) {
    }
    Load_Controls();
    Menu_Popup_Open = false;
    Timer_DT.start();
    Timer_Auto.start();
}

namespace {
Sys_Main::Control_Factory& controlFactory()
{
    // The static is built at first use, so a factory can be set before a main window exists. It
    // has to be, in order to matter for the loading done while Sys_Main is constructed.
    static Sys_Main::Control_Factory factory = Sys_Main::Default_Control_Factory;
    return factory;
}
} // namespace

void Sys_Main::Load_Controls()
{
    // The invisible controls live as long as the main window; a control whose registration is
    // missing is a skipped load step, and the windows that need it report its absence.
    struct Slot {
        std::shared_ptr<automation::Dispatch>* control;
        const char* progId;
    };
    const Slot wanted[] = {
        {&TQ710B1, "TQ710B.TQ710BCtrl.1"},
        {&TQ710S1, "TQ710S.TQ710SCtrl.1"},
        {&TQ742E1, "TQ742E.TQ742ECtrl.1"},
        {&TQ706C1, "TQ706C.TQ706CCtrl.1"},
        {&FontForTQ1, "FONTFORTQ.FontForTQCtrl.1"},
    };
    for (const Slot& slot : wanted) {
        // A control that is already loaded is kept, so a repeated call tries only the empty slots.
        if (*slot.control) continue;
        try {
            *slot.control = controlFactory()(slot.progId);
        } catch (...) {
        }
    }
    // The controls' about boxes and FontForTQ's preview are the program's own windows, bound
    // to the loaded control files.
    try {
        const auto registry = automation::RegistryFile::defaultPath();
        for (const Slot& slot : wanted) {
            if (!*slot.control) continue;
            if (const auto file = fontpreview::componentFileOf(slot.progId, registry))
                fontpreview::installAboutBoxHook(*file);
        }
        if (FontForTQ1 && !FontForTQ1_Preview) {
            if (const auto file = fontpreview::componentFileOf("FONTFORTQ.FontForTQCtrl.1", registry)) {
                auto* preview = new fontpreview::FontPreview(this);
                preview->setObjectName(QStringLiteral("FontForTQ1_Preview"));
                preview->hide();
                // Only a bound preview is kept, together with its file, which the destructor needs
                // to unbind it. An unbound one is deleted at once, or it would stay a child of
                // this window.
                if (fontpreview::bindPreview(*preview, *file)) {
                    FontForTQ1_Preview = preview;
                    fontForTQFile_ = *file;
                } else {
                    delete preview;
                }
            }
        }
    } catch (...) {
    }
}

void Sys_Main::Set_Control_Factory(Control_Factory factory)
{
    // An empty factory brings back the default, so the stored one can always be called.
    controlFactory() = factory ? std::move(factory) : Control_Factory(Default_Control_Factory);
}

std::shared_ptr<automation::Dispatch> Sys_Main::Default_Control_Factory(const std::string& progId)
{
    return std::shared_ptr<automation::Dispatch>(automation::createObject(progId));
}

QString Sys_Main::Clock_Text() const
{
    return Clock_Line(Now());
}

// The large layout exists only after the first switch, hence the test.
void Sys_Main::Company_Name_Changed()
{
    Set_Company_Line();
    if (layout1024_) layout1024_->Set_Company_Line();
}

void Sys_Main::Timer_DT_Timer()
{
    // The text is made once and given to both layouts, so they never differ by a second and the
    // hidden one is current when it appears.
    const QString text = Clock_Text();
    Set_Clock_Text(text);
    if (layout1024_) layout1024_->Set_Clock_Text(text);
}

void Sys_Main::Timer_Auto_Timer()
{
    // The timer rests while the work runs, so work that lets events through cannot be entered a
    // second time. The interval starts anew afterwards: work of 20 seconds puts the next tick 70
    // seconds after the last. A failure in the work is dropped and the timer still restarts.
    Timer_Auto.stop();
    try {
        Timer_Auto_Tick([this] {
            if (const Timer_Auto_Work& work = Timer_Auto_Work_Of()) work(*this);
        });
    } catch (...) {
    }
    Timer_Auto.start();
}

// Falls back to the small layout whenever the large one is absent or hidden, so the result is
// never null.
Main_Layout* Sys_Main::Showing_Layout()
{
    if (layout1024_ && layout1024_->isVisible()) return layout1024_;
    return this;
}

// A missing or failing rights check counts as 0, which callers take as no right, so an error
// refuses and does not grant.
qint32 Sys_Main::powerOf(const QString& key) const
{
    try {
        return rights_.Menu_Power ? rights_.Menu_Power(key) : 0;
    } catch (...) {
        return 0;
    }
}

// As in powerOf, doubt goes against the entry: true makes Popup_Rows turn it into a separator.
bool Sys_Main::hideEntry(const QString& key) const
{
    try {
        return rights_.Menu_Hide ? rights_.Menu_Hide(key) : true;
    } catch (...) {
        return true;
    }
}

// i is used unchecked, so callers must keep it within 0 to 5. The steps are guarded one by one: if
// building the rows fails, the menu is still shown and placed.
void Sys_Main::Show_Popup(Main_Layout& form, int i)
{
    const Popup_Def& p = Popups()[i];
    Menu_Popup_Index = static_cast<qint16>(i);
    Menu_Popup_Open = true;
    const State& s = state();
    try {
        menu_.Init(QString::fromLatin1(p.name), &CD_Tu_Biao_1);
    } catch (...) {
    }
    try {
        // The rows are built anew at each opening, so a change of language or rights shows the
        // next time. A hidden entry stays in place as a separator and is not left out; otherwise
        // the entries below it would move up and Find_Entry would pick the wrong one.
        const auto rows = Popup_Rows(i, s.Language_No, [this](const QString& k) { return hideEntry(k); }, s.DB_Kind, s.Acc_Local);
        for (const Menu_Row& r : rows) menu_.AddItem(r.IconNum, r.Text, false, r.bSeperator);
    } catch (...) {
    }
    const QPoint pointer = cursorSource_ ? cursorSource_() : QCursor::pos();
    menu_.ShowMenu(pointer.x(), pointer.y());
    const QRect outer = form.frameGeometry();
    // The menu is shown at the pointer first and then moved under its label. The frame's pixels
    // become twips by the factor 15: a window top at 50 gives 50 * 15 + 1170 = 1920 twips, which
    // is 78 pixels below that top.
    menu_.MoveMenu(outer.x() * 15 + p.leftTwips, outer.y() * 15 + kPopupTopTwips);
}

void Sys_Main::Close_Popup()
{
    // The flag is cleared before the hover looks are reset, because Reset_Hover spares the
    // highlight of a popup that still counts as open.
    Menu_Popup_Open = false;
    menu_.UnloadMenu();
    Reset_Hover();
    if (layout1024_) layout1024_->Reset_Hover();
}

void Sys_Main::Menu_Click(const QString& menuName, qint16 position, const QString&)
{
    // The position goes through the shared state because the Menu_ methods take no arguments. A
    // click on position 3 of "Menu_Main_2" ends as runEntry(2, 3); an unknown name runs nothing,
    // though the position is stored.
    state().Menu_Item_No = position;
    switch (Popup_Of_Name(menuName)) {
    case 0: Menu_Sys(); break;
    case 1: Menu_HR(); break;
    case 2: Menu_TA(); break;
    case 3: Menu_YC(); break;
    case 4: Menu_KQ_Ping(); break;
    case 5: Menu_Out(); break;
    default: break;
    }
}

// This method and the five after it each stand for one popup and read the stored position, so
// Menu_Item_No must be set before they are called.
void Sys_Main::Menu_Sys() { runEntry(0, state().Menu_Item_No); }
void Sys_Main::Menu_HR() { runEntry(1, state().Menu_Item_No); }
void Sys_Main::Menu_TA() { runEntry(2, state().Menu_Item_No); }
void Sys_Main::Menu_YC() { runEntry(3, state().Menu_Item_No); }
void Sys_Main::Menu_KQ_Ping() { runEntry(4, state().Menu_Item_No); }
void Sys_Main::Menu_Out() { runEntry(5, state().Menu_Item_No); }

void Sys_Main::runEntry(int popup, int position)
{
    const Menu_Entry_Def* e = Find_Entry(popup, position);
    if (!e || e->kind == Menu_Kind::Separator) return;
    Main_Layout* form = Showing_Layout();
    // Exit is handled ahead of the rights check, so leaving the program needs no right.
    if (e->kind == Menu_Kind::Exit) {
        Ask_Exit(*form);
        return;
    }
    const qint32 lang = state().Language_No;
    const QString key = QString::fromLatin1(e->key);
    const QString opens = QString::fromLatin1(e->opens);
    ui::Prompts& ask = ui::prompts();
    // An entry without a key is open to everyone. The right is asked again although the popup
    // already hid forbidden entries, since the choice and the opening are separate moments.
    if (!key.isEmpty() && powerOf(key) == 0) {
        ask.warning(Refusal_Text(key, lang), form);
        return;
    }
    // The entry's action starts: no menu is open any more, whatever it asks next, so a Cancel
    // leaves no label that opens its popup under a passing pointer.
    Close_Popup();
    auto confirm = [&](Menu_Text which) {
        try {
            return ask.confirm(Menu_Text_Of(which, lang), ui::Icon::Question, form);
        } catch (...) {
            return false; // a question that cannot be shown counts as Cancel
        }
    };
    auto run = [&](bool repaintFirst) {
        // Closed once more because questions may have come in between. The repaint is immediate,
        // so the window is fully drawn before an operation that may keep the event loop waiting.
        Close_Popup();
        if (repaintFirst) form->repaint();
        try {
            Open_Window(opens, *this);
        } catch (...) {
        }
        form->Reset_Hover();
    };
    switch (e->kind) {
    case Menu_Kind::Window: run(false); break;
    case Menu_Kind::Backup: run(true); break;
    case Menu_Kind::Recover:
        // The second question appears only after the first is confirmed, and a Cancel at either
        // one leaves the operation unstarted.
        if (confirm(Menu_Text::Recover_Q1) && confirm(Menu_Text::Recover_Q2)) run(true);
        break;
    case Menu_Kind::Compress:
        if (confirm(Menu_Text::Compress_Q1) && confirm(Menu_Text::Compress_Q2)) run(true);
        break;
    case Menu_Kind::Initialize: {
        const QString prompt = Menu_Text_Of(Menu_Text::Init_Password_Prompt, lang);
        std::optional<QString> typed;
        try {
            typed = ask.input(prompt, prompt, QString(), true, form);
        } catch (...) {
        }
        if (typed.value_or(QString()).trimmed() != installSettings().Init_System_Password) {
            ask.warning(Menu_Text_Of(Menu_Text::Init_Wrong_Password, lang), form);
            return;
        }
        if (confirm(Menu_Text::Init_Q1) && confirm(Menu_Text::Init_Q2)) run(true);
        break;
    }
    default: break;
    }
}

// Unlike a menu entry, a shortcut has no exemption for an empty key: its right is looked up in
// every case. i must be within 0 to 5, which KJ_Lab_Click sees to.
void Sys_Main::openShortcut(int i)
{
    const Shortcut_Def& k = Shortcuts()[i];
    Close_Popup();
    const QString key = QString::fromLatin1(k.key);
    if (powerOf(key) == 0) {
        ui::prompts().warning(Refusal_Text(key, state().Language_No), Showing_Layout());
        return;
    }
    try {
        Open_Window(QString::fromLatin1(k.opens), *this);
    } catch (...) {
    }
    // The layout is looked up afresh, not remembered from before the window opened.
    Showing_Layout()->Reset_Hover();
}

void Sys_Main::Ask_Exit(Main_Layout& form)
{
    // As a background click: after a Cancel no menu counts as open.
    Close_Popup();
    bool ok = false;
    try {
        ok = ui::prompts().message(Menu_Text_Of(Menu_Text::Exit_Question, state().Language_No), ui::Icon::Question,
                                   ui::Buttons::OkCancel, &form) == ui::Answer::Ok;
    } catch (...) {
        ok = false; // a failing question counts as Cancel
    }
    // This closes the small layout even when the large one is showing. Qt sends the close event to
    // a hidden window as well, so closeEvent still leads to Shut_Down.
    if (ok) close();
}

// The large layout is made on the first switch and then kept. Its clock is set here because the
// next tick may be almost a second away. In both directions the new window is shown before the old
// one is hidden, so the screen is never without one.
void Sys_Main::Switch_Layout(Main_Layout& from)
{
    if (&from == this) {
        if (!layout1024_) {
            layout1024_ = new Main_Layout(this, true);
            layout1024_->setWindowIcon(windowIcon());
            layout1024_->Load_Captions();
            layout1024_->Set_Clock_Text(Clock_Text());
        }
        layout1024_->show();
        hide();
    } else {
        show();
        from.hide();
    }
}

void Sys_Main::Shut_Down()
{
    // Closing can be reported more than once, for either layout, and the flag lets the shutdown
    // run a single time. Timers and menus stop first, so none of them fires while the program
    // ends.
    if (shuttingDown_) return;
    shuttingDown_ = true;
    Timer_DT.stop();
    Timer_Auto.stop();
    menu_.UnloadMenu();
    clsXPMenu::KillAllMenus();
    End_Program();
}

} // namespace tessaly::core
