#pragma once
// The names the operator knows the stored fields by: the caption of the box a window lets him type
// a field into, in both languages. The database layer names a field by it when a text is too long
// or a number out of range for it ("部门名称最多 30 个字符。"), never by table and column.
//
//   core::Field_Caption("HR_Dept", "Dept_Name", true);   // "部门名称"
//   core::Field_Caption("HR_Dept", "Dept_Name", false);  // "department name"

#include <QString>

namespace tessaly::core {

// The caption of table.column (names compared without case), as a phrase that follows "The" in
// English; the empty text for a field only the program writes. A custom staff field is named by
// its own name as the window that shows it loaded it.
QString Field_Caption(const QString& table, const QString& column, bool chinese);

// The name a window shows for custom staff field `customNo` (1 to 20), as it read it from
// HR_Custom_Main; Field_Caption names the field's column Custom_n by it from then on.
void Remember_Custom_Field_Name(int customNo, const QString& name);
void Forget_Custom_Field_Names();

} // namespace tessaly::core
