"""The formula oracle's workbooks: their input cells and their formulas, one list for every writer.

A case workbook has three worksheets. "Cases" (the first) holds one formula a row in column B,
its name in column A, and the inputs the formulas read in columns H to L; "Data" holds a lookup
table, a row table, the rate and cells that give error values; "Price List" (a name that needs
quotes) holds a few numbers. The workbook defines the names Rate, Prices and Base.

A price list is what a vendor's script writes: material number, price1, and salp computed from
price1, in the kinds that the reader must tell apart.
"""

import itertools

# Inputs of the Cases sheet, by column, from row 2.
NUMBERS = [2.675, -2.675, 0.5, 1.5, 2.5, -0.5, -1.5, 0, 100, 0.00001, 123456789.125, 1.005,
           0.1, 0.2, -7, 7, 3.14159265358979, 1e15, 150.75, 99.995]          # H2:H21
# I5 is a blank: an empty text, which writers store as no cell or as a text of their own, would
# make the writers' workbooks differ.
TEXTS = ["12.5", " 42 ", "abc", " ", "1e3", "TRUE", "-3", "12,5", "0012", "Aspirin 500mg"]  # I2:I11
MIXED = [True, False, 5, "x"]                                                # J2:J5
# K2:K5 stay empty.
PRICES = [10, 20.5, 30, 40.25, 50, 60, 70.125, 80, 90, 100]                  # L2:L11

# The Data sheet: A1:C11 a table keyed by number (ascending), E1 the rate, F2:F5 errors,
# G2:H6 a table keyed by text, A14:E16 a table by rows.
DATA_KEYS = [1001, 1002, 1003, 1005, 1008, 1013, 1021, 1034, 1055, 1089]
DATA_NAMES = ["Item %d" % i for i in range(1, 11)]
DATA_PRICES = [12.5, 7.25, 100, 0.99, 45, 1.005, 250.5, 3, 18.75, 60]
RATE = 1.16
DATA_ERRORS = ["1/0", "NA()", '"a"+1', "NoSuchName"]  # F2:F5 formulas; F5 names no name
TEXT_KEYS = ["A-1", "B-2", "c-3", "D-4", "E 5"]
TEXT_PRICES = [1.5, 2.5, 3.5, 4.5, 5.5]
ROW_KEYS = [10, 20, 30, 40, 50]
ROW_NAMES = ["a", "b", "c", "d", "e"]
ROW_VALUES = [1.1, 2.2, 3.3, 4.4, 5.5]
PRICE_LIST = [5, 6, 7, 8, 9]                                                 # 'Price List'!A1:A5

DEFINED_NAMES = [("Rate", "Data!$E$1"), ("Prices", "Data!$A$2:$C$11"),
                 ("Base", "'Price List'!$A$1:$A$5")]


def data_cells():
    """The Data sheet's cells: (reference, value) with formulas as '=...'."""
    cells = [("A1", "code"), ("B1", "name"), ("C1", "price"), ("E1", RATE)]
    for i, (key, name, price) in enumerate(zip(DATA_KEYS, DATA_NAMES, DATA_PRICES)):
        cells += [("A%d" % (i + 2), key), ("B%d" % (i + 2), name), ("C%d" % (i + 2), price)]
    for i, formula in enumerate(DATA_ERRORS):
        cells.append(("F%d" % (i + 2), "=" + formula))
    for i, (key, price) in enumerate(zip(TEXT_KEYS, TEXT_PRICES)):
        cells += [("G%d" % (i + 2), key), ("H%d" % (i + 2), price)]
    for i, column in enumerate("ABCDE"):
        cells += [("%s14" % column, ROW_KEYS[i]), ("%s15" % column, ROW_NAMES[i]),
                  ("%s16" % column, ROW_VALUES[i])]
    return cells


def price_list_cells():
    return [("A%d" % (i + 1), v) for i, v in enumerate(PRICE_LIST)] + [("B1", "x")]


def input_cells():
    """The Cases sheet's inputs and its header row."""
    cells = [("A1", "case"), ("B1", "value"), ("H1", "numbers"), ("I1", "texts"),
             ("J1", "mixed"), ("K1", "empty"), ("L1", "prices")]
    for column, values in (("H", NUMBERS), ("I", TEXTS), ("J", MIXED), ("L", PRICES)):
        for i, value in enumerate(values):
            cells.append(("%s%d" % (column, i + 2), value))
    return cells


def _cases():
    h = ["H%d" % i for i in range(2, 22)]
    n = dict(zip(NUMBERS, h))  # the cell of each number
    out = []
    add = out.append

    # Operators over numbers, text numbers, truth values, empty cells and texts.
    operands = [("H3", "H16"), ("H4", "H6"), ("H9", "H14"), ("H15", "H5"), ("I2", "H5"),
                ("I3", "L2"), ("I4", "H5"), ("J2", "H17"), ("K2", "H6"), ("K2", "K3"),
                ("I6", "H4"), ("I5", "H5"), ('"3"', "2"), ("H9", "0"), ("I8", "1")]
    for op in ["+", "-", "*", "/", "^", "&", "=", "<>", "<", ">", "<=", ">="]:
        for a, b in operands:
            add("%s%s%s" % (a, op, b))
    for a in ["H2", "H3", "I2", "I4", "J2", "K2", "H9"]:
        add("-" + a)
        add(a + "%")
    add("2+3*4^2")
    add("-2^2")
    add("(2+3)*4")
    add("2^-1")
    add("10%*L3")
    add("--I2")
    add('"a"<"B"')
    add('"abc"="ABC"')
    add("TRUE>1")
    add('"1"<2')
    add("1/3*3")
    add("0.1+0.2")
    add("0.1+0.2=0.3")
    add("H19-1")
    add("H12*100")

    # Rounding.
    for f in ["ROUND", "ROUNDUP", "ROUNDDOWN"]:
        for x in [2.675, -2.675, 0.5, 1.5, 2.5, -0.5, -1.5, 1.005, 123456789.125, 99.995]:
            for d in [0, 2, -1]:
                add("%s(%s,%d)" % (f, n[x], d))
        add('%s("12.5",0)' % f)
        add("%s(I4,0)" % f)
        add("%s(K2,1)" % f)
        add("%s(L8,1.7)" % f)
    for x in ["2.675", "-2.675", "0.285", "1.115", "8.345", "1234.5678", "0.0005", "-0.0005"]:
        add("ROUND(%s,2)" % x)
        add("ROUND(%s,3)" % x)
    for f in ["MROUND", "CEILING", "FLOOR"]:
        for x in ["2.5", "-2.5", "7", "-7", "0", "1.234", "H2"]:
            for s in ["1", "-1", "0.5", "2", "0"]:
                add("%s(%s,%s)" % (f, x, s))
    for f in ["INT", "TRUNC", "ABS"]:
        for x in [2.675, -2.675, 0.5, -0.5, -1.5, 0, 123456789.125, 0.00001, 1e15]:
            add("%s(%s)" % (f, n[x]))
        add('%s("-3.7")' % f)
        add("%s(I4)" % f)
        add("%s(K2)" % f)
        add("%s(J2)" % f)
    for x, d in [("H2", 1), ("H3", 2), ("H12", 2), ("H12", -1), ("H13", 0)]:
        add("TRUNC(%s,%d)" % (x, d))
    for a, b in itertools.product(["7", "-7", "2.5", "0", "H2"], ["2", "-2", "0", "0.5"]):
        add("MOD(%s,%s)" % (a, b))

    # Aggregates over ranges, single values and mixed arguments.
    ranges = ["H2:H21", "I2:I11", "J2:J5", "K2:K5", "L2:L11", "Data!C2:C11", "Prices", "L:L",
              "Base", "H2,I2,J2", '"3",TRUE,2', "H2:H5,L2:L4", "Data!F2:F5", "J2:K5"]
    for f in ["SUM", "PRODUCT", "MIN", "MAX", "AVERAGE", "COUNT", "COUNTA"]:
        for r in ranges:
            add("%s(%s)" % (f, r))
    add("SUM(1,2,3)")
    add("SUM(L2:L11)/COUNT(L2:L11)")
    add("AVERAGE(K2:K5)")
    add("MAX(-1,K2)")
    add("COUNTA(I5)")
    add("SUM(H2:H3*2)")

    # Logic.
    for c in ["H10>50", "H9", "J2", "J3", "I2", "K2", '"TRUE"', "I4", "1/0", "H6-H6"]:
        add('IF(%s,"yes","no")' % c)
    add("IF(L2>5,L2*1.05)")
    add("IF(L2<5,L2*1.05)")
    add("IF(H9,1)")
    add("IF(L10>100,L10*1.05,L10*1.1)")
    add("IF(H2>2,IF(H2>3,3,2),1)")
    for x in ["1/0", "NA()", "Data!F3", "L2", "I4+1", '""', "K2", "VLOOKUP(9,Data!A2:C11,2,FALSE)"]:
        add('IFERROR(%s,"none")' % x)
    for f in ["AND", "OR"]:
        for args in ["TRUE,FALSE", "1,1", "H9,L2", "J2:J3", "L2:L11", "I2:I3,TRUE", "K2:K5",
                     "1/0,TRUE", '"TRUE",1']:
            add("%s(%s)" % (f, args))
    for x in ["TRUE", "0", "H10", "K2", "I4", '"FALSE"', "L2>5"]:
        add("NOT(%s)" % x)

    # Lookups.
    for key in ["1001", "1005", "1089", "1004", "1100", "999", '"1001"', "H9*10+1"]:
        for col in [2, 3]:
            add("VLOOKUP(%s,Data!A2:C11,%d,FALSE)" % (key, col))
        add("VLOOKUP(%s,Data!$A$2:$C$11,3)" % key)
        add("VLOOKUP(%s,Data!A2:C11,3,TRUE)" % key)
    for key in ['"A-1"', '"c-3"', '"C-3"', '"E 5"', '"F"', "I4"]:
        add("VLOOKUP(%s,Data!G2:H6,2,FALSE)" % key)
    add("VLOOKUP(1001,Data!A2:C11,4,FALSE)")
    add("VLOOKUP(1001,Data!A2:C11,0,FALSE)")
    add("VLOOKUP(1001,Prices,3,FALSE)")
    add("VLOOKUP(1003,Data!A:C,3,FALSE)")
    add("VLOOKUP(K2,Data!A2:C11,2,FALSE)")
    for key in ["30", "35", "5", "60"]:
        add("HLOOKUP(%s,Data!A14:E16,3)" % key)
        add("HLOOKUP(%s,Data!A14:E16,2,FALSE)" % key)
    add("HLOOKUP(10,Data!A14:E16,4,FALSE)")
    for args in ["Data!A2:C11,3,2", "Data!A2:C11,10,3", "Data!A2:C11,11,1", "Data!C2:C11,4",
                 "Data!A14:E14,1,3", "Data!A2:C11,0,2", "L2:L11,2", "Data!A2:C11,2,4",
                 "Prices,1,1", "Data!A14:E16,2,5"]:
        add("INDEX(%s)" % args)
    for args in ["1005,Data!A2:A11,0", "1004,Data!A2:A11,1", "1004,Data!A2:A11,0", "999,Data!A2:A11,1",
                 '"c-3",Data!G2:G6,0', '"C-3",Data!G2:G6,0', "30,Data!A14:E14,0", "2000,Data!A2:A11",
                 "50,L2:L11,0", '"x",J2:J5,0']:
        add("MATCH(%s)" % args)
    add("INDEX(Data!C2:C11,MATCH(1013,Data!A2:A11,0))")

    # Text.
    for x in ["I2", "I3", "I4", "I5", "I6", "I8", "I9", '"  7.5 "', '"1,234"', '"$12"', '"12%"',
              "H2", "K2", '"-1e-2"', '"abc1"', '""']:
        add("VALUE(%s)" % x)
    for x in ["I11", "I5", "H2", "H18", "J2", "K2", "H11", '"مرحبا"']:
        add("LEN(%s)" % x)
    for args in ["I11,3", "I11", "I11,0", "I11,100", "H2,3", "I11,-1", "J2,2", "H11,4"]:
        add("LEFT(%s)" % args)
        add("RIGHT(%s)" % args)
    for args in ["I11,2,3", "I11,9,100", "I11,20,2", "I11,0,2", "I11,1,0", "H2,2,3", "I11,2,-1"]:
        add("MID(%s)" % args)
    for x in ["I3", '"  a   b  "', "I11", "H2", "K2", '"x"']:
        add("TRIM(%s)" % x)
    for args in ['"a","b"', "I11,\" \",H2", "H2,H3", "J2,K2,L2", '"price: ",L4*2', "H18,H10"]:
        add("CONCATENATE(%s)" % args)
    add("LEFT(I11,LEN(I11)-6)")
    add("VALUE(LEFT(\"12.50 JOD\",5))*2")

    # References: absolute, other sheets, quoted names, defined names.
    for r in ["$L$2", "L$3", "$L4", "Data!C3", "Data!$C$4", "'Price List'!A2", "'Price List'!$A$5",
              "Rate", "Rate*L2", "SUM(Base)", "INDEX(Prices,2,3)", "'Data'!E1",
              "SUM('Price List'!A1:A5)", "Data!E1*'Price List'!A1", "K2", "Data!Z100",
              "SUM(Data!A:A)", "COUNT(Data!1:1)", "MAX(Data!14:14)"]:
        add(r)

    # Errors and how they travel.
    for x in ["Data!F2", "Data!F3", "Data!F4", "Data!F5"]:
        add(x + "+1")
        add("SUM(%s,1)" % x)
        add("IF(TRUE,%s)" % x)
        add("IFERROR(%s,0)" % x)
    add("1/0")
    add("NA()")
    add("H2/K2")
    add('"abc"*2')
    add("(-8)^(1/3)")
    add("INDEX(L2:L11,20)")

    # Price formulas as vendors write them.
    for price in ["L2", "L3", "L8", "H19", "H20"]:
        add("%s*1.16" % price)
        add("ROUND(%s*1.1,2)" % price)
        add("IF(%s>100,%s*1.05,%s*1.1)" % (price, price, price))
        add("ROUND(%s*Rate,2)" % price)
    add("ROUNDUP(L8*1.16,1)")
    add("CEILING(L8*1.16,0.25)")
    add("MROUND(L8*1.16,0.05)")
    return list(dict.fromkeys(out))  # each formula once


CASES = _cases()


def case_rows():
    """(row, name, formula) of every case, from row 2."""
    return [(i + 2, "f%03d" % (i + 1), formula) for i, formula in enumerate(CASES)]


# Shared and array formulas, which few libraries write: the "Shapes" sheet of a workbook written
# as XML by the generator itself. Each entry: (cell, formula or None for a shared child, attributes).
SHAPE_PRICES = [10, 20.5, 30, 40.25, 50, 60, 70.125, 80, 90, 100]  # B2:B11


def shape_formulas():
    """(cell, text of <f> or "", attributes of <f>) for the Shapes sheet."""
    f = []
    f.append(("C2", "B2*1.16", {"t": "shared", "ref": "C2:C11", "si": "0"}))
    f += [("C%d" % r, "", {"t": "shared", "si": "0"}) for r in range(3, 12)]
    f.append(("D2", "ROUND($B2*Base!$A$1,2)+D$1", {"t": "shared", "ref": "D2:D6", "si": "1"}))
    f += [("D%d" % r, "", {"t": "shared", "si": "1"}) for r in range(3, 7)]
    f.append(("E2", "B2:B4*1.16", {"t": "array", "ref": "E2:E4"}))
    f.append(("F2", "SUM(B2:B11*2)", {"t": "array", "ref": "F2"}))
    f.append(("G2", "IF(B2>50,B2,0)", {"t": "shared", "ref": "G2:H3", "si": "2"}))
    f += [(c, "", {"t": "shared", "si": "2"}) for c in ("H2", "G3", "H3")]
    f.append(("I2", "SUM(B$2:B2)", {"t": "shared", "ref": "I2:I11", "si": "3"}))
    f += [("I%d" % r, "", {"t": "shared", "si": "3"}) for r in range(3, 12)]
    return f


# The price lists: the formulas of salp as a vendor's script writes them. Base is a second sheet
# of the price list holding the prices again.
PRICE_FORMULAS = ["B{r}*1.16", "ROUND(B{r}*1.1,2)", "IF(B{r}>100,B{r}*1.05,B{r}*1.1)",
                  "Base!B{r}*1.16"]
PRICE_ROWS = 12


def price_rows():
    """(row, material number, price1, salp formula): 12 materials, the formulas in turn."""
    rows = []
    for i in range(PRICE_ROWS):
        price = round(8.5 + i * 17.35, 2)
        rows.append((i + 2, "M%04d" % (i + 1), price,
                     PRICE_FORMULAS[i % len(PRICE_FORMULAS)].format(r=i + 2)))
    return rows
