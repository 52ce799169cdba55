/*
 * Builds the preview grid as a MemTable with a fixed list of eleven columns. onizlemeSatiriniYaz
 * writes a line by column position, so its indexes must follow onizlemeSutunTanimlari's order.
 */
#include "quickorder/OnizlemeTablosu.h"

namespace kestrova {

QList<ColumnDef> onizlemeSutunTanimlari()
{
    return {{QStringLiteral("SEC"), FieldType::Int32},    {QStringLiteral("SATIRNO"), FieldType::Text},
            {QStringLiteral("KOD"), FieldType::Text},     {QStringLiteral("BARKOD"), FieldType::Text},
            {QStringLiteral("ADI"), FieldType::Text},     {QStringLiteral("MARKA"), FieldType::Text},
            {QStringLiteral("DURUM"), FieldType::Int32},  {QStringLiteral("NETFIYAT"), FieldType::Double},
            {QStringLiteral("MIKTAR"), FieldType::Int32}, {QStringLiteral("SONUC"), FieldType::Text},
            {QStringLiteral("MESAJ"), FieldType::Text}};
}

void onizlemeSatiriniYaz(MemTable& tablo, int satir, const OnizlemeSatiri& s)
{
    // A row outside the table is ignored.
    if (satir < 0 || satir >= tablo.rowCount())
        return;
    QStringList nolar;
    for (int no : s.kaynak.satirNolari)
        nolar << QString::number(no);
    tablo.setValue(satir, 0, s.isaretli ? 1 : 0);
    // A line made from several read lines lists their numbers, e.g. [4, 9] gives "4, 9"; otherwise
    // its single number.
    tablo.setValue(satir, 1,
                   nolar.isEmpty() ? QString::number(s.kaynak.satirNo) : nolar.join(QStringLiteral(", ")));
    tablo.setValue(satir, 2, s.kaynak.kod);
    if (const Aday* a = s.aday()) {
        tablo.setValue(satir, 3, a->barkod);
        tablo.setValue(satir, 4, a->adi);
        tablo.setValue(satir, 5, a->marka);
        tablo.setValue(satir, 6, a->durum);
        tablo.setValue(satir, 7, a->netfiyat);
    } else {
        for (int c = 3; c <= 7; ++c)
            tablo.setNull(satir, c);
        if (!s.adaylar.isEmpty())
            tablo.setValue(satir, 3, QStringLiteral("Seçin (%1) ▾").arg(s.adaylar.size()));
    }
    // A quantity of 0 or below is shown as an empty cell.
    if (s.kaynak.miktar > 0)
        tablo.setValue(satir, 8, s.kaynak.miktar);
    else
        tablo.setNull(satir, 8);
    tablo.setValue(satir, 9, durumMetni(s.durum));
    tablo.setValue(satir, 10, s.mesaj);
}

MemTable onizlemeTablosuKur(const QList<OnizlemeSatiri>& satirlar)
{
    MemTable tablo;
    tablo.setColumns(onizlemeSutunTanimlari());
    tablo.open();
    tablo.reserveRows(int(satirlar.size()));
    for (const OnizlemeSatiri& s : satirlar)
        onizlemeSatiriniYaz(tablo, tablo.appendRow(), s);
    return tablo;
}

} // namespace kestrova
