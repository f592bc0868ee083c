#pragma once
// The database settings window Sys_DB_Manage: chooses the main database (an SQLite file, or a
// PostgreSQL database with its server, name and log-in), stores the choice in Connect_Tabel of
// the settings database and ends the program; and creates the server form of the main database
// on this computer. Shown modally by start-up's two failure questions and by the System popup
// (both through core::Show_DB_Manage()).
//
// Tests set the boxes and call the handlers: Option1_Click(1), Command1_Click() (save),
// Command5_Click() (create "Main_Data").

#include "platform/db/schema.h"

#include <QDialog>
#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tessaly::admin {

class Sys_DB_Manage : public QDialog {
public:
    explicit Sys_DB_Manage(QWidget* parent = nullptr);

    std::array<QRadioButton*, 2> Option1{}; // 0 the SQLite file, 1 the server
    QGroupBox* Frame1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Text1 = nullptr;    // full path of the file
    QPushButton* Command3 = nullptr; // browse
    QGroupBox* Frame2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Text2 = nullptr;    // server
    QLabel* Label6 = nullptr;
    QLineEdit* Text3 = nullptr;    // database name
    std::array<QRadioButton*, 2> Option2{}; // 0 integrated (operating-system user), 1 name and password
    QLabel* Label4 = nullptr;
    QLineEdit* Text4 = nullptr;    // login name
    QLabel* Label5 = nullptr;
    QLineEdit* Text5 = nullptr;    // login password; opens empty, the stored one is never shown
    QPushButton* Command5 = nullptr; // create the server database here
    QPushButton* Command1 = nullptr; // save and end the program
    QPushButton* Command2 = nullptr; // close

    void Form_Load();
    void Option1_Click(int index);
    void Option2_Click(int index);
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    // Creates "Main_Data" with the given tables (the main tables by default).
    void Command5_Click(const std::vector<db::Table>& tables = db::mainTables());

    // True when the settings row read at load holds a server password.
    bool Has_Stored_Password() const { return storedPassword_; }

    // Splits a full path at its last "/" or "\": the folder keeps the separator. False when there
    // is none or either part is blank.
    static bool Split_Path(const QString& path, QString& folder, QString& file);

private:
    void applyLogin();
    void showFrames(bool access, bool server);
    bool storedPassword_ = false;
};

// The text every failure of the server creation shows as its title.
inline const QString kCreateErrorTitle = QStringLiteral("Err:Crera database");

} // namespace tessaly::admin
