#pragma once

// Reading a quick order: code and quantity lines from pasted text, a CSV file, an .xlsx workbook or a
// legacy .xls workbook. Pure: Qt Core, minizip and FreeXL, no widgets, no server.
//
// Quantities are whole numbers from 1 to 10,000 read the Turkish way: a comma is the decimal
// separator and a point groups thousands, so "1.000" is one thousand (the line says how it was read)
// and "2,5" is refused as not whole. A line that cannot be read keeps its line number and says why;
// a file that cannot be read at all gives one message and no lines.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace kestrova {

inline constexpr int kHizliEnCokAdet = 10000;
// More data lines than this and the whole source is refused (never a part of it).
inline constexpr int kHizliEnCokSatir = 10000;
inline constexpr int kHizliEnUzunKod = 60;
inline constexpr qint64 kHizliEnBuyukDosya = qint64(64) * 1024 * 1024;

// One line of the order as read; several source lines with the same code become one.
struct OkunanSatir
{
    int satirNo = 0;        // line (row) number in the source, from 1
    QList<int> satirNolari; // every source line merged into this one
    QString kod;            // as given, trimmed
    int miktar = 0;         // whole number 1..10000 when `hata` is empty
    QString not_;           // how something was read ("1.000" as one thousand), shown, not an error
    QString hata;           // why the line cannot be ordered; empty when it can
    bool gecerli() const { return hata.isEmpty(); }
};

// A sheet's cells as read: text, a number (double) or empty.
using Hucre = QVariant;
using HucreSatiri = QList<Hucre>;

struct Tablo
{
    QList<HucreSatiri> satirlar; // in source order; row i is source line i + 1
    QString hata;                // the file could not be read
};

// Which columns hold the code and the quantity (-1: no quantity column, every line is 1).
struct Sutunlar
{
    int kod = 0;
    int miktar = 1;
    bool operator==(const Sutunlar&) const = default;
};

struct OkumaSonucu
{
    QList<OkunanSatir> satirlar;
    QString hata;             // for the whole source; then `satirlar` is empty
    int okunanSatir = 0;      // data lines read (blank and header lines excluded)
    bool basliktan = false;   // the columns were found by their header
    bool sutunSorulmali = false; // no header and more than two columns: ask which columns, then read again
    int sutunSayisi = 0;
    Sutunlar sutunlar;
    QList<HucreSatiri> ornek; // the first rows, for asking the columns
};

// A quantity cell. Text: digits with optional thousands points ("1.000") and an optional ",0…"
// decimal part; numbers must be whole. Empty → 1. Sets `not_` when a point was read as thousands.
struct MiktarOkuma
{
    std::optional<int> miktar;
    QString hata;
    QString not_;
};
MiktarOkuma miktarOku(const Hucre& hucre);

// The code as a key: Turkish letters folded, upper case, only letters and digits ("frn.10 001" and
// "FRN10001" are the same code).
QString kodAnahtari(const QString& kod);

// The header word of a column: 0 a code column (by priority, lower is better), -1 none; likewise
// for quantity.
int kodBasligiOnceligi(const QString& baslik);
bool miktarBasligiMi(const QString& baslik);

// Pasted or typed text: separator tab, semicolon, comma or blanks (decided per text).
Tablo metinTablosu(const QString& metin);
// A CSV file's bytes (UTF-8 with or without BOM, else Windows-1254), separator found in its lines.
Tablo csvTablosu(const QByteArray& veri);
// The first worksheet of an .xlsx workbook, read through minizip and QXmlStreamReader.
Tablo xlsxTablosu(const QString& yol);
// The first worksheet of a BIFF .xls workbook, read through FreeXL.
Tablo xlsTablosu(const QString& yol);
// A file by its content (not its name): xlsx, xls or CSV; empty, binary and oversized files refused.
Tablo dosyaTablosu(const QString& yol);

// Lines out of a table. Without `sutunlar` the columns are found by the header; without a header,
// one or two columns are code then quantity, more are asked (`sutunSorulmali`). Paste text without a
// header is always code then quantity.
OkumaSonucu satirlariOku(const Tablo& tablo, std::optional<Sutunlar> sutunlar = std::nullopt,
                         bool yapistirma = false);

// Convenience: the whole path for pasted text and for a file.
OkumaSonucu metniOku(const QString& metin);
OkumaSonucu dosyayiOku(const QString& yol, std::optional<Sutunlar> sutunlar = std::nullopt);

} // namespace kestrova
