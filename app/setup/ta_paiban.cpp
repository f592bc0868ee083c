/*
 * Shows the staff list beside a date range and hands both to two modal windows, one that generates
 * schedules and one that edits a month. Toolbar presses go to the staff picker first, and what it
 * does not take is dispatched here under core::Guarded. Append and Search_Modify pass through
 * Check_Select, then build the child window on the stack with *this as host, so the child can read
 * the dates and ticked rows while it is open. Shift needs neither dates nor staff: it checks its
 * own menu right and calls a function registered beforehand through Set_Shift_Window.
 */
#include "app/setup/ta_paiban.h"
#include "app/core/mainwindow/menus.h"
#include "app/core/rights.h"
#include "app/core/state.h"
#include "app/core/window_helpers.h"
#include "app/personnel/staff_picker.h"
#include "app/setup/ta_paiban_add.h"
#include "app/setup/ta_paiban_up.h"
#include "platform/ui/pickers.h"
#include "platform/ui/prompts.h"

#include "tessaly/grid/flex_grid.h"

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLocale>
#include <QStyle>

namespace tessaly::setup {

using core::u8;

namespace {

// Filled by position in kTexts, so a member added or moved here must be added or moved in both
// language rows as well.
struct Texts {
    const char* caption;
    const char* labels[3];
    const char* append;
    const char* modify;
    const char* shift;
    const char* dateWrong;
    const char* noStaff;
    const char* oneMonth;
    const char* amount;
    const char* range[2]; // before From, between From and To
};

const Texts kTexts[2] = {
    {"员工排班", {"排班日期", "从", "到"}, "添加排班", "查看修改排班", "班次", "日期选择错误!", "请选择要处理的员工!",
     "查询修改的日期不能跨月!", "排班人数 : ", {"排班日期 : 从 ", " 到 "}},
    {"Staff Schedule", {"Time Range", "From", "To"}, "Append", "Search/Modify", "Shift", "Data wrong!",
     "Please select staff!", "Don't search beyond one month!", "Amount : ", {"Time Range : From ", " To "}},
};
// Language 0 takes the Chinese row and every other number the English one, so an unexpected
// setting cannot index past the table.
const Texts& texts() { return kTexts[core::state().Language_No == 0 ? 0 : 1]; }
// Twips to pixels at 15 twips a pixel, in whole numbers: the window width 11715 becomes 781 and
// the height 7230 becomes 482.
int tw(int twips) { return twips / 15; }

// One function shared by every Ta_PaiBan. As a local static it is built on first use, so it can be
// set before a window exists.
std::function<void(QWidget*)>& shiftWindow()
{
    static std::function<void(QWidget*)> open;
    return open;
}

QString shortDate(const QDate& d) { return QLocale().toString(d, QLocale::ShortFormat); }

} // namespace

void Ta_PaiBan::Set_Shift_Window(std::function<void(QWidget*)> open) { shiftWindow() = std::move(open); }

Ta_PaiBan::Ta_PaiBan(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Ta_PaiBan"));
    setFixedSize(tw(11715), tw(7230));
    Toolbar1 = new core::Indexed_Toolbar(11, {1, 5, 7, 9}, [this](int i) { Toolbar1_ButtonClick(i); }, this);
    Toolbar1->setGeometry(0, 0, width(), 58);
    Toolbar1->setButtonVisible(4, false);
    const QStyle* st = QApplication::style();
    const std::pair<int, QStyle::StandardPixmap> icons[] = {
        {Button_Append, QStyle::SP_FileDialogNewFolder}, {Button_Modify, QStyle::SP_FileDialogDetailedView},
        {Button_Find, QStyle::SP_FileDialogContentsView}, {Button_Shift, QStyle::SP_FileDialogListView},
        {Button_All, QStyle::SP_DialogYesButton}, {Button_Cancel, QStyle::SP_DialogNoButton}};
    for (const auto& [i, icon] : icons) Toolbar1->setButtonIcon(i, st->standardIcon(icon));

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(10, 66, 110, 24);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(124, 66, 50, 24);
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    DTPicker1 = new ui::DatePicker(this);
    DTPicker1->setObjectName(QStringLiteral("DTPicker1"));
    DTPicker1->setCalendarPopup(true);
    DTPicker1->setGeometry(180, 66, 150, 24);
    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(336, 66, 40, 24);
    Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    DTPicker2 = new ui::DatePicker(this);
    DTPicker2->setObjectName(QStringLiteral("DTPicker2"));
    DTPicker2->setCalendarPopup(true);
    DTPicker2->setGeometry(382, 66, 150, 24);

    personnel::Staff_Picker_Options o;
    o.tickPreset = QStringLiteral("1");
    o.findPromptEnglish = QStringLiteral("Pls input staff name/No:");
    o.findCaptionEnglish = QStringLiteral("Search Staff");
    o.findButton = Button_Find;
    o.tickAllButton = Button_All;
    o.untickAllButton = Button_Cancel;
    o.treeWidth = tw(3195);
    Picker = new personnel::Staff_Picker(o, this);
    Picker->setGeometry(6, 98, width() - 12, height() - 104);
    // TV_D and Grid1 are the picker's own widgets under shorter names. They live and die with
    // Picker and must not be deleted or replaced through these pointers.
    TV_D = Picker->TV_D;
    Grid1 = Picker->Grid1;
    // Runs last because it writes to the labels, toolbar, dates and picker built above.
    Form_Load();
}

void Ta_PaiBan::Form_Load()
{
    const Texts& t = texts();
    core::Apply_Main_Icon(*this);
    setWindowTitle(u8(t.caption));
    Label1->setText(u8(t.labels[0]));
    Label2->setText(u8(t.labels[1]));
    Label3->setText(u8(t.labels[2]));
    Toolbar1->setCaption(Button_Append, u8(t.append));
    Toolbar1->setCaption(Button_Modify, u8(t.modify));
    Toolbar1->setCaption(Button_Shift, u8(t.shift));
    for (int i : {Button_Find, Button_All, Button_Cancel}) Toolbar1->setCaption(i, Picker->Button_Caption(i));
    const QDate today = core::Now().date();
    const QDate first(today.year(), today.month(), 1);
    DTPicker1->setDate(first);
    // The last day of the month is found as the day before the next first: for February 2024, 1
    // March less one day gives the 29th.
    DTPicker2->setDate(first.addMonths(1).addDays(-1));
    Picker->Load();
}

QDate Ta_PaiBan::From() const { return DTPicker1->date(); }
QDate Ta_PaiBan::To() const { return DTPicker2->date(); }

void Ta_PaiBan::Toolbar1_ButtonClick(int index)
{
    // The find, tick-all and untick-all positions were given to the picker in its options. A true
    // result means it has dealt with the press, so the switch below handles just this window's own
    // commands.
    if (Picker->Toolbar_Button(index)) return;
    switch (index) {
    case Button_Append: core::Guarded(this, [&] { Append(); }); break;
    case Button_Modify: core::Guarded(this, [&] { Search_Modify(); }); break;
    case Button_Shift: core::Guarded(this, [&] { Shift(); }); break;
    default: break;
    }
}

bool Ta_PaiBan::Check_Select(int& count)
{
    const Texts& t = texts();
    count = 0;
    // Equal dates pass, which makes a range of one day valid.
    if (To() < From()) {
        ui::prompts().message(u8(t.dateWrong), ui::Icon::Warning, ui::Buttons::Ok, this);
        DTPicker1->setFocus();
        return false;
    }
    // Counts the entries of Picked() with any repeats, while TA_PaiBan_Add::Generate takes an
    // employee once.
    count = static_cast<int>(Picker->Picked().size());
    if (count > 0) return true;
    ui::prompts().message(u8(t.noStaff), ui::Icon::Warning, ui::Buttons::Ok, this);
    return false;
}

void Ta_PaiBan::Append()
{
    int count = 0;
    if (!Check_Select(count)) return;
    const Texts& t = texts();
    // The labels are filled once, before the modal call. The window itself reads the range again
    // from this host when it saves.
    TA_PaiBan_Add w(*this, this);
    w.Label1->setText(u8(t.amount) + QString::number(count));
    w.Label2->setText(u8(t.range[0]) + shortDate(From()) + u8(t.range[1]) + shortDate(To()));
    ui::prompts().showModal(w);
}

void Ta_PaiBan::Search_Modify()
{
    const QDate from = From(), to = To();
    // The year is compared too, or January 2024 to January 2025 would pass as one month. This test
    // precedes Check_Select, so 5 March to 20 February gets the one-month message, while 20 March
    // to 5 March gets the wrong-date one.
    if (from.year() != to.year() || from.month() != to.month()) {
        ui::prompts().message(u8(texts().oneMonth), ui::Icon::Warning, ui::Buttons::Ok, this);
        return;
    }
    int count = 0;
    if (!Check_Select(count)) return;
    TA_PaiBan_Up w(*this, this);
    ui::prompts().showModal(w);
}

void Ta_PaiBan::Shift()
{
    // The shift window has a right of its own; the schedule right alone must not open it.
    const QString key = QStringLiteral("C_1_3");
    if (!core::Menu_Power(key)) {
        ui::prompts().message(core::Refusal_Text(key, core::state().Language_No), ui::Icon::Warning, ui::Buttons::Ok, this);
        return;
    }
    // Calling an empty std::function throws, so without a registered opener the press does
    // nothing.
    if (shiftWindow()) shiftWindow()(this);
}

} // namespace tessaly::setup
