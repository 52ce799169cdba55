/*
 * Maps a picture set and a cell value to an SVG resource and draws it as a pixmap. The set-based
 * gridPicture first asks hasPicture whether the value shows anything, then builds the resource
 * path and hands it to the path-based overload. That overload renders the SVG at the requested
 * device-independent size and device pixel ratio. It keeps the result in QPixmapCache, so later
 * calls with the same path, size and ratio skip the rendering.
 */
#include "widgets/grid/GridPictures.h"

#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace kestrova {

int pictureCount(PictureSet set)
{
    switch (set) {
    case PictureSet::Status:
        return 6;
    case PictureSet::FileType:
        return 7;
    default:
        return 2;
    }
}

QSize pictureSize(PictureSet set)
{
    // FileType pictures are drawn at 32x32, every other set at 24x24.
    return set == PictureSet::FileType ? QSize(32, 32) : QSize(24, 24);
}

bool hasPicture(PictureSet set, int value)
{
    switch (set) {
    case PictureSet::Status:
    case PictureSet::FileType:
        // Status accepts 0..5 and FileType 0..6, following pictureCount.
        return value >= 0 && value < pictureCount(set);
    default:
        return value == 1; // flags: 1 has the mark, 0 (and anything else) shows nothing
    }
}

static QString picturePath(PictureSet set, int value)
{
    switch (set) {
    case PictureSet::Status:
        return QStringLiteral(":/kestrova/grid/status%1.svg").arg(value);
    case PictureSet::FileType:
        return QStringLiteral(":/kestrova/grid/file%1.svg").arg(value);
    case PictureSet::Photo:
        return QStringLiteral(":/kestrova/grid/flag_photo.svg");
    case PictureSet::New:
        return QStringLiteral(":/kestrova/grid/flag_new.svg");
    case PictureSet::Campaign:
        return QStringLiteral(":/kestrova/grid/flag_campaign.svg");
    case PictureSet::Mark:
        return QStringLiteral(":/kestrova/grid/flag_mark.svg");
    }
    return {};
}

QPixmap gridPicture(PictureSet set, int value, QSize size, qreal devicePixelRatio)
{
    if (!hasPicture(set, value))
        return {};
    return gridPicture(picturePath(set, value), size, devicePixelRatio);
}

QPixmap gridPicture(QStringView path, QSize size, qreal devicePixelRatio)
{
    if (size.isEmpty())
        return {};
    // The ratio is part of the key, so the same SVG is cached separately at each density, e.g.
    // "…:24x24@1" and "…:24x24@2".
    const QString key = QStringLiteral("kestrova-grid:%1:%2x%3@%4")
                            .arg(path)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(devicePixelRatio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    // A resource that fails to load returns a null pixmap and nothing is cached, so the load is
    // tried again on the next call.
    QSvgRenderer renderer(path.toString());
    if (!renderer.isValid())
        return {};
    // The backing store is in physical pixels, e.g. 24x24 at ratio 1.5 gives 36x36. Setting the
    // ratio lets the render rect below stay in device-independent units and still fill the whole
    // pixmap.
    pixmap = QPixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new QPixmap's contents are undefined, so it is cleared first to keep the area outside the
    // SVG's shapes see-through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace kestrova
