#pragma once

#include "widgets/grid/GridColumn.h"

#include <QIcon>
#include <QPixmap>

namespace kestrova {

inline constexpr QStringView kDownloadPicture = u":/kestrova/grid/download.svg";
inline constexpr QStringView kFilterPicture = u":/kestrova/grid/filter.svg";

int pictureCount(PictureSet set);  // values 0..count-1 have a picture (flags: only 1 has one)
QSize pictureSize(PictureSet set); // the size the pictures are drawn for
bool hasPicture(PictureSet set, int value);
// The picture of `value`, rendered at `size` (device-independent pixels) for `devicePixelRatio`;
// a null pixmap where the value shows nothing.
QPixmap gridPicture(PictureSet set, int value, QSize size, qreal devicePixelRatio = 1.0);
// Any of the grid's pictures by resource path (an SVG rendered at `size`).
QPixmap gridPicture(QStringView path, QSize size, qreal devicePixelRatio = 1.0);

} // namespace kestrova
