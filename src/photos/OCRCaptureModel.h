#pragma once

#include "photos/OCRService.h"
#include "photos/PendingPhotoList.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace pellora {

// The text capture: one picked image is recognised, its text reviewed and handed to the host
// (the new-note sheet), and the image kept for attaching on request. The host's text inbox lives
// here (the host follows extractedTextChanged); its pending images are the host's own list,
// which the capture appends to.
//
// Only the latest capture counts: when a second image is chosen while the first is still being
// read, the first one's result is dropped, so a review never pairs one image with another's text.
//
// GUI thread only.
class OCRCaptureModel : public QObject {
    Q_OBJECT
public:
    // Both must outlive the model.
    OCRCaptureModel(OCRService& service, PendingPhotoList& pendingPhotos, QObject* parent = nullptr);

    // ---- The host's side ----
    // Reviewed text handed over; the host inserts it into its body and empties it.
    const QString& extractedText() const { return m_extractedText; }
    void setExtractedText(const QString& text);
    // Images to attach when the host's note is created.
    PendingPhotoList& pendingPhotos() const { return m_pendingPhotos; }

    // ---- The capture's own state ----
    bool isProcessingOCR() const { return m_isProcessingOCR; }
    const std::optional<QImage>& capturedImage() const { return m_capturedImage; }
    const QString& ocrResult() const { return m_ocrResult; }
    double ocrConfidence() const { return m_ocrConfidence; }
    bool showOCRReview() const { return m_showOCRReview; }
    bool keepPhoto() const { return m_keepPhoto; }
    void setKeepPhoto(bool keep);

    // Recognises the image (its full-size JPEG encoding); the review opens when the text is
    // back, with empty text when the image could not be encoded or read.
    void startOCR(const QImage& image);
    // The same for an image file, read on the recognition's workers; a file that is no image
    // (or too large) starts nothing.
    void startOCRFromFile(const QString& path);
    // The review's "Add to Note": hands over the text (after an empty line when the inbox
    // already holds some) and, with keepPhoto, the image (prepared for attaching on a worker, so
    // it joins the pending images a moment later).
    void confirmReview(const QString& text, bool keepPhoto);
    // The review's "Cancel": nothing reaches the host.
    void cancelReview();
    // The review sheet closed (by its buttons or otherwise).
    void reviewClosed();

signals:
    void extractedTextChanged(const QString& text);
    // Any of the capture's own state changed.
    void stateChanged();
    // showOCRReview became true: the view presents the review.
    void reviewRequested();

private:
    void finishOCR(quint64 token, const QFuture<OCRService::OCRResult>& future);
    void endReview();

    OCRService& m_service;
    QString m_extractedText;
    PendingPhotoList& m_pendingPhotos;
    bool m_isProcessingOCR = false;
    std::optional<QImage> m_capturedImage;
    QString m_ocrResult;
    double m_ocrConfidence = 0.0;
    bool m_showOCRReview = false;
    bool m_keepPhoto = false;
    quint64 m_captureToken = 0;
};

} // namespace pellora
