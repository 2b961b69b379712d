# The number columns of a dBase table read from its bytes with the standard
# library: a line "NAME:Nwidth.decimals ..." of the descriptors, then one
# line a record of the values as decimals with the column's decimals (a
# zero before the point), joined by "|". A value that is no right-aligned
# decimal with its column's decimals reads "bad:" and its bytes; a file whose size the header does not account for
# ends with "bad size".
import re
import struct
import sys
from decimal import Decimal

data = open(sys.argv[1], "rb").read()
count, header, length = struct.unpack_from("<IHH", data, 4)
fields, at, offset = [], 32, 1
while data[at] != 0x0D:
    name = data[at:at + 11].split(b"\0")[0].decode("ascii")
    fields.append((name, chr(data[at + 11]), offset, data[at + 16], data[at + 17]))
    offset += data[at + 16]
    at += 32
numbers = [f for f in fields if f[1] == "N"]
print(" ".join("%s:N%d.%d" % (name, width, decimals) for name, _, _, width, decimals in numbers))
for r in range(count):
    record = data[header + r * length:header + (r + 1) * length]
    values = []
    for _, _, start, width, decimals in numbers:
        text = record[start:start + width].decode("ascii")
        pattern = r" *-?\d*\.\d{%d}" % decimals if decimals else r" *-?\d+"
        values.append(format(Decimal(text), "f") if re.fullmatch(pattern, text) else "bad:%r" % text)
    print("|".join(values))
if offset != length or len(data) not in (header + count * length, header + count * length + 1):
    print("bad size")
