// Answers' content codings: what the server writes reads back, and what a broken or hostile server
// sends is a clear failure, never a crash or an answer past the size limit.
#include "protocol/ContentCoding.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace kestrova;

namespace {

// A feed-like answer: JSON text with many repeated words.
QByteArray feed(int rows)
{
    QByteArray out = "{\"result\":[{\"table\":[[\"STOKADI\",26]],\"STOKADI\":[";
    for (int i = 0; i < rows; ++i)
        out += "\"ÇAMURLUK SAĞ ÖN " + QByteArray::number(i) + "\",";
    out += "\"son\"]}]}";
    return out;
}

// `data` in zlib's format (windowBits 15) or raw deflate (-15).
QByteArray deflateAs(const QByteArray& data, int bits)
{
    z_stream z{};
    // Level 6 with memory level 8. A positive windowBits adds the zlib header and Adler-32
    // trailer, while a negative one writes bare deflate blocks, so both forms a server may call
    // "deflate" get tested.
    deflateInit2(&z, 6, Z_DEFLATED, bits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is an upper bound for the whole input, so the single Z_FINISH call below can
    // finish the stream in this buffer.
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    // Shrinks the buffer from the bound to the bytes actually written.
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

} // namespace

TEST(ContentCoding, EveryCodingDecodesToTheOriginal)
{
    // With 2000 rows the repeated words compress well past the 3:1 ratio checked below.
    const QByteArray original = feed(2000);
    struct Case
    {
        const char* coding;
        QByteArray body;
    };
    // Covers upper-case and x- spellings of gzip, both deflate forms, and identity or no coding,
    // where the body passes through.
    const std::vector<Case> cases = {
        {"gzip", coding::gzip(original, 1)},
        {"GZIP", coding::gzip(original, 9)},
        {"x-gzip", coding::gzip(original, 6)},
        {"deflate", deflateAs(original, 15)},
        {"deflate", deflateAs(original, -15)},
        {"identity", original},
        {"", original},
    };
    for (const Case& c : cases) {
        QByteArray body = c.body;
        QString error;
        // The 64 MiB limit is far above the answer's size, so only the coding itself is tested
        // here. The last argument is the spare room checked below.
        ASSERT_TRUE(coding::decode(c.coding, body, 64 * 1024 * 1024, error, 64))
            << c.coding << ": " << error.toStdString();
        EXPECT_EQ(body, original) << c.coding;
        // The check is case-sensitive, so only "gzip" and "x-gzip" reach it. "GZIP" holds no
        // lower-case "zip" and skips it.
        if (QByteArray(c.coding).contains("zip")) {
            EXPECT_LT(c.body.size(), original.size() / 3) << c.coding;
            // At least 64 bytes must be free beyond the decoded size, matching decode's last
            // argument.
            EXPECT_GE(body.capacity() - body.size(), 64) << c.coding;
        }
    }
}

// The compressing stream is kept between answers: each answer comes out whole and alone, whatever
// was compressed before it and at whichever level.
TEST(ContentCoding, AnswersCompressedOneAfterAnotherDecodeAlone)
{
    // Moves from large to tiny to single-byte answers, repeats level 9 twice, then drops back to
    // level 1, so stale state from any earlier answer would show up.
    const std::vector<std::pair<QByteArray, int>> answers = {
        {feed(2000), 1}, {feed(30), 1}, {QByteArray(1, 'x'), 1}, {feed(500), 9}, {feed(500), 9}, {feed(800), 1}};
    for (const auto& [original, level] : answers) {
        QByteArray body = coding::gzip(original, level);
        QString error;
        ASSERT_TRUE(coding::decode("gzip", body, 64 * 1024 * 1024, error)) << error.toStdString();
        EXPECT_EQ(body, original) << original.size() << " bytes at level " << level;
    }
}

TEST(ContentCoding, BrokenOrHostileBodiesAreClearErrors)
{
    const QByteArray original = feed(500);
    const QByteArray good = coding::gzip(original);
    QByteArray corrupt = good;
    // XOR with 0x5a flips several bits inside the compressed data, away from header and trailer.
    corrupt[corrupt.size() / 2] = char(corrupt[corrupt.size() / 2] ^ 0x5a);
    QByteArray badCrc = good;
    // A gzip trailer is a CRC-32 followed by the 4-byte input size. Six bytes from the end falls
    // inside the CRC, so the data inflates but fails its checksum.
    badCrc[badCrc.size() - 6] = char(badCrc[badCrc.size() - 6] ^ 1);
    QByteArray noise(4000, '\0');
    // A fixed seed makes the noise the same on every run.
    QRandomGenerator random(3);
    for (char& b : noise)
        b = char(random.generate());
    // 20 MiB of spaces compress to a small body but inflate far past the 1 MiB limit used below.
    const QByteArray bomb = coding::gzip(QByteArray(20 * 1024 * 1024, ' '), 9);
    struct Case
    {
        const char* name;
        const char* coding;
        QByteArray body;
        qint64 maxBytes;
        const char* errorHas; // a word of the message
    };
    // "one byte past the limit" sets the limit to the original size minus one, and the check at
    // the end uses exactly the original size. Together they show the limit is inclusive.
    const std::vector<Case> cases = {
        {"truncated", "gzip", good.left(good.size() / 2), 1 << 20, "eksik"},
        {"header only", "gzip", good.left(10), 1 << 20, "eksik"},
        {"empty", "gzip", {}, 1 << 20, "eksik"},
        {"corrupt", "gzip", corrupt, 1 << 20, "bozuk"},
        {"bad checksum", "gzip", badCrc, 1 << 20, "bozuk"},
        {"not gzip at all", "gzip", original, 1 << 20, "bozuk"},
        {"noise as deflate", "deflate", noise, 1 << 20, ""},
        {"trailing bytes", "gzip", good + "tail", 1 << 20, "fazladan"},
        {"bomb past the limit", "gzip", bomb, 1 << 20, "sınırını"},
        {"one byte past the limit", "gzip", good, original.size() - 1, "sınırını"},
        {"unknown coding", "br", good, 1 << 20, "br"},
    };
    for (const Case& c : cases) {
        QByteArray body = c.body;
        QString error;
        EXPECT_FALSE(coding::decode(c.coding, body, c.maxBytes, error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        // The expected word is matched as text inside the message, so each case only pins the kind
        // of failure.
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorHas))) << c.name << ": " << error.toStdString();
    }
    // Exactly at the limit is allowed.
    QByteArray body = good;
    QString error;
    // A limit equal to the decoded size must pass.
    EXPECT_TRUE(coding::decode("gzip", body, original.size(), error)) << error.toStdString();
    EXPECT_EQ(body, original);
}

TEST(ContentCoding, AcceptEncodingAndContentTypes)
{
    // A q of zero in any spelling refuses gzip, while "*" and x-gzip accept it. Identity, an empty
    // header, or other codings alone do not.
    const std::vector<std::pair<const char*, bool>> accepts = {
        {"gzip, deflate", true}, {"deflate, GZIP", true}, {"gzip;q=0.5", true}, {"*", true},
        {"gzip;q=0", false},     {"identity", false},     {"", false},          {"br, deflate", false},
        {"x-gzip", true},        {"gzip ; q=0.0", false},
    };
    for (const auto& [value, expected] : accepts)
        EXPECT_EQ(coding::acceptsGzip(value), expected) << value;
    // JSON and text types count as compressible. Binary, already-compressed and empty types do
    // not.
    const std::vector<std::pair<const char*, bool>> types = {
        {"application/json; charset=utf-8", true},
        {"text/html; charset=utf-8", true},
        {"text/plain", true},
        {"application/octet-stream", false},
        {"application/pdf", false},
        {"image/jpeg", false},
        {"application/vnd.debian.binary-package", false},
        {"", false},
    };
    for (const auto& [value, expected] : types)
        EXPECT_EQ(coding::compressible(value), expected) << value;
}
