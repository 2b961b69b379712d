# Prints the cells of a CSV file as Python's csv module reads them: one row
# a line, cells joined by "|", bytes above 127 as \xNN.
import csv
import sys

with open(sys.argv[1], newline="", encoding="latin-1") as f:
    for row in csv.reader(f, delimiter=sys.argv[2]):
        cells = [c.encode("latin-1").decode("ascii", "backslashreplace") for c in row]
        print("|".join(cells))
