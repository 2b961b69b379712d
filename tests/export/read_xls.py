# Prints every cell of the first sheet of a workbook as xlrd reads it:
# "row,column type value format" one a line, then the column widths.
import sys

import xlrd

# A BIFF2 sheet has no code page record: its texts are in the ANSI code page.
book = xlrd.open_workbook(sys.argv[1], formatting_info=True, encoding_override="cp1252")
sheet = book.sheet_by_index(0)
kinds = {xlrd.XL_CELL_EMPTY: "empty", xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number",
         xlrd.XL_CELL_DATE: "date"}
for row in range(sheet.nrows):
    for col in range(sheet.ncols):
        cell = sheet.cell(row, col)
        if cell.ctype == xlrd.XL_CELL_EMPTY:
            continue
        value = cell.value
        if isinstance(value, str):
            value = value.encode("cp1252").decode("ascii", "backslashreplace")
        else:
            value = repr(value)
        fmt = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
        print("%d,%d %s %s [%s]" % (row, col, kinds.get(cell.ctype, cell.ctype), value, fmt))
print("widths", " ".join(str(sheet.colinfo_map[c].width) for c in range(sheet.ncols)))
