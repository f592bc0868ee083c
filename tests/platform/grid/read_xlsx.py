"""Reads a workbook back with openpyxl and prints what the grid tests check, as JSON."""
import json
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
out = {"cells": {}, "fills": {}, "bold": [], "align": {}, "font_colors": {},
       "merges": sorted(str(r) for r in sheet.merged_cells.ranges),
       "hidden_cols": sorted(k for k, d in sheet.column_dimensions.items() if d.hidden),
       "hidden_rows": sorted(k for k, d in sheet.row_dimensions.items() if d.hidden),
       "freeze": sheet.freeze_panes, "max_row": sheet.max_row, "max_col": sheet.max_column}
for row in sheet.iter_rows():
    for cell in row:
        if cell.value is not None:
            out["cells"][cell.coordinate] = {"t": cell.data_type, "v": cell.value}
        if cell.fill is not None and cell.fill.fill_type == "solid":
            out["fills"][cell.coordinate] = cell.fill.fgColor.rgb
        if cell.font is not None and cell.font.b:
            out["bold"].append(cell.coordinate)
        if cell.font is not None and cell.font.color is not None and cell.font.color.rgb not in (None, "FF000000"):
            out["font_colors"][cell.coordinate] = cell.font.color.rgb
        if cell.alignment is not None and cell.alignment.horizontal:
            out["align"][cell.coordinate] = cell.alignment.horizontal
json.dump(out, sys.stdout, ensure_ascii=False, default=str)
