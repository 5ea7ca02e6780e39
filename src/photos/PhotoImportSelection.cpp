#include "photos/PhotoImportSelection.h"

#include "photos/PendingPhotoList.h"
#include "photos/RecognitionImage.h"

#include <QImageReader>

#include <algorithm>

namespace pellora {

bool canImportHeic()
{
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    return formats.contains("heic") || formats.contains("heif");
}

QStringList photoImportNameFilters()
{
    QStringList patterns { QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                           QStringLiteral("*.tif"), QStringLiteral("*.tiff") };
    if (canImportHeic())
        patterns << QStringLiteral("*.heic") << QStringLiteral("*.heif");
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const QString pattern = QStringLiteral("*.") + QString::fromLatin1(format).toLower();
        if (!patterns.contains(pattern) && format != "svg" && format != "svgz")
            patterns << pattern;
    }
    return { QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' '))) };
}

QList<QUrl> photoImportCandidates(const QList<QUrl>& chosen, qsizetype currentCount, qsizetype maxSelections)
{
    const qsizetype room = maxSelections - currentCount;
    if (room <= 0)
        return {};
    return chosen.mid(0, std::min(room, chosen.size()));
}

qsizetype importSelectedImages(PendingPhotoList& images, qsizetype maxSelections, const QList<QUrl>& chosen,
                               const ImageFileLoader& load)
{
    qsizetype added = 0;
    for (const QUrl& url : photoImportCandidates(chosen, images.size(), maxSelections)) {
        if (std::optional<QImage> image = load(url)) {
            images.append(*image);
            ++added;
        }
    }
    return added;
}

std::optional<QImage> loadLocalImage(const QUrl& url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    return loadImageFile(url.toLocalFile());
}

QString pendingPhotosCaption(qsizetype count)
{
    return QStringLiteral("Photos to attach (%1)").arg(count);
}

QString removePhotoLabel(qsizetype index)
{
    return QStringLiteral("Remove photo %1").arg(index + 1);
}

QString pendingPhotoLabel(qsizetype index)
{
    return QStringLiteral("Photo %1").arg(index + 1);
}

} // namespace pellora
