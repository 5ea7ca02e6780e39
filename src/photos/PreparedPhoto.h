#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace pellora {

// A picked image made ready to attach, off the GUI thread: what the photo will store and a small
// copy for the lists of photos still to attach. The full-size pixels are not kept.
struct PreparedPhoto {
    QImage preview;                          // the picked image within the thumbnail size
    std::optional<QByteArray> imageData;     // the stored image (none when it cannot be encoded)
    std::optional<QByteArray> thumbnailData; // the stored thumbnail (likewise)
};

// The stored image shrunk and encoded by the photo rules, and the thumbnail made from the image
// itself (not from the stored copy's JPEG). Slow for a large image: any thread but the GUI's.
PreparedPhoto preparePhoto(const QImage& image);

// A picked file read and prepared, or why it could not be.
struct PhotoLoad {
    std::optional<PreparedPhoto> photo;
    QString failure; // a sentence for the user naming the file; empty with a photo
};

// Reads a local image file (orientation applied, refused beyond maxDecodedPixels) decoded at the
// stored image's size at most, and prepares it. Any thread but the GUI's.
PhotoLoad loadPreparedPhoto(const QString& path);

} // namespace pellora
