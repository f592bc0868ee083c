// The prompts service: the scripted double answers in order and records what was shown; the
// Qt implementation titles its boxes with the program's name and maps buttons to answers.

#include "platform/ui/qt_prompts.h"
#include "platform/ui/scripted_prompts.h"
#include "tests/support/modal_watch.h"

#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QApplication>
#include <QInputDialog>
#include <QTest>
#include <gtest/gtest.h>

using namespace tessaly::ui;

// The queue holds two answers for five boxes. Cancel goes to q1 and No to q2, after which it is
// empty: q3 gets Yes, the first button of YesNo, confirm counts as agreed, and the warning gets
// its Ok. The final pending count of 0 shows that both queued answers were used.
TEST(ScriptedPrompts, AnswersBoxesInOrderAndUnscriptedQuestionsTakeTheFirstButton)
{
    ScriptedPrompts p;
    // From here to the end of the scope prompts() reaches p, so the calls below go through the
    // same service access as the program's own.
    ScopedPrompts use(p);
    p.answer(Answer::Cancel);
    p.answer(Answer::No);
    EXPECT_EQ(prompts().message("q1", Icon::Critical, Buttons::OkCancel), Answer::Cancel);
    EXPECT_EQ(prompts().message("q2", Icon::Question, Buttons::YesNo), Answer::No);
    EXPECT_EQ(prompts().message("q3", Icon::Question, Buttons::YesNo), Answer::Yes);
    EXPECT_TRUE(prompts().confirm("q4"));
    EXPECT_EQ(prompts().warning("w"), Answer::Ok);
    // This has to stop the test when the count is wrong, because the indexed reads below would run
    // past the end of a shorter list.
    ASSERT_EQ(p.shown.size(), 5u);
    EXPECT_EQ(p.messages(), (QStringList{"q1", "q2", "q3", "q4", "w"}));
    EXPECT_EQ(p.shown[0].icon, Icon::Critical);
    EXPECT_EQ(p.shown[0].buttons, Buttons::OkCancel);
    EXPECT_EQ(p.shown[4].icon, Icon::Warning);
    EXPECT_EQ(p.shown[4].title, "Tessaly");
    EXPECT_EQ(p.pending(), 0u);
}

// A plain OK box could answer without looking at the queue, but then the queued Ok would stay in
// front and answer "sure?" in place of Cancel. Each box therefore takes one entry, even where only
// one answer is possible.
TEST(ScriptedPrompts, PlainBoxesUseUpTheirQueuedAnswerSoScriptsStayInStep)
{
    ScriptedPrompts p;
    p.answer(Answer::Ok);     // for the OK box
    p.answer(Answer::Cancel); // for the question after it
    p.message("info", Icon::Information, Buttons::Ok);
    EXPECT_EQ(p.message("sure?", Icon::Question, Buttons::OkCancel), Answer::Cancel);
}

// Inputs and files draw on separate queues: "again?" gets nullopt while the file answer is still
// waiting. The one file path then goes to openFile, which leaves nothing for saveFile.
TEST(ScriptedPrompts, InputsAndFilesAnswerFromTheirQueuesThenCancel)
{
    ScriptedPrompts p;
    p.answerInput(QStringLiteral("907815"));
    p.answerFile(QStringLiteral("/tmp/a.txt"));
    EXPECT_EQ(p.input("code?", {}, {}, true), std::optional<QString>("907815"));
    EXPECT_EQ(p.input("again?"), std::nullopt);
    EXPECT_EQ(p.openFile("*.TXT"), std::optional<QString>("/tmp/a.txt"));
    EXPECT_EQ(p.saveFile("*.TXT"), std::nullopt);
    ASSERT_EQ(p.shown.size(), 4u);
    EXPECT_TRUE(p.shown[0].masked);
    EXPECT_FALSE(p.shown[1].masked);
    EXPECT_EQ(p.shown[2].kind, ScriptedPrompts::Kind::OpenFile);
    EXPECT_EQ(p.shown[2].text, "*.TXT");
    EXPECT_EQ(p.shown[3].kind, ScriptedPrompts::Kind::SaveFile);
}

TEST(ScriptedPrompts, BoxesAndFileDialogsKeepATitleOfTheirOwnElseTheProgramTitle)
{
    ScriptedPrompts p;
    ScopedPrompts use(p);
    prompts().message("e", Icon::Critical, Buttons::Ok, nullptr, "Err:Crera database");
    prompts().message("plain", Icon::Information);
    prompts().openFile("*.mdb", "Main_Data", nullptr, "Please select ACCESS database");
    prompts().saveFile("*.mdb", "Main_Data(2024-3-5 9_7_4)");
    ASSERT_EQ(p.shown.size(), 4u);
    EXPECT_EQ(p.shown[0].title, "Err:Crera database");
    EXPECT_EQ(p.shown[1].title, "Tessaly");
    EXPECT_EQ(p.shown[2].title, "Please select ACCESS database");
    EXPECT_EQ(p.shown[3].title, "Tessaly");
    // The double keeps only the latest starting path: "Main_Data" from openFile has been replaced
    // by the one given to saveFile.
    EXPECT_EQ(p.lastInitialPath, "Main_Data(2024-3-5 9_7_4)");
}

TEST(ScriptedPrompts, ModalWindowIsDrivenWhileOpenAndAnswersItsResult)
{
    ScriptedPrompts p;
    ScopedPrompts use(p);
    QDialog d;
    d.setObjectName("Sys_Op_PassWord");
    d.setWindowTitle("title");
    auto* edit = new QLineEdit(&d);
    bool wasVisible = false;
    // The handler must be registered before showModal, which returns only once the dialog has
    // closed. It runs in between, so visibility is noted there and checked afterwards.
    p.onModal([&](QDialog& dlg) {
        wasVisible = dlg.isVisible() && dlg.isModal();
        edit->setText("typed");
        dlg.accept();
    });
    EXPECT_EQ(prompts().showModal(d), QDialog::Accepted);
    EXPECT_TRUE(wasVisible);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(edit->text(), "typed");
    EXPECT_EQ(p.last().kind, ScriptedPrompts::Kind::Modal);
    // A modal window is recorded by its object name, not by its window title, so renaming the
    // object changes what scripts see.
    EXPECT_EQ(p.last().text, "Sys_Op_PassWord");

    // Without a handler, and with a handler that leaves the window open, it closes rejected.
    EXPECT_EQ(prompts().showModal(d), QDialog::Rejected);
    // A handler serves a single showModal. The call just above came back Rejected although the
    // first handler would have accepted again.
    p.onModal([](QDialog&) {});
    EXPECT_EQ(prompts().showModal(d), QDialog::Rejected);
    EXPECT_FALSE(d.isVisible());
}

TEST(ScriptedPrompts, ScopedPromptsRestoresThePreviousService)
{
    // Both doubles are declared before the scopes that install them, so they are destroyed later
    // and prompts() is never left pointing at a dead one.
    ScriptedPrompts outer, inner;
    ScopedPrompts a(outer);
    {
        ScopedPrompts b(inner);
        prompts().beep();
    }
    prompts().beep();
    EXPECT_EQ(inner.beeps, 1);
    EXPECT_EQ(outer.beeps, 1);
}

TEST(QtPrompts, MessageBoxCarriesTheProgramTitleIconAndButtons)
{
    struct Case {
        Icon icon;
        Buttons buttons;
        QMessageBox::Icon qIcon;
        QMessageBox::StandardButtons qButtons;
    };
    const Case cases[] = {
        {Icon::Warning, Buttons::Ok, QMessageBox::Warning, QMessageBox::Ok},
        {Icon::Critical, Buttons::OkCancel, QMessageBox::Critical, QMessageBox::Ok | QMessageBox::Cancel},
        {Icon::Question, Buttons::YesNo, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No},
        {Icon::Information, Buttons::Ok, QMessageBox::Information, QMessageBox::Ok},
    };
    for (const Case& c : cases) {
        auto box = QtPrompts::buildMessageBox("a <b>text</b>\r\nline 2", c.icon, c.buttons, nullptr);
        EXPECT_EQ(box->windowTitle(), "Tessaly");
        EXPECT_EQ(box->icon(), c.qIcon);
        EXPECT_EQ(box->standardButtons(), c.qButtons);
        EXPECT_EQ(box->text(), "a <b>text</b>\r\nline 2");
        // With Qt's automatic format the tags would be taken for rich text. Plain text shows the
        // message, tags and line break included, as it was written.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
    }
}

// NoButton stands for a box closed without a choice. It becomes Cancel or No where the box has
// one, and Ok where that is the only button.
TEST(QtPrompts, ClosingABoxAnswersItsEscapeButton)
{
    EXPECT_EQ(QtPrompts::answerFor(QMessageBox::Ok, Buttons::OkCancel), Answer::Ok);
    EXPECT_EQ(QtPrompts::answerFor(QMessageBox::NoButton, Buttons::OkCancel), Answer::Cancel);
    EXPECT_EQ(QtPrompts::answerFor(QMessageBox::NoButton, Buttons::Ok), Answer::Ok);
    EXPECT_EQ(QtPrompts::answerFor(QMessageBox::NoButton, Buttons::YesNo), Answer::No);
}

TEST(QtPrompts, BoxesAreWideEnoughForTheirTitlesAndPrompts)
{
    // The title is measured in bold with 60 pixels added, far more than the short text "Ok?"
    // needs, so the message text alone cannot make the check pass.
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QString title = QStringLiteral("Modify Administrator Password and more");
    auto box = QtPrompts::buildMessageBox("Ok?", Icon::Question, Buttons::Ok, nullptr);
    box->setIcon(QMessageBox::Warning); // the box lays itself out anew
    box->setInformativeText("More.");
    // The long title arrives after the box was built, so a width worked out once while building
    // would be too small.
    box->setWindowTitle(title);
    box->show();
    QApplication::processEvents();
    EXPECT_GE(box->width(), QFontMetrics(bold).horizontalAdvance(title) + 60);
    box->hide();

    const QString prompt = QStringLiteral("Pls input the password of the system initialization:");
    auto input = QtPrompts::buildInputDialog(prompt, title, "x", false, nullptr);
    input->show();
    QApplication::processEvents();
    EXPECT_GE(input->width(), QFontMetrics(input->font()).horizontalAdvance(prompt));
    EXPECT_GE(input->width(), QFontMetrics(bold).horizontalAdvance(title) + 60);
    EXPECT_EQ(input->windowTitle(), title);
    EXPECT_EQ(input->textValue(), "x");
    auto untitled = QtPrompts::buildInputDialog(prompt, QString(), QString(), false, nullptr);
    EXPECT_EQ(untitled->windowTitle(), "Tessaly");
}

TEST(QtPrompts, PasswordBoxesMaskWithStars)
{
    // Qt asks the style for its masking character, so the style must be installed before the text
    // is read. A bare QLineEdit then shows stars as well as the dialog's own.
    QtPrompts::installProgramStyle();
    QLineEdit box;
    box.setEchoMode(QLineEdit::Password);
    box.setText("abc");
    EXPECT_EQ(box.displayText(), "***");
    auto input = QtPrompts::buildInputDialog("Password:", QString(), QString(), true, nullptr);
    auto* line = input->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    line->setText("12");
    EXPECT_EQ(line->echoMode(), QLineEdit::Password);
    EXPECT_EQ(line->displayText(), "**");
}

// ---- where a box stands ----

namespace {

int distance(QPoint a, QPoint b) { return (a - b).manhattanLength(); }

// The program's windows as a clerk has them: the main window, a window opened over it, a field
// in that window, a window it is loading (not shown yet) and a window loading over nothing.
struct Screen {
    // Parents are declared before their children, so members are destroyed child first and no
    // parent tries to delete a member. The field is on the heap because its parent dialog deletes
    // it.
    QWidget main;
    QDialog open{&main};
    QLineEdit* field = new QLineEdit(&open);
    QDialog loading{&open};
    QDialog orphan;
    Screen()
    {
        // Frames aside, the centres of main and open lie about 130 pixels apart across and 120
        // down, a distance of 250. The limit of 60 used below can therefore tell which window a
        // box stands over.
        main.setGeometry(40, 40, 700, 500);
        open.setGeometry(100, 300, 320, 220);
        loading.resize(300, 200);
        orphan.resize(300, 200);
        main.show();
        open.show();
    }
};

} // namespace

TEST(QtPrompts, ABoxStandsOverTheWindowItSpeaksFor)
{
    Screen s;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.open));
    struct Case {
        const char* name;
        QWidget* parent;
        QWidget* active; // the active window while the box shows
        QWidget* over;   // the window the box stands over
    };
    // In the second and third rows another window is active, which proves that the parent's window
    // wins over the active one. The active window counts only when the parent leads to no shown
    // window, and main comes last.
    const Case cases[] = {
        {"a shown window", &s.open, &s.open, &s.open},
        {"a field of a shown window", s.field, &s.main, &s.open},
        {"a window still loading, over the window that opens it", &s.loading, &s.main, &s.open},
        {"a window loading over nothing, while another is active", &s.orphan, &s.open, &s.open},
        {"no window, while another is active", nullptr, &s.open, &s.open},
        {"no window and none active: a timer's box", nullptr, nullptr, &s.main},
    };
    QtPrompts qt;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The active window must be set before ownerWindow is asked, since the last three rows
        // depend on it; a null pointer clears it.
        QApplication::setActiveWindow(k.active);
        EXPECT_EQ(ownerWindow(k.parent), k.over);
        QRect box;
        QWidget* owner = nullptr;
        // The box is gone by the time message returns, so its frame and parent are copied while it
        // is still open.
        tessaly::testing::Modal_Watch watch([&](QWidget& w) {
            box = w.frameGeometry();
            owner = w.parentWidget();
        });
        qt.message("Read parameter unsuccessfully!", Icon::Warning, Buttons::Ok, k.parent);
        EXPECT_EQ(owner, k.over);
        EXPECT_TRUE(k.over->frameGeometry().contains(box));
        EXPECT_LT(distance(box.center(), k.over->frameGeometry().center()), 60);
    }
    // The window that was loading opens where its box stood.
    QRect box;
    {
        tessaly::testing::Modal_Watch watch([&](QWidget& w) { box = w.frameGeometry(); });
        qt.message("Read parameter unsuccessfully!", Icon::Warning, Buttons::Ok, &s.loading);
    }
    // The window was given a size but no position, so its place comes from being shown. Its centre
    // must land within 4 pixels of the box's.
    s.loading.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.loading));
    EXPECT_TRUE(s.loading.frameGeometry().contains(box));
    EXPECT_LT(distance(box.center(), s.loading.frameGeometry().center()), 4);
}

TEST(QtPrompts, InputBoxesStandOverTheirWindowToo)
{
    Screen s;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.open));
    QtPrompts qt;
    QWidget* owner = nullptr;
    tessaly::testing::Modal_Watch watch([&](QWidget& w) { owner = w.parentWidget(); });
    // The input closes without an answer, hence nullopt. Its parent is open because loading is not
    // shown yet, the same rule as for message boxes.
    EXPECT_EQ(qt.input("Name:", {}, {}, false, &s.loading), std::nullopt);
    EXPECT_EQ(owner, &s.open);
}
