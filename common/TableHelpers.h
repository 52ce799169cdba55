#pragma once

namespace kestrova {

class MemTable;

// Gives every plain floating-point column the money picture "#,###,##0.00"; other columns, currency
// and fixed-point ones included, keep their format.
void FormatFloatFields(MemTable& table);

// The table is open and holds at least one row.
bool HasRows(const MemTable& table);

// Walks from the first row to the first whose "SEC" column is 1 and stays there (true); else ends past
// the last row (false). A table without rows answers false and does not move.
bool AnySelected(MemTable& table);

} // namespace kestrova
