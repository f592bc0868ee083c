#pragma once
// The attendance rules window TA_Sys_Set: the rules row TA_Sys, the nine statistic settings of
// TA_Sys_Sum (unit, precision, rounding per item) and the leave types TA_QJ_Type. Save writes
// the rules and settings together and closes; Exit writes nothing. Leave types are written at
// once by Append and Delete.
//
//   TA_Sys_Set w(parent);  ui::prompts().showModal(w);
//   w.List1->setCurrentRow(1); w.List1_Click(); w.Combo1->setCurrentIndex(3); w.Combo1_Click();
//   w.Toolbar1_ButtonClick(6);

#include "platform/db/loaded_row.h"

#include <QDialog>
#include <QVariant>
#include <array>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace tessaly::core {
class Indexed_Toolbar;
}

namespace tessaly::setup {

using core::Indexed_Toolbar;

class TA_Sys_Set : public QDialog {
public:
    // At most this many leave types: the stored daily results have one column for each.
    static constexpr int kMaxLeaveTypes = 14;

    struct Sum_Setting {
        int unit = 1;      // Sum_Unit
        int precision = 2; // Sum_Min
        int rounding = 0;  // Sum_Ctrl
    };

    explicit TA_Sys_Set(QWidget* parent = nullptr);

    Indexed_Toolbar* Toolbar1 = nullptr; // 6 Save, 7 Exit
    QLineEdit* Text1 = nullptr;          // TA_Record, digits, 3
    QLineEdit* Text2 = nullptr;          // TA_ChiDao_Num, digits, 3
    QLineEdit* Text3 = nullptr;          // hidden TA_ZaoTui_Num, digits
    QLineEdit* Text4 = nullptr;          // TA_Jia_Ping, digits and point, 4
    QLineEdit* Text5 = nullptr;          // TA_Jia_Xiu
    QLineEdit* Text6 = nullptr;          // TA_Jia_Jie
    QListWidget* List1 = nullptr;        // the nine statistic items
    QComboBox* Combo1 = nullptr;         // the four units
    QLineEdit* Text7 = nullptr;          // precision, 3, no key filter
    QLabel* Label8 = nullptr;            // the precision caption, following the unit
    std::array<QRadioButton*, 3> Option1{}; // hidden: the shown item's rounding
    QListWidget* List2 = nullptr;        // leave types in ID order; item data their ID
    QPushButton* Command1 = nullptr;     // Append
    QPushButton* Command2 = nullptr;     // Delete
    std::array<QLabel*, 7> Label{};
    std::array<QGroupBox*, 3> Frame{};   // rates, statistic rule, leave types

    // The nine settings as they stand in the window, item 1 first.
    const std::array<Sum_Setting, 9>& Settings() const { return settings_; }
    bool Loaded() const { return loaded_; }

    void Form_Load();
    void List1_Click();
    void Combo1_Click();
    void Text7_Change();
    void Toolbar1_ButtonClick(int index);
    void Command1_Click();
    void Command2_Click();

private:
    void setCaptions();
    void save();
    int shownItem() const;
    void showPrecisionCaption(int unit);
    // List2 as stored: every leave type in ID order, each item carrying its ID.
    void fillLeaveTypes();
    void addLeaveType(qint64 id, const QString& name);

    std::array<Sum_Setting, 9> settings_{};
    // The rules row and the settings rows as loaded: Save refuses to write over another
    // station's save made since.
    db::Loaded_Rows rulesLoaded_, sumsLoaded_; // as shown, for the save's check
    bool loaded_ = false;
    qint64 sysId_ = 0;
    int chiDao_ = 0;
    int zaoTui_ = 0;
    int zaoTuiNum_ = 0;
};

} // namespace tessaly::setup
