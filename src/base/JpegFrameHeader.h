#pragma once

#include <QSize>
#include <QtGlobal>

#include <optional>

class QIODevice;

namespace pellora {

// What a JPEG's frame header says about the memory its decoder needs, read from the markers
// before the first scan (no pixel is decoded).
struct JpegFrameHeader {
    QSize size;
    // Whether the decoder keeps the whole image's coefficients until the last scan (a progressive
    // JPEG, or one whose first scan holds only some of its components), whatever size it is
    // decoded at.
    bool buffersWholeImage = false;
    // The bytes those coefficients take (libjpeg's 2 bytes a coefficient, blocks rounded up as it
    // rounds them).
    qint64 coefficientBytes = 0;
};

// The frame header of the JPEG at `device`'s position; the position is left where it was. None
// when the device does not hold a JPEG with a readable frame header or cannot seek.
std::optional<JpegFrameHeader> readJpegFrameHeader(QIODevice& device);

} // namespace pellora
