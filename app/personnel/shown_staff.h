#pragma once
// The employees a window acts on, as the staff picker showed them: their IDs, names,
// staff numbers and departments. A write over them checks them first, under its lock.
//
//   db::Transaction tx(c, db::WriteLock::Schedules, core::Station_Wait_Notice(this));
//   Check_Shown_Staff(c, picked);   // throws the changed-row DbError

#include "app/personnel/staff_picker.h"
#include "platform/db/connection.h"

#include <vector>

namespace tessaly::personnel {

// Throws the changed-row DbError unless every employee shown is still live (Be_Power = 0) and
// carries exactly the name, staff number and department shown: another station may have deleted,
// renumbered, renamed or moved one, or swapped two, since the window listed them. One statement
// per 1,024 employees.
void Check_Shown_Staff(db::Connection& c, const std::vector<Picked_Staff>& shown);

} // namespace tessaly::personnel
