/*
 * Decides which image files may be picked and words the texts around them. The dialog filter
 * follows the formats Qt reports as readable, a choice is cut to the room left, and the counts and
 * positions become captions and labels.
 */
#include "photos/PhotoImportSelection.h"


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
        // Patterns are compared in lower case, so a format listed above, such as png, is not added
        // twice. The svg and svgz formats are kept out even when Qt reports them.
        if (!patterns.contains(pattern) && format != "svg" && format != "svgz")
            patterns << pattern;
    }
    return { QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' '))) };
}

QList<QUrl> photoImportCandidates(const QList<QUrl>& chosen, qsizetype currentCount, qsizetype maxSelections)
{
    const qsizetype room = maxSelections - currentCount;
    // The room turns negative when more photos are held than allowed: 10 - 12 gives -2, and
    // nothing is picked.
    if (room <= 0)
        return {};
    return chosen.mid(0, std::min(room, chosen.size()));
}

QString pendingPhotosStatus(qsizetype loadingCount, const QString& notice)
{
    // Progress takes precedence over the notice, which shows once the count is back at 0.
    if (loadingCount == 1)
        return QStringLiteral("Adding a photo…");
    if (loadingCount > 1)
        return QStringLiteral("Adding %1 photos…").arg(loadingCount);
    return notice;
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
