#pragma once
// The collection window Fg_Record ("T&A Screen"): a strip of tickable terminal columns (Grid2)
// and the list of the punches read in the current run (Grid1). Collects new or all punches of
// the ticked terminals, imports USB-disk files and opens the schedule window.
//
//   Fg_Record w(main, parent);  ui::prompts().showModal(w);
//   w.Toolbar1_ButtonClick(2);   // new punches of the ticked terminals, with rights and messages
//
// The automatic collection uses a hidden window of its own (Collect_Step): every column ticked,
// CJ_Record, no message, destroyed.
//
// A terminal whose punches were read but not stored (pending_collection.h) is read whole by its
// next collection, new or timed, until one succeeds; the window lists such terminals with their
// reason. A read refused only because the terminal's store is empty collects nothing and is no
// failure.
//
// The strip's columns carry the terminals' IDs. A run first checks, under the punches lock, that
// every ticked terminal is still live with the number and remark its column shows; otherwise
// nothing is collected, the changed-row text shows and the strip is filled again.
//
// Toolbar positions: 2 new punches, 3 all punches, 4 USB-disk file, 5 (no action), 7 schedule,
// 12 tick all, 13 untick all.

#include <QDialog>
#include <QElapsedTimer>
#include <memory>

class QFrame;
class QLabel;
class QProgressBar;

namespace tessaly::grid {
class FlexGrid;
}
namespace tessaly::core {
class Busy_Window;
class Indexed_Toolbar;
class Sys_Main;
}

namespace tessaly::terminals {

class Pending_Collections;
class Punch_Store;
struct Punch;
class Mach_Link;
struct Mach_Row;
struct Shown_Mach;

class Fg_Record : public QDialog {
public:
    // silent: no message at all (the automatic collection's hidden window).
    Fg_Record(core::Sys_Main& main, QWidget* parent = nullptr, bool silent = false);
    ~Fg_Record() override;

    core::Indexed_Toolbar* Toolbar1 = nullptr;
    grid::FlexGrid* Grid2 = nullptr; // terminal columns 1..: row 1 tick, 2 picture, 3 number, 4 remark
    grid::FlexGrid* Grid1 = nullptr; // punches: 1 name, 2 staff no, 3 dept, 4 terminal, 5 date-time, 6 in/out, 7 state
    QFrame* Pic_1 = nullptr;
    QLabel* Pic_1_Label = nullptr;
    QProgressBar* Bar1 = nullptr;    // terminal columns
    QLabel* Label7 = nullptr;
    QProgressBar* Bar2 = nullptr;    // punches
    QLabel* Label1 = nullptr;
    // Terminals whose punches were read but not stored (by this station or another, by hand or
    // by the timer), with the reason; hidden when there are none.
    QLabel* Lab_Pending = nullptr;

    void Form_Load();
    // Fills Grid2 with the live attendance terminals.
    void Load_Mach();
    void Toolbar1_ButtonClick(int index);
    void Grid2_Click(int row, int col);
    void Tick_All(bool ticked);
    int Ticked_Count() const;

    // Collection of the ticked terminals; a column still ticked afterwards failed.
    void CJ_Record();
    void CJ_Record_All();
    // USB-disk import of a file the operator picks.
    void CJ_Record_For_U();
    // True when the first line of the file is one of the export headers.
    static bool Check_File(const QString& path);

    // Punches skipped in the last run because their date parts form no date.
    int Skipped_Dates() const { return skippedDates_; }

    // Rereads the terminals waiting for a whole read and shows them: their numbers in red in
    // Grid2, one line each in Lab_Pending.
    void Show_Pending();

    // The automatic collection's step: waits silently while another operation holds the
    // terminals, else collects every terminal in a hidden window of its own.
    static void Collect_Step(core::Sys_Main& main);

private:
    void collect(bool all);
    // The terminal a strip column shows: its ID (hidden row 0), number and remark.
    Shown_Mach shownMach(int col) const;
    void collectColumn(int col, const Mach_Row& row, bool all, Punch_Store& store, Pending_Collections& pending);
    void buttonCollect(bool all);
    void addListRow(const Punch& p, const QString& name, const QString& dept, qint32 state, const QString& inOutText);
    void beginRun(int bar2Max);
    void endRun();
    void advanceBar2();
    void showError(const QString& text);
    bool importText(const QString& path, Punch_Store& store, bool& read);
    bool importComponent(const QString& path, Punch_Store& store);

    core::Sys_Main& main_;
    bool silent_ = false;
    int skippedDates_ = 0;
    bool refused_ = false; // the last run found a ticked terminal changed since the strip was filled
    QElapsedTimer drawClock_;
    std::unique_ptr<core::Busy_Window> busy_; // from beginRun to endRun
};

} // namespace tessaly::terminals
