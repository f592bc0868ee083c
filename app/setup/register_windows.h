#pragma once
// Registers the attendance set-up windows with the main window's menus (before the login).

namespace tessaly::setup {

void Register_Setup_Windows();

} // namespace tessaly::setup
