#pragma once
// The wait of a locked write for another station, shown to the operator: a small progress window
// ("Waiting for another station...") over the window that writes, open while the wait lasts and
// painted at every poll, so the program never looks hung while another station works.
//
//   db::Transaction tx(cn, db::WriteLock::Schedules, core::Station_Wait_Notice(this));

#include "platform/db/write_lock.h"

class QWidget;

namespace tessaly::core {

// The notice for a locked transaction begun on the window's thread; parent may be null (start-up).
// Without a QApplication (command-line use) it shows nothing.
db::WaitNotice Station_Wait_Notice(QWidget* parent);

// The object name of the progress window, for tests and screenshots.
inline constexpr const char* kStationWaitName = "Station_Wait";

} // namespace tessaly::core
