#pragma once
// The main window's pictures, drawn by the program itself: the background of each layout, the
// program icon (Main_TuBiao), the six highlight pictures behind the menu labels (Cai_Dan) and
// the popup-menu icons (CD_Tu_Biao_1).

#include "app/core/mainwindow/image_list.h"

#include <QImage>
#include <QSize>

namespace tessaly::core {

// Background picture of a layout of the given client size; the dark footer band, on which the
// welcome line and the clock stand, starts at footerTop.
QImage Background_Picture(QSize size, int footerTop);
// The program's icon, 32 x 32.
QImage Program_Icon();
// Highlight picture n (1 to 6) behind menu label n - 1.
QImage Highlight_Picture(int n);
// The popup-menu icons, 16 x 16 each, numbered as the menu entries use them (1 to 15).
Image_List Popup_Icons();

} // namespace tessaly::core
