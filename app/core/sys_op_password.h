#pragma once
// The password window Sys_Op_PassWord: the logged-in operator changes their own password. The
// main window opens it modally: Sys_Op_PassWord w(mainWindow()); ui::prompts().showModal(w);

#include <QDialog>

class QLabel;
class QLineEdit;
class QToolBar;

namespace tessaly::core {

class Sys_Op_PassWord : public QDialog {
public:
    explicit Sys_Op_PassWord(QWidget* parent = nullptr);

    QLabel* Label1[4] = {};
    QLineEdit* Text1 = nullptr; // the operator's name, disabled
    QLineEdit* Text2 = nullptr; // old password
    QLineEdit* Text3 = nullptr; // new password
    QLineEdit* Text4 = nullptr; // confirmation
    QToolBar* Toolbar1 = nullptr;

    void Form_Load();
    // Button 1 changes the password, button 2 closes the window.
    void Toolbar1_ButtonClick(int index);
    // Enter (13) in Text2 moves to Text3, in Text3 to Text4.
    void Text2_KeyPress(int keyAscii);
    void Text3_KeyPress(int keyAscii);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void savePassword();
};

} // namespace tessaly::core
