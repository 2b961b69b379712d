#!/usr/bin/env python3
"""Reads every code of every Firebird 3 character set through isql-fb and
writes the tables the code-page layer converts with.

    scripts/firebird_charsets.py [SOURCE_DIR]

Each set is read both ways in an embedded database of a private root: every
code (single bytes; lead/trail pairs of the multi-byte sets; EUCJ_0208's
three-byte codes; GB18030's four-byte codes) cast to the set and shown over
UTF8, and every Unicode character cast from UTF8 into the set. Writes
platform/os/firebird_charsets.inc (the tables, compiled into the layer) and
tests/os/firebird_readings.txt (a digest of each reading, which the tests
compare the layer with).
"""

import os
import re
import subprocess
import sys
import tempfile

SINGLE_BYTE = [
    "ASCII", "CYRL", "NEXT",
    "DOS437", "DOS737", "DOS775", "DOS850", "DOS852", "DOS857", "DOS858", "DOS860", "DOS861",
    "DOS862", "DOS863", "DOS864", "DOS865", "DOS866", "DOS869",
    "ISO8859_1", "ISO8859_2", "ISO8859_3", "ISO8859_4", "ISO8859_5", "ISO8859_6", "ISO8859_7",
    "ISO8859_8", "ISO8859_9", "ISO8859_13",
    "WIN1250", "WIN1251", "WIN1252", "WIN1253", "WIN1254", "WIN1255", "WIN1256", "WIN1257", "WIN1258",
    "KOI8R", "KOI8U", "TIS620",
]
MULTI_BYTE = ["SJIS_0208", "EUCJ_0208", "KSC_5601", "BIG_5", "GB_2312", "GBK", "CP943C", "GB18030"]

FOUR_BYTE_BASE = 0x1000000  # GB18030's four-byte codes, by their linear index
FOUR_BYTE_COUNT = 126 * 10 * 126 * 10


def candidate_codes(cs):
    """Every code read, as (integer code, bytes), in the order the digests list them."""
    for b in range(256):
        yield b, bytes([b])
    if cs in SINGLE_BYTE:
        return
    for lead in range(0x80, 0x100):
        for trail in range(256):
            yield lead << 8 | trail, bytes([lead, trail])
    if cs == "EUCJ_0208":
        for b2 in range(0xA1, 0xFF):
            for b3 in range(0xA1, 0xFF):
                yield 0x8F0000 | b2 << 8 | b3, bytes([0x8F, b2, b3])
    if cs == "GB18030":
        for linear in range(FOUR_BYTE_COUNT):
            yield FOUR_BYTE_BASE + linear, four_bytes(linear)


def four_bytes(linear):
    b4 = linear % 10
    b3 = linear // 10 % 126
    b2 = linear // 1260 % 10
    b1 = linear // 12600
    return bytes([0x81 + b1, 0x30 + b2, 0x81 + b3, 0x30 + b4])


def candidate_points(cs):
    last = 0x10FFFF if cs == "GB18030" else 0xFFFF
    return (cp for cp in range(last + 1) if not 0xD800 <= cp <= 0xDFFF)


# The bytes of code i, built from integers (ASCII_CHAR gives any byte).
FORWARD_BYTES = {
    1: "ASCII_CHAR(i)",
    2: "ASCII_CHAR(BIN_SHR(i, 8)) || ASCII_CHAR(BIN_AND(i, 255))",
    3: "ASCII_CHAR(143) || ASCII_CHAR(BIN_SHR(i, 8)) || ASCII_CHAR(BIN_AND(i, 255))",
    4: ("ASCII_CHAR(129 + i / 12600) || ASCII_CHAR(48 + MOD(i / 1260, 10)) || "
        "ASCII_CHAR(129 + MOD(i / 10, 126)) || ASCII_CHAR(48 + MOD(i, 10))"),
}

UTF8_BYTES = """
    IF (i < 128) THEN b = ASCII_CHAR(i);
    ELSE IF (i < 2048) THEN b = ASCII_CHAR(192 + BIN_SHR(i, 6)) || ASCII_CHAR(128 + BIN_AND(i, 63));
    ELSE IF (i < 65536) THEN b = ASCII_CHAR(224 + BIN_SHR(i, 12)) || ASCII_CHAR(128 + BIN_AND(BIN_SHR(i, 6), 63)) ||
      ASCII_CHAR(128 + BIN_AND(i, 63));
    ELSE b = ASCII_CHAR(240 + BIN_SHR(i, 18)) || ASCII_CHAR(128 + BIN_AND(BIN_SHR(i, 12), 63)) ||
      ASCII_CHAR(128 + BIN_AND(BIN_SHR(i, 6), 63)) || ASCII_CHAR(128 + BIN_AND(i, 63));
"""


def forward_block(cs, width, first, last):
    return f"""EXECUTE BLOCK RETURNS (i INTEGER, h VARCHAR(32) CHARACTER SET OCTETS) AS
DECLARE b VARCHAR(4) CHARACTER SET OCTETS;
DECLARE u VARCHAR(8) CHARACTER SET UTF8;
BEGIN
  i = {first};
  WHILE (i <= {last}) DO BEGIN
    b = {FORWARD_BYTES[width]};
    BEGIN
      u = CAST(b AS VARCHAR({width}) CHARACTER SET {cs});
      h = CAST(u AS VARCHAR(32) CHARACTER SET OCTETS);
      SUSPEND;
      WHEN ANY DO h = NULL;
    END
    i = i + 1;
  END
END^
"""


def reverse_block(cs, last):
    return f"""EXECUTE BLOCK RETURNS (i INTEGER, h VARCHAR(16) CHARACTER SET OCTETS) AS
DECLARE b VARCHAR(4) CHARACTER SET OCTETS;
DECLARE u VARCHAR(1) CHARACTER SET UTF8;
DECLARE s VARCHAR(1) CHARACTER SET {cs};
BEGIN
  i = 0;
  WHILE (i <= {last}) DO BEGIN
    IF (i < 55296 OR i > 57343) THEN BEGIN
      {UTF8_BYTES}
      BEGIN
        u = CAST(b AS VARCHAR(1) CHARACTER SET UTF8);
        s = u;
        h = CAST(s AS VARCHAR(16) CHARACTER SET OCTETS);
        SUSPEND;
        WHEN ANY DO h = NULL;
      END
    END
    i = i + 1;
  END
END^
"""


def run_isql(database, blocks):
    script = f"CONNECT '{database}';\nSET HEADING OFF;\nSET TERM ^;\n" + "".join(blocks) + "SET TERM ;^\n"
    out = subprocess.run(["isql-fb", "-q", "-ch", "UTF8", "-user", "SYSDBA"], input=script.encode(),
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=True).stdout.decode("ascii")
    rows = {}
    for line in out.splitlines():
        fields = line.split()
        if not fields:
            continue
        if len(fields) > 2 or not re.fullmatch(r"\d+", fields[0]):
            raise SystemExit("isql-fb: " + out[-2000:])
        rows[int(fields[0])] = bytes.fromhex(fields[1]) if len(fields) == 2 else b""
    return rows


def read_forward(database, cs):
    """Every code the set reads as one character, with that character."""
    widths = [(1, 0, 255, 0)]
    if cs in MULTI_BYTE:
        widths.append((2, 0x8000, 0xFFFF, 0))
    if cs == "EUCJ_0208":
        widths.append((3, 0xA1A1, 0xFEFE, 0x8F0000))
    if cs == "GB18030":
        widths.append((4, 0, FOUR_BYTE_COUNT - 1, FOUR_BYTE_BASE))
    table = {}
    for width, first, last, base in widths:
        for code, utf8 in run_isql(database, [forward_block(cs, width, first, last)]).items():
            text = utf8.decode("utf-8")
            if len(text) == 1:
                table[base + code] = ord(text)
    return table


def read_reverse(database, cs):
    """Every character the set accepts, with the code it is stored as (None where it is
    dropped: characters with no look of their own, as zero width spaces)."""
    last = 0x10FFFF if cs == "GB18030" else 0xFFFF
    return {cp: code_of(raw) if raw else None for cp, raw in run_isql(database, [reverse_block(cs, last)]).items()}


def code_of(raw):
    if len(raw) == 4:
        return FOUR_BYTE_BASE + (((raw[0] - 0x81) * 10 + raw[1] - 0x30) * 126 + raw[2] - 0x81) * 10 + raw[3] - 0x30
    return int.from_bytes(raw, "big")


def runs(pairs):
    """(source, target) pairs sorted by source as runs (source, target, count)."""
    result = []
    for source, target in pairs:
        if result and result[-1][0] + result[-1][2] == source and result[-1][1] + result[-1][2] == target:
            result[-1][2] += 1
        else:
            result.append([source, target, 1])
    return result


def encode_runs(items):
    """Runs as tokens '[gap].target[+extra]' in hex, the gap from the end of the run before."""
    tokens, end = [], 0
    for source, target, count in items:
        gap = source - end
        tokens.append(f"{gap:X}" if gap else "")
        tokens[-1] += f".{target:X}" + (f"+{count - 1:X}" if count > 1 else "")
        end = source + count
    lines, line = [], ""
    for token in tokens:
        if len(line) + len(token) > 110:
            lines.append(line)
            line = ""
        line += (" " if line else "") + token
    return lines + ([line] if line else [])


def fnv1a(lines):
    value = 0xCBF29CE484222325
    for line in lines:
        for byte in line.encode() + b"\n":
            value = ((value ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return value


def code_bytes(code):
    if code >= FOUR_BYTE_BASE:
        return four_bytes(code - FOUR_BYTE_BASE)
    return code.to_bytes(1 if code <= 0xFF else 2 if code <= 0xFFFF else 3, "big")


def digests(cs, forward, reverse):
    listed = (f"{raw.hex().upper()}={forward[code]:X}" for code, raw in candidate_codes(cs) if code in forward)
    back = (f"{cp:X}={code_bytes(reverse[cp]).hex().upper() if reverse[cp] is not None else ''}"
            for cp in candidate_points(cs) if cp in reverse)
    return fnv1a(listed), fnv1a(back)


def main():
    source = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    with tempfile.TemporaryDirectory() as temp:
        root = os.path.join(temp, "root")
        subprocess.run(["sh", os.path.join(source, "scripts", "fbroot"), root, os.path.join(temp, "udf")], check=True)
        os.environ.update(FIREBIRD=root, FIREBIRD_LOCK=os.path.join(root, "lock"))
        database = os.path.join(temp, "charsets.fdb")
        subprocess.run(["isql-fb", "-q", "-user", "SYSDBA"], input=f"CREATE DATABASE '{database}';\n".encode(),
                       check=True)
        tables, readings = [], []
        for cs in SINGLE_BYTE + MULTI_BYTE:
            forward, reverse = read_forward(database, cs), read_reverse(database, cs)
            print(f"{cs}: {len(forward)} codes, {len(reverse)} characters", file=sys.stderr)
            stored = sorted((cp, code) for cp, code in reverse.items() if code is not None)
            dropped = sorted((cp, cp) for cp, code in reverse.items() if code is None)
            tables.append((cs, [encode_runs(runs(sorted(forward.items()))), encode_runs(runs(stored)),
                                encode_runs(runs(dropped))]))
            readings.append("%s %016X %016X" % ((cs,) + digests(cs, forward, reverse)))
    with open(os.path.join(source, "platform", "os", "firebird_charsets.inc"), "w") as out:
        out.write("// Generated by scripts/firebird_charsets.py from Firebird's own reading: do not edit.\n")
        out.write("// Each set: its codes as runs onto Unicode, Unicode onto its codes, and the characters\n")
        out.write("// it drops.\n")
        for cs, parts in tables:
            out.write(f'{{"{cs}"' + "".join(',\n R"(' + "\n".join(part) + ')"' for part in parts) + "},\n")
    with open(os.path.join(source, "tests", "os", "firebird_readings.txt"), "w") as out:
        out.write("# Generated by scripts/firebird_charsets.py: each set with the FNV-1a digest of every code\n")
        out.write("# Firebird reads as one character (CODE=CHARACTER lines) and of every character it\n")
        out.write("# stores (CHARACTER=CODE lines), in hex.\n")
        out.write("\n".join(readings) + "\n")


if __name__ == "__main__":
    main()
