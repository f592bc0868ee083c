// The punch browser on both engines: its filters as one table over a small punch fixture, the
// shown texts and order, and the text export's bytes, appending and failures.

#include "app/records/ta_record.h"
#include "records_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeEdit>

using namespace tessaly;
using namespace tessaly::records;
using tessaly::testing::RecordsTest;

namespace {

// Fills the punch table once per test and gives each punch a short label, so the filter table can
// state its results as "p1,p2" instead of whole rows.
class BrowserTest : public RecordsTest {
protected:
    void SetUp() override
    {
        RecordsTest::SetUp();
        struct Punch {
            const char* label;
            qint64 who;
            int code, terminal;
            const char* at;
            int inOut, mode, manual, type, other;
        };
        // Each punch stands for one reason to be shown or left out. p4 is a day early and p5
        // differs only in its last flag. p7 is Cid's but carries Ann's number 1234, so a filter by
        // number instead of by person would show. p8 and p9 have the person -1, belonging to
        // nobody registered.
        const Punch punches[] = {
            {"p1", ann, 1234, 7, "2024-01-05 08:01:00", 1, 0, 0, 1, 0},
            {"p2", ann, 1234, 0, "2024-01-05 12:00:00", 2, 0, 1, 2, 0},
            {"p3", ann, 1234, 3, "2024-01-05 17:30:00", 3, 10, 0, 0, 0},
            {"p4", ann, 1234, 3, "2024-01-04 17:30:00", 1, 0, 0, 1, 0},
            {"p5", ann, 1234, 3, "2024-01-05 10:00:00", 1, 0, 0, 1, 1},
            {"p6", bob, 77, 3, "2024-01-05 07:00:00", 1, 11, 0, 7, 0},
            {"p7", cid, 1234, 3, "2024-01-05 09:00:00", 1, 0, 0, 1, 0},
            {"p8", -1, 4321, 3, "2024-01-05 06:00:00", 2, 0, 0, 0, 0},
            {"p9", -1, 999, 0, "2024-01-05 11:00:00", 1, 0, 1, 0, 0},
        };
        for (const Punch& p : punches) {
            c().execute("INSERT INTO TA_Record_Info (Mach_Name, Per_ID, Per_Code, Date_Time, In_Out, FP_Mode, R_Qian, "
                        "R_Qian_Type, TA_OR_AT, R_State) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0)",
                        {p.terminal, p.who, p.code, p.at, p.inOut, p.mode, p.manual, p.type, p.other});
            // The stored time is the key to the label, so no two punches may share one; a second
            // would take over the first one's label.
            label[p.at] = p.label;
        }
    }
    // The view's rows as the fixture's labels, found by the stored time each row keeps.
    QString labels(const TA_Record_View& v)
    {
        QStringList out;
        // Uses the value kept behind the cell, not its text, which changes with language and
        // locale. A time the fixture does not know gives "?".
        for (int r = 1; r < v.Grid1->rows(); ++r) out << label.value(v.Grid1->cellData(r, 5), "?");
        return out.join(",");
    }
    QByteArray exportTo(TA_Record_View& v, const std::optional<QString>& name, bool readBack = true)
    {
        prompts.clear();
        prompts.answerFile(name);
        v.Toolbar1_ButtonClick(4);
        if (!readBack) return {};
        QFile f(name.value_or(QString()) + ".txt");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    QMap<QString, QString> label;
};

INSTANTIATE_TEST_SUITE_P(Engines, BrowserTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

// One line of the filter table: what to change in a window that is otherwise at its defaults, and
// the labels then expected, in order.
struct Filter {
    const char* name;
    std::function<void(TA_Record&)> set;
    const char* expected;
};

} // namespace

TEST_P(BrowserTest, FiltersSelectThePunchesOfTheTickedThenTheUnregistered)
{
    // Bob is ticked before Ann, yet her punches come first, and the unregistered follow at the end
    // although p8 is the earliest of the day. The time range includes both ends: p1 at 08:01 and
    // p2 at 12:00 stay. The state list is one ahead of the stored type, so type 7 of p6 is found
    // at index 8.
    const Filter filters[] = {
        {"defaults", [](TA_Record&) {}, "p1,p2,p3,p6,p8,p9"},
        {"from after to", [](TA_Record& w) { w.DTPicker1->setDate(QDate(2024, 1, 6)); }, ""},
        {"from yesterday", [](TA_Record& w) { w.DTPicker1->setDate(QDate(2024, 1, 4)); }, "p4,p1,p2,p3,p6,p8,p9"},
        {"time range", [](TA_Record& w) { w.DTPicker3->setTime(QTime(8, 1)); w.DTPicker4->setTime(QTime(12, 0)); }, "p1,p2,p9"},
        {"terminal 3", [](TA_Record& w) { w.Combo1->setCurrentIndex(3); }, "p3,p6,p8"},
        {"mode Finger", [](TA_Record& w) { w.Combo2->setCurrentIndex(4); }, "p1,p2,p8,p9"},
        {"mode Out", [](TA_Record& w) { w.Combo2->setCurrentIndex(3); }, "p2,p8"},
        {"mode None", [](TA_Record& w) { w.Combo2->setCurrentIndex(1); }, ""},
        {"manual off", [](TA_Record& w) { w.Check1->setChecked(false); }, "p1,p3,p6,p8"},
        {"unregistered off", [](TA_Record& w) { w.Check2->setChecked(false); }, "p1,p2,p3,p6"},
        {"state None", [](TA_Record& w) { w.Combo3->setCurrentIndex(1); }, "p3,p8,p9"},
        {"state Late", [](TA_Record& w) { w.Combo3->setCurrentIndex(8); }, "p6"},
        {"by Per_ID", [this](TA_Record& w) { tick(w, {"Cid", "Ann"}); (void)this; }, "p1,p2,p3,p7,p8,p9"},
    };
    for (const Filter& f : filters) {
        SCOPED_TRACE(f.name);
        // A fresh window per filter keeps one setting from leaking into the next.
        TA_Record w;
        tick(w, {"Bob", "Ann"});
        // Runs after the ticks, so a filter may replace them: ticking Cid and Ann there also
        // removes Bob, and p6 with him.
        f.set(w);
        // The view takes its filters from the window when it is built, so they must be set before
        // this line.
        TA_Record_View v(w);
        EXPECT_EQ(labels(v), f.expected);
    }
}

TEST_P(BrowserTest, RowsShowTheCodesInTheCurrentLanguage)
{
    TA_Record w;
    EXPECT_EQ(w.Combo1->count(), 256);
    EXPECT_EQ(w.Combo3->itemText(11), "OT Early");
    // The default end of the time range includes the last second of the day.
    EXPECT_EQ(w.DTPicker4->time(), QTime(23, 59, 59));
    prompts.clear();
    // Nobody is ticked yet, so asking for the view only brings up the message.
    w.Toolbar1_ButtonClick(2);
    EXPECT_EQ(prompts.messages(), QStringList{"Please select staff."});
    tick(w, {"Ann"});
    w.Check2->setChecked(true);
    TA_Record_View v(w);
    // The manual punch p2 shows PC-Sign in place of a terminal. For an unregistered punch that
    // column says "No register", even for p9, which was also entered by hand. Type 0 and the
    // in/out code 3 of p3 have no text and stay empty.
    EXPECT_EQ(rows(*v.Grid1, 1, 8),
              (QStringList{"Ann|1234|Head|7|05/01/2024 08:01:00|Clock-In|In|Finger",
                           "Ann|1234|Head|PC-Sign|05/01/2024 12:00:00|Clock-Out|Out|Finger",
                           "Ann|1234|Head|3|05/01/2024 17:30:00|||Password",
                           "|4321||No register|05/01/2024 06:00:00||Out|Finger", "|999||No register|05/01/2024 11:00:00||In|Finger"}));
    EXPECT_EQ(v.Print_Header(), "Acme Works  --  Staff attendance Record");

    chinese();
    TA_Record zh;
    tick(zh, {"Bob"});
    zh.Check2->setChecked(false);
    TA_Record_View z(zh);
    EXPECT_EQ(rows(*z.Grid1, 4, 8), QStringList{u8"3|05/01/2024 07:00:00|迟到|进入|卡"});
    EXPECT_EQ(z.Print_Header(), u8"Acme Works    ------    员工出勤记录");
}

TEST_P(BrowserTest, ExportWritesTheStoredValuesAndAppends)
{
    QTemporaryDir dir;
    TA_Record w;
    tick(w, {"Ann"});
    TA_Record_View v(w);
    // Terminal and number are padded with zeros to 3 and 10 digits, and the in/out code 3 of p3 is
    // written as 0. The unregistered lines start with 000, p8 included, although it was stored
    // with terminal 3.
    const QByteArray once = "007 0000001234 2024-01-05 08:01:00 1\r\n"
                            "000 0000001234 2024-01-05 12:00:00 2\r\n"
                            "003 0000001234 2024-01-05 17:30:00 0\r\n"
                            "000 0000004321 2024-01-05 06:00:00 2\r\n"
                            "000 0000000999 2024-01-05 11:00:00 1\r\n";
    EXPECT_EQ(exportTo(v, dir.filePath("punches")), once);
    EXPECT_EQ(prompts.messages(), QStringList{"Export successfully!"});
    EXPECT_EQ(lastIcon(), ui::Icon::Information);
    EXPECT_EQ(exportTo(v, dir.filePath("punches")), once + once);
    EXPECT_EQ(exportTo(v, dir.filePath("b.txt")), once);
    // The extension is added even when the name already ends in it.
    EXPECT_TRUE(QFile::exists(dir.filePath("b.txt.txt")));

    // Cancelled: nothing; an empty name: the warning.
    EXPECT_EQ(exportTo(v, std::nullopt), "<none>");
    EXPECT_TRUE(prompts.messages().isEmpty());
    exportTo(v, QString());
    EXPECT_EQ(prompts.messages(), QStringList{"Please select path!"});
    EXPECT_EQ(lastIcon(), ui::Icon::Warning);
}

TEST_P(BrowserTest, ExportOfAnEmptyViewKeepsTheFileAndSucceeds)
{
    QTemporaryDir dir;
    QFile keep(dir.filePath("old.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("kept\r\n");
    keep.close();
    TA_Record w;
    tick(w, {"Ann"});
    // The end date stays on the 5th, so starting on the 6th leaves nothing to show.
    w.DTPicker1->setDate(QDate(2024, 1, 6));
    TA_Record_View v(w);
    ASSERT_EQ(v.Grid1->rows(), 1);
    // An export without rows opens the file for appending and must not cut off what is there.
    EXPECT_EQ(exportTo(v, dir.filePath("old")), "kept\r\n");
    EXPECT_EQ(prompts.messages(), QStringList{"Export successfully!"});
    EXPECT_EQ(exportTo(v, dir.filePath("new")), "");
    EXPECT_EQ(prompts.messages(), QStringList{"Export successfully!"});
}

TEST_P(BrowserTest, ExportFailuresAreReportedAndNeverAsSuccess)
{
    QTemporaryDir dir;
    // An ordinary file used as a folder: "plain/x.txt" cannot be opened at all.
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // /dev/full can be opened but refuses each write as if the disk were full. This covers a
    // failure after the file is open, which might only show once buffered data is written out.
    ASSERT_TRUE(QFile::link("/dev/full", dir.filePath("full.txt")));
    TA_Record w;
    tick(w, {"Ann"});
    TA_Record_View v(w);
    for (const QString& name : {dir.filePath("plain/x"), dir.filePath("full")}) {
        SCOPED_TRACE(name.toStdString());
        exportTo(v, name, false); // /dev/full reads zeros without end
        // Exactly one message, so a success note cannot follow the error.
        ASSERT_EQ(prompts.messages().size(), 1);
        EXPECT_EQ(lastIcon(), ui::Icon::Critical);
        EXPECT_TRUE(prompts.messages().front().contains(name)) << prompts.messages().front().toStdString();
        // The shared file number must be back at 0 after either failure.
        EXPECT_EQ(core::state().Txt_File_No, 0);
    }
}

TEST_P(BrowserTest, ALocaleWhoseShortFormsDropCenturyAndSecondsStillExportsThem)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The test only means something if this locale really drops the century and the seconds, so it
    // stops here when the locale data says otherwise.
    ASSERT_FALSE(QLocale().dateFormat(QLocale::ShortFormat).contains("yyyy"));
    ASSERT_FALSE(QLocale().timeFormat(QLocale::ShortFormat).contains("s"));
    QTemporaryDir dir;
    TA_Record w;
    tick(w, {"Bob"});
    w.Check2->setChecked(false);
    TA_Record_View v(w);
    // The view shows the locale's forms (the blank before AM differs between locale data versions).
    EXPECT_TRUE(v.Grid1->text(1, 5).startsWith("1/5/24 7:00:00")) << v.Grid1->text(1, 5).toStdString();
    // The file gets the stored time in its fixed form, whatever the view shows.
    EXPECT_EQ(exportTo(v, dir.filePath("us")), "003 0000000077 2024-01-05 07:00:00 1\r\n");
}

// The widths 3 and 10 are minimums: terminal 1234 and an eleven-digit number are written whole,
// never cut. Only the in/out codes 1 and 2 are kept here, 3 becomes 0. The line comes without its
// line end, which the export adds.
TEST(PunchTxtLine, PadsShortNumbersAndWritesLongOnesWhole)
{
    EXPECT_EQ(records::Punch_Txt_Line(7, "1234", "2024-01-05 08:01:00", 1), "007 0000001234 2024-01-05 08:01:00 1");
    EXPECT_EQ(records::Punch_Txt_Line(1234, "12345678901", "2024-01-05 08:01:00", 2), "1234 12345678901 2024-01-05 08:01:00 2");
    EXPECT_EQ(records::Punch_Txt_Line(0, "0", "2024-01-05 08:01:00", 3), "000 0000000000 2024-01-05 08:01:00 0");
}
