#!/usr/bin/python3
# Writes liste.xls, the legacy (BIFF8) workbook of the quick-order reader's test, with python3-xlwt:
# a header in another column order, shared strings with Turkish letters, numbers, a numeric code,
# a date cell and a blank row. Run once; the workbook is committed.
import datetime
import xlwt

book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("Sipariş")
date_style = xlwt.easyxf(num_format_str="DD.MM.YYYY")
for col, text in enumerate(["Açıklama", "Adet", "Stok Kodu", "Tarih"]):
    sheet.write(0, col, text)
rows = [
    ("Fren balatası", 3, "FRN.10001", datetime.date(2026, 12, 1)),
    ("Şişe", 2.5, "ŞİŞE-1", None),
    None,
    ("Sayı kodu", 1, 12345678, None),
    ("Bin", "1.000", "FLT.10002", None),
]
for r, row in enumerate(rows, start=1):
    if row is None:
        continue
    for col, value in enumerate(row):
        if value is None:
            continue
        if isinstance(value, datetime.date):
            sheet.write(r, col, value, date_style)
        else:
            sheet.write(r, col, value)
book.save("liste.xls")
