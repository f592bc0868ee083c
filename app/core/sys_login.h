#pragma once
// The login window Sys_Login: the first window an operator sees. A successful login sets
// Login_ID, Login_Name and Login_Grade, shows the main window (Show_Main_Window) and closes the
// login window; closing it before a login ends the program.
//
// Event handlers are public so that tests drive the window as a person would.

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QTimer;

namespace tessaly::core {

class Sys_Login : public QWidget {
public:
    explicit Sys_Login(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QComboBox* Combo1 = nullptr; // the login name; lists the live operators
    QLabel* Label2 = nullptr;
    QLineEdit* PassTxt = nullptr; // the password
    QLabel* Label3 = nullptr;     // the clock
    QLabel* Label4 = nullptr;     // the click area over the drawn login button
    QTimer* Timer1 = nullptr;

    // Load: captions, clock, operator list. False when a database error ended the program.
    bool Form_Load();
    void Timer1_Timer();
    // Logs in with the name and password typed: true on success.
    bool Label4_Click();
    // A name chosen from the list empties the password box.
    void Combo1_Click();
    // Enter (13) in the name box moves to the password box; in the password box it logs in.
    void Combo1_KeyPress(int keyAscii);
    void PassTxt_KeyPress(int keyAscii);

    bool Login_Pending() const { return loginPending_; }
    bool Load_Failed() const { return loadFailed_; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void databaseFailure(const QString& description);
    bool loginPending_ = false;
    bool loadFailed_ = false;
};

// Start-up's last step: creates the login window (deleted when closed) and shows it, not
// modal. Answers nullptr when loading it failed (the program is then ending).
Sys_Login* Show_Login_Window();
// The login window while it is open.
Sys_Login* loginWindow();

} // namespace tessaly::core
