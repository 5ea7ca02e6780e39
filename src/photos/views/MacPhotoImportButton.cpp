#include "photos/views/MacPhotoImportButton.h"

#include "base/views/DrawnSymbol.h"
#include "base/views/WindowModal.h"
#include "photos/PendingPhotoList.h"
#include "photos/PhotoImportSelection.h"

#include <QFileDialog>

namespace pellora {

MacPhotoImportButton::MacPhotoImportButton(PendingPhotoList& importedImages, qsizetype maxSelections, QWidget* parent)
    : QPushButton(drawnSymbolIcon(QStringLiteral("photo.badge.plus"), QColor(0, 122, 255)), QStringLiteral("Add Photos"),
                  parent)
    , m_images(&importedImages)
    , m_maxSelections(maxSelections)
{
    setAccessibleName(QStringLiteral("Add Photos"));
    setAccessibleDescription(QStringLiteral("Choose images to add to this note"));
    setToolTip(QStringLiteral("Add Photos"));
    connect(this, &QPushButton::clicked, this, &MacPhotoImportButton::openPanel);
}

void MacPhotoImportButton::openPanel()
{
    // Free-standing, so the rest of the window stays usable while it is open.
    auto* panel = new QFileDialog(nullptr, QStringLiteral("Select images to add to this note"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setNameFilters(photoImportNameFilters());
    panel->setLabelText(QFileDialog::Accept, QStringLiteral("Add"));
    // Qt's own dialog reports the chosen files only as paths (urlsSelected stays silent). They go to the
    // list, not through this button: the inspector may rebuild its buttons while the panel is open.
    PendingPhotoList* images = m_images;
    const qsizetype maxSelections = m_maxSelections;
    connect(panel, &QFileDialog::filesSelected, images, [images, maxSelections](const QStringList& files) {
        QList<QUrl> urls;
        for (const QString& file : files)
            urls << QUrl::fromLocalFile(file);
        images->importFiles(urls, maxSelections);
    });
    // Free-standing, but never outliving the list it fills (the note's pane).
    closeWithOwner(panel, images);
    m_panel = panel;
    panel->open();
}

qsizetype MacPhotoImportButton::importSelectedImages(const QList<QUrl>& urls)
{
    return m_images ? m_images->importFiles(urls, m_maxSelections) : 0;
}

} // namespace pellora
