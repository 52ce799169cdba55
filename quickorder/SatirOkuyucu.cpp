/*
 * Reads a quick order's lines from pasted text or from an .xlsx, .xls or CSV file, first into a
 * Tablo of raw cells and then into checked lines. dosyaTablosu picks the reader from the file's
 * leading bytes, not its name: a zip header goes to xlsxTablosu (minizip plus XML parsing), an OLE
 * compound header goes to xlsTablosu (freexl), and anything else goes to csvTablosu, which detects
 * encoding and separator. Every reader returns either rows of cells or an error message, and
 * enforces the row and column limits. satirlariOku then skips leading blank rows, detects a
 * header, picks the code and quantity columns or asks for them, parses quantities, and merges
 * valid lines whose code keys match.
 */
#include "quickorder/SatirOkuyucu.h"

#include <QDate>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <cmath>
#include <freexl.h>
#include <unzip.h>

namespace kestrova {

namespace {

// A part of an .xlsx workbook bigger than this is not read (a zip that unpacks to gigabytes).
constexpr qint64 kEnBuyukParca = qint64(256) * 1024 * 1024;
// Rows read from a file before it is refused as too long (headers and blank lines leave room).
constexpr int kEnCokTabloSatiri = kHizliEnCokSatir + 1000;
// Column cap used by every reader: the CSV parser refuses a row with more cells, the xlsx reader
// drops cells at column index 200 or beyond, and the xls reader reads only the first 200 columns.
constexpr int kEnCokSutun = 200;

// Groups digits the Turkish way for messages, e.g. 5000 becomes "5.000".
QString sayiMetni(int n)
{
    return QLocale(QLocale::Turkish, QLocale::Turkey).toString(n);
}

// Shared by all readers and by satirlariOku, so every too-long input gets the same message quoting
// kHizliEnCokSatir.
QString cokSatirHatasi()
{
    return QStringLiteral("Dosyada %1 satırdan fazla var; en fazla %1 satır bir kerede okunur. "
                          "Listeyi bölüp parça parça yükleyin.")
        .arg(sayiMetni(kHizliEnCokSatir));
}

// Folds text for comparison: decomposes, drops combining marks and uppercases, e.g. "Çıkış"
// becomes "CIKIS".
QString katla(const QString& metin)
{
    // Accents go with the decomposition; the dotless i has none to lose.
    QString out;
    out.reserve(metin.size());
    for (QChar c : metin.normalized(QString::NormalizationForm_D)) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        if (c == u'ı')
            c = u'I';
        out += c.toUpper();
    }
    return out;
}

// Header key: folded and stripped of everything but letters and digits, e.g. "Sipariş Miktarı"
// gives "SIPARISMIKTARI" and "Part No." gives "PARTNO".
QString baslikAnahtari(const QString& baslik)
{
    QString out;
    for (QChar c : katla(baslik.trimmed())) {
        if (c.isLetterOrNumber())
            out += c;
    }
    return out;
}

// A numeric 0 is not empty; only invalid or null cells and strings of whitespace are.
bool bosMu(const Hucre& h)
{
    return !h.isValid() || h.isNull() || (h.typeId() == QMetaType::QString && h.toString().trimmed().isEmpty());
}

// Whole doubles below 1e15 print as integers, so a numeric code cell 1234567890 gives "1234567890"
// rather than an exponent form; other doubles keep 15 significant digits.
QString hucreMetni(const Hucre& h)
{
    if (bosMu(h))
        return QString();
    if (h.typeId() == QMetaType::Double) {
        const double d = h.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    return h.toString().trimmed();
}

// RFC 4180 lines: quoted fields may hold separators, doubled quotes and line breaks.
QList<HucreSatiri> csvSatirlari(const QString& metin, QChar ayrac, QString* hata)
{
    // Parser state: satirlar holds finished rows, satir the row being built and alan the field
    // being built.
    QList<HucreSatiri> satirlar;
    HucreSatiri satir;
    QString alan;
    // True between an opening quote and its closing quote; separators and line breaks are then
    // field text.
    bool tirnakta = false;
    // Set once the field has non-space text or opened a quote, so a quote can only open quoting at
    // the start of a field.
    bool alanBasladi = false;
    // Every field ends as a string cell, even when it is empty, so "a;;b" gives three cells.
    auto alaniBitir = [&] {
        satir << Hucre(alan);
        alan.clear();
        alanBasladi = false;
    };
    // Ends the current field too, so a blank line becomes a row holding one empty cell, which
    // satirlariOku later skips as blank.
    auto satiriBitir = [&] {
        alaniBitir();
        satirlar << satir;
        satir.clear();
    };
    const qsizetype n = metin.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = metin.at(i);
        if (tirnakta) {
            if (c == u'"') {
                if (i + 1 < n && metin.at(i + 1) == u'"') {
                    alan += u'"';
                    ++i;
                } else {
                    tirnakta = false;
                }
            } else {
                alan += c;
            }
            continue;
        }
        // Leading spaces before the opening quote are dropped by the clear; a quote later in a
        // field, as in ab"c, stays literal text.
        if (c == u'"' && !alanBasladi && alan.trimmed().isEmpty()) {
            alan.clear();
            tirnakta = true;
            alanBasladi = true;
        } else if (c == ayrac) {
            alaniBitir();
        } else if (c == u'\r' || c == u'\n') {
            // CRLF counts as one break; a lone CR or a lone LF also ends a row.
            if (c == u'\r' && i + 1 < n && metin.at(i + 1) == u'\n')
                ++i;
            satiriBitir();
            // Checked after each finished row, so a file is refused as soon as it passes the row
            // limit, without parsing the rest.
            if (satirlar.size() > kEnCokTabloSatiri) {
                *hata = cokSatirHatasi();
                return {};
            }
        } else {
            alan += c;
            if (!c.isSpace())
                alanBasladi = true;
        }
        // Checked after every character; the reported row is satirlar.size() + 1, the 1-based
        // number of the row being built.
        if (satir.size() > kEnCokSutun) {
            *hata = QStringLiteral("Satır %1 çok fazla sütun içeriyor.").arg(satirlar.size() + 1);
            return {};
        }
    }
    // An unclosed quote sets the error and keeps the rows, which csvTablosu then clears. A text
    // ending in a newline leaves both alan and satir empty, so no extra blank row is added.
    if (tirnakta)
        *hata = QStringLiteral("Dosyadaki bir tırnak (\") kapanmamış; satırlar güvenle ayrılamıyor.");
    else if (!alan.isEmpty() || !satir.isEmpty())
        satiriBitir();
    return satirlar;
}

// The separator of a CSV: the one of ";", tab and "," that the first lines hold most consistently.
QChar csvAyraci(const QString& metin)
{
    // Looks only at the first 64K characters and at most 20 non-blank lines per candidate, and
    // counts lines holding the candidate. A count must be strictly greater to win, so ties go to
    // the earlier of tab, ";", ",". With no candidate found, ";" is used. Example: 20 lines with
    // ";" and 3 with "," give ";".
    const QStringList satirlar = metin.left(64 * 1024).split(u'\n');
    QChar en = u';';
    int enSayi = 0;
    for (QChar aday : {QChar(u'\t'), QChar(u';'), QChar(u',')}) {
        int sayi = 0;
        int bakilan = 0;
        for (const QString& s : satirlar) {
            if (s.trimmed().isEmpty())
                continue;
            if (s.contains(aday))
                ++sayi;
            if (++bakilan == 20)
                break;
        }
        if (sayi > enSayi) {
            en = aday;
            enSayi = sayi;
        }
    }
    return en;
}

// A NUL byte in the first 8192 bytes marks the data as binary, not text.
bool ikiliVeriMi(const QByteArray& veri)
{
    const QByteArray bas = veri.left(8192);
    return bas.contains('\0');
}

// Text of a CSV: UTF-8 when it is valid UTF-8, else the Turkish Windows code page.
std::optional<QString> csvMetni(const QByteArray& veri)
{
    // Decodes the whole buffer in one call; hasError reports any invalid UTF-8 sequence in it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString metin = utf8.decode(veri);
    if (!utf8.hasError())
        return metin;
    // The code page may be unavailable in this Qt build; isValid then fails and the encoding is
    // reported unreadable.
    QStringDecoder tr("windows-1254");
    if (!tr.isValid())
        return std::nullopt;
    metin = tr.decode(veri);
    if (tr.hasError())
        return std::nullopt;
    return metin;
}

// ---- xlsx ------------------------------------------------------------------------------------

// The workbook's archive, through minizip: the zip library libxlsxwriter itself uses in this process
// (QuaZip exports minizip's function names with its own meaning, and one process cannot hold both).
struct Zip
{
    // Owned handle, opened by the constructor and closed by the destructor; null when opening
    // failed.
    unzFile zip = nullptr;
    // The path goes through QFile::encodeName so minizip gets the local 8-bit file name.
    explicit Zip(const QString& yol) : zip(unzOpen64(QFile::encodeName(yol).constData())) {}
    ~Zip()
    {
        if (zip)
            unzClose(zip);
    }
    bool acik() const { return zip != nullptr; }
    // The named part, or nothing when it is missing (hata empty) or cannot be read (hata set).
    std::optional<QByteArray> parca(const QString& ad, QString* hata)
    {
        // The value 2 asks minizip for a case-insensitive name match. A missing part returns
        // without touching hata, so callers tell "missing" from "broken" by whether hata is empty.
        if (unzLocateFile(zip, ad.toUtf8().constData(), 2) != UNZ_OK)
            return std::nullopt;
        unz_file_info64 bilgi{};
        // The size declared in the archive is checked before anything is unpacked.
        if (unzGetCurrentFileInfo64(zip, &bilgi, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
            bilgi.uncompressed_size > quint64(kEnBuyukParca)) {
            *hata = QStringLiteral("Çalışma kitabının bir parçası çok büyük (%1).").arg(ad);
            return std::nullopt;
        }
        if (unzOpenCurrentFile(zip) != UNZ_OK) {
            *hata = QStringLiteral("Çalışma kitabının parçası açılamadı (%1).").arg(ad);
            return std::nullopt;
        }
        QByteArray veri;
        // The reserve is bounded by the 256 MB check above.
        veri.reserve(qsizetype(bilgi.uncompressed_size));
        char tampon[65536];
        for (;;) {
            const int okunan = unzReadCurrentFile(zip, tampon, sizeof tampon);
            if (okunan < 0) {
                unzCloseCurrentFile(zip);
                *hata = QStringLiteral("Çalışma kitabı bozuk (%1 okunamadı).").arg(ad);
                return std::nullopt;
            }
            if (okunan == 0)
                break;
            veri.append(tampon, okunan);
            // Checked again while reading, because the unpacked data can be longer than the
            // declared size.
            if (veri.size() > kEnBuyukParca) {
                unzCloseCurrentFile(zip);
                *hata = QStringLiteral("Çalışma kitabının bir parçası çok büyük (%1).").arg(ad);
                return std::nullopt;
            }
        }
        // Closing the entry after reading it fully lets minizip report a CRC mismatch.
        if (unzCloseCurrentFile(zip) != UNZ_OK) {
            *hata = QStringLiteral("Çalışma kitabı bozuk (%1).").arg(ad);
            return std::nullopt;
        }
        return veri;
    }
};

// Matches the local name only, so "r:id" is found as "id". An absent attribute gives an empty
// view, which converts to 0 or an empty string.
QStringView nitelik(const QXmlStreamReader& xml, QStringView ad)
{
    for (const QXmlStreamAttribute& a : xml.attributes()) {
        if (a.name() == ad)
            return a.value();
    }
    return {};
}

// The text of an <si> or <is> element: its <t> parts, phonetic runs left out.
QString zenginMetin(QXmlStreamReader& xml)
{
    // Called while positioned on the <si> or <is> start tag; the loop stops at the end tag of that
    // name. readElementText consumes each </t>, and rPh nesting is counted. Example:
    // <si><r><t>AB</t></r><r><t>C</t></r><rPh><t>x</t></rPh></si> gives "ABC".
    const QString bitis = xml.name().toString();
    QString metin;
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"rPh")
                ++phonetic;
            else if (xml.name() == u"t" && phonetic == 0)
                metin += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.isEndElement()) {
            if (xml.name() == u"rPh")
                --phonetic;
            else if (xml.name() == bitis)
                break;
        }
    }
    return metin;
}

// Ids 14–22 and 45–47 are the spreadsheet standard's built-in date and time formats. Other ids
// count as dates only when a custom numFmt with that id holds a date letter.
bool tarihBicimiMi(int id, const QHash<int, QString>& ozel)
{
    if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47))
        return true;
    const auto it = ozel.constFind(id);
    if (it == ozel.constEnd())
        return false;
    // d, m, y, h or s outside quotes and brackets ("[Red]", "\"TL\"")
    bool tirnak = false;
    bool koseli = false;
    // Example: "[Red]0" is not a date, because the "d" sits inside brackets, while "dd.mm.yyyy"
    // is.
    for (QChar c : *it) {
        if (c == u'"')
            tirnak = !tirnak;
        else if (!tirnak && c == u'[')
            koseli = true;
        else if (!tirnak && c == u']')
            koseli = false;
        else if (!tirnak && !koseli && QStringView(u"dmyhsDMYHS").contains(c))
            return true;
    }
    return false;
}

int sutunHarfleri(QStringView ref)
{
    // Turns a cell reference's leading letters into a zero-based column: "C5" gives 2 and "AA10"
    // gives 26. No letters, or more than three, give -1.
    int sutun = 0;
    int harf = 0;
    for (QChar c : ref) {
        if (c >= u'A' && c <= u'Z')
            sutun = sutun * 26 + (c.unicode() - u'A' + 1);
        else if (c >= u'a' && c <= u'z')
            sutun = sutun * 26 + (c.unicode() - u'a' + 1);
        else
            break;
        if (++harf > 3)
            return -1;
    }
    return harf == 0 ? -1 : sutun - 1;
}

QString gunMetni(double gun)
{
    // floor drops the fraction (the time of day) before the days are added.
    const QDate tarih = QDate(1899, 12, 30).addDays(qint64(std::floor(gun)));
    return tarih.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

// ---- lines -------------------------------------------------------------------------------------

QString kodAnahtari(const QString& kod)
{
    // Key for matching codes: uppercase letters and digits only, so "ab-12 c" and "AB12C" share
    // the key "AB12C", and "Ç-1" gives "C1". The ASCII branch gives the same result as the katla
    // branch, only faster.
    QString out;
    out.reserve(kod.size());
    // Most codes are plain ASCII: no decomposition needed for them.
    if (std::all_of(kod.begin(), kod.end(), [](QChar c) { return c.unicode() < 128; })) {
        for (QChar c : kod) {
            const char16_t u = c.unicode();
            if ((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z'))
                out += c;
            else if (u >= u'a' && u <= u'z')
                out += QChar(u - 32);
        }
        return out;
    }
    for (QChar c : katla(kod)) {
        if (c.isLetterOrNumber())
            out += c;
    }
    return out;
}

int kodBasligiOnceligi(const QString& baslik)
{
    // A caption's index in this list is its priority, lower winning: with both "Barkod" (2) and
    // "Stok Kodu" (1), the stock code column is chosen. A caption not in the list returns -1.
    static const QStringList kBasliklar = {
        QStringLiteral("STOKKOD"),    QStringLiteral("STOKKODU"),  QStringLiteral("BARKOD"),
        QStringLiteral("KOD"),        QStringLiteral("KODU"),      QStringLiteral("URUNKODU"),
        QStringLiteral("PARCAKODU"),  QStringLiteral("PARCANO"),   QStringLiteral("FINISHKOD"),
        QStringLiteral("URETICIKOD"), QStringLiteral("URETICIKODU"), QStringLiteral("OEM"),
        QStringLiteral("OEMNO"),      QStringLiteral("OEMKODU"),   QStringLiteral("CODE"),
        QStringLiteral("ITEMCODE"),   QStringLiteral("PARTNUMBER"), QStringLiteral("PARTNO"),
        QStringLiteral("SKU"),
    };
    return int(kBasliklar.indexOf(baslikAnahtari(baslik)));
}

bool miktarBasligiMi(const QString& baslik)
{
    // Matched on header keys, so "Sipariş Miktarı" and "qty" both count.
    static const QStringList kBasliklar = {
        QStringLiteral("MIKTAR"), QStringLiteral("MIKTARI"), QStringLiteral("ADET"),
        QStringLiteral("ADEDI"),  QStringLiteral("QTY"),     QStringLiteral("QUANTITY"),
        QStringLiteral("SIPARISMIKTARI"),
    };
    return kBasliklar.contains(baslikAnahtari(baslik));
}

MiktarOkuma miktarOku(const Hucre& hucre)
{
    // Either miktar is set, or hata is; not_ only explains a reading that was accepted.
    MiktarOkuma m;
    // Range check shared by the numeric and text paths; int(deger) is exact because callers pass
    // whole values.
    auto aralik = [&m](double deger, const QString& gosterim) {
        if (deger < 1 || deger > kHizliEnCokAdet) {
            m.hata = QStringLiteral("Miktar 1 ile %1 arasında olmalı: “%2”.")
                         .arg(sayiMetni(kHizliEnCokAdet), gosterim);
            return;
        }
        m.miktar = int(deger);
    };
    // An empty quantity cell means one piece.
    if (bosMu(hucre)) {
        m.miktar = 1;
        return m;
    }
    // Numeric cells must be whole and within 1..kHizliEnCokAdet; the message shows the value in
    // the user's default locale.
    if (hucre.typeId() == QMetaType::Double || hucre.typeId() == QMetaType::Int ||
        hucre.typeId() == QMetaType::LongLong) {
        const double d = hucre.toDouble();
        const QString gosterim = QLocale().toString(d, 'g', 12);
        if (!std::isfinite(d) || d != std::trunc(d))
            m.hata = QStringLiteral("Miktar tam sayı olmalı: “%1”.").arg(gosterim);
        else
            aralik(d, gosterim);
        return m;
    }
    // Text follows Turkish notation: "." groups thousands and "," is the decimal mark. "1.250" and
    // "1.250,00" give 1250; "12" and "12,0" give 12; "2,5" is not whole; "-3" is out of range;
    // "1.25" is refused as ambiguous.
    const QString metin = hucre.toString().trimmed();
    static const QRegularExpression binlikli(QStringLiteral("^\\d{1,3}(\\.\\d{3})+(,0+)?$"));
    static const QRegularExpression duz(QStringLiteral("^\\d+(,0+)?$"));
    static const QRegularExpression kesirli(QStringLiteral("^\\d+(\\.\\d{3})*,\\d+$"));
    static const QRegularExpression eksi(QStringLiteral("^-\\s*\\d[\\d.,]*$"));
    static const QRegularExpression noktali(QStringLiteral("^\\d+\\.\\d+$"));
    // The part before the first comma, so a ",00" tail is dropped before the digits are counted
    // and converted.
    QString rakamlar = metin.section(u',', 0, 0);
    // binlikli is tried first, so "1.250" reads as 1250, never as a decimal.
    if (binlikli.match(metin).hasMatch()) {
        rakamlar.remove(u'.');
        // More than nine digits puts 0 in the note instead of converting; the check below then
        // refuses the value and clears the note.
        m.not_ = QStringLiteral("“%1” %2 olarak okundu (nokta binlikleri ayırır).")
                     .arg(metin, sayiMetni(rakamlar.size() > 9 ? 0 : rakamlar.toInt()));
    } else if (!duz.match(metin).hasMatch()) {
        if (kesirli.match(metin).hasMatch())
            m.hata = QStringLiteral("Miktar tam sayı olmalı: “%1”.").arg(metin);
        else if (eksi.match(metin).hasMatch())
            m.hata = QStringLiteral("Miktar 1 ile %1 arasında olmalı: “%2”.")
                         .arg(sayiMetni(kHizliEnCokAdet), metin);
        else if (noktali.match(metin).hasMatch())
            m.hata = QStringLiteral("Miktar anlaşılamadı: “%1” (ondalık ayraç virgüldür, nokta binlikleri "
                                    "ayırır; miktar tam sayı olmalı).")
                         .arg(metin);
        else
            m.hata = QStringLiteral("Miktar anlaşılamadı: “%1”.").arg(metin.left(30));
        return m;
    }
    // Ten or more digits are refused with the range message without converting, so "0000000001" is
    // refused too.
    if (rakamlar.size() > 9) {
        m.not_.clear();
        m.hata = QStringLiteral("Miktar 1 ile %1 arasında olmalı: “%2”.").arg(sayiMetni(kHizliEnCokAdet), metin);
        return m;
    }
    // For "0" the range check fails, miktar stays unset and the note is dropped.
    aralik(rakamlar.toDouble(), metin);
    if (!m.miktar)
        m.not_.clear();
    return m;
}

Tablo metinTablosu(const QString& metin)
{
    // Splits a trailing number from the rest of the line, e.g. "AB-12  5" gives "AB-12" and "5",
    // and "X 12" gives code "X" with quantity 12.
    static const QRegularExpression boslukla(QStringLiteral("^(.*\\S)\\s+([-+]?[\\d.,]+)$"));
    Tablo t;
    // Any line-break style splits lines. The line count is checked before any line is parsed, and
    // blank lines become rows of one empty cell.
    const QStringList satirlar = metin.split(QRegularExpression(QStringLiteral("\\r\\n|\\r|\\n")));
    if (satirlar.size() > kEnCokTabloSatiri) {
        t.hata = cokSatirHatasi();
        return t;
    }
    t.satirlar.reserve(satirlar.size());
    for (const QString& ham : satirlar) {
        const QString satir = ham.trimmed();
        HucreSatiri hucreler;
        // Each line picks its own separator, in this order: tab, ";", a trailing number after
        // whitespace, ",", and otherwise the whole line is one cell.
        if (ham.contains(u'\t')) {
            // spreadsheet cells as they come; leading empty cells keep their columns
            for (const QString& h : ham.split(u'\t'))
                hucreler << Hucre(h.trimmed());
        } else if (satir.contains(u';')) {
            for (const QString& h : satir.split(u';'))
                hucreler << Hucre(h.trimmed());
        } else if (const QRegularExpressionMatch m = boslukla.match(satir); m.hasMatch()) {
            // The first group keeps any separator typed before the number, so "AB 12, 3" would
            // give the code "AB 12,"; the loop below trims it to "AB 12".
            QString kod = m.captured(1).trimmed();
            while (kod.endsWith(u',') || kod.endsWith(u';'))
                kod.chop(1);
            hucreler << Hucre(kod.trimmed()) << Hucre(m.captured(2));
        } else if (satir.contains(u',')) {
            for (const QString& h : satir.split(u','))
                hucreler << Hucre(h.trimmed());
        } else {
            hucreler << Hucre(satir);
        }
        t.satirlar << hucreler;
    }
    return t;
}

Tablo csvTablosu(const QByteArray& veri)
{
    Tablo t;
    // Cheap checks run first: empty or whitespace-only data, then NUL bytes, then encoding.
    if (veri.trimmed().isEmpty()) {
        t.hata = QStringLiteral("Dosya boş.");
        return t;
    }
    if (ikiliVeriMi(veri)) {
        t.hata = QStringLiteral("Dosya bir tablo değil (xlsx, xls veya csv olmalı).");
        return t;
    }
    const std::optional<QString> metin = csvMetni(veri);
    if (!metin) {
        t.hata = QStringLiteral("Dosyanın karakter kodlaması okunamadı (UTF-8 veya Windows-1254 olmalı).");
        return t;
    }
    QString govde = *metin;
    // A byte order mark, decoded as U+FEFF, would otherwise stick to the first header or code.
    if (govde.startsWith(QChar(0xFEFF)))
        govde.remove(0, 1);
    t.satirlar = csvSatirlari(govde, csvAyraci(govde), &t.hata);
    // On any parse error the rows are dropped, so the table carries only the message.
    if (!t.hata.isEmpty())
        t.satirlar.clear();
    return t;
}

Tablo xlsxTablosu(const QString& yol)
{
    Tablo t;
    Zip zip(yol);
    if (!zip.acik()) {
        t.hata = QStringLiteral("Dosya bir Excel çalışma kitabı değil ya da bozuk.");
        return t;
    }
    QString hata;
    const std::optional<QByteArray> kitap = zip.parca(QStringLiteral("xl/workbook.xml"), &hata);
    if (!kitap) {
        t.hata = hata.isEmpty() ? QStringLiteral("Dosya bir Excel çalışma kitabı değil (xl/workbook.xml yok).")
                                : hata;
        return t;
    }
    // The first sheet and where its part is.
    QString kimlik;
    {
        // Only the first <sheet> is used; its "id" attribute (r:id) names the relationship that
        // points at the sheet's part.
        QXmlStreamReader xml(*kitap);
        while (!xml.atEnd() && kimlik.isEmpty()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"sheet")
                kimlik = nitelik(xml, u"id").toString();
        }
    }
    // Used when the relationships part is missing, the sheet has no id, or no relationship matches
    // it.
    QString sayfaYolu = QStringLiteral("xl/worksheets/sheet1.xml");
    if (const std::optional<QByteArray> iliskiler = zip.parca(QStringLiteral("xl/_rels/workbook.xml.rels"), &hata);
        iliskiler && !kimlik.isEmpty()) {
        QXmlStreamReader xml(*iliskiler);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Relationship" &&
                nitelik(xml, u"Id") == kimlik) {
                const QString hedef = nitelik(xml, u"Target").toString();
                // Targets are relative to "xl/" unless rooted: "worksheets/sheet2.xml" and
                // "/xl/worksheets/sheet2.xml" both give "xl/worksheets/sheet2.xml".
                sayfaYolu = hedef.startsWith(u'/') ? hedef.mid(1) : QStringLiteral("xl/") + hedef;
                break;
            }
        }
    }
    // hata is set only when a part existed but could not be read. Each stage returns on it, so it
    // stays empty into the next part read.
    if (!hata.isEmpty()) {
        t.hata = hata;
        return t;
    }

    // Shared strings in <si> order; a cell of type "s" holds an index into this list. A missing
    // part leaves it empty.
    QStringList paylasilan;
    if (const std::optional<QByteArray> sst = zip.parca(QStringLiteral("xl/sharedStrings.xml"), &hata)) {
        QXmlStreamReader xml(*sst);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si")
                paylasilan << zenginMetin(xml);
        }
        if (xml.hasError()) {
            t.hata = QStringLiteral("Çalışma kitabının metinleri bozuk: %1").arg(xml.errorString());
            return t;
        }
    }
    // Which cell styles show dates.
    QList<bool> tarihStili;
    // tarihStili[i] tells whether cell style i shows dates: the i-th <xf> inside <cellXfs>, looked
    // up through its numFmtId.
    if (const std::optional<QByteArray> stiller = zip.parca(QStringLiteral("xl/styles.xml"), &hata)) {
        QHash<int, QString> ozel;
        QList<int> bicimler;
        // Set only inside <cellXfs>, so <xf> entries of <cellStyleXfs> do not shift the style
        // indexes.
        bool hucreStilleri = false;
        QXmlStreamReader xml(*stiller);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                if (xml.name() == u"numFmt")
                    ozel.insert(nitelik(xml, u"numFmtId").toInt(), nitelik(xml, u"formatCode").toString());
                else if (xml.name() == u"cellXfs")
                    hucreStilleri = true;
                else if (hucreStilleri && xml.name() == u"xf")
                    bicimler << nitelik(xml, u"numFmtId").toInt();
            } else if (xml.isEndElement() && xml.name() == u"cellXfs") {
                hucreStilleri = false;
            }
        }
        for (int id : bicimler)
            tarihStili << tarihBicimiMi(id, ozel);
    }
    if (!hata.isEmpty()) {
        t.hata = hata;
        return t;
    }

    const std::optional<QByteArray> sayfa = zip.parca(sayfaYolu, &hata);
    if (!sayfa) {
        t.hata = hata.isEmpty() ? QStringLiteral("Çalışma kitabında sayfa yok.") : hata;
        return t;
    }
    QXmlStreamReader xml(*sayfa);
    int satirNo = 0; // 1-based row of the sheet
    HucreSatiri *satir = nullptr;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"row") {
            const int r = nitelik(xml, u"r").toInt();
            // A missing or non-increasing r takes the next number, so rows stay in order.
            satirNo = r > satirNo ? r : satirNo + 1;
            // Checked before padding, so the padding loop is bounded by the row limit.
            if (satirNo > kEnCokTabloSatiri) {
                t.hata = cokSatirHatasi();
                t.satirlar.clear();
                return t;
            }
            // Skipped sheet rows become empty rows, so list index = sheet row − 1: rows r=1 and
            // r=4 give four rows, two of them empty.
            while (t.satirlar.size() < satirNo)
                t.satirlar << HucreSatiri{};
            // Points into t.satirlar; it is refreshed after every append, since appending can move
            // the list's storage.
            satir = &t.satirlar.last();
        } else if (xml.name() == u"c" && satir) {
            // A cell without a usable reference goes right after the cells already in the row.
            int sutun = sutunHarfleri(nitelik(xml, u"r"));
            if (sutun < 0)
                sutun = int(satir->size());
            const QString tur = nitelik(xml, u"t").toString();
            const int stil = nitelik(xml, u"s").toInt();
            QString deger;
            QString satirIci;
            bool satirIciVar = false;
            // Reads the cell's children up to </c>: <v> gives the stored value and <is> gives
            // inline text; other children such as formulas are passed over.
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == u"v") {
                    deger = xml.readElementText();
                } else if (xml.isStartElement() && xml.name() == u"is") {
                    satirIci = zenginMetin(xml);
                    satirIciVar = true;
                } else if (xml.isEndElement() && xml.name() == u"c") {
                    break;
                }
            }
            // Cells beyond the column cap are still read to their end tag, to keep the reader in
            // place, then dropped.
            if (sutun >= kEnCokSutun)
                continue;
            Hucre h;
            // Shared strings with a bad index stay empty; "str" and "e" keep their text, such as
            // an error value; booleans become DOĞRU or YANLIŞ. Numbers in a date style become
            // dd.MM.yyyy text, and unparsable values stay text.
            if (tur == u"s") {
                bool ok = false;
                const int i = deger.toInt(&ok);
                if (ok && i >= 0 && i < paylasilan.size())
                    h = paylasilan.at(i);
            } else if (tur == u"inlineStr") {
                h = satirIciVar ? satirIci : deger;
            } else if (tur == u"str" || tur == u"e") {
                h = deger;
            } else if (tur == u"b") {
                h = deger == u"1" ? QStringLiteral("DOĞRU") : QStringLiteral("YANLIŞ");
            } else if (!deger.isEmpty()) {
                bool ok = false;
                const double d = deger.toDouble(&ok);
                if (!ok)
                    h = deger;
                else if (stil >= 0 && stil < tarihStili.size() && tarihStili.at(stil))
                    h = gunMetni(d);
                else
                    h = d;
            }
            // Pads with empty cells so the list index equals the column; a later cell in the same
            // column overwrites the earlier one.
            while (satir->size() <= sutun)
                *satir << Hucre();
            (*satir)[sutun] = h;
        }
    }
    // A malformed sheet discards the rows read so far, so the table carries only the error.
    if (xml.hasError()) {
        t.hata = QStringLiteral("Çalışma sayfası bozuk: %1").arg(xml.errorString());
        t.satirlar.clear();
    }
    return t;
}

Tablo xlsTablosu(const QString& yol)
{
    Tablo t;
    const void* kitap = nullptr;
    // freexl may hand back a handle even when opening fails; it is closed here before returning.
    if (freexl_open(QFile::encodeName(yol).constData(), &kitap) != FREEXL_OK) {
        if (kitap)
            freexl_close(kitap);
        t.hata = QStringLiteral("Dosya okunabilir bir Excel 97-2003 (.xls) çalışma kitabı değil.");
        return t;
    }
    // Closes the workbook on every return after a successful open.
    struct Kapat
    {
        const void* k;
        ~Kapat() { freexl_close(k); }
    } kapat{kitap};
    unsigned int satirlar = 0;
    unsigned short sutunlar = 0;
    // Sheet 0 is the workbook's first worksheet; freexl's row and column indexes are zero-based.
    if (freexl_select_active_worksheet(kitap, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(kitap, &satirlar, &sutunlar) != FREEXL_OK) {
        t.hata = QStringLiteral("Çalışma kitabında okunabilir sayfa yok.");
        return t;
    }
    // The row limit is checked from the sheet's dimensions before any cell is read.
    if (satirlar > unsigned(kEnCokTabloSatiri)) {
        t.hata = cokSatirHatasi();
        return t;
    }
    const int genislik = qMin(int(sutunlar), kEnCokSutun);
    t.satirlar.reserve(int(satirlar));
    for (unsigned int r = 0; r < satirlar; ++r) {
        HucreSatiri satir;
        for (int c = 0; c < genislik; ++c) {
            FreeXL_CellValue v;
            Hucre h;
            if (freexl_get_cell_value(kitap, r, (unsigned short)c, &v) == FREEXL_OK) {
                switch (v.type) {
                // Integers become doubles, so later steps see one numeric type for .xls as for
                // .xlsx. Text and date kinds are taken as UTF-8 text, and other kinds stay empty
                // cells.
                case FREEXL_CELL_INT:
                    h = double(v.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    h = v.value.double_value;
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    h = QString::fromUtf8(v.value.text_value);
                    break;
                default:
                    break;
                }
            }
            satir << h;
        }
        t.satirlar << satir;
    }
    return t;
}

Tablo dosyaTablosu(const QString& yol)
{
    // Checks run in order: the file opens, it is not empty, it is within kHizliEnBuyukDosya; only
    // then is the format chosen.
    Tablo t;
    QFile dosya(yol);
    if (!dosya.open(QIODevice::ReadOnly)) {
        t.hata = QStringLiteral("Dosya açılamadı: %1").arg(dosya.errorString());
        return t;
    }
    if (dosya.size() == 0) {
        t.hata = QStringLiteral("Dosya boş.");
        return t;
    }
    if (dosya.size() > kHizliEnBuyukDosya) {
        t.hata = QStringLiteral("Dosya çok büyük (en fazla %1 MB).").arg(kHizliEnBuyukDosya / (1024 * 1024));
        return t;
    }
    // peek leaves the read position at 0, so readAll below still returns the whole file.
    const QByteArray bas = dosya.peek(8);
    // "PK\x03\x04" starts a zip entry, the .xlsx container. The xlsx and xls readers reopen the
    // file by path.
    if (bas.startsWith("PK\x03\x04"))
        return xlsxTablosu(yol);
    // This 8-byte signature starts an OLE compound file, the container of .xls.
    if (bas.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")))
        return xlsTablosu(yol);
    // Any other content is read as CSV, whatever the file's extension.
    return csvTablosu(dosya.readAll());
}

OkumaSonucu satirlariOku(const Tablo& tablo, std::optional<Sutunlar> sutunlar, bool yapistirma)
{
    OkumaSonucu s;
    // A reader error is passed through unchanged.
    if (!tablo.hata.isEmpty()) {
        s.hata = tablo.hata;
        return s;
    }
    // Leading rows whose cells are all empty are skipped; ilk is the first row with content.
    int ilk = 0;
    while (ilk < tablo.satirlar.size() &&
           std::all_of(tablo.satirlar[ilk].begin(), tablo.satirlar[ilk].end(), bosMu))
        ++ilk;
    if (ilk == tablo.satirlar.size()) {
        s.hata = yapistirma ? QStringLiteral("Okunacak satır yok.") : QStringLiteral("Dosyada satır yok.");
        return s;
    }
    // The column count is the widest of the first 50 rows from ilk, used to decide whether to ask
    // the user.
    for (int r = ilk; r < qMin(int(tablo.satirlar.size()), ilk + 50); ++r)
        s.sutunSayisi = qMax(s.sutunSayisi, int(tablo.satirlar[r].size()));

    // A header: a code or quantity caption in the first line that holds anything.
    int veriBasi = ilk;
    {
        // Only this first non-blank row can be a header, and only its string cells are checked.
        const HucreSatiri& bas = tablo.satirlar[ilk];
        int kod = -1;
        int kodOnceligi = 1 << 30;
        int miktar = -1;
        for (int c = 0; c < bas.size(); ++c) {
            if (bas[c].typeId() != QMetaType::QString)
                continue;
            const int o = kodBasligiOnceligi(bas[c].toString());
            // The code caption with the lowest priority wins; the first quantity caption found is
            // kept.
            if (o >= 0 && o < kodOnceligi) {
                kod = c;
                kodOnceligi = o;
            } else if (miktar < 0 && miktarBasligiMi(bas[c].toString())) {
                miktar = c;
            }
        }
        // A detected header row is always skipped, even when the caller supplied columns; supplied
        // columns take precedence over the detected ones.
        if (kod >= 0 || miktar >= 0) {
            veriBasi = ilk + 1;
            if (!sutunlar) {
                // A header with only a quantity caption cannot choose the code column, so the read
                // stops with an error.
                if (kod < 0) {
                    s.hata = QStringLiteral("Başlıkta kod sütunu yok (Stok Kod, Kod, Barkod veya OEM başlıklı bir "
                                            "sütun olmalı).");
                    return s;
                }
                // miktar may be -1 here, and every quantity then reads as empty, that is 1.
                sutunlar = Sutunlar{kod, miktar};
                s.basliktan = true;
            }
        }
    }
    if (!sutunlar) {
        // A file with more than two columns and no header returns up to five sample rows with no
        // lines, so the caller can ask which columns to use and call dosyayiOku again with them.
        // Pasted text never asks.
        if (!yapistirma && s.sutunSayisi > 2) {
            s.sutunSorulmali = true;
            for (int r = ilk; r < tablo.satirlar.size() && s.ornek.size() < 5; ++r)
                s.ornek << tablo.satirlar[r];
            return s;
        }
        // Without a header: column 0 is the code and column 1 the quantity.
        sutunlar = Sutunlar{0, 1};
    }
    s.sutunlar = *sutunlar;

    QHash<QString, int> gorulen; // code key → index of its valid line
    for (int r = veriBasi; r < tablo.satirlar.size(); ++r) {
        const HucreSatiri& satir = tablo.satirlar[r];
        // Blank rows are skipped and do not count toward the line limit.
        if (std::all_of(satir.begin(), satir.end(), bosMu))
            continue;
        // Every non-blank row counts, invalid ones too; going over the limit resets the whole
        // result so only the error remains.
        if (++s.okunanSatir > kHizliEnCokSatir) {
            s = OkumaSonucu{};
            s.hata = cokSatirHatasi();
            return s;
        }
        // A row shorter than the chosen columns reads the missing cells as empty.
        const Hucre kodHucresi = sutunlar->kod < satir.size() ? satir[sutunlar->kod] : Hucre();
        const Hucre miktarHucresi =
            sutunlar->miktar >= 0 && sutunlar->miktar < satir.size() ? satir[sutunlar->miktar] : Hucre();
        OkunanSatir o;
        // 1-based row in the table, header row included, so it matches the row the user sees in
        // the file.
        o.satirNo = r + 1;
        o.satirNolari = {o.satirNo};
        o.kod = hucreMetni(kodHucresi);
        const QString anahtar = kodAnahtari(o.kod);
        // The first failing check sets the error. The code is also altered for display: cut at
        // kHizliEnUzunKod with an ellipsis, or with control characters turned into spaces.
        if (o.kod.isEmpty()) {
            o.hata = QStringLiteral("Kod yok.");
        } else if (o.kod.size() > kHizliEnUzunKod) {
            o.hata = QStringLiteral("Kod çok uzun (en fazla %1 karakter).").arg(kHizliEnUzunKod);
            o.kod = o.kod.left(kHizliEnUzunKod) + QStringLiteral("…");
        } else if (std::any_of(o.kod.begin(), o.kod.end(), [](QChar c) { return c.category() == QChar::Other_Control; })) {
            o.hata = QStringLiteral("Kodda geçersiz karakter var.");
            for (QChar& c : o.kod) {
                if (c.category() == QChar::Other_Control)
                    c = u' ';
            }
        } else if (anahtar.isEmpty()) {
            o.hata = QStringLiteral("Kod harf veya rakam içermiyor.");
        }
        const MiktarOkuma m = miktarOku(miktarHucresi);
        // A quantity error is shown only when the code itself is fine; an unread quantity is
        // stored as 0.
        if (o.hata.isEmpty() && !m.miktar)
            o.hata = m.hata;
        o.miktar = m.miktar.value_or(0);
        o.not_ = m.not_;
        // A valid line whose key matches an earlier valid line is merged into it: its row number
        // is added and the quantities summed. Example: row 2 "ab-1" with quantity 3 and row 5
        // "AB1" with quantity 4 give one line with quantity 7 and rows {2, 5}.
        if (o.gecerli()) {
            const auto it = gorulen.constFind(anahtar);
            if (it != gorulen.constEnd()) {
                OkunanSatir& onceki = s.satirlar[*it];
                onceki.satirNolari << o.satirNo;
                // When the sum would pass the limit, the earlier line gets the error and its key
                // is removed, so a later row with that code starts a new line. The current row's
                // quantity is not added, but its row number is.
                if (qint64(onceki.miktar) + o.miktar > kHizliEnCokAdet) {
                    onceki.hata = QStringLiteral("Bu kodun toplam miktarı %1 satırda %2'i aşıyor.")
                                      .arg(onceki.satirNolari.size())
                                      .arg(sayiMetni(kHizliEnCokAdet));
                    gorulen.remove(anahtar);
                } else {
                    onceki.miktar += o.miktar;
                }
                // Notes from merged rows are joined with a space.
                if (!o.not_.isEmpty())
                    onceki.not_ = onceki.not_.isEmpty() ? o.not_ : onceki.not_ + u' ' + o.not_;
                continue;
            }
            gorulen.insert(anahtar, int(s.satirlar.size()));
        }
        s.satirlar << o;
    }
    // Reached when every row after the header is blank.
    if (s.okunanSatir == 0)
        s.hata = QStringLiteral("Başlıktan sonra satır yok.");
    return s;
}

OkumaSonucu metniOku(const QString& metin)
{
    // Pasted text: no caller-chosen columns, and the column question is never asked.
    return satirlariOku(metinTablosu(metin), std::nullopt, true);
}

OkumaSonucu dosyayiOku(const QString& yol, std::optional<Sutunlar> sutunlar)
{
    // sutunlar is empty on the first call, and set when the caller re-reads the file with the
    // columns chosen from the sample rows.
    return satirlariOku(dosyaTablosu(yol), sutunlar, false);
}

} // namespace kestrova
