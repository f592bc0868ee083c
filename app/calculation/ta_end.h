#pragma once
// The statistics window TA_End: date range, staff picker and the run that calculates every
// ticked employee month part by month part, stores the results and shows them in the viewer.
//
//   TA_End w(parent);  ui::prompts().showModal(w);
//
// Toolbar positions: 3 run, 6 find staff, 11 tick all, 12 tick none.

#include "app/calculation/result_store.h"
#include "app/personnel/staff_picker.h"

#include <QDialog>
#include <functional>
#include <memory>

class QDateEdit;
class QFrame;
class QLabel;
class QProgressBar;
class QTreeWidget;

namespace tessaly::core {
class Indexed_Toolbar;
}

namespace tessaly::calculation {

class TA_End_View;

// Seconds spent in each phase of the last run. Employees are calculated on several threads:
// `calculate` adds up their time (calculation and laying out of rows), `grids` is the window
// thread's time appending the rows; `storage` is the main database's writes, which run beside
// `regrouping` (the day report and the summary built and filled, every result grid finished);
// `finishing` is the hours:minutes pass and the commit.
struct Run_Timings {
    double load = 0, calculate = 0, grids = 0, storage = 0, regrouping = 0, finishing = 0;
};

class TA_End : public QDialog {
public:
    explicit TA_End(QWidget* parent = nullptr);
    ~TA_End() override;

    core::Indexed_Toolbar* Toolbar1 = nullptr;
    QLabel* Label1 = nullptr;
    QDateEdit* DTPicker1 = nullptr;
    QDateEdit* DTPicker2 = nullptr;
    QFrame* Line1 = nullptr;
    QFrame* Line2 = nullptr;
    QProgressBar* Bar1 = nullptr;
    QLabel* Label2 = nullptr;
    personnel::Staff_Picker* Picker = nullptr;
    QTreeWidget* TV_D = nullptr;
    grid::FlexGrid* Grid1 = nullptr;
    // The labels of subtotal and total rows, chosen at load.
    QString Sub_Label, Total_Label;

    void Form_Load();
    void Toolbar1_ButtonClick(int index);
    void Stat_Run();

    // How the finished viewer is shown; modally through the prompts unless replaced (the
    // benchmark measures the run without showing it).
    std::function<void(TA_End_View&)> Show_Viewer;
    const Run_Timings& Last_Timings() const { return timings_; }
    bool Running() const { return running_; }

private:
    Run_Progress progress();
    bool calculateAndStore();
    Run_Timings timings_;
    bool running_ = false;
    std::unique_ptr<TA_End_View> view_;
};

} // namespace tessaly::calculation
