#pragma once
// Wires the terminal windows into the main window: "Fg_Mach" and "Fg_Record" by name, and the
// automatic collection as the work of the collection timer. Called once at start-up.

namespace tessaly::terminals {

void Register_Terminal_Windows();
// The windows the terminal register opens for one terminal: the enrollment window after a
// connection test, the bell and lock windows after their settings connection test.
void Register_Terminal_Operations();

} // namespace tessaly::terminals
