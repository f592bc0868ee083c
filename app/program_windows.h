#pragma once
// Every folder's windows, registered by name so that the main window's menus and labels open them.

namespace tessaly {

void Register_Program_Windows();

} // namespace tessaly
