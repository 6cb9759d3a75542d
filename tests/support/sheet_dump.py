#!/usr/bin/python3
# Reads a spreadsheet output back for the tests and prints it as JSON on stdout:
#   sheet_dump.py FILE.xlsx   (openpyxl, Debian's python3-openpyxl)
#     {"sheets": [{"name", "freeze", "filter", "summary_below", "widths": {"A": 12.7, ...},
#                  "rows": [{"level", "hidden", "cells": [{"column" (0-based), "kind" ("number",
#                            "date" or "text"), "value" (dates as "dd/mm/yyyy"), "format",
#                            "bold", "indent"}]}]}],
#      "title", "created"}
#   sheet_dump.py FILE.csv    (the csv module with the documented dialect)
#     {"bom": true|false, "crlf": every line ends with CRLF, "rows": [[field, ...], ...]}
import csv
import datetime
import json
import sys


def dump_xlsx(path):
    import openpyxl

    book = openpyxl.load_workbook(path)
    sheets = []
    for sheet in book.worksheets:
        rows = []
        for row in sheet.iter_rows():
            number = row[0].row
            dimension = sheet.row_dimensions[number]
            cells = []
            for cell in row:
                if cell.value is None:
                    continue
                value = cell.value
                if isinstance(value, datetime.datetime):
                    kind, value = "date", value.strftime("%d/%m/%Y")
                elif isinstance(value, (int, float)):
                    kind, value = "number", float(value)
                else:
                    kind = "text"
                cells.append({
                    "column": cell.column - 1,
                    "kind": kind,
                    "value": value,
                    "format": cell.number_format,
                    "bold": bool(cell.font.b),
                    "indent": int(cell.alignment.indent or 0),
                })
            rows.append({
                "level": int(dimension.outline_level or 0),
                "hidden": bool(dimension.hidden),
                "cells": cells,
            })
        outline = sheet.sheet_properties.outlinePr
        sheets.append({
            "name": sheet.title,
            "freeze": sheet.freeze_panes,
            "filter": sheet.auto_filter.ref,
            "summary_below": outline.summaryBelow if outline is not None else None,
            "widths": {key: dim.width for key, dim in sheet.column_dimensions.items()},
            "rows": rows,
        })
    created = book.properties.created
    return {
        "sheets": sheets,
        "title": book.properties.title,
        "created": created.strftime("%d/%m/%Y %H:%M") if created else None,
    }


def dump_csv(path):
    with open(path, "rb") as raw:
        data = raw.read()
    lines = data.split(b"\n")[:-1]
    with open(path, encoding="utf-8-sig", newline="") as text:
        rows = list(csv.reader(text, delimiter=";", quotechar='"'))
    return {
        "bom": data.startswith(b"\xef\xbb\xbf"),
        "crlf": data.endswith(b"\r\n") and all(line.endswith(b"\r") for line in lines),
        "rows": rows,
    }


def main():
    path = sys.argv[1]
    result = dump_csv(path) if path.lower().endswith(".csv") else dump_xlsx(path)
    json.dump(result, sys.stdout, ensure_ascii=False)


main()
