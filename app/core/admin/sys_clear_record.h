#pragma once
// The window Sys_Clear_Record: deletes the punches, leave and overtime entries and stored
// results of a date range that ends at least one calendar month ago. Opened modally from the
// System popup:
//
//   Sys_Clear_Record w(main.Showing_Layout());  ui::prompts().showModal(w);
//
// Tests set the pickers and call Command1_Click().

#include <QDate>
#include <QDialog>

class QDateEdit;
class QFrame;
class QLabel;
class QPushButton;

namespace tessaly::admin {

class Sys_Clear_Record : public QDialog {
public:
    explicit Sys_Clear_Record(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QDateEdit* DTPicker1 = nullptr; // first day of the range
    QFrame* Line1 = nullptr;        // joins the two pickers
    QDateEdit* DTPicker2 = nullptr; // end of the range (exclusive)
    QPushButton* Command1 = nullptr;

    void Form_Load();
    void Command1_Click();

    // Today minus one calendar month (the month's last day when it is shorter).
    static QDate Latest_End();
};

} // namespace tessaly::admin
