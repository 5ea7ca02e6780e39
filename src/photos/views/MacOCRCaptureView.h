#pragma once

#include <QPointer>
#include <QWidget>

#include <QFileDialog>
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace pellora {

class MacOCRReviewSheet;
class OCRCaptureModel;

// The text capture of the new-note sheet: an "Import Photo for OCR" card, the progress row
// while the text is read, the images waiting to be attached (each removable), and the review
// sheet once the text is back. Its state lives in the OCRCaptureModel it shows.
class MacOCRCaptureView : public QWidget {
    Q_OBJECT
public:
    explicit MacOCRCaptureView(OCRCaptureModel& model, QWidget* parent = nullptr);
    ~MacOCRCaptureView() override;

    QPushButton* importButton() const { return m_import; }
    // Out of the view while no text is being read.
    QWidget* progressRow() const { return m_progress; }
    QWidget* pendingSection() const { return m_pending; }
    QLabel* pendingCaption() const { return m_pendingCaption; }
    MacOCRReviewSheet* reviewSheet() const { return m_review; }
    QFileDialog* panel() const { return m_panel; }

    // The import button's action: a file dialog for one image; its image is recognised.
    void importPhotoForOCR();
    // What choosing a file in the dialog does: loads it and starts the recognition; a file
    // that is no image does nothing.
    void startOCRFromFile(const QString& path);

private:
    void refresh();
    void rebuildPending();
    void presentReview();

    QPointer<OCRCaptureModel> m_model;
    QPushButton* m_import;
    QWidget* m_progress;
    QWidget* m_pending;
    QLabel* m_pendingCaption;
    QHBoxLayout* m_pendingRow;
    QList<QWidget*> m_pendingCells;
    QPointer<MacOCRReviewSheet> m_review;
    QPointer<QFileDialog> m_panel;
};

} // namespace pellora
