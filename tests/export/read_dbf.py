# Prints a dBase table as dbfread reads it (memo file included): the
# columns, then one record a line, values as Python shows them.
import sys

from dbfread import DBF

table = DBF(sys.argv[1], encoding="cp1252", char_decode_errors="strict")
print("version %#x" % table.header.dbversion)
print(" ".join("%s:%s%d.%d" % (f.name, f.type, f.length, f.decimal_count) for f in table.fields))
for record in table:
    line = "|".join("%s=%r" % (k, v) for k, v in record.items())
    print(line.encode("ascii", "backslashreplace").decode())
