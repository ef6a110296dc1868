#!/usr/bin/python3
"""Writes the formula oracle's workbooks with each writer: generate.py OUT_DIR [VALUES_TSV].

openpyxl and xlsxwriter write here; exceljs and SheetJS through write.js (node); the shared and
array formulas, which these libraries do not write, as XML of our own. Without VALUES_TSV only
the workbooks without right stored results are written; with it (the values LibreOffice
recorded) also those that store them.
"""

import json
import os
import subprocess
import sys
import zipfile
from xml.sax.saxutils import escape, quoteattr

import openpyxl
import xlsxwriter
from openpyxl.workbook.defined_name import DefinedName
from openpyxl.utils.cell import coordinate_from_string, column_index_from_string

import cases

HERE = os.path.dirname(os.path.abspath(__file__))


def read_values(path):
    """{(layout, cell): (kind, text)} from the recorded values."""
    values = {}
    if path is None:
        return values
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            layout, cell, kind, text = line.rstrip("\n").split("\t")[:4]
            values[(layout, cell)] = (kind, unescape(text))
    return values


def unescape(text):
    return text.replace("\\t", "\t").replace("\\n", "\n").replace("\\\\", "\\")


def typed(kind, text):
    """The recorded value as Python holds it."""
    if kind == "n":
        return float(text)
    if kind == "b":
        return text == "TRUE"
    return text  # text and error codes


def layouts():
    """Each workbook layout: its sheets as (name, [(cell, value or '=formula')]) and its names."""
    case_sheet = cases.input_cells() + [(c, v) for r, name, f in cases.case_rows()
                                        for c, v in (("A%d" % r, name), ("B%d" % r, "=" + f))]
    price_sheet = [("A1", "matnum"), ("B1", "price1"), ("C1", "salp")]
    base_sheet = [("A1", "matnum"), ("B1", "price1")]
    for r, number, price, formula in cases.price_rows():
        price_sheet += [("A%d" % r, number), ("B%d" % r, price), ("C%d" % r, "=" + formula)]
        base_sheet += [("A%d" % r, number), ("B%d" % r, price)]
    return {
        "cases": ([("Cases", case_sheet), ("Data", cases.data_cells()),
                   ("Price List", cases.price_list_cells())], cases.DEFINED_NAMES),
        "prices": ([("Prices", price_sheet), ("Base", base_sheet)], []),
    }


def split(cell):
    column, row = coordinate_from_string(cell)
    return row, column_index_from_string(column)


def write_openpyxl(path, sheets, names):
    book = openpyxl.Workbook()
    book.remove(book.active)
    for title, cells in sheets:
        sheet = book.create_sheet(title)
        for cell, value in cells:
            row, column = split(cell)
            sheet.cell(row=row, column=column, value=value)
    for name, target in names:
        book.defined_names.append(DefinedName(name, attr_text=target))
    book.save(path)


def write_xlsxwriter(path, sheets, names, layout, values):
    """Results 0 where `values` is None (xlsxwriter's default), else the recorded ones."""
    book = xlsxwriter.Workbook(path)
    for title, cells in sheets:
        sheet = book.add_worksheet(title)
        for cell, value in cells:
            row, column = split(cell)
            if isinstance(value, str) and value.startswith("="):
                result = 0
                if values is not None and (title_layout(layout, title), cell) in values:
                    result = typed(*values[(title_layout(layout, title), cell)])
                sheet.write_formula(row - 1, column - 1, value, None, result)
            elif isinstance(value, str):
                sheet.write_string(row - 1, column - 1, value)
            elif isinstance(value, bool):
                sheet.write_boolean(row - 1, column - 1, value)
            else:
                sheet.write_number(row - 1, column - 1, value)
    for name, target in names:
        book.define_name(name, "=" + target)
    book.close()


def title_layout(layout, title):
    """The key under which a sheet's recorded values stand: "cases", "cases/Data", ..."""
    first = {"cases": "Cases", "prices": "Prices", "shapes": "Shapes"}[layout]
    return layout if title == first else layout + "/" + title


def shapes_xml(values):
    """The Shapes workbook's parts: shared formulas (anchor with ref and si, children with si
    alone, one over two columns), ranged and single-cell array formulas, a second sheet Base."""
    rows = {}
    rows.setdefault(1, []).append('<c r="B1" t="inlineStr"><is><t>price</t></is></c>')
    rows[1].append('<c r="D1"><v>0.5</v></c>')
    for i, price in enumerate(cases.SHAPE_PRICES):
        rows.setdefault(i + 2, []).append('<c r="B%d"><v>%r</v></c>' % (i + 2, price))
    for cell, text, attributes in cases.shape_formulas():
        row, _ = split(cell)
        attrs = "".join(" %s=%s" % (k, quoteattr(v)) for k, v in attributes.items())
        body = "<f%s>%s</f>" % (attrs, escape(text)) if text else "<f%s/>" % attrs
        kind = ""
        if values is not None and ("shapes", cell) in values:
            k, v = values[("shapes", cell)]
            kind = {"n": "", "s": ' t="str"', "b": ' t="b"', "e": ' t="e"'}[k]
            v = {"b": "1" if v == "TRUE" else "0"}.get(k, v)
            body += "<v>%s</v>" % escape(v)
        rows.setdefault(row, []).append('<c r="%s"%s>%s</c>' % (cell, kind, body))
    # The other cells of a ranged array formula: only the first holds the formula.
    for cell in ("E3", "E4"):
        row, _ = split(cell)
        body = ""
        if values is not None and ("shapes", cell) in values:
            body = "<v>%s</v>" % escape(values[("shapes", cell)][1])
        rows.setdefault(row, []).append('<c r="%s">%s</c>' % (cell, body))
    for row in rows:  # cells in column order within a row
        rows[row].sort(key=lambda c: split(c.split('"')[1])[1])
    sheet = "".join('<row r="%d">%s</row>' % (r, "".join(cells)) for r, cells in sorted(rows.items()))
    base = '<row r="1"><c r="A1"><v>1.16</v></c></row>'
    ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    return {
        "[Content_Types].xml":
            '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/'
            'package/2006/content-types"><Default Extension="rels" ContentType="application/'
            'vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType='
            '"application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/'
            'vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName='
            '"/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-'
            'officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/worksheets/'
            'sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.'
            'spreadsheetml.worksheet+xml"/></Types>',
        "_rels/.rels":
            '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.'
            'openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="%s/'
            'officeDocument" Target="xl/workbook.xml"/></Relationships>' % rel,
        "xl/workbook.xml":
            '<?xml version="1.0" encoding="UTF-8"?><workbook %s xmlns:r="%s"><sheets>'
            '<sheet name="Shapes" sheetId="1" r:id="rId1"/><sheet name="Base" sheetId="2" '
            'r:id="rId2"/></sheets></workbook>' % (ns, rel),
        "xl/_rels/workbook.xml.rels":
            '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.'
            'openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="%s/'
            'worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="%s/'
            'worksheet" Target="worksheets/sheet2.xml"/></Relationships>' % (rel, rel),
        "xl/worksheets/sheet1.xml":
            '<?xml version="1.0" encoding="UTF-8"?><worksheet %s><sheetData>%s</sheetData>'
            '</worksheet>' % (ns, sheet),
        "xl/worksheets/sheet2.xml":
            '<?xml version="1.0" encoding="UTF-8"?><worksheet %s><sheetData>%s</sheetData>'
            '</worksheet>' % (ns, base),
    }


def write_parts(path, parts):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, text in parts.items():
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, text)


def main():
    out = sys.argv[1]
    values = read_values(sys.argv[2]) if len(sys.argv) > 2 else None
    os.makedirs(out, exist_ok=True)
    books = layouts()
    for layout, (sheets, names) in books.items():
        write_openpyxl(os.path.join(out, "%s-openpyxl.xlsx" % layout), sheets, names)
        write_xlsxwriter(os.path.join(out, "%s-xlsxwriter-zero.xlsx" % layout), sheets, names,
                         layout, None)
        if values:
            write_xlsxwriter(os.path.join(out, "%s-xlsxwriter-results.xlsx" % layout), sheets,
                             names, layout, values)
    write_parts(os.path.join(out, "shapes-hand.xlsx"), shapes_xml(None))
    if values:
        write_parts(os.path.join(out, "shapes-hand-results.xlsx"), shapes_xml(values))
    for_node = {layout: {"sheets": [[title, cells] for title, cells in sheets], "names": names}
               for layout, (sheets, names) in books.items()}
    if values:
        for_node["values"] = {"%s|%s" % key: [kind, text] for key, (kind, text) in values.items()}
    layouts_path = os.path.join(out, "layouts.json")
    with open(layouts_path, "w", encoding="utf-8") as f:
        json.dump(for_node, f)
    subprocess.run(["node", os.path.join(HERE, "write.js"), layouts_path, out], check=True)
    os.remove(layouts_path)


if __name__ == "__main__":
    main()
