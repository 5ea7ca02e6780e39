/*
 * Shows one photo beside its recognised text and keeps both in step with the record while the
 * dialog is open. refreshText picks the status page or the text page. The image side runs in a
 * circle around fitImage: it sizes the pane and, when it needs an image or a sharper one, starts
 * decodeImage on a pool thread; the result returns to the GUI thread in showDecodedImage, which
 * calls fitImage again. m_imageRead numbers the decodes so that only the newest result is taken.
 */
#include "photos/views/MacPhotoDetailView.h"

#include "base/views/DrawnSymbol.h"
#include "base/views/SymbolIcon.h"
#include "base/views/SymbolLabel.h"
#include "photos/OCRStatusDisplay.h"
#include "photos/RecognitionImage.h"
#include "photos/views/MacPhotoAttachmentGridView.h"
#include "photos/views/RoundedImage.h"
#include "photos/views/SheetFrame.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pellora {

namespace {

QFont headlineFont(const QWidget* widget)
{
    QFont font = widget->font();
    font.setBold(true);
    return font;
}

QFont captionFont(const QWidget* widget)
{
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

} // namespace

MacPhotoDetailView::MacPhotoDetailView(PhotoAttachment& photo, QWidget* parent)
    : QDialog(parent)
    , m_photo(&photo)
{
    setWindowTitle(QStringLiteral("Photo Detail"));
    setMinimumSize(700, 500);
    const SheetHeader top = makeSheetHeader(*this, QStringLiteral("Photo Detail"));
    QWidget* header = top.header;
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Window);
    QHBoxLayout* headerRow = top.row;
    m_copyText = new QPushButton(paletteSymbolIcon(QStringLiteral("doc.on.doc"), QPalette::ButtonText),
                                 QStringLiteral("Copy Text"), header);
    m_copyText->setAccessibleDescription(QStringLiteral("Copies the recognised text"));
    m_copyText->setAutoDefault(false);
    connect(m_copyText, &QPushButton::clicked, this, [this] {
        if (m_photo)
            copyPhotoText(*m_photo);
    });
    headerRow->addWidget(m_copyText);
    m_done = new QPushButton(QStringLiteral("Done"), header);
    // No key closes this sheet by itself: Done is pressed like any button.
    m_done->setAutoDefault(false);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    headerRow->addWidget(m_done);

    const SheetSplit panes = addSheetSplit(*this, *top.column, 300);
    QSplitter* split = panes.split;
    QScrollArea* imageScroll = panes.leftScroll;
    m_imageScroll = imageScroll;
    imageScroll->viewport()->installEventFilter(this); // the photo follows the pane's width
    auto* imagePane = new QWidget(imageScroll);
    auto* imageColumn = new QVBoxLayout(imagePane);
    m_image = new QLabel(imagePane);
    m_image->setAlignment(Qt::AlignCenter);
    m_image->setAccessibleName(QStringLiteral("Photo"));
    imageColumn->addWidget(m_image);
    // A 4:3 box with rounded corners, where the photo would be.
    m_imagePlaceholder = new QFrame(imagePane);
    m_imagePlaceholder->setObjectName(QStringLiteral("imagePlaceholder"));
    m_imagePlaceholder->setStyleSheet(
        QStringLiteral("#imagePlaceholder { background: rgba(128, 128, 128, 38); border-radius: 12px; }"));
    auto* placeholderColumn = new QVBoxLayout(m_imagePlaceholder);
    placeholderColumn->addStretch();
    auto* placeholderIcon = new SymbolLabel(QStringLiteral("photo"), 48, m_imagePlaceholder, QPalette::PlaceholderText);
    placeholderIcon->setAlignment(Qt::AlignCenter);
    placeholderColumn->addWidget(placeholderIcon);
    m_placeholderText = new QLabel(QStringLiteral("Image not available"), m_imagePlaceholder);
    m_placeholderText->setFont(captionFont(this));
    m_placeholderText->setAlignment(Qt::AlignCenter);
    m_placeholderText->setForegroundRole(QPalette::PlaceholderText);
    placeholderColumn->addWidget(m_placeholderText);
    placeholderColumn->addStretch();
    imageColumn->addWidget(m_imagePlaceholder);
    imageColumn->addStretch();
    imageScroll->setWidget(imagePane);

    // The text scrolls in its own browser; the pane around it does not.
    auto* textPane = new QWidget(split);
    textPane->setFixedWidth(300);
    textPane->setAutoFillBackground(true);
    textPane->setBackgroundRole(QPalette::AlternateBase);
    auto* textColumn = new QVBoxLayout(textPane);
    textColumn->setSpacing(16);
    auto* heading = new QLabel(QStringLiteral("Extracted Text"), textPane);
    heading->setFont(headlineFont(this));
    textColumn->addWidget(heading);

    m_result = new QStackedWidget(textPane);
    // Page 0: a status sentence with its symbol or a spinner.
    auto* statusPage = new QWidget(m_result);
    auto* statusColumn = new QVBoxLayout(statusPage);
    statusColumn->setContentsMargins(0, 0, 0, 0);
    auto* statusRow = new QHBoxLayout;
    statusColumn->addLayout(statusRow);
    statusColumn->addStretch();
    statusRow->setSpacing(8);
    m_spinner = new QProgressBar(statusPage);
    static_cast<QProgressBar*>(m_spinner)->setRange(0, 0);
    m_spinner->setFixedSize(60, 12);
    m_spinner->setAccessibleName(QStringLiteral("Extracting text"));
    statusRow->addWidget(m_spinner);
    m_statusIcon = new QLabel(statusPage);
    statusRow->addWidget(m_statusIcon);
    m_status = new QLabel(statusPage);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    statusRow->addWidget(m_status, 1);
    m_result->addWidget(statusPage);
    // Page 1: the confidence and the text.
    auto* textPage = new QWidget(m_result);
    auto* textPageColumn = new QVBoxLayout(textPage);
    textPageColumn->setContentsMargins(0, 0, 0, 0);
    textPageColumn->setSpacing(8);
    m_confidence = new QLabel(textPage);
    m_confidence->setFont(captionFont(this));
    m_confidence->setForegroundRole(QPalette::PlaceholderText);
    textPageColumn->addWidget(m_confidence);
    m_text = new QTextBrowser(textPage);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setAccessibleName(QStringLiteral("Extracted Text"));
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    textPageColumn->addWidget(m_text, 1);
    m_result->addWidget(textPage);
    textColumn->addWidget(m_result, 1);

    split->addWidget(imageScroll);
    split->addWidget(textPane);
    split->setStretchFactor(0, 1);

    // A change of status, text or confidence must not cause the photo to be decoded again, so the
    // image is refreshed only when imageData is among the changed properties; the text side
    // follows every change.
    connect(&photo, &Record::changed, this, [this](const QStringList& properties) {
        if (properties.contains(QStringLiteral("imageData")))
            refreshImage();
        refreshText();
    });
    refreshImage();
    refreshText();
    resize(820, 560);
}

// Forgets the decoded image, takes the record's bytes anew and shows a placeholder. It starts no
// decode itself: showPlaceholder ends in fitImage, which does so if there are bytes and the dialog
// is visible. In the constructor it is not visible yet, so the first decode waits for showEvent.
void MacPhotoDetailView::refreshImage()
{
    m_full = QImage();
    m_fullScaledDown = false;
    m_imageBytes = m_photo && m_photo->imageData() ? *m_photo->imageData() : QByteArray();
    if (m_imageBytes.isEmpty()) {
        ++m_imageRead; // a decode under way is of a photo no longer shown
        m_loadingImage = false;
        showPlaceholder(QStringLiteral("Image not available"));
        return;
    }
    // Both are reset before showPlaceholder: a flag still set would keep fitImage from starting
    // the new decode, and the old number could let a late result of the earlier bytes through.
    m_loadingImage = false;
    ++m_imageRead;
    showPlaceholder(QStringLiteral("Loading photo…")); // decoded once shown, at the width shown
}

// Works in logical pixels. A viewport of 520 px with margins of 10 on either side gives 500; the
// lower bound of 1 keeps sizes and decode requests positive while the pane is very narrow.
int MacPhotoDetailView::imageWidth() const
{
    // The pane's width, less the column's margins; the pane scrolls down for a tall photo.
    const QMargins margins = m_image->parentWidget()->layout()->contentsMargins();
    return std::max(1, m_imageScroll->viewport()->width() - margins.left() - margins.right());
}

void MacPhotoDetailView::decodeImage(int width)
{
    // Taking the next number makes earlier decodes stale; they still run to their end, but their
    // results are dropped on arrival.
    const quint64 read = ++m_imageRead;
    m_loadingImage = true;
    m_decodingWidth = width;
    // The decoder is asked for device pixels: a width of 500 at a ratio of 2 asks for 1000.
    // Fractions are rounded up so that the request is not short of the screen.
    const int pixels = int(std::ceil(width * devicePixelRatioF()));
    QPointer<MacPhotoDetailView> self(this);
    // The worker gets its own copy of the byte array and the pixel count, so it reads no member of
    // the dialog, which may change or be closed meanwhile.
    QThreadPool::globalInstance()->start([self, read, bytes = m_imageBytes, pixels] {
        // The prefix is needed: inside this class the plain name finds the member function, not
        // the free decoder.
        const std::optional<QImage> image = pellora::decodeImage(bytes, pixels);
        const QImage decoded = image.value_or(QImage());
        // As wide as asked (less rounding): the photo was most likely cut down to it.
        const bool scaledDown = image && decoded.width() >= pixels - 1;
        // Looked at on the GUI thread only; a sheet closed or a newer decode drops this one.
        QMetaObject::invokeMethod(qApp, [self, read, decoded, scaledDown] {
            if (self && self->m_imageRead == read)
                self->showDecodedImage(decoded, scaledDown);
        }, Qt::QueuedConnection);
    });
}

void MacPhotoDetailView::showDecodedImage(const QImage& image, bool scaledDown)
{
    m_loadingImage = false;
    m_full = image;
    // Says whether asking for more pixels is worthwhile. When 1000 were asked for and a 640 px
    // image came back it is false, and fitImage stays with that image however wide the pane grows.
    m_fullScaledDown = scaledDown;
    // The bytes have to go before showPlaceholder: its fitImage would otherwise find bytes, no
    // image and no decode running, and start the same failing decode over and over.
    if (m_full.isNull()) {
        m_imageBytes.clear(); // not decoded again
        showPlaceholder(QStringLiteral("Image not available"));
    }
    fitImage();
}

void MacPhotoDetailView::showPlaceholder(const QString& text)
{
    m_placeholderText->setText(text);
    m_image->setVisible(false);
    m_imagePlaceholder->setVisible(true);
    fitImage();
}

void MacPhotoDetailView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Once the sheet's layout has settled on the pane's width.
    QTimer::singleShot(0, this, &MacPhotoDetailView::fitImage);
}

// Brings the image side up to the pane's present width. It runs after each resize, placeholder
// change and finished decode, so it has to check whether a decode is already under way before
// starting one.
void MacPhotoDetailView::fitImage()
{
    const int width = imageWidth();
    m_imagePlaceholder->setFixedSize(width, width * 3 / 4);
    if (m_full.isNull()) {
        if (!m_imageBytes.isEmpty() && !m_loadingImage && isVisible())
            decodeImage(width);
        return;
    }
    m_image->setVisible(true);
    m_imagePlaceholder->setVisible(false);
    m_image->setPixmap(roundedFit(m_full, width, QWIDGETSIZE_MAX));
    // Grown past what was decoded: decoded again, sharper, while the smaller one shows.
    const bool sharper = m_full.width() < int(std::ceil(width * devicePixelRatioF()));
    // At a ratio of 2, an image decoded for 500 is 1000 px wide; a pane grown to 600 needs 1200,
    // so it is decoded again. While that decode runs, a width of 580 starts nothing, as 600 will
    // cover it, but 650 starts another, which makes the one for 600 stale.
    if (sharper && m_fullScaledDown && !(m_loadingImage && m_decodingWidth >= width))
        decodeImage(width);
}

bool MacPhotoDetailView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_imageScroll->viewport() && event->type() == QEvent::Resize)
        fitImage();
    return QDialog::eventFilter(watched, event);
}

void MacPhotoDetailView::changeEvent(QEvent* event)
{
    // refreshText sets a palette on the status label only, so the dialog gets no further palette
    // change from it.
    QDialog::changeEvent(event);
    // The status symbol is drawn in the grey of the look now shown.
    if (event->type() == QEvent::PaletteChange)
        refreshText();
}

void MacPhotoDetailView::keyPressEvent(QKeyEvent* event)
{
    // Escape does not close the sheet: only Done does.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// photoTextState turns status and text into one state, and that chooses the page: the text state
// fills page 1, any other fills page 0 with a sentence and either the spinner or a symbol. With
// the photo gone, both strings are empty.
void MacPhotoDetailView::refreshText()
{
    const QString status = m_photo ? m_photo->ocrStatus() : QString();
    const QString text = m_photo ? m_photo->ocrText() : QString();
    const PhotoTextState state = photoTextState(status, text);
    m_copyText->setVisible(m_photo && m_photo->hasOCRText());
    if (state == PhotoTextState::text) {
        m_confidence->setText(confidenceLine(m_photo->ocrConfidence()));
        // Setting the text again would drop the reader's selection and scroll position, and this
        // runs on each change of the record, so an equal text is left alone.
        if (m_text->toPlainText() != text)
            m_text->setPlainText(text);
        m_result->setCurrentIndex(1);
        return;
    }
    m_status->setText(photoTextStateMessage(state));
    m_spinner->setVisible(state == PhotoTextState::processing);
    m_statusIcon->setVisible(state != PhotoTextState::processing);
    const bool failed = state == PhotoTextState::failed;
    const QColor color = failed ? QColor(255, 149, 0) : palette().color(QPalette::PlaceholderText);
    m_statusIcon->setPixmap(drawnSymbolPixmap(
        failed ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("text.viewfinder"), 16, color));
    // Orange for a failure, else the palette's grey as it is when painted.
    m_status->setForegroundRole(QPalette::PlaceholderText);
    // A fresh palette has no colours set, so the label inherits the grey again after an earlier
    // failure made it orange.
    QPalette statusPalette;
    if (failed)
        statusPalette.setColor(QPalette::PlaceholderText, color);
    m_status->setPalette(statusPalette);
    m_result->setCurrentIndex(0);
}

// The hidden page may still hold words from an earlier state, so the current page is checked
// first; the two methods that follow do the same.
QString MacPhotoDetailView::shownStatusText() const
{
    return m_result->currentIndex() == 0 ? m_status->text() : QString();
}

QString MacPhotoDetailView::shownConfidenceLine() const
{
    return m_result->currentIndex() == 1 ? m_confidence->text() : QString();
}

QString MacPhotoDetailView::shownText() const
{
    return m_result->currentIndex() == 1 ? m_text->toPlainText() : QString();
}

bool MacPhotoDetailView::showsImage() const
{
    return !m_full.isNull();
}

} // namespace pellora
