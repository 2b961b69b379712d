# Prints the rows of exported files as readers not ours read them, each
# file's text decoded strictly; every argument is KIND:ENCODING:FILE.
# Kinds: dbf (dbfread), xls (xlrd), csvX (Python's csv, delimiter X), txt
# (the decoded lines), sylk and dif (Gnumeric's ssconvert). For each file a
# line "== N" (N from 0), then one row a line, cells joined by "|", CR and
# LF inside a cell as \r and \n. All SYLK and DIF files go through two
# ssconvert runs: one merges them, one writes each sheet as CSV.
import csv
import io
import os
import subprocess
import sys
import tempfile

import xlrd
from dbfread import DBF


def cell(value):
    return str(value).replace("\r", "\\r").replace("\n", "\\n")


def dbf_rows(path, encoding):
    table = DBF(path, encoding=encoding, char_decode_errors="strict")
    return [[k + "=" + cell(v) for k, v in record.items()] for record in table]


def xls_rows(path, encoding):
    sheet = xlrd.open_workbook(path, encoding_override=encoding).sheet_by_index(0)
    return [[cell(c.value) for c in sheet.row(r)] for r in range(sheet.nrows)]


def csv_rows(text, delimiter):
    return [[cell(c) for c in row] for row in csv.reader(io.StringIO(text, newline=""), delimiter=delimiter)]


def decoded(path, encoding):
    with open(path, "rb") as f:
        return f.read().decode(encoding)


def sheet_rows(paths):
    """ssconvert reads SYLK and DIF as Latin-1 whatever they hold: its text
    encoded back to Latin-1 gives the file's own bytes."""
    if not paths:
        return []
    with tempfile.TemporaryDirectory() as work:
        merged = os.path.join(work, "merged.gnumeric")
        subprocess.run(["ssconvert", "-M", merged] + paths, check=True, capture_output=True)
        subprocess.run(["ssconvert", "-S", merged, os.path.join(work, "sheet_%n.csv")], check=True,
                       capture_output=True)
        return [decoded(os.path.join(work, "sheet_%d.csv" % n), "utf-8").encode("latin-1")
                for n in range(len(paths))]


specs = [arg.split(":", 2) for arg in sys.argv[1:]]
sheets = iter(sheet_rows([path for kind, _, path in specs if kind in ("sylk", "dif")]))
out = io.TextIOWrapper(sys.stdout.buffer, encoding="utf-8", newline="\n")
for n, (kind, encoding, path) in enumerate(specs):
    if kind == "dbf":
        rows = dbf_rows(path, encoding)
    elif kind == "xls":
        rows = xls_rows(path, encoding)
    elif kind.startswith("csv"):
        rows = csv_rows(decoded(path, encoding), kind[3:])
    elif kind == "txt":
        rows = [[line] for line in decoded(path, encoding).split("\r\n")]
    else:
        rows = csv_rows(next(sheets).decode(encoding), ",")
    out.write("== %d\n" % n)
    for row in rows:
        out.write("|".join(row) + "\n")
out.flush()
