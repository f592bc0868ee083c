#pragma once
// Wires the terminal windows into the main window: "Fg_Mach" and "Fg_Record" by name, and the
// automatic collection as the work of the collection timer. Called once at start-up.

namespace tessaly::terminals {

void Register_Terminal_Windows();

} // namespace tessaly::terminals
