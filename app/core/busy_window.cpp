#include "app/core/busy_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPalette>

namespace tessaly::core {

namespace {

// Lives as a child of the busy window: counts the open scopes and stops what would close the
// window while any is open. A disabled window already ignores keys; Escape is caught here as
// well so that no key path can reach QDialog::reject().
class Busy_State : public QObject {
public:
    explicit Busy_State(QWidget& window) : QObject(&window), window_(window)
    {
        setObjectName(QStringLiteral("Busy_State"));
        window.installEventFilter(this);
    }

    static Busy_State& of(QWidget& window)
    {
        for (QObject* child : window.children())
            if (auto* state = dynamic_cast<Busy_State*>(child)) return *state;
        return *new Busy_State(window);
    }

    void begin()
    {
        if (depth_++ > 0) return;
        focus_ = window_.focusWidget();
        window_.setEnabled(false);
    }

    void end()
    {
        if (depth_ == 0 || --depth_ > 0) return;
        window_.setEnabled(true);
        if (focus_ && focus_->isEnabled() && focus_->isVisible()) focus_->setFocus(Qt::OtherFocusReason);
        focus_.clear();
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (depth_ == 0) return false;
        switch (e->type()) {
        case QEvent::Close:
            if (watched != &window_) return false;
            e->ignore();
            return true;
        case QEvent::KeyPress:
            return static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape;
        default: return false;
        }
    }

private:
    QWidget& window_;
    int depth_ = 0;
    QPointer<QWidget> focus_;
};

} // namespace

Busy_Window::Busy_Window(QWidget& window) : window_(&window) { Busy_State::of(window).begin(); }

void Busy_Window::end()
{
    if (!window_) return;
    Busy_State::of(*window_).end();
    window_.clear();
}

void Keep_Look_When_Disabled(QWidget& panel)
{
    QPalette p = panel.palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = static_cast<QPalette::ColorRole>(role);
        if (r == QPalette::NoRole) continue;
        p.setBrush(QPalette::Disabled, r, p.brush(QPalette::Active, r));
    }
    panel.setPalette(p);
}

} // namespace tessaly::core
