#!/usr/bin/python3
"""Prints the formula results that a workbook stores, one line each: read_values.py FILE LAYOUT.

A line is "layout<TAB>cell<TAB>kind<TAB>value<TAB>formula": kind n (number), s (text),
b (truth value) or e (error); a number as the reader's text of it (15 significant digits, plain
from 1E-4 to below 1E15); text with tab, line break and backslash escaped. `layout` names the
first sheet by the layout ("cases") and any other by "layout/Sheet". Run on the file that
LibreOffice recalculated, these are the values the reader must compute.
"""

import sys

import openpyxl

FIRST = {"cases": "Cases", "prices": "Prices", "shapes": "Shapes"}


def number_text(value):
    if value == 0:
        return "0"
    mantissa, exponent = ("%.14e" % value).split("e")
    exponent = int(exponent)
    sign = "-" if mantissa.startswith("-") else ""
    digits = mantissa.lstrip("-").replace(".", "").rstrip("0") or "0"
    if 1e-4 <= abs(float("%se%d" % (mantissa, exponent))) < 1e15:
        if exponent >= 0:
            whole, fraction = digits[:exponent + 1].ljust(exponent + 1, "0"), digits[exponent + 1:]
        else:
            whole, fraction = "0", "0" * (-exponent - 1) + digits
        return sign + whole + ("." + fraction if fraction else "")
    rest = digits[1:]
    return sign + digits[0] + ("." + rest if rest else "") + "E" + str(exponent)


def escape(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def typed(cell):
    value = cell.value
    if cell.data_type == "e":
        return "e", value
    if isinstance(value, bool):
        return "b", "TRUE" if value else "FALSE"
    if isinstance(value, (int, float)):
        return "n", number_text(float(value))
    if value is None:
        return "s", ""  # LibreOffice stores an empty text result as no value
    return "s", escape(str(value))


def main():
    path, layout = sys.argv[1], sys.argv[2]
    formulas = openpyxl.load_workbook(path)
    values = openpyxl.load_workbook(path, data_only=True)
    for sheet in formulas.worksheets:
        key = layout if sheet.title == FIRST[layout] else layout + "/" + sheet.title
        # The cells of a ranged array formula other than its first hold no formula of their own.
        members = {}
        for anchor, attributes in getattr(sheet, "formula_attributes", {}).items():
            if attributes.get("t") == "array" and "ref" in attributes:
                for row in sheet[attributes["ref"]]:
                    for cell in row:
                        if cell.coordinate != anchor:
                            members[cell.coordinate] = "{" + sheet[anchor].value + "}"
        for row in sheet.iter_rows():
            for cell in row:
                if cell.data_type == "f":
                    formula = cell.value if isinstance(cell.value, str) else cell.value.text
                elif cell.coordinate in members:
                    formula = members[cell.coordinate]
                else:
                    continue
                kind, text = typed(values[sheet.title][cell.coordinate])
                print("\t".join([key, cell.coordinate, kind, text, escape(formula)]))


if __name__ == "__main__":
    main()
