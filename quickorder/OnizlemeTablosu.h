#pragma once

// The quick order's preview table: one row per line, in the lines' order, as the preview grid shows
// it. A long list's table is built off the UI thread and bound to the grid in one piece.

#include "model/MemTable.h"
#include "quickorder/HizliSiparisListesi.h"

namespace kestrova {

QList<ColumnDef> onizlemeSutunTanimlari();
// Writes the line's cells into its row.
void onizlemeSatiriniYaz(MemTable& tablo, int satir, const OnizlemeSatiri& s);
// A table of every line (any thread: it touches nothing shared).
MemTable onizlemeTablosuKur(const QList<OnizlemeSatiri>& satirlar);

} // namespace kestrova
