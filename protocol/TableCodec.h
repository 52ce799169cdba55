#pragma once

// The table object: column-major, with one 13-item description per column.
//
//   {"table":[["KOD",26,0,0,0,20,0,0,true,false,0,false,false], …],
//    "KOD":["X-1","Y-22"], "MIKTAR":[3,null], …}
//
// Description items: name, DBX type code, ordinal, subtype, scale, size, precision, child position,
// nullable, hidden, parameter direction, value-parameter flag, literal flag. Column order comes from
// the descriptions, never from the key order. {"table":[]} is a table with no columns and no rows.
//
// Type codes written: Text 26 (WideString), Int32 6, Int64 18, Double 7, Currency 25, Boolean 4,
// DateTime 11 (text "yyyy-mm-dd hh:nn:ss.zzz"), Bytes 33 (BinaryBlob, a JSON byte array).
// Codes read: every DBX code that maps onto a column type (dbxTypeToField).

#include "model/MemTable.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <string_view>

namespace kestrova::wire {

int fieldTypeToDbx(FieldType type);
// The column type that carries a DBX type code; nullopt for a code we cannot hold.
std::optional<FieldType> dbxTypeToField(int dbxType);

// Appends the table object of `table` (all rows, all columns).
void encodeTable(QByteArray& out, const MemTable& table);
QByteArray encodeTable(const MemTable& table);

// The pieces encodeTable is made of, for an answer assembled from cells encoded ahead of time; they
// write exactly what encodeTable writes.
//   description: [name,type,ordinal,0,scale,size,size,0,true,false,0,false,false]
void encodeColumnDescription(QByteArray& out, const QString& name, FieldType type, int ordinal, int size);
// The size item of a column's description: a text column's longest cell in UTF-16 code units.
int columnDescriptionSize(const MemTable& table, int column);
// One text cell's share of that size.
int textCellSize(std::string_view utf8);
// The member name of a column's values: "NAME":
void encodeColumnKey(QByteArray& out, const QString& name);
// The JSON token of one cell ("null" for a null cell).
void encodeCell(QByteArray& out, const MemTable& table, int row, int column);

// Decodes one complete table object. On success `out` is replaced (it is an open table with the
// columns of the descriptions and every row); on failure `out` is untouched and `error` says why.
bool decodeTable(const QByteArray& json, MemTable& out, QString* error = nullptr);

// Date-time text of date columns <-> day count (days since 1899-12-30, fraction = time of day).
// Reads "yyyy-mm-dd hh:nn:ss.zzz", "yyyy-mm-dd hh:nn:ss", "yyyy-mm-dd", "hh:nn:ss[.zzz]"; also accepts
// 'T' in place of the blank.
std::optional<double> parseDateTimeText(std::string_view text);
QByteArray formatDateTimeText(double dayCount);

} // namespace kestrova::wire
