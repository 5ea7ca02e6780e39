#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace pellora {

class PendingPhotoList;

// Choosing image files to add to the pending images of a note.

// The file-dialog name filters for images: PNG, JPEG, TIFF and every other format Qt can read
// here; HEIC/HEIF only when a decoder for it is installed.
QStringList photoImportNameFilters();
bool canImportHeic();

// The files that may be loaded: at most maxSelections - currentCount of them, in their order
// (none when that is 0 or less). The rest are ignored.
QList<QUrl> photoImportCandidates(const QList<QUrl>& chosen, qsizetype currentCount, qsizetype maxSelections);

// Appends to `images` every candidate that loads as an image, in order, each as a change of its
// own. A file that does not load is skipped, and still used up its place. Returns the number of
// images added.
using ImageFileLoader = std::function<std::optional<QImage>(const QUrl&)>;
qsizetype importSelectedImages(PendingPhotoList& images, qsizetype maxSelections, const QList<QUrl>& chosen,
                               const ImageFileLoader& load);
// Loads a local file with its orientation applied; none for anything else.
std::optional<QImage> loadLocalImage(const QUrl& url);

// "Photos to attach (3)" and "Remove photo 2" (1-based).
QString pendingPhotosCaption(qsizetype count);
QString removePhotoLabel(qsizetype index);
QString pendingPhotoLabel(qsizetype index);

} // namespace pellora
