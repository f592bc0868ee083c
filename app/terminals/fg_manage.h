#pragma once
// The enrollment window Fg_Manage: moves fingerprints 1 to 3, the password and the card between
// HR_Personnel and one terminal (upload, download with the names, delete on the terminal) and
// marks them absent in the database. Opened by Fg_Mach's connection test for the tested terminal.
//
//   Fg_Manage w(main, machId, fgMach);  ui::prompts().showModal(w);
//   w.Toolbar1_ButtonClick(2);          // Upload_Finger of the ticked staff
//
// Each terminal run first checks, under the set-up lock, that the terminal is still live with the
// number and remark the header shows; otherwise the changed-row text shows and the window closes.
// Each employee is acted on only while still live (and, for the terminal's enrollments, still
// carrying the staff number listed); the others are named after the run.
//
// Toolbar positions: 2 upload, 3 download, 4 delete on the terminal, 5 delete in the database,
// 7 find staff, 12 tick all, 13 untick all.

#include "app/terminals/mach_link.h"
#include "tessaly/automation/variant.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTreeWidget;

namespace tessaly::grid {
class FlexGrid;
}
namespace tessaly::core {
class Indexed_Toolbar;
class Sys_Main;
}
namespace tessaly::personnel {
class Staff_Picker;
struct Staff_Condition;
}

namespace tessaly::terminals {

class Mach_Link;

class Fg_Manage : public QDialog {
public:
    // parent: the terminal register whose active row heads the window (any widget in tests).
    Fg_Manage(core::Sys_Main& main, qint32 machId, QWidget* parent = nullptr);
    ~Fg_Manage() override;

    core::Indexed_Toolbar* Toolbar1 = nullptr;
    personnel::Staff_Picker* Picker = nullptr;
    QTreeWidget* TV_D = nullptr;
    grid::FlexGrid* Grid1 = nullptr;
    QLineEdit* Text1 = nullptr; // hidden: the terminal's Mach_Info ID
    QLabel *Label1 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr, *Label6 = nullptr;
    // Check1..Check5 the kinds (fingerprints 1-3, password, card), Check6 the name.
    std::array<QCheckBox*, 6> Check{};
    QFrame* Pic_1 = nullptr;
    QLabel* Label2 = nullptr;
    QProgressBar* Bar1 = nullptr;
    QLabel* Label7 = nullptr;
    // The template variable: empty until an upload fills it or a download finds it empty.
    automation::Variant Template;

    void Form_Load();
    void Refresh_G(const personnel::Staff_Condition& condition);
    void Toolbar1_ButtonClick(int index);
    void Upload_Finger();
    void Download_Finger();
    void Del_Mach_Finger();
    void Del_Data_Finger();

private:
    enum class Operation { Upload, Download, DelMach, DelData };
    struct Run;
    void run(Operation op);
    void uploadRow(Run& run, int row);
    // False when the run ends here, with the failure text to show.
    bool downloadRow(Run& run, int row, QString& failure);
    void delMachRow(Run& run, int row);
    void delDataRow(Run& run, int row);
    core::Sys_Main& main_;
    Shown_Mach shown_; // the terminal the header shows
};

} // namespace tessaly::terminals
