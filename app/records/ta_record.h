#pragma once
// The punch browser TA_Record and its view TA_Record_View with the text export.
//
// The window picks a time range, terminal, mode and state; the view lists the matching punches
// of the ticked employees (each by time, in the staff grid's order), then, with Check2, the
// punches of staff numbers no employee has. Each view row keeps its stored values as cell
// data, which the text export reads: column 4 the terminal number ("" for manual and
// unregistered rows), column 5 the stored "yyyy-mm-dd hh:mm:ss", column 7 the In_Out code.
// Window buttons: 2 query, 6 find, 11 all, 12 none; view buttons: 4 text export, 8 Excel,
// 9 print.

#include "app/records/record_frame.h"
#include "platform/db/connection.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QTimeEdit;

namespace tessaly::records {

// One line of the punch text export (without its line end): terminal number zero-padded to 3,
// staff number zero-padded to 10, "yyyy-mm-dd hh:mm:ss", in/out "1", "2" or "0"; longer numbers
// are written whole.
QString Punch_Txt_Line(qint64 terminal, const QString& staffNo, const QString& dateTime, int inOut);

// The browser's selection condition with its values, as the view builds it from the window.
struct Punch_Condition {
    QString sql; // joined with AND, no leading "WHERE"
    QVariantList params;
};

class TA_Record : public Record_Window {
public:
    explicit TA_Record(QWidget* parent = nullptr);

    QDateEdit* DTPicker1 = nullptr; // from date
    QTimeEdit* DTPicker3 = nullptr; // from time
    QDateEdit* DTPicker2 = nullptr; // to date
    QTimeEdit* DTPicker4 = nullptr; // to time
    QComboBox* Combo1 = nullptr;    // terminal: All, 1 .. 255
    QComboBox* Combo2 = nullptr;    // mode: All, None, In, Out, Finger, Password, Card
    QComboBox* Combo3 = nullptr;    // state: All, None, then codes 1 .. 10
    QCheckBox* Check1 = nullptr;    // manual punches
    QCheckBox* Check2 = nullptr;    // unregistered staff numbers
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;

    void Form_Load();
    Punch_Condition Condition() const;
    void Own_Button(int index) override;
};

class TA_Record_View : public Record_View {
public:
    explicit TA_Record_View(TA_Record& opener);
    void Form_Load() override;
    void Export_TXT();
    void Own_Button(int index) override;

    // Seconds the last load spent in the query, the fill and the fit (the benchmark reads them).
    double queryTime = 0, fillTime = 0, fitTime = 0;

private:
    TA_Record& opener_;
};

} // namespace tessaly::records
