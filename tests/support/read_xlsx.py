#!/usr/bin/env python3
"""Reads an .xlsx file the way a spreadsheet program does (the package's shared strings, the
first sheet's cells, the cell styles with their fonts, borders and alignment) and prints it as
JSON: {"sheets": [names], "cells": {"B1": {"value", "type", "bold", "font", "size", "border",
"hcenter", "vcenter"}}, "widths": {"A": width}}. Standard library only."""
import json
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
      "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships"}


def col_letters_to_index(letters):
    n = 0
    for ch in letters:
        n = n * 26 + (ord(ch) - 64)
    return n


def index_to_letters(n):
    out = ""
    while n > 0:
        n, rem = divmod(n - 1, 26)
        out = chr(65 + rem) + out
    return out


def main(path):
    z = zipfile.ZipFile(path)
    bad = z.testzip()
    if bad:
        raise SystemExit("corrupt member " + bad)
    workbook = ET.fromstring(z.read("xl/workbook.xml"))
    sheets = [s.get("name") for s in workbook.find("m:sheets", NS)]

    strings = []
    if "xl/sharedStrings.xml" in z.namelist():
        for si in ET.fromstring(z.read("xl/sharedStrings.xml")).findall("m:si", NS):
            strings.append("".join(t.text or "" for t in si.iter("{%s}t" % NS["m"])))

    styles = ET.fromstring(z.read("xl/styles.xml"))
    fonts = []
    for f in styles.find("m:fonts", NS):
        name = f.find("m:name", NS)
        size = f.find("m:sz", NS)
        fonts.append({"bold": f.find("m:b", NS) is not None,
                      "font": name.get("val") if name is not None else "",
                      "size": float(size.get("val")) if size is not None else 0})
    borders = []
    for b in styles.find("m:borders", NS):
        sides = [b.find("m:" + s, NS) for s in ("left", "right", "top", "bottom")]
        borders.append(all(s is not None and s.get("style") for s in sides))
    xfs = []
    for xf in styles.find("m:cellXfs", NS):
        al = xf.find("m:alignment", NS)
        xfs.append({"font": int(xf.get("fontId", 0)), "border": int(xf.get("borderId", 0)),
                    "hcenter": al is not None and al.get("horizontal") == "center",
                    "vcenter": al is not None and al.get("vertical") == "center"})

    sheet = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
    cells = {}
    for c in sheet.iter("{%s}c" % NS["m"]):
        ref = c.get("r")
        t = c.get("t", "n")
        v = c.find("m:v", NS)
        value = None
        if t == "s" and v is not None:
            value = strings[int(v.text)]
        elif t == "inlineStr":
            value = "".join(x.text or "" for x in c.iter("{%s}t" % NS["m"]))
            t = "s"
        elif v is not None:
            value = float(v.text)
        else:
            t = "blank"
        xf = xfs[int(c.get("s", 0))]
        font = fonts[xf["font"]]
        cells[ref] = {"value": value, "type": t, "bold": font["bold"], "font": font["font"],
                      "size": font["size"], "border": borders[xf["border"]],
                      "hcenter": xf["hcenter"], "vcenter": xf["vcenter"]}
    widths = {}
    cols = sheet.find("m:cols", NS)
    if cols is not None:
        for col in cols:
            for i in range(int(col.get("min")), int(col.get("max")) + 1):
                widths[index_to_letters(i)] = float(col.get("width"))
    json.dump({"sheets": sheets, "cells": cells, "widths": widths}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
