/*
 * Shows the state of an OCRCaptureModel and passes the user's actions back to it. A chosen file
 * goes to the model; its stateChanged signal then drives the progress row, its pending list's
 * changed signal rebuilds the thumbnails, and reviewRequested opens the review sheet, whose answer
 * returns through callbacks. The model is held by a weak pointer that is checked before each use,
 * so the view and an open sheet can outlive it.
 */
#include "photos/views/MacOCRCaptureView.h"

#include "base/views/DrawnSymbol.h"
#include "base/views/WindowModal.h"
#include "photos/OCRCaptureModel.h"
#include "photos/PendingPhotoList.h"
#include "photos/PhotoImportSelection.h"
#include "photos/views/MacOCRReviewSheet.h"
#include "photos/views/MacPendingPhotosGrid.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pellora {

MacOCRCaptureView::MacOCRCaptureView(OCRCaptureModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_import = new QPushButton(this);
    m_import->setAccessibleName(QStringLiteral("Import Photo for OCR"));
    m_import->setAccessibleDescription(QStringLiteral("Select an image to extract text automatically"));
    m_import->setFlat(true);
    m_import->setCursor(Qt::PointingHandCursor);
    m_import->setStyleSheet(QStringLiteral(
        "QPushButton { background: rgba(0, 122, 255, 26); border: none; border-radius: 8px; text-align: left; }"
        "QPushButton:focus { border: 2px solid palette(highlight); }"));
    // The card's contents are laid out inside the button itself. Plain labels let mouse presses
    // through to their parent, so a click on the symbol or the words still presses the button.
    auto* card = new QHBoxLayout(m_import);
    card->setContentsMargins(12, 10, 12, 10);
    card->setSpacing(10);
    auto* symbol = new QLabel(m_import);
    symbol->setPixmap(drawnSymbolPixmap(QStringLiteral("text.viewfinder"), 28, QColor(0, 122, 255)));
    card->addWidget(symbol);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    auto* headline = new QLabel(QStringLiteral("Import Photo for OCR"), m_import);
    QFont bold = font();
    bold.setBold(true);
    headline->setFont(bold);
    words->addWidget(headline);
    auto* caption = new QLabel(QStringLiteral("Select an image to extract text automatically"), m_import);
    caption->setWordWrap(true);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    caption->setFont(small);
    caption->setForegroundRole(QPalette::PlaceholderText);
    words->addWidget(caption);
    card->addLayout(words, 1);
    // The card is as tall as its words need at the width it is given: in a narrow column the
    // caption wraps instead of being cut.
    QSizePolicy cardSize(QSizePolicy::Preferred, QSizePolicy::Preferred);
    cardSize.setHeightForWidth(true);
    m_import->setSizePolicy(cardSize);
    connect(m_import, &QPushButton::clicked, this, &MacOCRCaptureView::importPhotoForOCR);
    column->addWidget(m_import);

    m_progress = new QWidget(this);
    auto* progressRow = new QHBoxLayout(m_progress);
    progressRow->setContentsMargins(12, 0, 12, 0);
    progressRow->setSpacing(12);
    auto* bar = new QProgressBar(m_progress);
    // An empty range makes the bar a busy indicator, as no share of the work done is known.
    bar->setRange(0, 0);
    bar->setFixedSize(60, 10);
    bar->setAccessibleName(QStringLiteral("Extracting text"));
    progressRow->addWidget(bar);
    auto* progressText = new QLabel(QStringLiteral("Extracting text..."), m_progress);
    progressText->setForegroundRole(QPalette::PlaceholderText);
    progressRow->addWidget(progressText);
    progressRow->addStretch();
    column->addWidget(m_progress);

    m_pending = new QWidget(this);
    auto* pendingColumn = new QVBoxLayout(m_pending);
    pendingColumn->setContentsMargins(0, 0, 0, 0);
    pendingColumn->setSpacing(8);
    m_pendingCaption = new QLabel(m_pending);
    m_pendingCaption->setFont(small);
    m_pendingCaption->setForegroundRole(QPalette::PlaceholderText);
    pendingColumn->addWidget(m_pendingCaption);
    auto* scroll = new QScrollArea(m_pending);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(70);
    auto* strip = new QWidget(scroll);
    m_pendingRow = new QHBoxLayout(strip);
    m_pendingRow->setContentsMargins(0, 0, 0, 0);
    m_pendingRow->setSpacing(8);
    // The trailing stretch keeps the thumbnails at the left; rebuildPending() inserts cells in
    // front of it.
    m_pendingRow->addStretch();
    scroll->setWidget(strip);
    pendingColumn->addWidget(scroll);
    column->addWidget(m_pending);

    connect(&model, &OCRCaptureModel::stateChanged, this, &MacOCRCaptureView::refresh);
    connect(&model.pendingPhotos(), &PendingPhotoList::changed, this, &MacOCRCaptureView::rebuildPending);
    connect(&model, &OCRCaptureModel::reviewRequested, this, &MacOCRCaptureView::presentReview);
    // The signals report only later changes, so both parts are brought to the model's present
    // state once by hand. The first refresh() also takes the progress row back out if nothing is
    // being read.
    refresh();
    rebuildPending();
}

MacOCRCaptureView::~MacOCRCaptureView()
{
    // A row without a parent is deleted by nobody else. While it is in the view, Qt deletes it
    // with the other children.
    if (m_progress->parentWidget() == nullptr)
        delete m_progress; // out of the view, still the view's own
}

void MacOCRCaptureView::refresh()
{
    // Not shown, the progress row is taken out of the view rather than hidden in it: a screen
    // reader walks hidden widgets too, and would meet an "Extracting text" bar with no place on
    // the screen. Shown, it goes back under the import card.
    const bool shown = m_model && m_model->isProcessingOCR();
    // The cast relies on the constructor having installed a QVBoxLayout on this widget.
    auto* column = static_cast<QVBoxLayout*>(layout());
    // The parent tells whether the row is in the view, so repeated state changes neither insert it
    // twice nor remove it twice.
    if (shown && m_progress->parentWidget() != this) {
        m_progress->setParent(this);
        column->insertWidget(column->indexOf(m_import) + 1, m_progress);
    } else if (!shown && m_progress->parentWidget() != nullptr) {
        column->removeWidget(m_progress);
        m_progress->setParent(nullptr);
    }
    // Comes last because setParent() hides a widget, so a row put back must be shown again. It is
    // made visible only with a parent; without one it would open as a window of its own.
    m_progress->setVisible(shown);
}

void MacOCRCaptureView::rebuildPending()
{
    // The rebuild may have been started by a click inside one of these cells, whose handler is
    // then still running. The cells are therefore hidden at once but deleted only when control is
    // back in the event loop.
    for (QWidget* cell : m_pendingCells) {
        m_pendingRow->removeWidget(cell);
        cell->hide();
        cell->deleteLater();
    }
    m_pendingCells.clear();
    // Without a model the list is empty, which hides the whole section.
    const QList<PreparedPhoto> photos = m_model ? m_model->pendingPhotos().photos() : QList<PreparedPhoto>();
    m_pending->setVisible(!photos.isEmpty());
    m_pendingCaption->setText(pendingPhotosCaption(photos.size()));
    for (qsizetype i = 0; i < photos.size(); ++i) {
        // Each cell remembers its position, which holds only until the list changes. Removing
        // photo 0 of three moves the others to 0 and 1, so all cells are made anew on each change
        // instead of only the removed one being dropped.
        QWidget* cell = makePendingPhotoCell(photos[i].preview, 60, i, m_pendingRow->parentWidget(), [this, i] {
            if (m_model)
                m_model->pendingPhotos().removeAt(i);
        });
        m_pendingRow->insertWidget(static_cast<int>(i), cell);
        m_pendingCells.append(cell);
    }
}

void MacOCRCaptureView::importPhotoForOCR()
{
    // The dialog is opened without blocking: this method returns at once and the path arrives
    // later through fileSelected, which is not emitted on cancel. The dialog deletes itself on
    // closing, and m_panel then becomes null.
    auto* panel = new QFileDialog(nullptr, QStringLiteral("Select an image to extract text"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setNameFilters(photoImportNameFilters());
    connect(panel, &QFileDialog::fileSelected, this, &MacOCRCaptureView::startOCRFromFile);
    closeWithOwner(panel, this);
    m_panel = panel;
    panel->open();
}

void MacOCRCaptureView::startOCRFromFile(const QString& path)
{
    if (m_model)
        m_model->startOCRFromFile(path);
}

void MacOCRCaptureView::presentReview()
{
    // One review at a time: m_review stays set until the sheet has been deleted after closing, and
    // a request that comes before then is dropped.
    if (!m_model || m_review)
        return;
    // The callbacks hold their own weak pointer to the model rather than this view, so an answer
    // given after the model is gone does nothing.
    QPointer<OCRCaptureModel> model = m_model;
    auto* sheet = new MacOCRReviewSheet(
        model->capturedImage(), model->ocrResult(), model->ocrConfidence(), model->keepPhoto(),
        [model](const QString& text, bool keep) {
            if (model)
                model->confirmReview(text, keep);
        },
        [model] {
            if (model)
                model->cancelReview();
        },
        this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // The sheet runs its confirm or cancel callback before it closes, so the model gets
    // confirmReview() or cancelReview() first and reviewClosed() after it. With this view as
    // context, the connection ends when the view is destroyed.
    connect(sheet, &QDialog::finished, this, [model] {
        if (model)
            model->reviewClosed();
    });
    m_review = sheet;
    sheet->open();
}

} // namespace pellora
