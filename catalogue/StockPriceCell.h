#pragma once

// The stock list's "Fiyat Bilgisi" cell: the row's prices as lines, drawn by the screen.

#include "widgets/grid/GridColumn.h"

#include <QString>

namespace kestrova {

// List price, campaign price (only when above 0), discount (only when above 0), net and
// VAT-inclusive price, each "#,###,##0.00" and each line ended by "\r\n".
QString fiyatBilgisiMetni(const GridRow& row);

// Fills the cell with the colour the grid chose (selection, odd or even row) and draws the lines
// right-aligned and vertically centred, 10 px in from the left and right edges, without ellipsis.
void fiyatBilgisiCiz(const CustomCell& cell);

} // namespace kestrova
