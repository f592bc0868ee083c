// The enrollment window against the simulated terminals: uploads into HR_Personnel, downloads
// with names, deletes on the terminal and in the database, the run's messages and its failure
// paths (lost link, refusals, a stored template too short), on both engines.

#include "app/core/terminal_guard.h"
#include "app/core/window_helpers.h"
#include "app/personnel/staff_picker.h"
#include "app/terminals/fg_manage.h"
#include "app/terminals/fg_mach.h"
#include "app/terminals/packed_template.h"
#include "app/terminals/register_windows.h"
#include "components/tq742e/CTQ742ECtrl.h"
#include "tessaly/components/conversions.h"
#include "tessaly/grid/flex_grid.h"
#include "terminals_test_support.h"
#include "tests/support/message_shot.h"
#include "window_shots.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <limits>

using namespace tessaly;
using namespace tessaly::terminals;
using tessaly::testing::TerminalsTest;

namespace {

// Command bytes as the simulator's transcript reports them and as addFault() matches them, so the
// same constant serves to provoke a failure and to check what was sent. The runs bracket their
// work with kEnable to lock and unlock the keypad, which is why several tests filter it out.
constexpr int kEnable = 0x81, kReadEnroll = 0x91, kCommit = 0x92, kDelete = 0x93, kName = 0xC8;
constexpr qint32 kMin = std::numeric_limits<qint32>::min();

// The template elements the tests send round: negative ones and the smallest value included.
std::vector<qint32> sampleElements()
{
    // Every third element is negative: element 3 is -(3 * 7919 + 13) = -23770, while element 4 is
    // +31689. A later test relies on element 3 being below zero to show that the sign survives the
    // journey.
    std::vector<qint32> e(kTemplateElements);
    for (int i = 0; i < kTemplateElements; ++i) e[static_cast<size_t>(i)] = (i % 3 == 0 ? -1 : 1) * (i * 7919 + 13);
    // The smallest qint32 has no positive counterpart, so code that takes an absolute value while
    // packing or unpacking would lose it. The largest value and zero sit next to it as the other
    // two limits.
    e[100] = kMin;
    e[101] = std::numeric_limits<qint32>::max();
    e[102] = 0;
    return e;
}

// Fixture joining the three sides a run touches: rows in HR_Personnel, enrollments in the
// simulated terminals and the ticks in the window. A test puts data on one side with staff() or
// enroll(), opens window(), ticks with choose(), presses a toolbar button and then reads the other
// side back. Staff or terminals changed between window() and the button play the part of another
// station.
class FgManageTest : public TerminalsTest {
protected:
    void TearDown() override
    {
        // The control made by useTQ742E() holds plain pointers to ownLinks and clock. ownLinks
        // belongs to this class and is destroyed before the base class members, so the control
        // must go first. The test for null covers a setup that ended before main existed.
        if (main) main->TQ742E1.reset();
        TerminalsTest::TearDown();
    }
    qint32 staff(const QString& name, int code)
    {
        // Be_Power 0 marks an employee as present; the tests set it to 1 to play a deletion, since
        // the row itself stays.
        c().execute("INSERT INTO HR_Personnel (Dept_ID, Dept_Name, Per_Name, Per_Code, Be_Power) VALUES (0, 'Works', ?, ?, 0)",
                    {name, code});
        // The highest ID is the row just inserted, because nothing else inserts staff between the
        // two statements.
        return number("SELECT MAX(ID) AS N FROM HR_Personnel");
    }
    // The raw record a terminal keeps for a fingerprint whose elements the host sees as given.
    static sim::Bytes rawFinger(std::vector<qint32> elements, int enroll, int backup, int privilege)
    {
        // Elements go in as little-endian bytes: -13 is 0xFFFFFFF3 and becomes F3 FF FF FF. The
        // casts to unsigned keep the shifts well defined for negative values. elements must hold
        // at least kSize / 4 entries, or the loop reads past its end.
        sim::Bytes raw(components::enroll_template::kSize, 0);
        for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(static_cast<uint32_t>(elements[i / 4]) >> (8 * (i % 4)));
        // Scrambling comes before the header is written, so bytes 1 to 7 stay in the clear.
        // Swapping the two steps would scramble the privilege, the kind and the staff number as
        // well.
        components::scrambleTemplate(raw);
        raw[1] = static_cast<uint8_t>(privilege);
        raw[2] = 0;
        raw[3] = static_cast<uint8_t>(backup);
        // The staff number fills bytes 4 to 7, lowest byte first: 101 becomes 65 00 00 00. With
        // bytes 1 to 3 this replaces parts of elements 0 and 1, so a comparison with the original
        // elements has to start at element 2.
        for (int k = 0; k < 4; ++k) raw[4 + static_cast<size_t>(k)] = static_cast<uint8_t>(static_cast<uint32_t>(enroll) >> (8 * k));
        return raw;
    }
    static sim::Bytes rawNumber(int enroll, int number, int privilege)
    {
        // Password and card records come from the components' own block builder, in its wide form,
        // instead of being laid out by hand as in rawFinger().
        const auto block = components::PasswordCardBlock::build(privilege, enroll, number, components::EnrollForm::Wide);
        return sim::Bytes(block.begin(), block.end());
    }
    void enroll(int machine, int enroll, int backup, sim::Bytes data, int privilege)
    {
        // The key is the staff number with the kind: 0 to 2 for the fingers stored in FP_1 to
        // FP_3, 10 for the password and 11 for the card. An enrollment already under that key is
        // replaced.
        terminals.with(static_cast<uint8_t>(machine), [&](sim::tq710b::Model& m) {
            m.enrollments[{enroll, backup}] = sim::tq710b::Enrollment{data, true, privilege};
        });
    }
    std::optional<sim::Bytes> stored(int machine, int enroll, int backup)
    {
        // The record is copied out inside the callback, so the result stays usable after the model
        // is released. A missing enrollment gives an empty optional, which lets a test check for
        // presence and content with the same call.
        std::optional<sim::Bytes> out;
        terminals.with(static_cast<uint8_t>(machine), [&](sim::tq710b::Model& m) {
            auto e = m.enrollments.find({enroll, backup});
            if (e != m.enrollments.end()) out = e->second.data;
        });
        return out;
    }
    void useTQ742E()
    {
        // Builds the second control with its own lock directory and link state, apart from those
        // of the fixture's first control, while both share the simulated clock.
        components::CTQ742ECtrl::Options o;
        o.lockDirectory = std::filesystem::path(folder.path().toStdString()) / "locks742";
        o.links = &ownLinks;
        o.clock = &clock;
        main->TQ742E1 = std::make_shared<components::CTQ742ECtrl>(o);
    }
    std::unique_ptr<Fg_Manage> window(qint32 machId) { return std::make_unique<Fg_Manage>(*main, machId); }
    // Ticks the rows of those staff numbers and only the boxes given (1..6).
    void choose(Fg_Manage& w, std::initializer_list<int> codes, std::initializer_list<int> boxes)
    {
        // Row 0 is the heading, column 4 the staff number and column 2 the tick. Rows are only
        // ticked here, not unticked: a second call with no codes keeps the earlier choice, and a
        // test that wants nobody ticked must write "0" itself.
        for (int r = 1; r < w.Grid1->rows(); ++r)
            for (int code : codes)
                if (w.Grid1->text(r, 4) == QString::number(code)) w.Grid1->setText(r, 2, "1");
        // Boxes, unlike rows, start afresh on each call, including the two the window ticks when
        // it opens.
        for (auto* box : w.Check) box->setChecked(false);
        // Callers count from 1 and Check from 0, so 6, the name box, is Check[5]. Boxes 1 to 3 are
        // the fingers, 4 the password and 5 the card.
        for (int b : boxes) w.Check[static_cast<size_t>(b - 1)]->setChecked(true);
    }
    int row(Fg_Manage& w, int code)
    {
        for (int r = 1; r < w.Grid1->rows(); ++r)
            if (w.Grid1->text(r, 4) == QString::number(code)) return r;
        // A number not in the list gives 0, the heading row. Reading a cell there returns a
        // heading, so a check for "1" then fails instead of matching another employee.
        return 0;
    }
    std::vector<int> commandsWithout(std::initializer_list<int> skip) const
    {
        // Order and repeats are kept, so two names sent give two entries and back() is the last
        // command that mattered.
        std::vector<int> out;
        for (int cmd : commands())
            if (std::find(skip.begin(), skip.end(), cmd) == skip.end()) out.push_back(cmd);
        return out;
    }

    legacylinks::LinkState ownLinks;
};

INSTANTIATE_TEST_SUITE_P(Engines, FgManageTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

TEST_P(FgManageTest, OpensWithTheListAndItsKindColumns)
{
    // Ann has a fingerprint with a privilege and a card without one; Bob has nothing. Between them
    // they give the three looks of a kind cell: "1" in red, "1" in the normal colour, and empty.
    const qint32 ann = staff("Ann", 101);
    staff("Bob", 102);
    c().execute("UPDATE HR_Personnel SET FP_1 = 2, FP_Privilige_1 = 3, FP_11 = 1 WHERE ID = ?", {ann});
    const qint32 id = tcpMach(1);
    auto w = window(id);
    EXPECT_EQ(w->windowTitle(), "Fingerprint Management");
    EXPECT_EQ(w->Text1->text(), QString::number(id));
    EXPECT_TRUE(w->Check[0]->isChecked());
    EXPECT_TRUE(w->Check[5]->isChecked());
    EXPECT_FALSE(w->Check[1]->isChecked());
    ASSERT_EQ(w->Grid1->rows(), 3);
    ASSERT_EQ(w->Grid1->cols(), 11);
    const QStringList headings{"", "Select", "Name", "Staff No.", "Dept", "Fingerprint 1", "Fingerprint 2", "Fingerprint 3",
                               "Password", "Card"};
    // The heading list begins with column 1, hence the shift by one; column 0 has no expectation.
    for (int col = 1; col <= 10; ++col) EXPECT_EQ(w->Grid1->text(0, col), headings[col - 1]);
    EXPECT_EQ(w->Grid1->text(1, 3), "Ann");
    // Presence values 2 (FP_1) and 1 (FP_11) are both shown as "1", so the grid text does not tell
    // them apart.
    EXPECT_EQ(w->Grid1->text(1, 6), "1");
    EXPECT_EQ(w->Grid1->text(1, 10), "1");
    EXPECT_EQ(w->Grid1->text(1, 7), "");
    EXPECT_EQ(w->Grid1->data().format(1, 6).fore, qRgb(255, 0, 0));
    EXPECT_FALSE(w->Grid1->data().format(1, 10).hasFore);
    EXPECT_EQ(w->Grid1->columnWidth(1), 0);
    EXPECT_EQ(w->Toolbar1->caption(7), "Search staff");

    // A find of two digits lists the names or staff numbers holding them.
    staff("Cy02x", 555);
    // "02" finds Bob through his staff number 102 and the new employee through his name, although
    // his number is 555. Ann, 101, matches neither way and drops out, leaving the heading and two
    // rows.
    prompts.answerInput("02");
    w->Toolbar1_ButtonClick(7);
    EXPECT_EQ(prompts.last().text, "Pls input staff name/No:");
    ASSERT_EQ(w->Grid1->rows(), 3);
    EXPECT_EQ(w->Grid1->text(1, 3), "Bob");
    EXPECT_EQ(w->Grid1->text(2, 3), "Cy02x");
    // Buttons 12 and 13 write "1" and "0" into the tick column, the same values choose() writes.
    w->Toolbar1_ButtonClick(12);
    EXPECT_EQ(w->Grid1->text(2, 2), "1");
    w->Toolbar1_ButtonClick(13);
    EXPECT_EQ(w->Grid1->text(2, 2), "0");
}

// The terminal the header shows was renumbered after the window opened: nothing reaches a terminal,
// the changed-row text shows and the window closes. A listed employee deleted meanwhile is named
// after a delete in the database. Pictures of both boxes in both languages.
TEST_P(FgManageTest, ARunOverATerminalOrEmployeeChangedSinceTheWindowOpenedIsRefused)
{
    const qint32 ann = staff("Ann", 101);
    staff("Bob", 102);
    const qint32 id = tcpMach(1);
    c().execute("UPDATE HR_Personnel SET FP_1 = 2");
    for (int language : {0, 1}) {
        SCOPED_TRACE(language);
        core::state().Language_No = language;
        // Puts back what the previous language's pass changed, so both passes start with terminal
        // number 1 and with both employees present.
        c().execute("UPDATE Mach_Info SET Mach_Name = 1 WHERE ID = ?", {id});
        c().execute("UPDATE HR_Personnel SET Be_Power = 0");
        prompts.clear();
        auto w = window(id);
        choose(*w, {101, 102}, {1});
        // Shown on purpose: a window that was never shown is not visible either, and the check
        // after the run would then prove nothing.
        w->show();
        c().execute("UPDATE Mach_Info SET Mach_Name = 2 WHERE ID = ?", {id});
        w->Toolbar1_ButtonClick(2);
        EXPECT_EQ(prompts.messages(), QStringList{db::changedRowText()});
        EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
        // Not even a keypad lock went out, so the terminal row is compared before the first
        // command. The transcript is not cleared between the passes, so the second pass vouches
        // for this part of both.
        EXPECT_TRUE(simulator.requests().empty());
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(w->result(), QDialog::Rejected);
        tessaly::testing::Message_Shot(prompts.last().text, prompts.last().icon, prompts.last().buttons,
                                       QString("fg-manage-terminal-changed-box-%1").arg(language));

        prompts.clear();
        // The first window has closed, so the database delete needs a new one. It opens on the
        // renumbered terminal and has no quarrel with it; this time it is the staff row that
        // changes after the list is shown.
        auto again = window(id);
        choose(*again, {101, 102}, {1});
        c().execute("UPDATE HR_Personnel SET Be_Power = 1 WHERE ID = ?", {ann});
        again->Toolbar1_ButtonClick(5);
        const QString named = language == 0
                                  ? QString::fromUtf8("删除数据库指纹完成!\n以下工号的员工在列表显示后已被其他工作站删除,未删除其数据库指纹:101。"
                                                      "请重新显示员工列表后再试!")
                                  : "Deletion done!\nNothing was deleted for staff No. 101: another station deleted them after "
                                    "this list was shown. Please list the staff again and retry.";
        EXPECT_EQ(prompts.messages(), QStringList{named});
        EXPECT_EQ(prompts.last().icon, ui::Icon::Warning);
        // Bob's went; Ann's stays.
        EXPECT_EQ(number("SELECT FP_1 AS N FROM HR_Personnel WHERE ID = ?", {ann}), 2);
        // With Ann's 2 still there, a sum of 2 leaves 0 for Bob, so the employee not deleted was
        // still processed.
        EXPECT_EQ(number("SELECT SUM(FP_1) AS N FROM HR_Personnel"), 2);
        // Gives Bob his fingerprint back, since the next language's pass needs something to delete
        // for him.
        c().execute("UPDATE HR_Personnel SET FP_1 = 2");
        tessaly::testing::Message_Shot(prompts.last().text, prompts.last().icon, prompts.last().buttons,
                                       QString("fg-manage-staff-deleted-box-%1").arg(language));
    }
}

TEST_P(FgManageTest, UploadWritesPresencePrivilegeAndDataOfEveryKind)
{
    const qint32 ann = staff("Ann", 101);
    const qint32 gone = staff("Gone", 102);
    const qint32 id = tcpMach(1);
    const auto elements = sampleElements();
    // Finger 1 is enrolled with privilege 1 in both the raw record and the simulator's own field,
    // the others with 0. Because kind b is stored in column b + 1, the privilege must turn up in
    // FP_Privilige_2.
    for (int b = 0; b < 3; ++b) enroll(1, 101, b, rawFinger(elements, 101, b, b == 1 ? 1 : 0), b == 1 ? 1 : 0);
    enroll(1, 101, 10, rawNumber(101, 4321, 0), 0);
    enroll(1, 101, 11, rawNumber(101, 987654, 0), 0);
    auto w = window(id);
    choose(*w, {101, 102}, {1, 2, 3, 4, 5});
    // Deleted after the list was filled. The terminal holds nothing for 102, so nothing read has
    // to be thrown away and the message stays plain; the next test enrolls the changed employees
    // and gets the longer text.
    c().execute("UPDATE HR_Personnel SET Be_Power = 1 WHERE ID = ?", {gone});
    w->Toolbar1_ButtonClick(2);
    EXPECT_EQ(prompts.messages(), QStringList{"Upload done!"});
    // The progress counts ticked employees, including the one who got nothing.
    EXPECT_EQ(w->Label7->text(), "2/2");
    EXPECT_FALSE(w->Pic_1->isVisible());
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(keypadEnabled(1));

    const db::Recordset rs = c().query("SELECT * FROM HR_Personnel WHERE ID = ?", {ann});
    // An upload writes 2 for presence. The delete in the database puts it back to 0.
    for (const char* k : {"1", "2", "3", "10", "11"}) EXPECT_EQ(rs.number(QString("FP_") + k), 2) << k;
    EXPECT_EQ(rs.number("FP_Privilige_2"), 1);
    EXPECT_EQ(rs.number("FP_Privilige_1"), 0);
    EXPECT_EQ(rs.number("FP_Data_10"), 4321);
    EXPECT_EQ(rs.number("FP_Data_11"), 987654);
    const QByteArray packed = rs.value("FP_Data_3").toByteArray();
    // The size is asserted before unpacking, and the unpacked result before it is dereferenced, so
    // a bad value ends the test here with a clear message.
    ASSERT_EQ(packed.size(), kPackedTemplateSize);
    const auto back = Unpack_Template(packed);
    ASSERT_TRUE(back);
    // Elements 0 and 1 are left out because rawFinger() wrote the header over their eight bytes.
    EXPECT_TRUE(std::equal(back->begin() + 2, back->end(), elements.begin() + 2));
    for (int col = 6; col <= 10; ++col) EXPECT_EQ(w->Grid1->text(row(*w, 101), col), "1") << col;
    // The employee deleted meanwhile got nothing.
    EXPECT_EQ(number("SELECT FP_1 AS N FROM HR_Personnel WHERE ID = ?", {gone}), 0);
}

TEST_P(FgManageTest, EnrollmentsMoveOnlyForEmployeesStillCarryingTheStaffNumberTheListShowed)
{
    struct Language_Case {
        int language;
        const char* upload;
        const char* download;
    };
    const Language_Case languages[] = {
        {1,
         "Upload done!\nNothing was stored for staff No. 102, 103: another station changed or deleted them after this list "
         "was shown. Please list the staff again and retry.",
         "Download done!\nNothing was sent for staff No. 102, 103: another station changed or deleted them after this list "
         "was shown. Please list the staff again and retry."},
        {0, "上传指纹完成!\n以下工号的员工在列表显示后已被其他工作站修改或删除,未保存其数据:102、103。请重新显示员工列表后再试!",
         "下传指纹/姓名完成!\n以下工号的员工在列表显示后已被其他工作站修改或删除,未下传其数据:102、103。请重新显示员工列表后再试!"},
    };
    const qint32 ann = staff("Ann", 101);
    const qint32 bob = staff("Bob", 102);
    const qint32 cy = staff("Cy", 103);
    const qint32 id = tcpMach(1);
    for (const Language_Case& k : languages) {
        SCOPED_TRACE(k.language);
        core::state().Language_No = k.language;
        // Restores the numbers from the IDs, which follow one another: with Ann at ID 5 the
        // parameter is 4, giving 100 + 5 - 4 = 101, then 102 for Bob and 103 for Cy. It relies on
        // the three being inserted in that order with nobody between them.
        c().execute("UPDATE HR_Personnel SET Per_Code = 100 + ID - ?, Be_Power = 0, FP_1 = 0, FP_Data_1 = NULL", {ann - 1});
        terminals.with(1, [](sim::tq710b::Model& m) { m.enrollments.clear(); });
        // 202, the number Bob is about to get, is enrolled too. An upload that looked up his
        // present number instead of the listed one would find a finger there and be caught.
        for (int code : {101, 102, 103, 202}) enroll(1, code, 0, rawFinger(sampleElements(), code, 0, 0), 0);
        prompts.clear();
        auto w = window(id);
        choose(*w, {101, 102, 103}, {1});
        // Another station gives Bob another staff number and deletes Cy after the list showed them.
        c().execute("UPDATE HR_Personnel SET Per_Code = 202 WHERE ID = ?", {bob});
        c().execute("UPDATE HR_Personnel SET Be_Power = 1 WHERE ID = ?", {cy});
        w->Toolbar1_ButtonClick(2);
        ASSERT_EQ(prompts.messages(), QStringList{QString::fromUtf8(k.upload)});
        EXPECT_EQ(prompts.last().icon, ui::Icon::Warning);
        tessaly::testing::Message_Shot(prompts.last().text, prompts.last().icon, prompts.last().buttons,
                                       QString("enrollment-upload-refused-%1").arg(k.language));
        // Ann got her fingerprint; neither the finger of 102 nor that of 202 went to Bob.
        EXPECT_EQ(number("SELECT FP_1 AS N FROM HR_Personnel WHERE ID = ?", {ann}), 2);
        // Checks the presence flag and the data apart, so a template written without its flag
        // would be noticed as well.
        EXPECT_EQ(number("SELECT COUNT(*) AS N FROM HR_Personnel WHERE ID <> ? AND (FP_1 <> 0 OR FP_Data_1 IS NOT NULL)", {ann}), 0);
        EXPECT_EQ(w->Grid1->text(row(*w, 101), 6), "1");
        EXPECT_NE(w->Grid1->text(row(*w, 102), 6), "1");

        // A download sends nothing under a staff number the employee no longer carries.
        c().execute("UPDATE HR_Personnel SET FP_1 = 2, FP_Data_1 = (SELECT FP_Data_1 FROM HR_Personnel WHERE ID = ?)", {ann});
        // Empties the terminal, so whatever stored() finds afterwards came from the download.
        terminals.with(1, [](sim::tq710b::Model& m) { m.enrollments.clear(); });
        prompts.clear();
        // The same window is used, with its ticks and its list as first shown; the refused upload
        // did not close it.
        w->Toolbar1_ButtonClick(3);
        ASSERT_EQ(prompts.messages(), QStringList{QString::fromUtf8(k.download)});
        tessaly::testing::Message_Shot(prompts.last().text, prompts.last().icon, prompts.last().buttons,
                                       QString("enrollment-download-refused-%1").arg(k.language));
        EXPECT_TRUE(stored(1, 101, 0));
        // Covers the two listed numbers and Bob's new one, so his template went out under neither.
        for (int code : {102, 103, 202}) EXPECT_FALSE(stored(1, code, 0)) << code;
    }
}

TEST_P(FgManageTest, AnUploadDownloadedToAModelZeroTerminalGivesItTheSameTemplate)
{
    const qint32 ann = staff("Ann", 101);
    const qint32 from = tcpMach(1);
    useTQ742E();
    const qint32 to = serialMach(2, 6, 0);
    const auto raw = rawFinger(sampleElements(), 101, 0, 0);
    enroll(1, 101, 0, raw, 0);
    {
        auto w = window(from);
        choose(*w, {101}, {1});
        w->Toolbar1_ButtonClick(2);
        // The pointer looks into the window's Template, so it is used inside this block, before
        // the window is destroyed.
        const automation::SafeArray* t = w->Template.i4VectorOrNull();
        ASSERT_TRUE(t);
        EXPECT_EQ(t->elements[100], kMin);
        EXPECT_LT(t->elements[3], 0);
    }
    prompts.clear();
    auto w = window(to);
    // A new window starts with no template. Whatever is sent below was therefore rebuilt from the
    // database and not left over from the upload.
    EXPECT_TRUE(w->Template.isEmpty());
    choose(*w, {101}, {1, 6});
    w->Toolbar1_ButtonClick(3);
    EXPECT_EQ(prompts.messages(), QStringList{"Download done!"});
    ASSERT_TRUE(stored(2, 101, 0));
    // The whole record matches byte for byte, header included: the staff number, kind and
    // privilege written by rawFinger() came back along with the scrambled elements.
    EXPECT_EQ(*stored(2, 101, 0), raw);
    ASSERT_TRUE(w->Template.i4VectorOrNull());
    // The vector used for the model-0 terminal has 460 elements, index 0 to 459, and the last one
    // must be zero.
    EXPECT_EQ(w->Template.i4VectorOrNull()->elements.size(), 460u);
    EXPECT_EQ(w->Template.i4VectorOrNull()->elements[459], 0);
    bool named = false;
    terminals.with(2, [&](sim::tq710b::Model& m) { named = m.names.count(101) == 1; });
    EXPECT_TRUE(named);
    EXPECT_TRUE(keypadEnabled(2));
    // Read back from the model-0 terminal, it is stored as it was.
    const QByteArray first = c().query("SELECT FP_Data_1 FROM HR_Personnel WHERE ID = ?", {ann}).value("FP_Data_1").toByteArray();
    c().execute("UPDATE HR_Personnel SET FP_1 = 0, FP_Data_1 = NULL WHERE ID = ?", {ann});
    prompts.clear();
    w->Toolbar1_ButtonClick(2);
    EXPECT_EQ(prompts.messages(), QStringList{"Upload done!"});
    EXPECT_EQ(number("SELECT FP_1 AS N FROM HR_Personnel WHERE ID = ?", {ann}), 2);
    EXPECT_EQ(c().query("SELECT FP_Data_1 FROM HR_Personnel WHERE ID = ?", {ann}).value("FP_Data_1").toByteArray(), first);
}

TEST_P(FgManageTest, DownloadWithOnlyTheNameBoxSendsNamesOnly)
{
    const qint32 ann = staff("Ann", 101);
    staff("Bob", 102);
    // Ann has a stored fingerprint and password, so there is something that could be sent. That
    // none of it goes out shows that the boxes decide, not the stored data.
    c().execute("UPDATE HR_Personnel SET FP_1 = 2, FP_Data_1 = ?, FP_10 = 2, FP_Data_10 = 55 WHERE ID = ?",
                {Pack_Template(sampleElements()), ann});
    const qint32 id = tcpMach(1);
    auto w = window(id);
    choose(*w, {101, 102}, {6});
    w->Toolbar1_ButtonClick(3);
    EXPECT_EQ(prompts.messages(), QStringList{"Download done!"});
    // Two name commands, one per ticked employee. The parentheses around the vector keep the macro
    // from splitting it at the comma.
    EXPECT_EQ(commandsWithout({kEnable}), (std::vector<int>{kName, kName}));
    EXPECT_FALSE(stored(1, 101, 0));
}

TEST_P(FgManageTest, ARefusedPasswordEndsTheRunARefusedCardDoesNot)
{
    const qint32 ann = staff("Ann", 101);
    c().execute("UPDATE HR_Personnel SET FP_10 = 2, FP_Data_10 = 55, FP_11 = 2, FP_Data_11 = 77 WHERE ID = ?", {ann});
    const qint32 id = tcpMach(1);
    auto w = window(id);
    choose(*w, {101}, {5, 6});
    // Refuses a single commit. The card is the only kind ticked that needs one, so the refusal
    // hits the card and the name after it meets no fault.
    simulator.addFault({sim::FaultKind::Refuse, 1, 0, static_cast<std::uint8_t>(kCommit)});
    w->Toolbar1_ButtonClick(3);
    EXPECT_EQ(prompts.messages(), QStringList{"Download done!"});
    EXPECT_EQ(commandsWithout({kEnable}).back(), kName);

    prompts.clear();
    // Clears the transcript, or the name sent in the first half would be counted in the second.
    simulator.clearTranscript();
    // No codes are given, yet Ann is still ticked from the first half. The password and name boxes
    // replace card and name.
    choose(*w, {}, {4, 6});
    simulator.addFault({sim::FaultKind::Refuse, 1, 0, static_cast<std::uint8_t>(kCommit)});
    w->Toolbar1_ButtonClick(3);
    EXPECT_EQ(prompts.messages(), QStringList{"Wrong, please again!"});
    const auto sent = commands();
    // The name would follow the password, so its absence shows the run stopped at the refusal. The
    // unlock still goes out, as the keypad check shows.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), kName), 0);
    EXPECT_TRUE(keypadEnabled(1));
    EXPECT_TRUE(w->isEnabled());
}

TEST_P(FgManageTest, ALinkLostMidRunEndsWithTheConnectionFailure)
{
    staff("Ann", 101);
    staff("Bob", 102);
    const qint32 id = tcpMach(1);
    // Only the second employee has a finger on the terminal. That makes him the witness: stored by
    // an upload or removed by a delete, he would show that the run went on.
    enroll(1, 102, 0, rawFinger(sampleElements(), 102, 0, 0), 0);
    auto w = window(id);
    // The first employee's read (upload) or delete (on the terminal) never gets through, retries
    // included; the second employee is never reached.
    for (int op : {2, 4}) {
        prompts.clear();
        simulator.clearTranscript();
        // The fault is set for 1000 losses, far more than one run uses up, so what remains of the
        // first pass has to be removed before the second.
        simulator.clearFaults();
        simulator.addFault({sim::FaultKind::LoseAck, 1000, 0, static_cast<std::uint8_t>(op == 2 ? kReadEnroll : kDelete)});
        choose(*w, {101, 102}, {1});
        w->Toolbar1_ButtonClick(op);
        EXPECT_EQ(prompts.messages(), QStringList{"Communication unsuccessfully!"}) << op;
        for (const auto& r : simulator.requests())
            if (r.command == (op == 2 ? kReadEnroll : kDelete)) {
                // The request's parameter is the staff number. Repeats for 101 are the retries; a
                // single 102 would mean the run moved on after the loss.
                EXPECT_EQ(r.param, 101u) << op;
            }
        EXPECT_TRUE(keypadEnabled(1)) << op;
        EXPECT_TRUE(w->isEnabled());
        EXPECT_FALSE(w->Pic_1->isVisible());
    }
    simulator.clearFaults();
    EXPECT_EQ(number("SELECT COUNT(*) AS N FROM HR_Personnel WHERE FP_1 > 0"), 0);
    EXPECT_TRUE(stored(1, 102, 0));
}

TEST_P(FgManageTest, AShortStoredTemplateEndsTheRunBeforeAnythingIsDeleted)
{
    const qint32 ann = staff("Ann", 101);
    const qint32 id = tcpMach(1);
    enroll(1, 101, 0, rawFinger(sampleElements(), 101, 0, 0), 0);
    // 2294 bytes is one short of the 2295 a packed template needs, the nearest wrong length. The
    // second value is a null byte array, as in a row marked present that has no data.
    for (const QVariant& data : {QVariant(QByteArray(2294, '\1')), QVariant(QMetaType::fromType<QByteArray>())}) {
        prompts.clear();
        simulator.clearTranscript();
        c().execute("UPDATE HR_Personnel SET FP_1 = 2, FP_Data_1 = ? WHERE ID = ?", {data, ann});
        auto w = window(id);
        choose(*w, {101}, {1, 6});
        w->Toolbar1_ButtonClick(3);
        ASSERT_EQ(prompts.messages().size(), 1);
        EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
        EXPECT_TRUE(prompts.messages().front().contains("shorter than 2295 bytes"));
        // Nothing but keypad commands went out, not even the ticked name. The stored template must
        // therefore be checked before the first command that changes the terminal.
        EXPECT_EQ(commandsWithout({kEnable}), std::vector<int>{});
        EXPECT_TRUE(stored(1, 101, 0));
        EXPECT_TRUE(keypadEnabled(1));
    }
}

TEST_P(FgManageTest, DeletesOnTheTerminalAndInTheDatabase)
{
    const qint32 ann = staff("Ann", 101);
    c().execute("UPDATE HR_Personnel SET FP_1 = 2, FP_Privilige_1 = 1, FP_Data_1 = ? WHERE ID = ?", {Pack_Template(sampleElements()), ann});
    const qint32 id = tcpMach(1);
    enroll(1, 101, 0, rawFinger(sampleElements(), 101, 0, 0), 0);
    enroll(1, 101, 10, rawNumber(101, 1, 0), 0);
    auto w = window(id);
    choose(*w, {101}, {1, 4});
    w->Toolbar1_ButtonClick(4);
    EXPECT_EQ(prompts.messages(), QStringList{"Deletion done!"});
    EXPECT_FALSE(stored(1, 101, 0));
    EXPECT_FALSE(stored(1, 101, 10));
    // Deleting on the terminal leaves the database alone, so the fingerprint can be downloaded
    // again later.
    EXPECT_EQ(number("SELECT FP_1 AS N FROM HR_Personnel WHERE ID = ?", {ann}), 2);

    // A kind never uploaded (password) and one that was: both marked absent, data kept.
    prompts.clear();
    simulator.clearTranscript();
    // Button 5 works on the same ticks but on the database, and needs no link to the terminal.
    w->Toolbar1_ButtonClick(5);
    EXPECT_EQ(prompts.messages(), QStringList{"Deletion done!"});
    EXPECT_TRUE(simulator.requests().empty());
    EXPECT_EQ(number("SELECT FP_1 AS N FROM HR_Personnel WHERE ID = ?", {ann}), 0);
    EXPECT_EQ(number("SELECT FP_10 AS N FROM HR_Personnel WHERE ID = ?", {ann}), 0);
    EXPECT_EQ(number("SELECT FP_Privilige_1 AS N FROM HR_Personnel WHERE ID = ?", {ann}), 1);
    EXPECT_EQ(c().query("SELECT FP_Data_1 FROM HR_Personnel WHERE ID = ?", {ann}).value("FP_Data_1").toByteArray().size(),
              kPackedTemplateSize);
    // After the delete the cells read "0", not empty as for a kind that was never marked when the
    // list was loaded.
    EXPECT_EQ(w->Grid1->text(1, 6), "0");
    EXPECT_EQ(w->Grid1->text(1, 9), "0");
    // The privilege is kept in the row, and the cell keeps its red although the fingerprint is now
    // marked absent.
    EXPECT_EQ(w->Grid1->data().format(1, 6).fore, qRgb(255, 0, 0));
}

TEST_P(FgManageTest, NoStaffNoItemAndBusyAreRefusedWithNothingSent)
{
    staff("Ann", 101);
    const qint32 id = tcpMach(1);
    core::state().Language_No = 0;
    auto w = window(id);
    struct Case {
        int button;
        const char* noStaff;
        const char* noItem;
    };
    const Case cases[] = {{2, "请选择要上传指纹的员工.", "请选择要上传的项目."},
                          {3, "请选择要下传指纹/姓名的员工.", "请选择要下传的项目."},
                          {4, "请选择要删除考勤机指纹的员工.", "请选择要删除的项目."},
                          {5, "请选择要指纹的员工.", "请选择要删除的项目."}};
    for (const Case& k : cases) {
        prompts.clear();
        choose(*w, {}, {1});
        // choose() does not untick, and the previous case left Ann ticked, so her tick is removed
        // by hand.
        w->Grid1->setText(1, 2, "0");
        w->Toolbar1_ButtonClick(k.button);
        choose(*w, {101}, {});
        w->Toolbar1_ButtonClick(k.button);
        // The order of the two messages matters: the first press has a box but no staff, the
        // second has staff but no box. Each press must stop at its own message.
        EXPECT_EQ(prompts.messages(), (QStringList{QString::fromUtf8(k.noStaff), QString::fromUtf8(k.noItem)})) << k.button;
    }
    // Only the name box still counts as an item for the download.
    prompts.clear();
    choose(*w, {101}, {6});
    w->Toolbar1_ButtonClick(2);
    EXPECT_EQ(prompts.messages(), QStringList{QString::fromUtf8("请选择要上传的项目.")});
    // Another terminal operation holds the controls.
    prompts.clear();
    choose(*w, {101}, {1});
    {
        // Holds the terminals as another operation would. The guard lives until the closing brace,
        // so the press happens while it is held.
        core::Terminal_Guard other;
        w->Toolbar1_ButtonClick(2);
    }
    EXPECT_EQ(prompts.messages(), QStringList{core::Terminal_Busy_Text()});
    EXPECT_TRUE(simulator.requests().empty());
}

TEST_P(FgManageTest, TheConnectionTestsLastQuestionOpensTheWindowForTheTestedTerminal)
{
    staff("Ann", 101);
    tcpMach(3, 1);
    // Terminal 1 is entered after terminal 3 yet is expected in the first row of the list, so the
    // active cell on row 1 means this one.
    const qint32 id = mach(1, 1, 2, {}, {}, QString::number(tcpPort), "0", "127.0.0.1", {}, {}, "Front door");
    terminals.add(1);
    // Connects the connection test with the enrollment window. That link outlives the test's own
    // objects, which is why the last line clears it.
    Register_Terminal_Operations();
    Fg_Mach mach(*main);
    mach.Grid1->setActiveCell(1, 2);
    QString number, remark, text1;
    int rows = 0;
    prompts.onModal([&](QDialog& d) {
        // Runs while the dialog is open. The texts are copied out because the window is not
        // available once the button call returns, and the cast to a reference throws if some other
        // dialog appears.
        auto& w = dynamic_cast<Fg_Manage&>(d);
        number = w.Label4->text();
        remark = w.Label6->text();
        text1 = w.Text1->text();
        rows = w.Grid1->rows();
        w.Grid1->setText(1, 2, "1");
        tessaly::testing::Window_Shot(w, "Fg_Manage_en");
    });
    mach.Toolbar1_ButtonClick(6);
    EXPECT_EQ(number, "1");
    EXPECT_EQ(remark, "Front door");
    EXPECT_EQ(text1, QString::number(id));
    EXPECT_EQ(rows, 2);

    // The same in Chinese, with the longest name and department the register holds.
    core::state().Language_No = 0;
    // Long texts of 30 and 100 wide characters, with a 60 character remark below, show in the
    // picture whether the labels and columns cope.
    c().execute("UPDATE HR_Personnel SET Per_Name = ?, Dept_Name = ?, FP_1 = 2, FP_Privilige_1 = 1",
                {QString(30, QChar(0x5F20)), QString(100, QChar(0x90E8))});
    c().execute("UPDATE Mach_Info SET Mach_Remark = ?", {QString(60, QChar(0x5927))});
    Fg_Mach chinese(*main);
    chinese.Grid1->setActiveCell(1, 2);
    prompts.clear();
    prompts.onModal([&](QDialog& d) { tessaly::testing::Window_Shot(d, "Fg_Manage_zh"); });
    chinese.Toolbar1_ButtonClick(6);
    // The prompt recorder also notes opened dialogs, so the last entry shows that the button led
    // to the enrollment window in Chinese too.
    EXPECT_EQ(prompts.last().text, "Fg_Manage");
    Fg_Mach::Set_Manage_Window({});
}

} // namespace
