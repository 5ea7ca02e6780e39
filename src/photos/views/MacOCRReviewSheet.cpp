/*
 * Builds a dialog with the image and the keep-photo switch on the left and the recognised text,
 * open to correction, on the right. Every way out ends in confirm() or reject(), which share
 * m_answered so that at most one of the two callbacks runs, and runs once. The callback is called
 * before the dialog closes, so whoever listens to finished() hears of it after the answer. Nothing
 * is stored here: the edited text and the switch are handed over on confirming and dropped on
 * cancelling.
 */
#include "photos/views/MacOCRReviewSheet.h"

#include "base/views/DrawnSymbol.h"
#include "photos/OCRStatusDisplay.h"
#include "photos/views/RoundedImage.h"
#include "photos/views/SheetFrame.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

namespace pellora {

namespace {

// Any name other than these two gives red.
QColor tierColor(const QString& name)
{
    if (name == QLatin1String("green"))
        return QColor(52, 199, 89);
    if (name == QLatin1String("orange"))
        return QColor(255, 149, 0);
    return QColor(255, 59, 48);
}

} // namespace

MacOCRReviewSheet::MacOCRReviewSheet(const std::optional<QImage>& image, const QString& extractedText,
                                     double confidence, bool keepPhoto, ConfirmAction onConfirm,
                                     std::function<void()> onCancel, QWidget* parent)
    : QDialog(parent)
    , m_onConfirm(std::move(onConfirm))
    , m_onCancel(std::move(onCancel))
{
    setWindowTitle(QStringLiteral("Review Extracted Text"));
    setFixedSize(700, 500);
    const SheetHeader top = makeSheetHeader(*this, QStringLiteral("Review Extracted Text"));
    QWidget* header = top.header;
    QHBoxLayout* headerRow = top.row;
    m_cancel = new QPushButton(QStringLiteral("Cancel"), header);
    // Buttons in a dialog are auto-default unless told otherwise, and Return pressed elsewhere in
    // the sheet, such as on the check box, could then cancel it.
    m_cancel->setAutoDefault(false);
    m_cancel->setToolTip(QStringLiteral("Cancel (Esc)"));
    // Esc and closing the window also arrive at reject(), so all three cancel alike.
    connect(m_cancel, &QPushButton::clicked, this, &MacOCRReviewSheet::reject);
    headerRow->addWidget(m_cancel);
    m_add = new QPushButton(QStringLiteral("Add to Note"), header);
    // Only Ctrl+Return adds: a plain Return belongs to the text being corrected.
    m_add->setAutoDefault(false);
    m_add->setToolTip(QStringLiteral("Add to Note (Ctrl+Return)"));
    m_add->setAccessibleDescription(QStringLiteral("Adds the text to the note"));
    connect(m_add, &QPushButton::clicked, this, &MacOCRReviewSheet::confirm);
    headerRow->addWidget(m_add);
    // Return and the keypad's Enter are different keys to Qt, so each needs its own shortcut.
    for (const QKeySequence& keys : { QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter) }) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, &MacOCRReviewSheet::confirm);
    }
    const SheetSplit panes = addSheetSplit(*this, *top.column, 250);
    QSplitter* split = panes.split;
    QScrollArea* leftScroll = panes.leftScroll;

    auto* left = new QWidget(leftScroll);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setSpacing(16);
    // The image is optional and may also be null; the left side then starts with the switch.
    if (image && !image->isNull()) {
        auto* picture = new QLabel(left);
        picture->setPixmap(roundedFit(*image, 300, 300));
        picture->setAlignment(Qt::AlignCenter);
        picture->setAccessibleName(QStringLiteral("Captured image"));
        leftColumn->addWidget(picture);
    }
    auto* switchBox = new QFrame(left);
    switchBox->setFrameShape(QFrame::StyledPanel);
    auto* switchColumn = new QVBoxLayout(switchBox);
    switchColumn->setSpacing(2);
    m_keepPhoto = new QCheckBox(QStringLiteral("Keep photo attached"), switchBox);
    m_keepPhoto->setChecked(keepPhoto);
    m_keepPhoto->setAccessibleDescription(QStringLiteral("Photo will be saved with the note"));
    switchColumn->addWidget(m_keepPhoto);
    auto* switchCaption = new QLabel(QStringLiteral("Photo will be saved with the note"), switchBox);
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    switchCaption->setFont(caption);
    switchCaption->setForegroundRole(QPalette::PlaceholderText);
    switchColumn->addWidget(switchCaption);
    leftColumn->addWidget(switchBox);
    leftColumn->addStretch();
    leftScroll->setWidget(left);

    auto* right = new QWidget(split);
    right->setMinimumWidth(300);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setSpacing(12);
    auto* rightHeader = new QHBoxLayout;
    auto* heading = new QLabel(QStringLiteral("Extracted Text"), right);
    QFont bold = font();
    bold.setBold(true);
    heading->setFont(bold);
    rightHeader->addWidget(heading);
    rightHeader->addStretch();
    // m_badge is created only in this branch, so the heading can stand alone.
    if (showsConfidenceBadge(confidence)) {
        const ConfidenceBadgeAppearance appearance = pellora::confidenceBadge(confidence);
        auto* symbol = new QLabel(right);
        symbol->setPixmap(drawnSymbolPixmap(appearance.symbol, 14, tierColor(appearance.colorName)));
        rightHeader->addWidget(symbol);
        m_badge = new QLabel(appearance.text, right);
        m_badge->setFont(caption);
        m_badge->setForegroundRole(QPalette::PlaceholderText);
        m_badge->setAccessibleName(QStringLiteral("Confidence ") + appearance.text);
        rightHeader->addWidget(m_badge);
    }
    rightColumn->addLayout(rightHeader);
    // Either the editor or the placeholder is made, never both. confirm() goes by m_editor, so the
    // placeholder's sentence can't end up in a note.
    if (!extractedText.isEmpty()) {
        m_editor = new QPlainTextEdit(extractedText, right);
        m_editor->setAccessibleName(QStringLiteral("Extracted Text"));
        m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_editor->setAccessibleDescription(QStringLiteral("Edit the text before adding it to the note"));
        rightColumn->addWidget(m_editor, 1);
    } else {
        m_placeholder = new QLabel(QStringLiteral("No text was found in this image."), right);
        QFont italic = font();
        italic.setItalic(true);
        m_placeholder->setFont(italic);
        m_placeholder->setForegroundRole(QPalette::PlaceholderText);
        m_placeholder->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        // Filled with the base colour, the label has the background of a text field and takes the
        // editor's place.
        m_placeholder->setAutoFillBackground(true);
        m_placeholder->setBackgroundRole(QPalette::Base);
        m_placeholder->setMargin(8);
        rightColumn->addWidget(m_placeholder, 1);
    }
    // The right pane already has the splitter as its parent. addWidget() moves a widget that is
    // already in the splitter to the end, so these two calls settle the order from left to right.
    split->addWidget(leftScroll);
    split->addWidget(right);
    // With the cursor in the text, corrections can be typed straight away.
    if (m_editor)
        m_editor->setFocus();
}

void MacOCRReviewSheet::confirm()
{
    // The button and both shortcuts lead here, and a second activation must not add the text
    // twice.
    if (m_answered)
        return;
    // Set before the callback runs: if that closes the sheet, reject() finds it answered and
    // doesn't cancel as well.
    m_answered = true;
    // Without an editor the text is empty, but the answer is still given, so the photo can be kept
    // when no text was found.
    const QString text = m_editor ? m_editor->toPlainText() : QString();
    if (m_onConfirm)
        m_onConfirm(text, m_keepPhoto->isChecked());
    QDialog::accept();
}

void MacOCRReviewSheet::reject()
{
    // Once answered, the sheet still closes but the cancel callback is skipped. Calling the base
    // class is needed in both cases, as it hides the dialog and emits finished().
    if (!m_answered) {
        m_answered = true;
        if (m_onCancel)
            m_onCancel();
    }
    QDialog::reject();
}

} // namespace pellora
