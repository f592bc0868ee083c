// The main window until the real one is built: a plain window whose closing ends the program.

#include "app/core/startup.h"
#include "app/core/state.h"
#include "app/core/windows.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMainWindow>

namespace tessaly::core {
namespace {

class Sys_Main_Placeholder : public QMainWindow {
public:
    Sys_Main_Placeholder()
    {
        setObjectName(QStringLiteral("Sys_Main"));
        setWindowTitle(QStringLiteral("Tessaly"));
        auto* label = new QLabel(state().Company_Name + QStringLiteral("\n") + state().Login_Name, this);
        label->setObjectName(QStringLiteral("Label_Info"));
        label->setAlignment(Qt::AlignCenter);
        setCentralWidget(label);
        resize(800, 600);
    }

protected:
    void closeEvent(QCloseEvent* e) override
    {
        e->accept();
        End_Program();
    }
};

} // namespace

QWidget* Create_Main_Window() { return new Sys_Main_Placeholder; }

} // namespace tessaly::core
