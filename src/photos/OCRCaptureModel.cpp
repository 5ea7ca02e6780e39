/*
 * Takes an image through recognition and review, and passes the confirmed text and photo on. An
 * image file is decoded on the service's workers first and then joins the same path in startOCR.
 * Each start takes a new token, which the completion handlers compare before they touch any state.
 * finishOCR stores the outcome and requests the review; confirming or cancelling both end in
 * endReview, which drops the image and its text.
 */
#include "photos/OCRCaptureModel.h"

#include "base/FutureDelivery.h"
#include "photos/PhotoProcessing.h"
#include "photos/RecognitionImage.h"

namespace pellora {

OCRCaptureModel::OCRCaptureModel(OCRService& service, PendingPhotoList& pendingPhotos, QObject* parent)
    : QObject(parent)
    , m_service(service)
    , m_pendingPhotos(pendingPhotos)
{
}

void OCRCaptureModel::setExtractedText(const QString& text)
{
    if (m_extractedText == text)
        return;
    m_extractedText = text;
    emit extractedTextChanged(m_extractedText);
}

void OCRCaptureModel::setKeepPhoto(bool keep)
{
    if (m_keepPhoto == keep)
        return;
    m_keepPhoto = keep;
    emit stateChanged();
}

void OCRCaptureModel::startOCR(const QImage& image)
{
    // Captures still in flight now hold an older token, so their results are ignored on arrival.
    const quint64 token = ++m_captureToken;
    m_capturedImage = image;
    m_isProcessingOCR = true;
    emit stateChanged();
    whenFinished(this,
                 m_service.extractText(image, captureQuality, RecognitionLevel::accurate, OCRService::defaultLanguages()),
                 [this, token](const QFuture<OCRService::OCRResult>& done) { finishOCR(token, done); });
}

void OCRCaptureModel::startOCRFromFile(const QString& path)
{
    const quint64 token = ++m_captureToken;
    m_isProcessingOCR = true;
    emit stateChanged();
    whenFinished(this, m_service.runImageWork([path] { return loadImageFile(path); }),
                 [this, token](const QFuture<std::optional<QImage>>& loaded) {
                     if (token != m_captureToken)
                         return; // another image was chosen meanwhile
                     // A cancelled job leaves a future without results, so the count is checked
                     // before resultAt; the optional inside is empty when the file gave no image.
                     if (loaded.resultCount() > 0 && loaded.resultAt(0)) {
                         // startOCR replaces the token checked above and leaves the processing
                         // flag set, so the busy state runs unbroken from reading the file to the
                         // end of recognition.
                         startOCR(*loaded.resultAt(0));
                         return;
                     }
                     m_isProcessingOCR = false;
                     emit stateChanged();
                 });
}

void OCRCaptureModel::finishOCR(quint64 token, const QFuture<OCRService::OCRResult>& future)
{
    if (token != m_captureToken)
        return; // a later image was chosen meanwhile; its own result will open the review
    m_isProcessingOCR = false;
    if (future.resultCount() > 0) {
        const OCRService::OCRResult result = future.resultAt(0);
        m_ocrResult = result.text;
        m_ocrConfidence = result.confidence;
    } else {
        // A failure (or a service gone): the review opens empty; the user can still keep the photo.
        m_ocrResult.clear();
        m_ocrConfidence = 0.0;
    }
    m_showOCRReview = true;
    emit stateChanged();
    emit reviewRequested();
}

void OCRCaptureModel::confirmReview(const QString& text, bool keepPhoto)
{
    // An inbox of "A" and a reviewed "B" become "A\n\nB"; empty text leaves the inbox alone, so a
    // photo can be kept without any text.
    if (!text.isEmpty())
        setExtractedText(m_extractedText.isEmpty() ? text : m_extractedText + QStringLiteral("\n\n") + text);
    // The job captures its own copy of the image, because endReview resets m_capturedImage while
    // the worker may still be preparing it.
    if (keepPhoto && m_capturedImage) {
        m_pendingPhotos.appendWhenReady(m_service.runImageWork([image = *m_capturedImage] {
            return PhotoLoad { preparePhoto(image), {} };
        }));
    }
    endReview();
}

void OCRCaptureModel::cancelReview()
{
    endReview();
}

void OCRCaptureModel::reviewClosed()
{
    // After a confirm or cancel, endReview has already lowered the flag, so the sheet's closing
    // emits no second change.
    if (!m_showOCRReview)
        return;
    m_showOCRReview = false;
    emit stateChanged();
}

void OCRCaptureModel::endReview()
{
    m_capturedImage.reset();
    m_ocrResult.clear();
    m_keepPhoto = false;
    m_showOCRReview = false;
    emit stateChanged();
}

} // namespace pellora
