"""What Python's email package reads in a received message, once with
policy.default and once with compat32 (decoding as a compat32 reader does):
the sender's display name and address, the subject, whether the Date is
the local time of ZONE ("-" for the system's) with its offset within ten
minutes of now, the text part's charset and text, each attachment's name
and bytes, and whether every line keeps to 998 bytes and every header line
that has a blank to fold at to 78.

    mail_reader.py MESSAGE_FILE ZONE
"""
import datetime
import email
import email.header
import email.policy
import email.utils
import re
import sys
import zoneinfo

raw = open(sys.argv[1], "rb").read()
zone = None if sys.argv[2] == "-" else zoneinfo.ZoneInfo(sys.argv[2])
sys.stdout.reconfigure(encoding="utf-8")


def unfold(value):
    return re.sub(r"\r?\n(?=[ \t])", "", str(value))


def decoded(value):
    return str(email.header.make_header(email.header.decode_header(unfold(value))))


def sender(m, policy):
    if policy is email.policy.default:
        address = m["From"].addresses[0]
        return address.display_name, address.addr_spec
    name, address = email.utils.parseaddr(unfold(m["From"]))
    return decoded(name), address


def text_of(part, policy):
    if policy is email.policy.default:
        return part.get_content()
    return part.get_payload(decode=True).decode(part.get_content_charset(), "replace")


def date_is_local(m):
    date = email.utils.parsedate_to_datetime(unfold(m["Date"]))
    now = datetime.datetime.now(zone) if zone else datetime.datetime.now().astimezone()
    return date.utcoffset() == now.utcoffset() and abs(date - now) < datetime.timedelta(minutes=10)


def header_folded(line):
    if len(line) <= 78:
        return True
    rest = line.lstrip() if line[:1].isspace() else line.partition(b":")[2].lstrip()
    return b" " not in rest and b"\t" not in rest


def read(policy):
    m = email.message_from_bytes(raw, policy=policy)
    name, address = sender(m, policy)
    print("From=%s|%s" % (name, address))
    subject = str(m["Subject"]) if policy is email.policy.default else decoded(m["Subject"])
    print("Subject=" + subject)
    print("Date=" + ("local" if date_is_local(m) else str(m["Date"])))
    parts = list(m.walk()) if m.is_multipart() else [m]
    text = [p for p in parts if p.get_content_type() == "text/plain" and not p.get_filename()][0]
    print("charset=" + str(text.get_content_charset()))
    print("text=" + repr(text_of(text, policy)))
    for part in parts:
        if part.get_filename():
            print("file=%s=%r" % (part.get_filename(), part.get_payload(decode=True)))


head, _, _ = raw.partition(b"\r\n\r\n")
for policy, label in ((email.policy.default, "default"), (email.policy.compat32, "compat32")):
    print(label + ":")
    read(policy)
print("lines<=998=" + str(all(len(line) <= 998 for line in raw.split(b"\r\n"))))
print("header<=78=" + str(all(header_folded(line) for line in head.split(b"\r\n"))))
