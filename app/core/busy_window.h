#pragma once
// A window at work on a terminal or on a long run. For the life of a Busy_Window the whole
// window is disabled and refuses to close (Escape, the close button, Alt+F4, close()), so the
// run never loses its window half-way and its messages stay over it. Message boxes the run shows
// are windows of their own and still answer.
//
//   core::Busy_Window busy(*this);     // disabled and kept open until the scope ends
//   ... talk to the terminal, pausing with Pause_Pump ...
//   busy.end();                        // or leave the scope
//
// Scopes nest: the window is usable again when the outermost one ends, with the keyboard focus
// back where it was. A child disabled on its own stays disabled.

#include <QPointer>
#include <QWidget>

namespace tessaly::core {

class Busy_Window {
public:
    explicit Busy_Window(QWidget& window);
    ~Busy_Window() { end(); }
    Busy_Window(const Busy_Window&) = delete;
    Busy_Window& operator=(const Busy_Window&) = delete;

    // Ends this scope early; later calls do nothing.
    void end();

private:
    QPointer<QWidget> window_;
};

// A panel shown while the window is busy (the progress panel) keeps its normal colours inside
// the disabled window, so its text and bars stay readable.
void Keep_Look_When_Disabled(QWidget& panel);

} // namespace tessaly::core
