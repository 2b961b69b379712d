# Prints what lxml reads from XML data packets and html5lib from HTML pages,
# one section "== N" a file: for XML the declared encoding, the field names
# and per row each field as T:<text> (a value attribute), B:<hex> (base64
# bytes) or NULL; for HTML each table row's cells. Text is printed with
# Python's escapes for what is not printable ASCII. A file the reader
# refuses prints "REFUSED <reason>".
import base64
import sys

import html5lib
from lxml import etree


def shown(text):
    return text.encode("unicode_escape").decode("ascii")


def read_xml(path):
    try:
        tree = etree.parse(path, etree.XMLParser(resolve_entities=False, no_network=True))
    except etree.XMLSyntaxError as error:
        print("REFUSED", error)
        return
    print("encoding", tree.docinfo.encoding)
    root = tree.getroot()
    print("fields", "|".join(shown(d.get("name")) for d in root.iter("fielddef")))
    for row in root.iter("row"):
        cells = []
        for field in row.iter("field"):
            if field.get("size") == "-1":
                cells.append("NULL")
            elif field.get("value") is not None:
                cells.append("T:" + shown(field.get("value")))
            else:
                cells.append("B:" + base64.b64decode("".join((field.text or "").split())).hex())
        print("|".join(cells))


def read_html(path):
    with open(path, "rb") as page:
        document = html5lib.parse(page.read(), namespaceHTMLElements=False)
    for row in document.iter("tr"):
        print("|".join(shown("".join(cell.itertext())) for cell in row.iter("td")))


for number, item in enumerate(sys.argv[1:]):
    kind, path = item.split(":", 1)
    print("==", number)
    (read_xml if kind == "xml" else read_html)(path)
