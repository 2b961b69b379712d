# Prints the rows of an XML data packet as Python's XML parser reads them:
# per field its name and its value (the attribute, or the decoded base64
# text), bytes above 127 as \xNN; "NULL" for a NULL.
import base64
import sys
import xml.etree.ElementTree as ET

root = ET.parse(sys.argv[1]).getroot()
print("fields", " ".join(d.get("name") + ":" + d.get("datatype") for d in root.iter("fielddef")))
print("count", root.find("recorddata").get("count"))
for row in root.iter("row"):
    cells = []
    for field in row.iter("field"):
        if field.get("size") == "-1":
            value = b"NULL"
        elif field.get("value") is not None:
            value = field.get("value").encode("cp1252")
        else:
            value = base64.b64decode("".join((field.text or "").split()))
        cells.append(field.get("name") + "=" + value.decode("latin-1").encode("ascii", "backslashreplace").decode())
    print("|".join(cells))
