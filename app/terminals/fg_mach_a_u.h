#pragma once
// The terminal editor Fg_Mach_A_U: adds a terminal (Text_Add_Up "add") or modifies the row of
// Text_ID ("update"). The caller sets the caption and the mode box, loads the row to modify
// (which sets Text_ID), then shows it:
//
//   Fg_Mach_A_U editor(parent);
//   editor.Text_Add_Up->setText("update"); if (editor.Load(7)) ui::prompts().showModal(editor);
//
// A modify saves only over the row as it was loaded: a row another station changed or deleted
// meanwhile is refused (db::changedRowText()) and the editor closes. The number test and the
// write run in one transaction under the set-up lock, so two stations never store one number
// twice. Toolbar positions: 2 save, 3 cancel.

#include "platform/db/loaded_row.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;

namespace tessaly::core {
class Indexed_Toolbar;
}

namespace tessaly::terminals {

struct Mach_Row;

class Fg_Mach_A_U : public QDialog {
public:
    explicit Fg_Mach_A_U(QWidget* parent = nullptr);

    core::Indexed_Toolbar* Toolbar1 = nullptr;
    QLineEdit* Text_Add_Up = nullptr; // hidden: "add" or "update"
    QLineEdit* Text_ID = nullptr;     // hidden: the row's ID in modify mode
    QComboBox* Combo_No = nullptr;    // "1".."255"
    QComboBox* Combo_Model = nullptr;
    QComboBox* Combo_Connent = nullptr;
    QComboBox* Combo_Com = nullptr;   // "Com 1".."Com 255"
    QComboBox* Combo_Bo = nullptr;
    QLineEdit* Text_TX = nullptr;
    QLineEdit* Text_Password = nullptr;
    QLineEdit* Text_IP = nullptr;
    QLineEdit* Text_Tel = nullptr;
    QLineEdit* Text_Wait = nullptr;
    QLineEdit* Text_Remark = nullptr;
    QLabel* Label[11] = {};           // number, model, kind, port, baud, TCP port, password, IP, phone, dial wait, remark

    void Form_Load();
    // Modify mode: the row of that ID as it is now (kept for the save's check), then the boxes
    // and Text_ID from it. False when there is no such row.
    bool Load(qint32 id);
    // The boxes from a stored row (modify mode); the row counts as loaded now unless Load read it.
    void Fill(const Mach_Row& row);
    void Combo_Model_Click();
    void Combo_Connent_Click();
    void Toolbar1_ButtonClick(int index);
    // Save: the checks, then Add_Mach or Update_Mach by Text_Add_Up.
    void Save();
    // The key filter of the number boxes: the key code, or 0 when dropped.
    int Filter_Key(QLineEdit* box, int keyAscii);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool Check();
    void Add_Mach();
    void Update_Mach();
    void write(bool add);
    void placeFields();
    db::Loaded_Row loaded_; // the row a modify saves over, as it was shown
};

} // namespace tessaly::terminals
