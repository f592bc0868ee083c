// A busy window: every way of closing it is refused while a scope lasts and works again after,
// scopes nest, children disabled on their own stay so, the focus comes back, message boxes over
// it still answer, and the progress panel keeps its look.

#include "app/core/busy_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using tessaly::core::Busy_Window;

namespace {

struct Window {
    std::unique_ptr<QDialog> dialog = std::make_unique<QDialog>();
    QLineEdit* edit = new QLineEdit(dialog.get());
    QPushButton* button = new QPushButton(QStringLiteral("Run"), dialog.get());
    Window()
    {
        dialog->resize(300, 120);
        edit->setGeometry(10, 10, 200, 24);
        button->setGeometry(10, 50, 100, 28);
        dialog->show();
        edit->setFocus();
    }
};

struct Closing {
    const char* name;
    std::function<void(Window&)> attempt;
};

// The ways an operator closes a window: Escape wherever the focus is, the program's close(), and
// the window manager's close request (its close button and Alt+F4 both send this).
const Closing kClosings[] = {
    {"Escape on the window", [](Window& w) { QTest::keyClick(w.dialog.get(), Qt::Key_Escape); }},
    {"Escape on a box", [](Window& w) { QTest::keyClick(w.edit, Qt::Key_Escape); }},
    {"close()", [](Window& w) { w.dialog->close(); }},
    {"window manager", [](Window& w) {
         QCloseEvent e;
         QCoreApplication::sendEvent(w.dialog->windowHandle(), &e);
     }},
};

TEST(BusyWindow, EveryWayOfClosingIsRefusedWhileBusyAndWorksAfter)
{
    for (const Closing& k : kClosings) {
        Window w;
        {
            Busy_Window busy(*w.dialog);
            EXPECT_FALSE(w.dialog->isEnabled()) << k.name;
            k.attempt(w);
            EXPECT_TRUE(w.dialog->isVisible()) << k.name;
        }
        EXPECT_TRUE(w.dialog->isEnabled()) << k.name;
        EXPECT_TRUE(w.dialog->isVisible()) << k.name;
        // The same attempt closes an idle window: the refusal above was the busy window's.
        k.attempt(w);
        EXPECT_FALSE(w.dialog->isVisible()) << k.name;
    }
}

TEST(BusyWindow, ScopesNestAndEndOnce)
{
    Window w;
    Busy_Window outer(*w.dialog);
    {
        Busy_Window inner(*w.dialog);
        inner.end();
        inner.end(); // a second end does not end the outer scope
        EXPECT_FALSE(w.dialog->isEnabled());
        w.dialog->close();
        EXPECT_TRUE(w.dialog->isVisible());
    }
    EXPECT_FALSE(w.dialog->isEnabled());
    outer.end();
    EXPECT_TRUE(w.dialog->isEnabled());
}

TEST(BusyWindow, AChildDisabledOnItsOwnStaysDisabledAndTheFocusComesBack)
{
    Window w;
    w.button->setEnabled(false);
    ASSERT_EQ(w.dialog->focusWidget(), w.edit);
    {
        Busy_Window busy(*w.dialog);
        EXPECT_FALSE(w.edit->isEnabled());
        EXPECT_NE(w.dialog->focusWidget(), w.edit);
    }
    EXPECT_TRUE(w.edit->isEnabled());
    EXPECT_FALSE(w.button->isEnabled());
    EXPECT_EQ(w.dialog->focusWidget(), w.edit);
}

// The run's questions are boxes over the busy window; a click answers them.
TEST(BusyWindow, AMessageBoxOverTheBusyWindowAnswers)
{
    Window w;
    Busy_Window busy(*w.dialog);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Tessaly"), QStringLiteral("Go on?"),
                    QMessageBox::Ok | QMessageBox::Cancel, w.dialog.get());
    bool enabled = false;
    QTimer::singleShot(0, &box, [&] {
        enabled = box.isEnabled();
        QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
    });
    EXPECT_EQ(box.exec(), QMessageBox::Ok);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(w.dialog->isVisible());
}

TEST(BusyWindow, TheProgressPanelKeepsItsLookInTheDisabledWindow)
{
    Window w;
    auto* panel = new QFrame(w.dialog.get());
    panel->setGeometry(10, 84, 200, 30);
    panel->setAutoFillBackground(true);
    auto* text = new QLabel(QStringLiteral("Processing, please wait......"), panel);
    text->setGeometry(4, 4, 190, 22);
    auto* other = new QLabel(QStringLiteral("Processing, please wait......"), w.dialog.get());
    other->setGeometry(220, 84, 190, 22);
    tessaly::core::Keep_Look_When_Disabled(*panel);
    const QImage panelIdle = panel->grab().toImage(), otherIdle = other->grab().toImage();
    Busy_Window busy(*w.dialog);
    EXPECT_EQ(panel->grab().toImage(), panelIdle);
    EXPECT_NE(other->grab().toImage(), otherIdle); // a label outside the panel greys
}

} // namespace
