/*
 * Produces complete files in memory from plain inputs. It paints JPEG pictures with QPainter and
 * writes an animated GIF byte by byte with its own LZW coder. It draws a PDF through QPdfWriter,
 * builds an XLSX with libxlsxwriter in a temporary folder, and assembles DOCX and PPTX packages as
 * XML strings. Each public function builds the whole file in a QByteArray and returns it; only the
 * CRC table persists, built once. bannerGif maps painted frames to palette indices for encodeGif,
 * which runs lzwEncode per frame; docxDocument and pptxPresentation both end in zipStore, which
 * runs crc32 per entry.
 */
#include "server/media/Media.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QtEndian>
#include <array>
#include <cmath>
#include <xlsxwriter.h>

namespace kestrova::server::media {

namespace {

// Steps the hue 47 degrees per seed and wraps at 360. For example, seed 5 gives hue 235 and seed 8
// gives 16, so neighbouring seeds get clearly different colours.
QColor seededColor(int seed, int saturation = 170, int value = 200)
{
    return QColor::fromHsv((seed * 47) % 360, saturation, value);
}

// Encodes through a QBuffer over the returned array, so nothing touches disk; quality is the 0 to
// 100 value Qt's JPEG writer takes.
QByteArray toJpeg(const QImage& image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    return bytes;
}

} // namespace

// Draws a 320 by 240 catalogue picture: a grey vertical gradient, one of three part shapes tinted
// by the stock number, the code and make in bold, and the name wrapped below. Colour and shape
// depend only on stokno, so the same inputs draw the same picture.
QByteArray stockPictureJpeg(int stokno, const QString& name, const QString& code, const QString& make)
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Low saturation and mid value keep the tint muted; the outline pen uses a darker shade of the
    // same hue.
    const QColor base = seededColor(stokno, 60, 150);
    QLinearGradient bg(0, 0, 0, 240);
    bg.setColorAt(0, QColor(245, 245, 248));
    bg.setColorAt(1, QColor(215, 218, 225));
    p.fillRect(image.rect(), bg);
    // A part-like shape: a disc with bolt holes, a bracket or a cylinder, by stock number.
    p.setPen(QPen(base.darker(160), 3));
    // A negative stock number gives a remainder of -1 or -2 in C++, so it also draws the cylinder
    // in the default branch.
    switch (stokno % 3) {
    case 0: {
        QRadialGradient g(160, 105, 80);
        g.setColorAt(0, base.lighter(150));
        g.setColorAt(1, base.darker(120));
        p.setBrush(g);
        // Disc of radius 78 centred at (160,105), which leaves room for the captions that start at
        // y 188.
        p.drawEllipse(QPointF(160, 105), 78, 78);
        p.setBrush(QColor(240, 240, 240));
        p.drawEllipse(QPointF(160, 105), 22, 22);
        // Five bolt holes on a circle of radius 45, 72 degrees apart, starting at angle 0 to the
        // right of the centre.
        for (int i = 0; i < 5; ++i) {
            const double a = i * 2 * M_PI / 5;
            p.drawEllipse(QPointF(160 + 45 * std::cos(a), 105 + 45 * std::sin(a)), 7, 7);
        }
        break;
    }
    case 1: {
        QLinearGradient g(0, 50, 0, 160);
        g.setColorAt(0, base.lighter(140));
        g.setColorAt(1, base.darker(130));
        p.setBrush(g);
        QPainterPath path;
        path.addRoundedRect(QRectF(60, 55, 200, 100), 18, 18);
        p.drawPath(path);
        p.setBrush(QColor(250, 250, 250));
        // The bracket spans x 60 to 260, so the two holes sit 35 pixels in from each end.
        p.drawEllipse(QPointF(95, 105), 14, 14);
        p.drawEllipse(QPointF(225, 105), 14, 14);
        break;
    }
    default: {
        // Horizontal dark-light-dark gradient from x 120 to 200, padded beyond, gives the 110 to
        // 210 body a lit, round look.
        QLinearGradient g(120, 0, 200, 0);
        g.setColorAt(0, base.darker(130));
        g.setColorAt(0.5, base.lighter(160));
        g.setColorAt(1, base.darker(130));
        p.setBrush(g);
        p.drawRoundedRect(QRectF(110, 30, 100, 150), 12, 12);
        p.setBrush(base.darker(150));
        // Cap drawn across the top of the body from y 15 to 33.
        p.drawRect(QRectF(130, 15, 60, 18));
        break;
    }
    }
    p.setPen(QColor(40, 40, 50));
    QFont font;
    font.setPixelSize(15);
    font.setBold(true);
    p.setFont(font);
    // Code and make share one bold 15-pixel line, separated by two spaces.
    p.drawText(QRect(8, 188, 304, 22), Qt::AlignCenter, code + QStringLiteral("  ") + make);
    font.setBold(false);
    font.setPixelSize(12);
    p.setFont(font);
    // The name is word-wrapped in the last 26 pixels of the picture at 12 pixels.
    p.drawText(QRect(8, 210, 304, 26), Qt::AlignCenter | Qt::TextWordWrap, name);
    // The painter must end before encoding so all drawing is flushed into the image.
    p.end();
    return toJpeg(image, 80);
}

// Draws a banner of the given size: a diagonal gradient between two seeded hues, six faint circles
// placed from the seed, a bold title and a smaller subtitle. Text sizes scale with height; height
// 240 gives a 30-pixel title and a 15-pixel subtitle. Width and height must be positive, since
// circle positions are taken modulo them.
QByteArray advertJpeg(int seed, const QString& title, const QString& subtitle, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, width, height);
    g.setColorAt(0, seededColor(seed, 200, 230));
    // Seed plus 3 shifts the hue 141 degrees, and the lower value darkens the lower-right corner.
    g.setColorAt(1, seededColor(seed + 3, 220, 120));
    p.fillRect(image.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 40));
    // Circle i sits at ((seed*37 + i*113) mod width, (seed*53 + i*71) mod height) with radius 40 +
    // 12i, so the pattern is fixed per seed; alpha 40 keeps the circles faint.
    for (int i = 0; i < 6; ++i)
        p.drawEllipse(QPointF((seed * 37 + i * 113) % width, (seed * 53 + i * 71) % height), 40 + i * 12,
                      40 + i * 12);
    QFont font;
    font.setBold(true);
    font.setPixelSize(height / 8);
    p.setFont(font);
    p.setPen(Qt::white);
    // Title box starts a fifth of the way down and is a third of the height tall; the subtitle box
    // starts just under the middle.
    p.drawText(QRect(20, height / 5, width - 40, height / 3), Qt::AlignCenter | Qt::TextWordWrap, title);
    font.setBold(false);
    font.setPixelSize(height / 16);
    p.setFont(font);
    p.drawText(QRect(20, height / 2 + 10, width - 40, height / 3), Qt::AlignCenter | Qt::TextWordWrap,
               subtitle);
    p.end();
    return toJpeg(image, 82);
}

namespace {

// GIF LZW: variable code size from minCodeSize + 1 up to 12 bits, clear code when the table is full.
QByteArray lzwEncode(const QList<quint8>& indices, int minCodeSize)
{
    // With minCodeSize 8 the clear code is 256 and the end code 257, so the first free dictionary
    // code is 258 and codes start 9 bits wide.
    const int clearCode = 1 << minCodeSize;
    const int endCode = clearCode + 1;
    QByteArray out;
    quint32 bitBuffer = 0;
    int bitCount = 0;
    int codeSize = minCodeSize + 1;
    // Packs each code least-significant bit first at the current width and flushes whole bytes. At
    // most 7 bits stay pending, so a 12-bit code fits the 32-bit buffer.
    auto put = [&](int code) {
        bitBuffer |= quint32(code) << bitCount;
        bitCount += codeSize;
        while (bitCount >= 8) {
            out.append(char(bitBuffer & 0xff));
            bitBuffer >>= 8;
            bitCount -= 8;
        }
    };
    // dictionary: (prefix code << 8 | byte) -> code
    QHash<quint32, int> dict;
    int nextCode = endCode + 1;
    // Every stream opens with a clear code so the decoder starts from a fresh table.
    put(clearCode);
    // An empty frame still yields a valid stream: clear code, then end code.
    if (indices.isEmpty()) {
        put(endCode);
    } else {
        // prefix is the code of the longest string matched so far; single bytes are their own
        // codes, so it starts as the first index.
        int prefix = indices[0];
        for (qsizetype i = 1; i < indices.size(); ++i) {
            const quint8 c = indices[i];
            // Key joins prefix and next byte; prefixes stay below 4096, so 20 bits suffice.
            const quint32 key = (quint32(prefix) << 8) | c;
            auto it = dict.constFind(key);
            // The extended string is already known, so it keeps growing without output.
            if (it != dict.constEnd()) {
                prefix = *it;
                continue;
            }
            // Emits the longest match, then adds that match plus this byte as a new code.
            put(prefix);
            if (nextCode < 4096) {
                dict.insert(key, nextCode);
                // Width grows when the new code equals 2 to the width; adding code 512 at width 9
                // moves to width 10. At 12 bits it stays there.
                if (nextCode == (1 << codeSize) && codeSize < 12)
                    ++codeSize;
                ++nextCode;
            } else {
                // When the table is full, a clear code tells the decoder to reset, and the encoder
                // resets width and next code to match.
                put(clearCode);
                dict.clear();
                codeSize = minCodeSize + 1;
                nextCode = endCode + 1;
            }
            // The unmatched byte starts the next string.
            prefix = c;
        }
        // Flushes the final pending string before the end code.
        put(prefix);
        put(endCode);
    }
    // Pads the last partial byte with zero bits.
    if (bitCount > 0)
        out.append(char(bitBuffer & 0xff));
    return out;
}

// Writes the low 16 bits little-endian, as GIF header fields require.
void appendLe16(QByteArray& out, int v)
{
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}

} // namespace

// Writes a GIF89a with one 256-entry global palette and every frame full-size at (0,0) with the
// same delay. Frames arrive already as palette indices, and no colour matching happens here. Each
// frame must hold width*height indices because its descriptor claims the full size. Palette
// entries are 0xRRGGBB; missing entries become black and any beyond 256 are ignored.
QByteArray encodeGif(int width, int height, const QList<quint32>& palette, const QList<GifFrame>& frames,
                     int delayCs)
{
    QByteArray out("GIF89a");
    appendLe16(out, width);
    appendLe16(out, height);
    out.append(char(0xF7)); // global colour table, 8 bits per colour, 256 entries
    // Background colour index 0 and no pixel aspect ratio.
    out.append(char(0));
    out.append(char(0));
    for (int i = 0; i < 256; ++i) {
        const quint32 rgb = i < palette.size() ? palette[i] : 0;
        out.append(char((rgb >> 16) & 0xff));
        out.append(char((rgb >> 8) & 0xff));
        out.append(char(rgb & 0xff));
    }
    // loop forever
    out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (const GifFrame& frame : frames) {
        out.append("\x21\xF9\x04\x04", 4); // graphic control: dispose none
        // delayCs fills the 16-bit delay field, followed by transparent index 0, unused since the
        // packed byte sets no transparency flag, and the block terminator.
        appendLe16(out, delayCs);
        out.append(char(0));
        out.append(char(0));
        // Image descriptor: left and top 0, full size, packed byte 0, so the global palette is
        // used and rows are not interlaced.
        out.append(char(0x2C));
        appendLe16(out, 0);
        appendLe16(out, 0);
        appendLe16(out, width);
        appendLe16(out, height);
        out.append(char(0));
        out.append(char(8)); // minimum code size
        // Each frame is compressed separately and starts with its own clear code, so frames never
        // share a table.
        const QByteArray data = lzwEncode(frame.indices, 8);
        // Data goes in sub-blocks of at most 255 bytes, each led by its length. For example, 600
        // bytes become blocks of 255, 255 and 90, then the zero-length block ends the image.
        for (qsizetype i = 0; i < data.size(); i += 255) {
            const qsizetype n = std::min<qsizetype>(255, data.size() - i);
            out.append(char(n));
            out.append(data.constData() + i, n);
        }
        out.append(char(0));
    }
    // Trailer byte ends the file.
    out.append(char(0x3B));
    return out;
}

// Paints six 480 by 120 frames: an orange ground, a yellow disc sliding left to right, and centred
// text alternating purple and white. It then maps every pixel to the palette and encodes the
// frames with a delay of 40 hundredths of a second each.
QByteArray bannerGif(const QString& text)
{
    const int w = 480, h = 120;
    // Palette: 6x6x6 colour cube plus a grey ramp.
    QList<quint32> palette;
    // A 216-entry cube in steps of 51 plus 40 greys makes exactly 256 entries. The cube index is
    // r*36 + g*6 + b, which nearest relies on.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                palette.append(quint32(r * 51) << 16 | quint32(g * 51) << 8 | quint32(b * 51));
    for (int i = 0; i < 40; ++i) {
        // Greys run evenly from 0 to 255 at indices 216 to 255.
        const int v = i * 255 / 39;
        palette.append(quint32(v) << 16 | quint32(v) << 8 | quint32(v));
    }
    // Rounds each channel to the nearest of the six levels and returns a cube index, so the grey
    // ramp is never chosen. For example, (255,102,0) gives levels 5, 2, 0 and index 192, which
    // holds exactly that orange.
    auto nearest = [](QRgb c) {
        const int r = (qRed(c) + 25) / 51, g = (qGreen(c) + 25) / 51, b = (qBlue(c) + 25) / 51;
        return quint8(r * 36 + g * 6 + b);
    };
    QList<GifFrame> frames;
    const int frameCount = 6;
    for (int f = 0; f < frameCount; ++f) {
        QImage image(w, h, QImage::Format_RGB32);
        QPainter p(&image);
        p.fillRect(image.rect(), QColor(255, 102, 0));
        p.setBrush(QColor(255, 204, 0));
        p.setPen(Qt::NoPen);
        // Disc centre x is f*100 - 60, giving -60, 40, 140, 240, 340 and 440, so the disc enters
        // from beyond the left edge.
        const int x = f * (w + 120) / frameCount - 60;
        p.drawEllipse(QPoint(x, h / 2), 45, 45);
        QFont font;
        font.setBold(true);
        font.setPixelSize(26);
        p.setFont(font);
        // Odd frames get white text and even frames purple, which makes the text blink.
        p.setPen(f % 2 ? Qt::white : QColor(51, 0, 102));
        p.drawText(image.rect(), Qt::AlignCenter, text);
        p.end();
        GifFrame frame;
        frame.indices.resize(qsizetype(w) * h);
        for (int y = 0; y < h; ++y) {
            // Format_RGB32 stores one QRgb per pixel, so a scanline can be read as a QRgb array.
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int xx = 0; xx < w; ++xx)
                frame.indices[qsizetype(y) * w + xx] = nearest(line[xx]);
        }
        frames.append(frame);
    }
    return encodeGif(w, h, palette, frames, 40);
}

// Lays out the document top to bottom on A4 at 96 dpi: orange title, plain header lines, the table
// with a shaded bold first row, then bold footer lines. A new page starts when the running y nears
// the bottom. Column weights are padded with 1 for missing columns, and any weight below 1 counts
// as 1. The PDF is written into a QBuffer and returned.
QByteArray renderPdf(const PdfDocument& document)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(96);
    writer.setTitle(document.title);
    writer.setCreator(QStringLiteral("kestrova-server"));
    QPainter p(&writer);
    // The paintable area at the same 96 dpi, so the pixel sizes below match painter coordinates.
    const QRect page = writer.pageLayout().paintRectPixels(96);
    const int width = page.width();
    // y is the top of the next line; every block adds its height to it.
    int y = 0;
    QFont title;
    title.setPixelSize(20);
    title.setBold(true);
    QFont normal;
    normal.setPixelSize(11);
    QFont bold = normal;
    bold.setBold(true);
    p.setFont(title);
    p.setPen(QColor(255, 102, 0));
    p.drawText(QRect(0, y, width, 30), Qt::AlignLeft | Qt::AlignVCenter, document.title);
    y += 36;
    p.setPen(Qt::black);
    p.setFont(normal);
    // Header lines are not checked against the page end.
    for (const QString& line : document.headerLines) {
        p.drawText(QRect(0, y, width, 16), Qt::AlignLeft, line);
        y += 16;
    }
    y += 10;
    if (!document.table.isEmpty()) {
        // The first row sets the column count. Cells beyond it in later rows are not drawn, and
        // short rows leave cells blank.
        const int columns = int(document.table.first().size());
        QList<int> weights = document.columnWeights;
        while (weights.size() < columns)
            weights.append(1);
        int weightSum = 0;
        for (int c = 0; c < columns; ++c)
            weightSum += std::max(1, weights[c]);
        // left holds column edges. For weights 2,1,1 and width 700 the sum is 4 and the edges are
        // 0, 350, 525, 700. Each width rounds down on its own, so the last edge can fall a few
        // pixels short.
        QList<int> left{0};
        for (int c = 0; c < columns; ++c)
            left.append(left.last() + width * std::max(1, weights[c]) / std::max(1, weightSum));
        for (qsizetype r = 0; r < document.table.size(); ++r) {
            // A new page starts once fewer than 40 pixels remain; the caption row is not repeated
            // there.
            if (y > page.height() - 40) {
                writer.newPage();
                y = 0;
            }
            const QStringList& row = document.table[r];
            p.setFont(r == 0 ? bold : normal);
            if (r == 0)
                p.fillRect(QRect(0, y, width, 18), QColor(230, 230, 235));
            for (int c = 0; c < columns && c < row.size(); ++c)
                p.drawText(QRect(left[c] + 2, y, left[c + 1] - left[c] - 4, 18),
                           Qt::AlignLeft | Qt::AlignVCenter, row[c]);
            y += 18;
        }
        y += 10;
    }
    p.setFont(bold);
    for (const QString& line : document.footerLines) {
        // Footer lines break to a new page with a 20-pixel margin.
        if (y > page.height() - 20) {
            writer.newPage();
            y = 0;
        }
        p.drawText(QRect(0, y, width, 16), Qt::AlignLeft, line);
        y += 16;
    }
    // Ending the painter finishes the PDF; bytes is complete only after this.
    p.end();
    return bytes;
}

QByteArray xlsxPriceList(const QList<QStringList>& rows, QString* error)
{
    // The folder and its file are removed when dir leaves scope, so the read-back must happen
    // before returning.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        if (error)
            *error = QStringLiteral("Geçici klasör açılamadı");
        return {};
    }
    // libxlsxwriter takes a narrow path, hence the local 8-bit encoding; the read-back decodes the
    // same bytes.
    const QByteArray path = dir.filePath(QStringLiteral("liste.xlsx")).toLocal8Bit();
    lxw_workbook* workbook = workbook_new(path.constData());
    if (!workbook) {
        if (error)
            *error = QStringLiteral("Excel dosyası oluşturulamadı");
        return {};
    }
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Fiyat Listesi");
    // Formats belong to the workbook and are released with it.
    lxw_format* header = workbook_add_format(workbook);
    format_set_bold(header);
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            const QString& cell = rows[r][c];
            bool numeric = false;
            const double v = cell.toDouble(&numeric);
            // Row 0 stays text even when it parses as a number, so the caption row is always bold
            // text.
            if (numeric && r > 0)
                worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), v, nullptr);
            else
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), cell.toUtf8().constData(),
                                       r == 0 ? header : nullptr);
        }
    }
    // workbook_close writes the file and frees the workbook whatever the outcome, so workbook is
    // not used after it.
    if (workbook_close(workbook) != LXW_NO_ERROR) {
        if (error)
            *error = QStringLiteral("Excel dosyası yazılamadı");
        return {};
    }
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

namespace {

// Standard reflected CRC-32 as ZIP requires, with a 256-entry table built on first use; C++
// guarantees the static is initialised once, even across threads.
quint32 crc32(const QByteArray& data)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // Starts from all ones and inverts at the end; an empty array gives 0.
    quint32 c = 0xFFFFFFFFu;
    for (const char ch : data)
        c = table[(c ^ quint8(ch)) & 0xff] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// ZIP fields are little-endian: le16 writes two bytes and le32 four, low byte first.
void le16(QByteArray& out, quint16 v)
{
    out.append(char(v & 0xff));
    out.append(char(v >> 8));
}
void le32(QByteArray& out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

// toHtmlEscaped replaces &, <, > and double quotes, which covers text content and quoted attribute
// values in the XML built below.
QString xmlEscape(QString text)
{
    return text.toHtmlEscaped();
}

} // namespace

// Writes a ZIP with every entry stored uncompressed: a local header, name and data per entry, plus
// a matching central record built alongside. The central directory and end record follow the
// entries. Offsets and sizes are 32-bit and counts 16-bit with no ZIP64, so only archives under 4
// GiB with fewer than 65536 entries fit. Entries keep their given order.
QByteArray zipStore(const QList<QPair<QString, QByteArray>>& entries)
{
    QByteArray out;
    QByteArray central;
    for (const auto& [name, data] : entries) {
        const QByteArray fileName = name.toUtf8();
        const quint32 crc = crc32(data);
        // Offset of this local header, which the central record must point to.
        const quint32 offset = quint32(out.size());
        // Local header signature, then version needed 2.0.
        le32(out, 0x04034b50);
        le16(out, 20);
        le16(out, 0x0800); // UTF-8 names
        le16(out, 0);      // stored
        // Modification time 0.
        le16(out, 0);
        le16(out, 0x21); // 1980-01-01
        le32(out, crc);
        // Compressed and uncompressed sizes are equal because nothing is compressed.
        le32(out, quint32(data.size()));
        le32(out, quint32(data.size()));
        le16(out, quint16(fileName.size()));
        // No extra field.
        le16(out, 0);
        out += fileName;
        out += data;

        // The central record repeats the local fields and adds version made by, then zero comment
        // length, disk number and attributes, then the local header offset.
        le32(central, 0x02014b50);
        le16(central, 20);
        le16(central, 20);
        le16(central, 0x0800);
        le16(central, 0);
        le16(central, 0);
        le16(central, 0x21);
        le32(central, crc);
        le32(central, quint32(data.size()));
        le32(central, quint32(data.size()));
        le16(central, quint16(fileName.size()));
        le16(central, 0);
        le16(central, 0);
        le16(central, 0);
        le16(central, 0);
        le32(central, 0);
        le32(central, offset);
        central += fileName;
    }
    // End record: disk numbers 0, entry counts on this disk and in total, central directory size
    // and offset, and no comment.
    const quint32 centralOffset = quint32(out.size());
    out += central;
    le32(out, 0x06054b50);
    le16(out, 0);
    le16(out, 0);
    le16(out, quint16(entries.size()));
    le16(out, quint16(entries.size()));
    le32(out, quint32(central.size()));
    le32(out, centralOffset);
    le16(out, 0);
    return out;
}

// Builds a minimal DOCX: one document part with a bold title paragraph and one plain paragraph per
// line. It adds the content types and root relationship that lead readers to that part, then packs
// everything uncompressed with zipStore. Title and paragraphs are escaped, so any text is allowed.
QByteArray docxDocument(const QString& title, const QStringList& paragraphs)
{
    // w:sz is in half-points, so 32 gives a 16-point title.
    QString body =
        QStringLiteral("<w:p><w:r><w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr><w:t>%1</w:t></w:r></w:p>")
            .arg(xmlEscape(title));
    // xml:space preserve keeps leading and trailing spaces in each paragraph.
    for (const QString& paragraph : paragraphs)
        body += QStringLiteral("<w:p><w:r><w:t xml:space=\"preserve\">%1</w:t></w:r></w:p>")
                    .arg(xmlEscape(paragraph));
    const QByteArray document =
        (QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
             "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
             "<w:body>") +
         body + QStringLiteral("</w:body></w:document>"))
            .toUtf8();
    const QByteArray contentTypes =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "</Types>";
    const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>";
    return zipStore({{QStringLiteral("[Content_Types].xml"), contentTypes},
                     {QStringLiteral("_rels/.rels"), rels},
                     {QStringLiteral("word/document.xml"), document}});
}

namespace {

// Namespace URIs shared by the PPTX parts.
const char* const kPml = "http://schemas.openxmlformats.org/presentationml/2006/main";
const char* const kDml = "http://schemas.openxmlformats.org/drawingml/2006/main";
const char* const kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

QByteArray xmlHead()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
}

// Declares the a, r and p prefixes used in every PresentationML part.
QByteArray namespaces()
{
    return QByteArray(" xmlns:a=\"") + kDml + "\" xmlns:r=\"" + kRel + "\" xmlns:p=\"" + kPml + "\"";
}

// Ids are rId1, rId2 and so on in list order, and parts refer to them by id, so reordering a list
// breaks references. For example, presentation.xml expects its master as rId1 and its slide as
// rId2.
QByteArray relationships(const QList<QPair<QByteArray, QByteArray>>& typeAndTarget)
{
    QByteArray out =
        xmlHead() + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (int i = 0; i < typeAndTarget.size(); ++i)
        out += "<Relationship Id=\"rId" + QByteArray::number(i + 1) + "\" Type=\"" + kRel + "/" +
               typeAndTarget[i].first + "\" Target=\"" + typeAndTarget[i].second + "\"/>";
    return out + "</Relationships>";
}

// An empty shape tree with only the required group properties, shared by the master and the
// layout.
const char* const kEmptyTree =
    "<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/>"
    "</p:nvGrpSpPr><p:grpSpPr/></p:spTree></p:cSld>";

// Builds the theme the master and presentation refer to: twelve scheme colours, Arial in both font
// slots, and each style list filled with three identical entries using the placeholder colour.
QByteArray theme()
{
    QByteArray colours;
    const QList<QPair<const char*, const char*>> scheme = {
        {"dk1", "000000"},     {"lt1", "FFFFFF"},     {"dk2", "1F2937"},     {"lt2", "F3F4F6"},
        {"accent1", "FF8000"}, {"accent2", "330066"}, {"accent3", "2E7D32"}, {"accent4", "1565C0"},
        {"accent5", "C62828"}, {"accent6", "6A1B9A"}, {"hlink", "0563C1"},   {"folHlink", "954F72"}};
    for (const auto& [name, rgb] : scheme)
        colours += QByteArray("<a:") + name + "><a:srgbClr val=\"" + rgb + "\"/></a:" + name + ">";
    const QByteArray fonts = "<a:latin typeface=\"Arial\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/>";
    const QByteArray fill = "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>";
    const QByteArray line = "<a:ln w=\"9525\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln>";
    return xmlHead() + "<a:theme xmlns:a=\"" + kDml +
           "\" name=\"Kestrova\"><a:themeElements><a:clrScheme name=\"Kestrova\">" + colours +
           "</a:clrScheme><a:fontScheme name=\"Kestrova\"><a:majorFont>" + fonts +
           "</a:majorFont><a:minorFont>" + fonts +
           "</a:minorFont></a:fontScheme><a:fmtScheme name=\"Kestrova\"><a:fillStyleLst>" + fill + fill +
           fill + "</a:fillStyleLst><a:lnStyleLst>" + line + line + line +
           "</a:lnStyleLst><a:effectStyleLst><a:effectStyle><a:effectLst/></"
           "a:effectStyle><a:effectStyle><a:effectLst/>"
           "</a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle></"
           "a:effectStyleLst><a:bgFillStyleLst>" +
           fill + fill + fill + "</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>";
}

// One text box at a fixed left offset of half an inch and 9 inches wide. y and height are in EMU
// (914400 per inch) and size is in hundredths of a point. id must be unique within the slide, and
// the shape name is built from it.
QByteArray textBox(int id, const QString& text, int y, int height, int size, bool bold)
{
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + QByteArray::number(id) + "\" name=\"Metin " +
           QByteArray::number(id) +
           "\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"457200\" y=\"" +
           QByteArray::number(y) + "\"/><a:ext cx=\"8229600\" cy=\"" + QByteArray::number(height) +
           "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr><p:txBody><a:bodyPr "
           "wrap=\"square\"/>"
           "<a:lstStyle/><a:p><a:r><a:rPr lang=\"tr-TR\" sz=\"" +
           QByteArray::number(size) + "\"" + (bold ? " b=\"1\"" : "") + "/><a:t>" + xmlEscape(text).toUtf8() +
           "</a:t></a:r></a:p></p:txBody></p:sp>";
}

} // namespace

// Builds a one-slide PPTX: a 10 by 7.5 inch presentation with one master, one empty layout, one
// theme, and a slide holding a title box and one box per line. Every part and its relationship
// list are packed by zipStore. The order of each relationship list must match the r:id values
// written in the parts.
QByteArray pptxPresentation(const QString& title, const QStringList& lines)
{
    const QByteArray contentTypes =
        xmlHead() +
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/ppt/presentation.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml\"/>"
        "<Override PartName=\"/ppt/slideMasters/slideMaster1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml\"/>"
        "<Override PartName=\"/ppt/slideLayouts/slideLayout1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml\"/>"
        "<Override PartName=\"/ppt/slides/slide1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slide+xml\"/>"
        "<Override PartName=\"/ppt/theme/theme1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>"
        "</Types>";
    // Master ids start at 2147483648 and slide ids at 256, the lowest values the format allows;
    // they point to rId1 and rId2 of presentation.xml.rels.
    const QByteArray presentation =
        xmlHead() + "<p:presentation" + namespaces() +
        "><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst>"
        "<p:sldIdLst><p:sldId id=\"256\" r:id=\"rId2\"/></p:sldIdLst><p:sldSz cx=\"9144000\" cy=\"6858000\"/>"
        "<p:notesSz cx=\"6858000\" cy=\"9144000\"/></p:presentation>";
    // clrMap ties background and text roles to theme colours. The layout id points to rId1 of the
    // master's relationships, which is the layout.
    const QByteArray master =
        xmlHead() + "<p:sldMaster" + namespaces() + ">" + kEmptyTree +
        "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" accent2=\"accent2\" "
        "accent3=\"accent3\""
        " accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" hlink=\"hlink\" folHlink=\"folHlink\"/>"
        "<p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/></p:sldLayoutIdLst></p:sldMaster>";
    const QByteArray layout = xmlHead() + "<p:sldLayout" + namespaces() + ">" + kEmptyTree + "</p:sldLayout>";
    // Title sits 0.5 inch from the top, 1.25 inches tall, 36 point bold. Shape id 1 is the group,
    // so text ids start at 2.
    QByteArray shapes = textBox(2, title, 457200, 1143000, 3600, true);
    for (int i = 0; i < lines.size(); ++i)
        shapes += textBox(3 + i, lines[i], 1828800 + i * 640080, 548640, 2000, false);
    const QByteArray slide =
        xmlHead() + "<p:sld" + namespaces() +
        "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/>"
        "</p:nvGrpSpPr><p:grpSpPr/>" +
        shapes + "</p:spTree></p:cSld></p:sld>";
    // [Content_Types].xml and the root relationships come first, and zipStore keeps this order.
    return zipStore(
        {{QStringLiteral("[Content_Types].xml"), contentTypes},
         {QStringLiteral("_rels/.rels"), relationships({{"officeDocument", "ppt/presentation.xml"}})},
         {QStringLiteral("ppt/presentation.xml"), presentation},
         {QStringLiteral("ppt/_rels/presentation.xml.rels"),
          relationships({{"slideMaster", "slideMasters/slideMaster1.xml"},
                         {"slide", "slides/slide1.xml"},
                         {"theme", "theme/theme1.xml"}})},
         {QStringLiteral("ppt/slideMasters/slideMaster1.xml"), master},
         {QStringLiteral("ppt/slideMasters/_rels/slideMaster1.xml.rels"),
          relationships(
              {{"slideLayout", "../slideLayouts/slideLayout1.xml"}, {"theme", "../theme/theme1.xml"}})},
         {QStringLiteral("ppt/slideLayouts/slideLayout1.xml"), layout},
         {QStringLiteral("ppt/slideLayouts/_rels/slideLayout1.xml.rels"),
          relationships({{"slideMaster", "../slideMasters/slideMaster1.xml"}})},
         {QStringLiteral("ppt/slides/slide1.xml"), slide},
         {QStringLiteral("ppt/slides/_rels/slide1.xml.rels"),
          relationships({{"slideLayout", "../slideLayouts/slideLayout1.xml"}})},
         {QStringLiteral("ppt/theme/theme1.xml"), theme()}});
}

} // namespace kestrova::server::media
