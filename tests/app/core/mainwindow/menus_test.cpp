// The popups as data: rows by language, operator rights and database kind; refusal texts.

#include "app/core/mainwindow/menus.h"

#include <gtest/gtest.h>
#include <set>

using namespace tessaly::core;

namespace {

// Trailing blanks are part of a caption and count in every comparison. Spelled as a number they
// can be checked: blanks(3) is three spaces, hard to count inside a literal.
QString blanks(int n) { return QString(n, QLatin1Char(' ')); }

// One letter per row: T a text entry, H a guarded entry drawn as a separator that keeps its
// caption and icon, P a plain separator (no caption, icon 0).
std::string shape(const std::vector<Menu_Row>& rows)
{
    // The letters keep the order of the rows, so one string comparison checks the number of rows,
    // the kind of each and its position. A separator with either a caption or a nonzero icon
    // counts as H, not P.
    std::string s;
    for (const Menu_Row& r : rows) s += !r.bSeperator ? 'T' : (r.Text.isEmpty() && r.IconNum == 0 ? 'P' : 'H');
    return s;
}

struct RowsCase {
    const char* name;
    int popup;
    qint32 language;
    // Popup_Rows never sees this set. It only gets a callback that answers whether a key must be
    // hidden.
    std::set<QString> granted; // keys the operator holds; "*" every key (grade 0)
    // The kind is matched exactly: "Access" with a capital gives the same rows as "sql".
    const char* dbKind;
    // Matters only together with the kind "access": a local path with "sql" still loses the three
    // database entries.
    bool accLocal;
    const char* shape;
};

class PopupRowsTest : public ::testing::TestWithParam<RowsCase> {};

TEST_P(PopupRowsTest, RowsFollowRightsAndDatabaseKind)
{
    const RowsCase& c = GetParam();
    std::vector<QString> asked;
    // The callback answers the reverse of a grant: true means hide. It also records each key, so
    // the loop at the end can show that entries without a key were never put to the rights test.
    auto hide = [&](const QString& key) {
        asked.push_back(key);
        return !(c.granted.count(QStringLiteral("*")) || c.granted.count(key));
    };
    const auto rows = Popup_Rows(c.popup, c.language, hide, QString::fromLatin1(c.dbKind), c.accLocal);
    EXPECT_EQ(shape(rows), c.shape);
    // Only guarded entries are asked about, never Password Set, Exit or separators.
    for (const QString& k : asked) EXPECT_FALSE(k.isEmpty());
}

const std::set<QString> kAll{QStringLiteral("*")};
const std::set<QString> kNone{};
// In the System popup these keys give TPHTPHTTPHHPT: A_1_1 opens row 1, A_1_4 and A_1_5 open rows
// 7 and 8, and the remaining guarded rows turn to H. Rows 4 and 13 stay T because they have no
// key. The single entry of popup 5 is not covered by the set, hence its H.
const std::set<QString> kSome{QStringLiteral("A_1_1"), QStringLiteral("A_1_4"), QStringLiteral("A_1_5"),
                              QStringLiteral("B_1_3"), QStringLiteral("C_1_6"), QStringLiteral("E_1_1")};

// The database kind outranks the rights. In empty_kind_grade1 the operator holds A_1_4 and A_1_5,
// yet rows 7 and 8 are P instead of T, and row 6 is P where a mere denial would give H. An unknown
// popup number yields no rows at all.
INSTANTIATE_TEST_SUITE_P(
    Table, PopupRowsTest,
    ::testing::Values(
        RowsCase{"grade0_access_sys", 0, 1, kAll, "access", true, "TPTTPTTTPTTPT"},
        RowsCase{"grade0_access_hr", 1, 0, kAll, "access", true, "TPTT"},
        RowsCase{"grade0_ta", 2, 1, kAll, "access", true, "TTPTTPTT"},
        RowsCase{"grade0_exception", 3, 0, kAll, "access", true, "TPTPT"},
        RowsCase{"grade0_connection", 4, 1, kAll, "sql", false, "T"},
        RowsCase{"grade0_screen", 5, 1, kAll, "sql", false, "T"},
        RowsCase{"grade1_some_sys", 0, 1, kSome, "access", true, "TPHTPHTTPHHPT"},
        RowsCase{"grade1_some_hr", 1, 0, kSome, "access", true, "HPHT"},
        RowsCase{"grade1_some_ta", 2, 0, kSome, "access", true, "HHPHHPHT"},
        RowsCase{"grade1_some_screen", 5, 0, kSome, "access", true, "H"},
        RowsCase{"grade1_none_sys", 0, 0, kNone, "access", true, "HPHTPHHHPHHPT"},
        RowsCase{"sql_server", 0, 1, kAll, "sql", false, "TPTTPPPPPTTPT"},
        RowsCase{"sql_even_if_local", 0, 1, kAll, "sql", true, "TPTTPPPPPTTPT"},
        RowsCase{"network_access", 0, 0, kAll, "access", false, "TPTTPPPPPTTPT"},
        RowsCase{"capital_access", 0, 0, kAll, "Access", true, "TPTTPPPPPTTPT"},
        RowsCase{"empty_kind_grade1", 0, 0, kSome, "", false, "TPHTPPPPPHHPT"},
        RowsCase{"unknown_popup", 6, 0, kAll, "access", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PopupRows, CaptionsCarryTheirBlanksInBothLanguages)
{
    // Returning false hides nothing, so each guarded row keeps its text form.
    auto all = [](const QString&) { return false; };
    const auto en = Popup_Rows(0, 1, all, QStringLiteral("access"), true);
    ASSERT_EQ(en.size(), 13u);
    // The captions are not padded to one common length: this one has 23 + 3 = 26 characters,
    // Password Set has 12 + 10 = 22. Each count therefore has to be kept caption by caption.
    EXPECT_EQ(en[0], (Menu_Row{1, QStringLiteral("Set Database Connection") + blanks(3), false}));
    EXPECT_EQ(en[3], (Menu_Row{0, QStringLiteral("Password Set") + blanks(10), false}));
    EXPECT_EQ(en[5], (Menu_Row{3, QStringLiteral("Backup Database") + blanks(7), false}));
    EXPECT_EQ(en[12], (Menu_Row{5, QStringLiteral("Exit System") + blanks(15), false}));
    const auto zh = Popup_Rows(0, 0, all, QStringLiteral("access"), true);
    EXPECT_EQ(zh[0].Text, QStringLiteral("设置数据库连接") + blanks(10));
    EXPECT_EQ(zh[7].Text, QStringLiteral("压缩和修复数据库") + blanks(8));
    EXPECT_EQ(zh[12].Text, QStringLiteral("退出系统") + blanks(16));
    // The kind is left empty and the path not local on purpose: outside the System popup neither
    // changes the rows, so these entries still come out as text.
    const auto ta = Popup_Rows(2, 1, all, {}, false);
    EXPECT_EQ(ta[7], (Menu_Row{9, QStringLiteral("Attendance Stat Report "), false}));
    const auto yc = Popup_Rows(3, 0, all, {}, false);
    EXPECT_EQ(yc[0], (Menu_Row{11, QStringLiteral("员工公出/请假") + blanks(16), false}));
    EXPECT_EQ(yc[2], (Menu_Row{12, QStringLiteral("忘记签到/签退处理") + blanks(12), false}));
    EXPECT_EQ(Popup_Rows(4, 1, all, {}, false)[0], (Menu_Row{15, QStringLiteral("Connect To Terminal   "), false}));
    EXPECT_EQ(Popup_Rows(5, 0, all, {}, false)[0], (Menu_Row{14, QStringLiteral("考勤屏") + blanks(8), false}));
}

TEST(PopupRows, DeniedEntryKeepsCaptionAndIconAndLaterPositionsStay)
{
    // Only Backup Database is denied. The rows after it must not move up, because a click is
    // dispatched by position.
    auto noBackup = [](const QString& k) { return k == QLatin1String("A_1_3"); };
    const auto rows = Popup_Rows(0, 1, noBackup, QStringLiteral("access"), true);
    EXPECT_EQ(rows[5], (Menu_Row{3, QStringLiteral("Backup Database") + blanks(7), true}));
    EXPECT_EQ(rows[6].Text, QStringLiteral("Recover Database") + blanks(6));
    EXPECT_EQ(rows[9].Text, QStringLiteral("Clear Obsolete Data") + blanks(7));
    // Without a database on a local access path, three plain separators and Clear stays 10th.
    const auto sql = Popup_Rows(0, 1, noBackup, QStringLiteral("sql"), false);
    for (int i : {5, 6, 7}) EXPECT_EQ(sql[i], (Menu_Row{0, QString(), true})) << i;
    EXPECT_EQ(sql[9].Text, QStringLiteral("Clear Obsolete Data") + blanks(7));
    // A right test that cannot run refuses: every guarded entry becomes a separator.
    const auto untested = Popup_Rows(1, 1, {}, QStringLiteral("access"), true);
    // Row 2 stays P, since a plain separator has no right to refuse.
    EXPECT_EQ(shape(untested), "HPHH");
}

TEST(MenuData, EveryGuardedEntryHasItsRefusalAndShortcutsShareThem)
{
    // Counted so that the loop cannot pass by finding no keys.
    int guarded = 0;
    for (const Menu_Entry_Def& e : Menu_Entries()) {
        const QString key = QString::fromLatin1(e.key);
        if (key.isEmpty()) continue;
        ++guarded;
        // The Chinese refusal quotes the caption without the blanks that pad it in the menu. The
        // English one is the same for every entry.
        EXPECT_EQ(Refusal_Text(key, 0), QStringLiteral("你没有使用 [ ") + QString::fromUtf8(e.zh) + QStringLiteral(" ] 的权限!"));
        EXPECT_EQ(Refusal_Text(key, 1), QStringLiteral("Right Limited!"));
        EXPECT_NE(QString::fromLatin1(e.opens), QString()) << e.key;
    }
    // The T rows with all rights granted, less Password Set and Exit: 7 + 3 + 6 + 3 + 1 + 1 for
    // popups 0 to 5. A new guarded entry changes this number.
    EXPECT_EQ(guarded, 21);
    EXPECT_EQ(Refusal_Text(QStringLiteral("A_1_1"), 0), QStringLiteral("你没有使用 [ 设置数据库连接 ] 的权限!"));
    for (const Shortcut_Def& s : Shortcuts()) {
        const Menu_Entry_Def* owner = nullptr;
        for (const Menu_Entry_Def& e : Menu_Entries())
            if (QLatin1String(e.key) == QLatin1String(s.key)) owner = &e;
        // Must stop the test here, because owner is dereferenced next.
        ASSERT_NE(owner, nullptr) << s.key;
        // A shortcut and the menu entry with the same key have to open the same window, or one
        // right would guard two different things.
        EXPECT_STREQ(owner->opens, s.opens);
    }
}

TEST(MenuData, PopupNamesCompareExactlyAndPositionsWithoutEntryAreEmpty)
{
    EXPECT_EQ(Popup_Of_Name(QStringLiteral("Menu_Main_0")), 0);
    EXPECT_EQ(Popup_Of_Name(QStringLiteral("Menu_Main_5")), 5);
    EXPECT_EQ(Popup_Of_Name(QStringLiteral("menu_main_0")), -1);
    EXPECT_EQ(Popup_Of_Name(QStringLiteral("Menu_Main_0 ")), -1);
    // Positions count from 1 and include separators, so popup 0 runs from 1 to 13: both 14 and 0
    // fall outside.
    EXPECT_EQ(Find_Entry(0, 14), nullptr);
    EXPECT_EQ(Find_Entry(0, 0), nullptr);
    EXPECT_EQ(Find_Entry(4, 2), nullptr);
    ASSERT_NE(Find_Entry(0, 11), nullptr);
    EXPECT_EQ(Find_Entry(0, 11)->kind, Menu_Kind::Initialize);
    EXPECT_EQ(Menu_Text_Of(Menu_Text::Init_Q2, 1), QStringLiteral("Initialization system will clear all log, Initialize now?"));
    EXPECT_EQ(Menu_Text_Of(Menu_Text::Exit_Question, 0), QStringLiteral("确定要退出本程序吗?"));
}

} // namespace
