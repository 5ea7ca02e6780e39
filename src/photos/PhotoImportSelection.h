#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace pellora {

// Choosing image files to add to the pending images of a note.

// The file-dialog name filters for images: PNG, JPEG, TIFF and every other format Qt can read
// here; HEIC/HEIF only when a decoder for it is installed.
QStringList photoImportNameFilters();
bool canImportHeic();

// The files that may be loaded: at most maxSelections - currentCount of them, in their order
// (none when that is 0 or less). The rest are ignored.
QList<QUrl> photoImportCandidates(const QList<QUrl>& chosen, qsizetype currentCount, qsizetype maxSelections);

// What the photo lists say under their photos: "Adding 3 photos…" while files are read, else
// why the last skipped files were not added (empty when none was).
QString pendingPhotosStatus(qsizetype loadingCount, const QString& notice);

// "Photos to attach (3)" and "Remove photo 2" (1-based).
QString pendingPhotosCaption(qsizetype count);
QString removePhotoLabel(qsizetype index);
QString pendingPhotoLabel(qsizetype index);

} // namespace pellora
