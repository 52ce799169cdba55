#pragma once

// Pictures and documents the server makes itself: stock pictures, adverts, the animated banner,
// PDF reports and receipts, and the demo download files. All deterministic for the same input.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kestrova::server::media {

QByteArray stockPictureJpeg(int stokno, const QString& name, const QString& code, const QString& make);
QByteArray advertJpeg(int seed, const QString& title, const QString& subtitle, int width, int height);
// A few frames of a GIF89a animation (global palette, LZW), looping forever.
QByteArray bannerGif(const QString& text);

// Encodes frames of equal size as an animated GIF. Each frame is converted to the 256-colour
// palette `palette` (nearest colour). delayCs is the frame delay in hundredths of a second.
struct GifFrame
{
    QList<quint8> indices; // width * height palette indices
};
QByteArray encodeGif(int width, int height, const QList<quint32>& palette, const QList<GifFrame>& frames,
                     int delayCs);

// A PDF page with a title, header lines and a table (first row = column captions).
struct PdfDocument
{
    QString title;
    QStringList headerLines;
    QList<QStringList> table;
    QStringList footerLines;
    QList<int> columnWeights; // relative column widths; equal when empty
};
QByteArray renderPdf(const PdfDocument& document);

// Minimal Office documents for the download list.
QByteArray xlsxPriceList(const QList<QStringList>& rows, QString* error);
QByteArray docxDocument(const QString& title, const QStringList& paragraphs);
// One slide with a title and a few lines.
QByteArray pptxPresentation(const QString& title, const QStringList& lines);
// A stored (uncompressed) ZIP archive.
QByteArray zipStore(const QList<QPair<QString, QByteArray>>& entries);

} // namespace kestrova::server::media
