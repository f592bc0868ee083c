#pragma once
// Leave and business-trip registration TA_Qing_DengJi and its view TA_Qing_View.
//
// The window registers the chosen leave type for the ticked employees, either for whole days
// over the date range (unit Day) or for a span of hours on the from date (unit Hour), and
// deletes the registrations of the ticked employees on that day or range. Buttons: 2 add,
// 3 view, 4 delete, 6 find, 11 all, 12 none.

#include "app/records/record_frame.h"

class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QTimeEdit;

namespace tessaly::records {

class TA_Qing_DengJi : public Record_Window {
public:
    explicit TA_Qing_DengJi(QWidget* parent = nullptr);

    QComboBox* Combo2 = nullptr; // leave type: the business trip, then TA_QJ_Type.QJ_Name in ID order, each carrying its ID
    QComboBox* Combo1 = nullptr; // unit: Day, Hour
    QDateEdit* DTPicker1 = nullptr; // from date
    QDateEdit* DTPicker2 = nullptr; // to date (Day)
    QTimeEdit* DTPicker3 = nullptr; // start time (Hour)
    QTimeEdit* DTPicker4 = nullptr; // end time (Hour)
    QFrame* Line1 = nullptr;
    QLineEdit* Text1 = nullptr; // minutes (Hour)
    QLineEdit* Text3 = nullptr; // workdays (Hour)
    QLineEdit* Text2 = nullptr; // reason
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;

    void Form_Load();
    // The leave types' list with the type of that ID chosen, or the business trip when it has none.
    void Fill_Types(qint64 chosen = 0);
    bool Hour_Unit() const;
    // Shows the fields of the chosen unit and hides the others.
    void Combo1_Click();
    // Validates the entry; shows the first refusal and moves the focus.
    bool Check_Input();
    void Add();
    void Delete();
    void Own_Button(int index) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class TA_Qing_View : public Record_View {
public:
    explicit TA_Qing_View(TA_Qing_DengJi& opener);
    void Form_Load() override;

private:
    TA_Qing_DengJi& opener_;
};

} // namespace tessaly::records
