#pragma once

#include <QImage>
#include <QPixmap>

namespace pellora {

// The image scaled to fit within the box, keeping its proportions, with rounded corners.
QPixmap roundedFit(const QImage& image, int maxWidth, int maxHeight, qreal radius = 12);

} // namespace pellora
