/*
 * Handles HTTP content coding for both sides. A server can ask acceptsGzip and compressible
 * whether to compress an answer, and gzip compresses it with a deflate stream that each thread
 * keeps per level. A client calls decode to turn a gzip, x-gzip or deflate body back into plain
 * bytes through inflateAll, which grows its output in steps and stops at a byte limit. Errors come
 * back as Turkish message texts in the caller's error string.
 */
#include "protocol/ContentCoding.h"

#include <QList>
#include <algorithm>
#include <zlib.h>

namespace kestrova::coding {

namespace {

QByteArray lowerTrimmed(QByteArray v)
{
    return v.trimmed().toLower();
}

// Inflates `in` with zlib's window bits `bits` (31: gzip, 15: zlib, -15: raw) into `out`, refusing
// more than `maxBytes` of output. False with `error` set when the data is not whole and sound.
bool inflateAll(const QByteArray& in, int bits, qint64 maxBytes, qsizetype reserveExtra, QByteArray& out,
                QString& error)
{
    z_stream z{};
    if (inflateInit2(&z, bits) != Z_OK) {
        error = QStringLiteral("Sıkıştırılmış yanıt açılamadı (zlib)");
        return false;
    }
    const qint64 cap = maxBytes + 1; // one byte more than allowed tells an answer that is too big
    out.clear();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = uInt(in.size());
    int result = Z_OK;
    qsizetype used = 0;
    while (result != Z_STREAM_END) {
        // The buffer grows when less than 16 KB is free, to twice its size or to 64 KB past the
        // used bytes, whichever is larger, and never past cap. With 64 KB allocated and 50 KB used
        // it grows to 128 KB; with maxBytes 1000 the first step is only 1001 bytes.
        if (out.size() - used < 16 * 1024 && out.size() < cap)
            out.resize(qsizetype(std::min<qint64>(std::max<qint64>(2 * out.size(), used + 64 * 1024), cap)));
        z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        z.avail_out = uInt(out.size() - used);
        result = inflate(&z, Z_NO_FLUSH);
        used = out.size() - qsizetype(z.avail_out);
        // This is checked before the error cases: when the buffer has reached cap, inflate stops
        // with no room left, and that is reported as too big, not as corrupt.
        if (used > maxBytes) {
            inflateEnd(&z);
            error = QStringLiteral("Sunucu yanıtı açıldığında %1 bayt sınırını aşıyor").arg(maxBytes);
            return false;
        }
        // With every input byte consumed and no stream end, the data was cut short.
        if (result == Z_BUF_ERROR && z.avail_in == 0) {
            inflateEnd(&z);
            error = QStringLiteral("Sunucu yanıtı eksik geldi (sıkıştırılmış veri yarıda kesilmiş)");
            return false;
        }
        if (result != Z_OK && result != Z_STREAM_END) {
            inflateEnd(&z);
            error = QStringLiteral("Sunucu yanıtının sıkıştırılmış verisi bozuk");
            return false;
        }
    }
    // Input left over after the stream's end makes the body unsound, even when the decoded part is
    // whole.
    const bool trailing = z.avail_in != 0;
    inflateEnd(&z);
    if (trailing) {
        error = QStringLiteral("Sunucu yanıtının sıkıştırılmış verisinden sonra fazladan bayt var");
        return false;
    }
    out.resize(used);
    // The decoded size is exact, but reserveExtra bytes of capacity are kept after it.
    out.reserve(used + reserveExtra);
    return true;
}

// A zlib stream's two-byte header (deflate, a window of at most 32 KB, the check bits).
bool zlibHeader(const QByteArray& data)
{
    if (data.size() < 2)
        return false;
    const unsigned b0 = uchar(data[0]), b1 = uchar(data[1]);
    // 0x78 0x9C passes: the low nibble is 8, the high nibble is 7, and 0x789C = 30876 = 31 * 996.
    // A raw deflate body rarely passes all three checks, so for "deflate" it is decoded with -15
    // instead of 15.
    return (b0 & 0x0f) == 8 && (b0 >> 4) <= 7 && (b0 * 256 + b1) % 31 == 0;
}

} // namespace

bool acceptsGzip(const QByteArray& acceptEncoding)
{
    for (const QByteArray& item : acceptEncoding.split(',')) {
        const QList<QByteArray> parts = item.split(';');
        const QByteArray name = lowerTrimmed(parts.value(0));
        // "*" counts as accepting gzip, so "gzip;q=0, *" still returns true through its second
        // item.
        if (name != "gzip" && name != "x-gzip" && name != "*")
            continue;
        bool refused = false;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QByteArray p = lowerTrimmed(parts[i]);
            // The last q parameter of an item decides: "gzip;q=0.5" accepts, while "gzip;q=0" and
            // "gzip;q=abc" refuse.
            if (p.startsWith("q=")) {
                bool ok = false;
                const double q = p.mid(2).toDouble(&ok);
                refused = !ok || q <= 0.0;
            }
        }
        if (!refused)
            return true;
    }
    return false;
}

bool compressible(const QByteArray& contentType)
{
    // Only the media type before any ';' is compared, in lower case: "Application/JSON;
    // charset=utf-8" is compressible, "image/png" is not.
    const QByteArray type = lowerTrimmed(contentType.split(';').value(0));
    return type.startsWith("text/") || type == "application/json" || type == "application/javascript" ||
           type == "application/xml" || type.endsWith("+json") || type.endsWith("+xml");
}

namespace {

// A deflate stream kept per thread and level: setting one up takes some 270 KB, fetched from the
// system and cleared each time, which cost more than compressing a typical answer.
struct Deflater
{
    z_stream z{};
    int level = 0; // 0: not set up
    ~Deflater()
    {
        if (level)
            deflateEnd(&z);
    }
    bool ready(int wanted)
    {
        // With the stream already set up at this level, a reset reuses its memory.
        if (level == wanted)
            return deflateReset(&z) == Z_OK;
        if (level)
            deflateEnd(&z);
        z = z_stream{};
        // Window bits 31 give a gzip wrapper. On failure level goes back to 0, so the destructor
        // won't end a stream that was never set up.
        level = deflateInit2(&z, wanted, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) == Z_OK ? wanted : 0;
        return level != 0;
    }
};

} // namespace

QByteArray gzip(const QByteArray& data, int level)
{
    thread_local Deflater deflater;
    // Levels outside 1–9 are pulled in: 0 becomes 1 and 12 becomes 9.
    if (!deflater.ready(std::clamp(level, 1, 9)))
        return {};
    z_stream& z = deflater.z;
    QByteArray out;
    // deflateBound is the largest size the output can reach, so one Z_FINISH call completes the
    // stream without a second pass.
    out.resize(qsizetype(deflateBound(&z, uLong(data.size()))));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int result = deflate(&z, Z_FINISH);
    const qsizetype written = qsizetype(z.total_out);
    // An empty result means failure, since even empty input gives a gzip member with a header and
    // trailer.
    if (result != Z_STREAM_END)
        return {};
    out.resize(written);
    return out;
}

bool decode(const QByteArray& contentEncoding, QByteArray& body, qint64 maxBytes, QString& error,
            qsizetype reserveExtra)
{
    const QByteArray coding = lowerTrimmed(contentEncoding);
    // Values are trimmed and lowercased, so " Identity " also leaves the body as it is.
    if (coding.isEmpty() || coding == "identity")
        return true;
    QByteArray out;
    bool done = false;
    if (coding == "gzip" || coding == "x-gzip") {
        done = inflateAll(body, 31, maxBytes, reserveExtra, out, error);
    } else if (coding == "deflate") {
        // Meant as zlib's format; some servers send the raw stream.
        done = inflateAll(body, zlibHeader(body) ? 15 : -15, maxBytes, reserveExtra, out, error);
    } else {
        // Only a single coding is handled: "gzip, br" or "br" ends up here.
        error = QStringLiteral("Sunucu yanıtı bilinmeyen bir kodlamayla geldi (%1)")
                    .arg(QString::fromLatin1(coding));
        return false;
    }
    if (!done)
        return false;
    // body is replaced only on success; on any failure it keeps the received bytes.
    body = std::move(out);
    return true;
}

} // namespace kestrova::coding
