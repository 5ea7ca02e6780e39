#pragma once

#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

#include <QFileDialog>

namespace pellora {

class PendingPhotoList;

// "Add Photos": opens a file dialog for images (several at once) and hands the chosen files to
// the pending images, which read them on a worker and append those that load, up to
// maxSelections in all. Files beyond the room left are ignored; files that are no image are
// skipped, and the list's notice says why. Never disabled.
class MacPhotoImportButton : public QPushButton {
    Q_OBJECT
public:
    MacPhotoImportButton(PendingPhotoList& importedImages, qsizetype maxSelections, QWidget* parent = nullptr);

    // Opens the dialog without blocking; the chosen files are read when it closes with OK.
    void openPanel();
    QFileDialog* panel() const { return m_panel; }
    // What OK in the dialog does with the chosen files. Returns the number of files being read.
    qsizetype importSelectedImages(const QList<QUrl>& urls);

private:
    QPointer<PendingPhotoList> m_images;
    qsizetype m_maxSelections;
    QPointer<QFileDialog> m_panel;
};

} // namespace pellora
