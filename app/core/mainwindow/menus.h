#pragma once
// The six popup menus of the main window and its six shortcut labels, as data: each entry's
// position, right key, captions with their trailing blanks, icon and what it opens; and the
// pure function that turns a popup into the rows the popup menu draws.
//
//   auto rows = Popup_Rows(0, state().Language_No, [](const QString& k) { return Menu_Hide(k); },
//                          state().DB_Kind, state().Acc_Local);
//   for (const Menu_Row& r : rows) menu.AddItem(r.IconNum, r.Text, false, r.bSeperator);

#include <QString>
#include <functional>
#include <span>
#include <vector>

namespace tessaly::core {

// What a popup entry or shortcut does once its right is granted.
enum class Menu_Kind {
    Separator,  // a plain separator row
    Window,     // opens the window named by `opens`, modally
    Backup,     // repaint, then the operation named by `opens`; no question
    Recover,    // two questions, repaint, then the operation
    Compress,   // two questions, repaint, then the operation
    Initialize, // password, two questions, repaint, then the operation
    Exit,       // the Exit label's handling
};

struct Menu_Entry_Def {
    int popup;          // 0 to 5
    int pos;            // from 1, separators counted
    const char* key;    // right key; "" for none
    const char* zh;     // Chinese caption without its blanks
    int zhBlanks;
    const char* en;     // English caption without its blanks
    int enBlanks;
    int icon;           // index into CD_Tu_Biao_1; 0 none
    Menu_Kind kind;
    const char* opens;  // registry name of the window or operation; "" for none
};

struct Popup_Def {
    int index;
    const char* zhLabel;
    const char* enLabel;
    const char* name;    // "Menu_Main_0" ..
    const char* method;  // "Menu_Sys" ..
    int leftTwips;       // offset of the popup's left from the main window's left
};

struct Shortcut_Def {
    int index;
    const char* zh;
    const char* en;
    const char* key;
    const char* opens;
};

// Top of every popup below the main window's top, in twips.
inline constexpr int kPopupTopTwips = 1170;

std::span<const Menu_Entry_Def> Menu_Entries();
std::span<const Popup_Def> Popups();
std::span<const Shortcut_Def> Shortcuts();

// The entry at a position of a popup, or nullptr when the position names no entry.
const Menu_Entry_Def* Find_Entry(int popup, int pos);
// The popup of a popup name ("Menu_Main_3" -> 3), -1 for any other text (exact comparison).
int Popup_Of_Name(const QString& name);

// A caption in a language (0 Chinese, any other English) with its trailing blanks.
QString Entry_Caption(const Menu_Entry_Def& e, qint32 languageNo);

// One row as the popup menu gets it.
struct Menu_Row {
    qint32 IconNum = 0;
    QString Text;
    bool bSeperator = false;
    bool operator==(const Menu_Row&) const = default;
};

// The rows of popup `popup`: plain separators as separators, unguarded entries as text, a
// guarded entry as a separator (keeping caption and icon) when menuHide(key) answers true.
// Positions 6 to 8 of popup 0 are three plain separators unless dbKind is "access" and
// accLocal. An unknown popup gives no rows.
std::vector<Menu_Row> Popup_Rows(int popup, qint32 languageNo, const std::function<bool(const QString&)>& menuHide,
                                 const QString& dbKind, bool accLocal);

// The refusal of a guarded entry or shortcut: "你没有使用 [ <caption> ] 的权限!" or "Right Limited!".
QString Refusal_Text(const QString& key, qint32 languageNo);

// The questions and password prompt of the System popup.
enum class Menu_Text {
    Recover_Q1,
    Recover_Q2,
    Compress_Q1,
    Compress_Q2,
    Init_Password_Prompt,
    Init_Wrong_Password,
    Init_Q1,
    Init_Q2,
    Exit_Question,
};
QString Menu_Text_Of(Menu_Text which, qint32 languageNo);

} // namespace tessaly::core
