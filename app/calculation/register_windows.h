#pragma once
// Wires the attendance statistics window into the main window's menus; called once at start-up.

namespace tessaly::calculation {

// Registers "TA_End".
void Register_Calculation_Windows();

} // namespace tessaly::calculation
