#pragma once
// The main window Sys_Main: the program's home after a login. It has two layouts, one for
// 800x600 screens (this window, shown at login) and one for 1024x768 screens (Sys_Main_1024,
// created on the first double click on the background). Both layouts carry the same labels and
// forward to the same handlers and window state; the 800x600 layout stays loaded (hidden) while
// the other shows, and it carries the invisible terminal controls.
//
// Event handlers are public members so tests drive the window as a person would:
//
//   Sys_Main main;                     // loads: captions, pictures, clock, timers
//   main.CD_Lab_Click(0);              // the System popup under its label
//   main.KJ_Lab_Click(1);              // shortcut: employee register (after the right test)
//   main.Form_DblClick();              // switch to the 1024x768 layout
//   main.layout1024()->CD_Lab_Click(2);
//
// Windows of other folders are opened through window_registry.h.

#include "app/core/mainwindow/image_list.h"
#include "app/core/mainwindow/xpmenu.h"

#include <QImage>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>

class QFrame;

namespace tessaly::fontpreview {
class FontPreview;
}

namespace tessaly::automation {
class Dispatch;
}

namespace tessaly::core {

class Sys_Main;

// One layout of the main window: its size, background and labels, with the handlers of its
// events. Sys_Main is the 800x600 layout; Sys_Main_1024 is a plain Main_Layout.
class Main_Layout : public QWidget {
public:
    Main_Layout(Sys_Main* owner, bool large);

    bool Is_1024() const { return large_; }
    Sys_Main& owner() const { return *owner_; }

    std::array<QLabel*, 6> CD_Lab{};   // menu labels
    std::array<QLabel*, 6> CD_Image{}; // highlight pictures behind the menu labels
    std::array<QLabel*, 6> KJ_Lab{};   // shortcut labels
    QLabel* Lab_Unit_Name = nullptr;   // company line
    QLabel* Lab_LoginName = nullptr;   // welcome line
    QLabel* Lab_DateTime = nullptr;    // clock
    QLabel* Lab_Help = nullptr;
    QLabel* Lab_Exit = nullptr;
    QFrame* Line_H_E = nullptr;        // divider between Help and Exit

    // Captions by Language_No, pictures; called when the layout loads.
    void Load_Captions();
    // Rewrites the company line from Company_Name (also after the company name changes).
    void Set_Company_Line();
    void Set_Clock_Text(const QString& text);

    void Form_Click();
    void Form_DblClick();
    void Form_MouseMove();
    void CD_Lab_MouseMove(int i);
    void CD_Lab_Click(int i);
    void KJ_Lab_MouseMove(int i);
    void KJ_Lab_Click(int i);
    void Lab_Help_MouseMove();
    void Lab_Help_Click();
    void Lab_Exit_MouseMove();
    void Lab_Exit_Click();
    // Labels and highlights no longer under the pointer return to their plain look.
    void Reset_Hover();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void placeRightAligned(QLabel* label, int rightX);
    void placeLabels();

    Sys_Main* owner_;
    bool large_;
    QImage background_;
    bool shownOnce_ = false;
    bool swallowRelease_ = false; // the release that ends a double click is no click
    bool switchOnRelease_ = false; // that release then switches the layouts
    friend class Sys_Main;
};

class Sys_Main : public Main_Layout {
public:
    // The rights tests the menus use; by default the logged-in operator's live rights.
    struct Rights {
        std::function<bool(const QString&)> Menu_Hide;
        std::function<qint32(const QString&)> Menu_Power;
    };

    Sys_Main();
    ~Sys_Main() override;

    // Window state.
    bool Menu_Popup_Open = false;
    qint16 Menu_Popup_Index = 0;

    // Pictures and image lists.
    QImage Cai_Dan_JiBen;            // background picture (drawn per layout size)
    Image_List Main_TuBiao;          // image 1: the program's icon; other windows take it from here
    Image_List Cai_Dan;              // images 1 to 6: the highlight pictures
    Image_List CD_Tu_Biao_1;         // popup-menu icons

    QTimer Timer_DT;                 // 1000 ms: the clock
    QTimer Timer_Auto;               // 50000 ms: automatic collection

    // The invisible terminal controls of the 800x600 layout, created by the terminal issues
    // (by ProgID through the automation layer) and reached by the terminal windows through
    // the main window. Empty until then.
    std::shared_ptr<automation::Dispatch> TQ710B1;
    std::shared_ptr<automation::Dispatch> TQ710S1;
    std::shared_ptr<automation::Dispatch> TQ742E1;
    std::shared_ptr<automation::Dispatch> TQ706C1;
    std::shared_ptr<automation::Dispatch> FontForTQ1;
    // FontForTQ's preview, hidden, repainted on each change notice of the loaded control file.
    fontpreview::FontPreview* FontForTQ1_Preview = nullptr;

    // Creates a control by ProgID; empty when it is not registered. Tests put their own in
    // place before the window loads.
    using Control_Factory = std::function<std::shared_ptr<automation::Dispatch>(const std::string& progId)>;
    static void Set_Control_Factory(Control_Factory factory);
    static std::shared_ptr<automation::Dispatch> Default_Control_Factory(const std::string& progId);
    // Creates the controls that are not there yet (a load step of the 800x600 layout).
    void Load_Controls();

    // The shared popup menu object of the whole run.
    clsXPMenu& Menu() { return menu_; }

    // The 1024x768 layout, or nullptr before the first switch.
    Main_Layout* layout1024() const { return layout1024_; }
    // The layout that shows (the 800x600 one when neither does).
    Main_Layout* Showing_Layout();

    void Form_Load();
    void Timer_DT_Timer();
    void Timer_Auto_Timer();
    // Rewrites the company line of both layouts from Company_Name (the department window calls
    // it after the company name changed).
    void Company_Name_Changed();
    // The clock line: weekday, two blanks, date and time.
    QString Clock_Text() const;

    // Called by the popup menu when a text entry was clicked (all popups already closed).
    void Menu_Click(const QString& menuName, qint16 position, const QString& text);
    void Menu_Sys();
    void Menu_HR();
    void Menu_TA();
    void Menu_YC();
    void Menu_KQ_Ping();
    void Menu_Out();

    // Builds and shows popup i under label i of the given layout.
    void Show_Popup(Main_Layout& form, int i);
    // The background click: no popup open any more.
    void Close_Popup();
    // The Exit label's handling: close the popup, ask, close the main window on OK.
    void Ask_Exit(Main_Layout& form);
    void Switch_Layout(Main_Layout& from);
    // Shutdown: clock stopped, popup closed, connections closed, program ended.
    void Shut_Down();

    void setRights(Rights rights) { rights_ = std::move(rights); }
    // The screen position of the mouse pointer used to place a popup (tests fix it).
    void setCursorSource(std::function<QPoint()> source) { cursorSource_ = std::move(source); }

private:
    void runEntry(int popup, int position);
    void openShortcut(int i);
    qint32 powerOf(const QString& key) const;
    bool hideEntry(const QString& key) const;
    friend class Main_Layout;

    clsXPMenu menu_;
    Main_Layout* layout1024_ = nullptr;
    Rights rights_;
    std::function<QPoint()> cursorSource_;
    bool shuttingDown_ = false;
    std::filesystem::path fontForTQFile_;
};

} // namespace tessaly::core
