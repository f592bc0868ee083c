#pragma once
// Overtime registration TA_JiaBan and its view TA_JiaBan_View.
//
// The window gives the ticked employees the chosen live overtime period for every day of the
// range, replacing the period each had on that day. The view lists the registrations of the
// ticked employees in the range and deletes the ticked ones. Window buttons: 2 add, 3 view,
// 6 find, 11 all, 12 none; view buttons: 4 delete, 8 Excel, 9 print, 11 all, 12 none.

#include "app/records/record_frame.h"

class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;

namespace tessaly::records {

class TA_JiaBan : public Record_Window {
public:
    explicit TA_JiaBan(QWidget* parent = nullptr);

    QDateEdit* DTPicker1 = nullptr; // from date
    QDateEdit* DTPicker2 = nullptr; // to date
    QFrame* Line1 = nullptr;
    QComboBox* Combo1 = nullptr;    // live overtime periods, each carrying its BD_ID
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;

    void Form_Load();
    void Add();
    // The range check, then the frame's tick check and the view.
    void Open_View();
    void Own_Button(int index) override;

private:
    // The overtime periods' list, the first chosen.
    void Fill_Periods();
};

class TA_JiaBan_View : public Record_View {
public:
    explicit TA_JiaBan_View(TA_JiaBan& opener);
    void Form_Load() override;
    void Own_Button(int index) override;

private:
    TA_JiaBan& opener_;
};

} // namespace tessaly::records
