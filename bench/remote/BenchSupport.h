/*
 * Helpers shared by the remote benchmarks: a wall-clock timer that keeps the fastest of several
 * runs, a 35-column stock table built row by row through MemTable's typed setters, and two Linux
 * /proc readers for resident memory. A memory measurement calls resetPeak, runs the work, then
 * reads VmHWM and VmRSS through statusField. The table depends only on the row count and the fixed
 * seed, so equal counts give equal tables.
 */
#pragma once

// Shared bits of the remote benchmarks: the generated stock table, timing, memory figures.

#include "model/MemTable.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace kestrova::bench {

// Best of `runs` timings of `f`, in seconds (best = least disturbed by the shared machine).
inline double bestSeconds(int runs, const std::function<void()>& f)
{
    // Starts above any real timing so the first run always replaces it; with runs of zero or less,
    // 1e300 is returned unchanged.
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
        best = std::min(best, d.count());
    }
    return best;
}

// A stock list like the server's: 35 columns of text (with Turkish letters), numbers, a date and
// nulls, 20,000 rows by default. Deterministic, so runs compare.
inline MemTable stockTable(int rows = 20000)
{
    MemTable t;
    const QList<ColumnDef> columns = {
        {"STOKNO", FieldType::Int32},
        {"KOD", FieldType::Text},
        {"ADI", FieldType::Text},
        {"BARKOD", FieldType::Text},
        {"OEMNO", FieldType::Text},
        {"URETICIKOD", FieldType::Text},
        {"MARKA", FieldType::Text},
        {"MODEL", FieldType::Text},
        {"ANAGRUP", FieldType::Text},
        {"ALTGRUP", FieldType::Text},
        {"DEPARTMAN", FieldType::Text},
        {"BIRIM", FieldType::Text},
        {"RENK", FieldType::Text},
        {"BEDEN", FieldType::Text},
        {"OZELKOD", FieldType::Text},
        {"PKOD", FieldType::Text},
        {"DPKOD", FieldType::Text},
        {"LISTEFIYATI", FieldType::Double},
        {"NETFIYAT", FieldType::Double},
        {"KDVLIFIYAT", FieldType::Double},
        {"KAMPANYALIFIYAT", FieldType::Double},
        {"ISK1", FieldType::Double},
        {"ISK2", FieldType::Double},
        {"ISK3", FieldType::Double},
        {"ISK4", FieldType::Double},
        {"KDV", FieldType::Double},
        {"KALAN", FieldType::Double},
        {"ALINANSIPARIS", FieldType::Double},
        {"VERILENSIPARIS", FieldType::Double},
        {"DURUM", FieldType::Int32},
        {"YENI", FieldType::Int32},
        {"KAMPANYALI", FieldType::Int32},
        {"RESIMVAR", FieldType::Int32},
        {"TUTAR", FieldType::Currency},
        {"TARIH", FieldType::DateTime},
    };
    // The loop below fills cells by position, so this list's order must match the order of the
    // setter calls; c advances once per column, including columns left null.
    t.setColumns(columns);
    const QStringList brands = {"BOSCH", "VALEO", "MAHLE", "FEBİ", "SACHS", "ŞAHİN OTO", "GÜNEŞ", "ÇELİK"};
    const QStringList groups = {"FREN SİSTEMİ", "MOTOR", "SÜSPANSİYON", "ELEKTRİK", "ŞANZIMAN", "GÖVDE"};
    const QStringList parts = {"BALATA", "DİSK",         "AMORTİSÖR", "ÇAMURLUK", "FAR",
                               "KAYIŞ",  "YAĞ FİLTRESİ", "SİLECEK",   "RADYATÖR", "DEBRİYAJ SETİ"};
    const QStringList models = {"DOĞAN", "ŞAHİN", "KARTAL", "TEMPRA", "TİPO", "LİNEA", "EGEA", "FİORİNO"};
    // Every rng.bounded call consumes the sequence, so adding, removing or reordering one changes
    // every later random value in the table.
    QRandomGenerator rng(2406);
    for (int r = 0; r < rows; ++r) {
        t.appendRow();
        int c = 0;
        t.setInt(r, c++, 100000 + r);
        // Codes cycle through r*7 mod 99991, zero-padded to five digits: r = 3 gives 21, so
        // KS-00021.
        t.setText(r, c++, QStringLiteral("KS-%1").arg(r * 7 % 99991, 5, 10, QLatin1Char('0')));
        t.setText(r, c++,
                  parts[rng.bounded(parts.size())] + QLatin1Char(' ') + models[rng.bounded(models.size())] +
                      QStringLiteral(" ÖN SAĞ \"%1\"").arg(rng.bounded(1000)));
        t.setText(r, c++, QString::number(8690000000000LL + rng.bounded(99999999)));
        // OEMNO stays unset on rows 0, 3, 6, ...; c is still advanced after the if so the next
        // setter lands on URETICIKOD.
        if (r % 3)
            t.setText(r, c, QStringLiteral("OEM%1").arg(rng.bounded(1000000)));
        ++c; // else null
        t.setText(r, c++, QStringLiteral("U-%1").arg(rng.bounded(100000)));
        t.setText(r, c++, brands[rng.bounded(brands.size())]);
        t.setText(r, c++, models[rng.bounded(models.size())]);
        t.setText(r, c++, groups[rng.bounded(groups.size())]);
        t.setText(r, c++, groups[rng.bounded(groups.size())] + QStringLiteral(" ALT"));
        t.setText(r, c++, QStringLiteral("YEDEK PARÇA"));
        t.setText(r, c++, QStringLiteral("ADET"));
        // RENK is set only on rows divisible by 5, and the next column, BEDEN, is skipped on every
        // row.
        if (r % 5 == 0)
            t.setText(r, c, QStringLiteral("SİYAH"));
        ++c;
        ++c; // BEDEN: always null
        // Odd rows pass a default-constructed QString instead of skipping the cell as the columns
        // above do.
        t.setText(r, c++, r % 2 ? QString() : QStringLiteral("ÖZEL"));
        t.setText(r, c++, QStringLiteral("P%1").arg(r % 50));
        t.setText(r, c++, QStringLiteral("D%1").arg(r % 12));
        // List price runs from 10.00 to 5009.99 in steps of 0.01; the next two derive from it,
        // e.g. 100 gives 85 net and 100.3 with tax.
        const double list = 10 + rng.bounded(500000) / 100.0;
        t.setDouble(r, c++, list);
        t.setDouble(r, c++, list * 0.85);
        t.setDouble(r, c++, list * 0.85 * 1.18);
        // Only every fourth row gets a campaign price, at 75 percent of the list price.
        if (r % 4 == 0)
            t.setDouble(r, c, list * 0.75);
        ++c;
        t.setDouble(r, c++, 15);
        t.setDouble(r, c++, 5);
        t.setDouble(r, c++, 0);
        t.setDouble(r, c++, 0);
        t.setDouble(r, c++, 18);
        t.setDouble(r, c++, rng.bounded(1000));
        t.setDouble(r, c++, rng.bounded(50));
        t.setDouble(r, c++, rng.bounded(50));
        t.setInt(r, c++, rng.bounded(4));
        t.setInt(r, c++, r % 10 == 0);
        t.setInt(r, c++, r % 4 == 0);
        t.setInt(r, c++, r % 3 != 0);
        t.setDouble(r, c++, list * 3);
        // Written as a double: a whole part from 45000 to 45999 plus a fraction from 0 to
        // 86399/86400.
        t.setDouble(r, c++, 45000 + rng.bounded(1000) + rng.bounded(86400) / 86400.0);
    }
    return t;
}

// Resident and peak resident memory of this process, in bytes (Linux).
inline qint64 statusField(const char* name)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The name passed in includes its colon, so VmRSS: cannot match a longer field name by prefix.
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(name)) {
            const QByteArray value = line.mid(qsizetype(strlen(name))).trimmed();
            // Keeps the text before the unit and converts kB to bytes: 2048 kB gives 2097152. -1
            // means the file could not be opened or the field was absent.
            return value.left(value.indexOf(' ')).toLongLong() * 1024;
        }
    }
    return -1;
}

// Starts a new peak (VmHWM) measurement.
inline bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 to clear_refs resets the peak resident size to the current one; false means the
    // file could not be opened or the byte was not written.
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

} // namespace kestrova::bench
