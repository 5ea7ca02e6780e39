#pragma once

#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

#include <QFileDialog>

namespace pellora {

class PendingPhotoList;

// "Add Photos": opens a file dialog for images (several at once) and appends those that load
// to the pending images, up to maxSelections in all. Files beyond the room left are ignored and
// files that are no image are skipped, both without a message. Never disabled.
class MacPhotoImportButton : public QPushButton {
    Q_OBJECT
public:
    MacPhotoImportButton(PendingPhotoList& importedImages, qsizetype maxSelections, QWidget* parent = nullptr);

    // Opens the dialog without blocking; the chosen files are read when it closes with OK.
    void openPanel();
    QFileDialog* panel() const { return m_panel; }
    // What OK in the dialog does with the chosen files. Returns the number of images added.
    qsizetype importSelectedImages(const QList<QUrl>& urls);

private:
    QPointer<PendingPhotoList> m_images;
    qsizetype m_maxSelections;
    QPointer<QFileDialog> m_panel;
};

} // namespace pellora
