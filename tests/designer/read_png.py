# Prints a PNG file's size and the colours of the pixels asked for, as
# Python's zlib decodes the file: "W H" on the first line, then "RRGGBB" for
# each X,Y argument (the pixels are decoded only when some are asked for).
# 8-bit RGB or RGBA, not interlaced.
import struct
import sys
import zlib


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("not a PNG file")
    pos, chunks, idat = 8, {}, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IDAT":
            idat += body
        else:
            chunks[kind] = body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[b"IHDR"])
    if depth != 8 or colour not in (2, 6) or interlace:
        sys.exit("unsupported PNG layout")
    return width, height, 3 if colour == 2 else 4, idat


def rows(width, height, size, raw):
    stride, previous, pos = width * size, bytearray(width * size), 0
    for _ in range(height):
        kind, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - size] if i >= size else 0
            b = previous[i]
            c = previous[i - size] if i >= size else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        yield bytes(line)
        previous = line


width, height, size, idat = read(sys.argv[1])
print(width, height)
picture = list(rows(width, height, size, zlib.decompress(idat))) if len(sys.argv) > 2 else []
for point in sys.argv[2:]:
    x, y = (int(v) for v in point.split(","))
    print(picture[y][x * size:x * size + 3].hex().upper())
