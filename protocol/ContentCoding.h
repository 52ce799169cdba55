#pragma once

// HTTP content codings of answers: gzip and deflate through zlib. The server compresses text answers
// of some size for a client that asked; the client decodes whatever coding the answer names.

#include <QByteArray>
#include <QString>

namespace kestrova::coding {

// What the client asks for.
inline constexpr char kAcceptEncoding[] = "gzip, deflate";

// Answers smaller than this go as they are: a round trip costs more than their bytes, and so would
// the compression.
inline constexpr qsizetype kCompressFrom = 1024;

// The level the reference server uses (bench/server/compression_bench: level 1 already gives most of
// the size on the feeds for a fraction of the time of the higher levels).
inline constexpr int kDefaultLevel = 1;

// Whether an Accept-Encoding value accepts gzip (a "q=0" refuses it).
bool acceptsGzip(const QByteArray& acceptEncoding);

// Whether an answer of this Content-Type is worth compressing: text and JSON, not pictures, PDFs,
// packages or raw streams, which are compressed already or not worth the time.
bool compressible(const QByteArray& contentType);

// `data` as a gzip member at `level` (1–9).
QByteArray gzip(const QByteArray& data, int level = kDefaultLevel);

// Decodes `body` in place by its Content-Encoding value ("gzip", "x-gzip", "deflate" — zlib or raw —,
// "identity" or empty), refusing answers that decode past `maxBytes` and leaving `reserveExtra` bytes
// of room after the decoded data. False with the reason in `error` for an unknown coding or a body that
// is not what its coding says (truncated, corrupt, trailing bytes).
bool decode(const QByteArray& contentEncoding, QByteArray& body, qint64 maxBytes, QString& error,
            qsizetype reserveExtra = 0);

} // namespace kestrova::coding
