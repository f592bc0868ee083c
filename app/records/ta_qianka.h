#pragma once
// Manual punches TA_QianKa and their view TA_QianKa_View.
//
// The window stores one manual punch (state, date, time) for each ticked employee that has no
// manual punch at that time yet; the view lists every manual punch of the ticked employees and
// deletes the ticked ones. Window buttons: 2 add, 3 view, 6 find, 11 all, 12 none; view
// buttons: 4 delete, 8 Excel, 9 print, 11 all, 12 none.

#include "app/records/record_frame.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QTimeEdit;

namespace tessaly::records {

class TA_QianKa : public Record_Window {
public:
    explicit TA_QianKa(QWidget* parent = nullptr);

    QComboBox* Combo1 = nullptr;    // the six states; entry n stores R_Qian_Type n + 1
    QDateEdit* DTPicker1 = nullptr; // date
    QTimeEdit* DTPicker3 = nullptr; // time
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;

    void Form_Load();
    // "yyyy-mm-dd hh:mm:ss" of the date and time fields.
    QString Punch_Time() const;
    // 1 in, 2 out, for the chosen state.
    int In_Out() const;
    void Add();
    void Own_Button(int index) override;
};

class TA_QianKa_View : public Record_View {
public:
    explicit TA_QianKa_View(TA_QianKa& opener);
    void Form_Load() override;
    void Own_Button(int index) override;

private:
    TA_QianKa& opener_;
};

} // namespace tessaly::records
