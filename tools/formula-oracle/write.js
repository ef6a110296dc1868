// Writes the formula oracle's workbooks with exceljs and SheetJS: node write.js LAYOUTS.json OUT_DIR.
// Each layout in three kinds where the values are known: no stored result, a stored 0, and the
// recorded results ("-results"); without recorded values only the first two.
"use strict";

const fs = require("fs");
const path = require("path");
const ExcelJS = require("exceljs");
const XLSX = require("xlsx");

const [, , layoutsPath, out] = process.argv;
const layouts = JSON.parse(fs.readFileSync(layoutsPath, "utf8"));
const values = layouts.values || null;
const firstSheet = { cases: "Cases", prices: "Prices" };

// The recorded value of a sheet's cell: [kind, text] or undefined.
function recorded(layout, title, cell) {
  if (!values) return undefined;
  const key = title === firstSheet[layout] ? layout : `${layout}/${title}`;
  return values[`${key}|${cell}`];
}

const sheetJsErrors = {
  "#NULL!": 0x00, "#DIV/0!": 0x07, "#VALUE!": 0x0f, "#REF!": 0x17,
  "#NAME?": 0x1d, "#NUM!": 0x24, "#N/A": 0x2a,
};

function excelJsResult(value) {
  const [kind, text] = value;
  if (kind === "n") return Number(text);
  if (kind === "b") return text === "TRUE";
  if (kind === "e") return { error: text };
  return text;
}

async function writeExcelJs(file, layout, sheets, names, kind) {
  const book = new ExcelJS.Workbook();
  for (const [title, cells] of sheets) {
    const sheet = book.addWorksheet(title);
    for (const [cell, value] of cells) {
      if (typeof value === "string" && value.startsWith("=")) {
        const formula = { formula: value.slice(1) };
        if (kind === "zero") formula.result = 0;
        if (kind === "results") {
          const result = recorded(layout, title, cell);
          if (result) formula.result = excelJsResult(result);
        }
        sheet.getCell(cell).value = formula;
      } else {
        sheet.getCell(cell).value = value;
      }
    }
  }
  for (const [name, target] of names) book.definedNames.add(target, name);
  await book.xlsx.writeFile(file);
}

function sheetJsCell(layout, title, cell, value, kind) {
  if (typeof value === "string" && value.startsWith("=")) {
    const formula = { t: "n", f: value.slice(1) };
    if (kind === "zero") formula.v = 0;
    const result = kind === "results" ? recorded(layout, title, cell) : undefined;
    if (result) {
      const [k, text] = result;
      if (k === "n") Object.assign(formula, { t: "n", v: Number(text) });
      if (k === "s") Object.assign(formula, { t: "str", v: text });
      if (k === "b") Object.assign(formula, { t: "b", v: text === "TRUE" });
      if (k === "e") Object.assign(formula, { t: "e", v: sheetJsErrors[text], w: text });
    }
    return formula;
  }
  if (typeof value === "boolean") return { t: "b", v: value };
  if (typeof value === "number") return { t: "n", v: value };
  return { t: "s", v: value };
}

function writeSheetJs(file, layout, sheets, names, kind) {
  const book = XLSX.utils.book_new();
  for (const [title, cells] of sheets) {
    const sheet = {};
    let last = { r: 0, c: 0 };
    for (const [cell, value] of cells) {
      sheet[cell] = sheetJsCell(layout, title, cell, value, kind);
      const at = XLSX.utils.decode_cell(cell);
      last = { r: Math.max(last.r, at.r), c: Math.max(last.c, at.c) };
    }
    sheet["!ref"] = XLSX.utils.encode_range({ s: { r: 0, c: 0 }, e: last });
    XLSX.utils.book_append_sheet(book, sheet, title);
  }
  book.Workbook = { Names: names.map(([name, target]) => ({ Name: name, Ref: target })) };
  XLSX.writeFile(book, file, { compression: true });
}

async function main() {
  const kinds = values ? ["none", "zero", "results"] : ["none", "zero"];
  for (const layout of ["cases", "prices"]) {
    const { sheets, names } = layouts[layout];
    for (const kind of kinds) {
      const suffix = kind === "none" ? "" : `-${kind}`;
      await writeExcelJs(path.join(out, `${layout}-exceljs${suffix}.xlsx`), layout, sheets,
                         names, kind);
      writeSheetJs(path.join(out, `${layout}-sheetjs${suffix}.xlsx`), layout, sheets, names,
                   kind);
    }
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
