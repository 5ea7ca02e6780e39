#include "photos/OCRCaptureModel.h"

#include "photos/PhotoProcessing.h"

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
    const quint64 token = ++m_captureToken;
    m_capturedImage = image;
    m_isProcessingOCR = true;
    emit stateChanged();
    m_service.extractText(image, captureQuality, RecognitionLevel::accurate, OCRService::defaultLanguages())
        .then(this, [this, token](QFuture<OCRService::OCRResult> done) { finishOCR(token, std::move(done)); });
}

void OCRCaptureModel::finishOCR(quint64 token, QFuture<OCRService::OCRResult> future)
{
    if (token != m_captureToken)
        return; // a later image was chosen meanwhile; its own result will open the review
    m_isProcessingOCR = false;
    try {
        const OCRService::OCRResult result = future.result();
        m_ocrResult = result.text;
        m_ocrConfidence = result.confidence;
    } catch (...) {
        // The review opens empty; the user can still keep the photo.
        m_ocrResult.clear();
        m_ocrConfidence = 0.0;
    }
    m_showOCRReview = true;
    emit stateChanged();
    emit reviewRequested();
}

void OCRCaptureModel::confirmReview(const QString& text, bool keepPhoto)
{
    if (!text.isEmpty())
        setExtractedText(m_extractedText.isEmpty() ? text : m_extractedText + QStringLiteral("\n\n") + text);
    if (keepPhoto && m_capturedImage)
        m_pendingPhotos.append(*m_capturedImage);
    endReview();
}

void OCRCaptureModel::cancelReview()
{
    endReview();
}

void OCRCaptureModel::reviewClosed()
{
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
