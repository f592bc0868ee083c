#pragma once
// Writes a grid to an .xlsx workbook: every row including the headings, merges, colours,
// alignment, hidden columns and rows, headings frozen.

#include "tessaly/grid/grid_data.h"

#include <QString>

#include <functional>
#include <optional>

namespace tessaly::grid {

enum class ExportResult { Done, Cancelled, Failed };

// Returns the workbook's path, or nothing when the operator cancelled the file dialog.
using FileChooser = std::function<std::optional<QString>()>;

// ".xlsx" is appended when the name lacks it. `error` receives the reason of a failure.
ExportResult exportToExcel(const GridData& grid, const QString& fileName, QString* error = nullptr);
ExportResult exportToExcel(const GridData& grid, const FileChooser& chooseFile, QString* error = nullptr);

// A text becomes a number in the workbook only when it is a plain decimal that prints back the
// same; everything else (leading zeros, "1.50", "1e5", " 7") stays text.
bool isPlainNumber(const QString& text, double* value = nullptr);

} // namespace tessaly::grid
