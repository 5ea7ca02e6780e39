/*
 * Builds the dialog for writing a new note and joins its widgets to one model, which holds the
 * draft until Create. Edits flow from the widgets into the model, and the model's signals flow
 * back to refresh the editor, tint, buttons and photo section. Most formatting is offered to the
 * model first and falls back to the editor's controller as a typing style. A successful Create
 * closes through the model's finished signal, while Cancel and Escape meet in cancel, which asks
 * before content is lost. The editor column has to be built before showTint runs, because that
 * colours m_editor.
 */
#include "notes/views/NewNoteSheet.h"

#include "base/Color.h"
#include "base/views/Divider.h"
#include "base/views/WindowModal.h"
#include "notes/views/NewNoteColorSwatches.h"
#include "notes/views/NewNoteTagsSection.h"
#include "photos/OCRCaptureModel.h"
#include "photos/PhotoImportSelection.h"
#include "photos/views/MacOCRCaptureView.h"
#include "photos/views/MacOCRReviewSheet.h"
#include "photos/views/MacPendingPhotosGrid.h"
#include "richtext/views/ImageFilePicker.h"
#include "richtext/views/MacFormattingToolbar.h"
#include "richtext/views/MacRichTextEditor.h"
#include "richtext/views/MacRichTextEditorController.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace pellora {

namespace {

const QColor fallbackYellow(255, 204, 0);

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setAccessibleName(text);
    return label;
}

// The returned layout already belongs to column and holds the heading, so callers just add their
// widgets below it.
QVBoxLayout* section(QVBoxLayout* column, const QString& title, QWidget* parent)
{
    auto* layout = new QVBoxLayout;
    layout->setSpacing(8);
    layout->addWidget(heading(title, parent));
    column->addLayout(layout);
    return layout;
}

} // namespace

// The model and the controller are children of the sheet and are created before the constructor's
// body, because both column builders connect to them or hand them on.
NewNoteSheet::NewNoteSheet(NoteType noteType, QStringList existingTags, NewNoteSheetModel::SaveHandler onSave,
                           OCRService* ocrService, QWidget* parent)
    : QDialog(parent)
    , m_model(new NewNoteSheetModel(noteType, std::move(existingTags), std::move(onSave), this))
    , m_controller(new MacRichTextEditorController(this))
{
    setObjectName(QStringLiteral("newNoteSheet"));
    setWindowTitle(m_model->headerText());
    setAccessibleName(m_model->headerText());
    setFixedSize(fixedSheetSize);
    setWindowModality(Qt::WindowModal);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("sheetHeaderBar"));
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::AlternateBase);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 10, 16, 10);
    m_header = heading(m_model->headerText(), bar);
    barRow->addWidget(m_header);
    barRow->addStretch();
    m_cancel = new QPushButton(QStringLiteral("Cancel"), bar);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Return in the title
    // field could then press one. With this off for both Cancel and Create, plain Return triggers
    // neither.
    m_cancel->setAutoDefault(false);
    m_cancel->setToolTip(QStringLiteral("Cancel (Esc)"));
    barRow->addWidget(m_cancel);
    m_create = new QPushButton(QStringLiteral("Create"), bar);
    m_create->setDefault(false);
    m_create->setAutoDefault(false);
    m_create->setToolTip(QStringLiteral("Create (Ctrl+Return)"));
    m_create->setStyleSheet(QStringLiteral("QPushButton:enabled { background: palette(highlight); color: palette(highlighted-text);"
                                           " border-radius: 5px; padding: 4px 14px; }"));
    barRow->addWidget(m_create);
    column->addWidget(bar);
    column->addWidget(horizontalDivider(this));

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    split->addWidget(buildEditorColumn());
    split->addWidget(buildSideColumn(ocrService));
    // Extra width goes to the editor column; the side column has a fixed width.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    column->addWidget(split, 1);

    connect(m_cancel, &QPushButton::clicked, this, &NewNoteSheet::cancel);
    connect(m_create, &QPushButton::clicked, m_model, &NewNoteSheetModel::createNote);
    // Command-Return: through the button, so that it is off exactly while the button is.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, this);
        // Window context makes the keys work wherever the focus is in the sheet, including the
        // title, the editor and the side column.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (m_create->isEnabled())
                m_create->click();
        });
    }
    connect(m_model, &NewNoteSheetModel::finished, this, [this] {
        // Set before accept, so that a cancel arriving while the sheet closes returns at once
        // instead of asking about a note already handed over.
        m_closing = true;
        accept();
    });
    connect(m_model, &NewNoteSheetModel::contentChanged, this, &NewNoteSheet::refreshButtons);
    connect(m_model, &NewNoteSheetModel::colorChanged, this, &NewNoteSheet::showTint);
    // The signal covers the whole application. A null widget, as when the application loses focus,
    // leaves m_titleFocused unchanged, so coming back to the sheet does not lose track of the
    // title.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // A press on the toolbar does not take the title's focus away from Insert Date.
        if (now == m_title)
            m_titleFocused = true;
        else if (now != nullptr && !m_toolbar->isAncestorOf(now) && now != m_toolbar)
            m_titleFocused = false;
    });
    // The signals connected above report later changes only, so the first tint and button state
    // are set by hand.
    showTint();
    refreshButtons();
}

NewNoteSheet::~NewNoteSheet()
{
    // Closing the dialog moves the focus; the focus watch must not run on a half-destroyed sheet.
    qApp->disconnect(this);
}

QWidget* NewNoteSheet::buildEditorColumn()
{
    auto* pane = new QWidget(this);
    pane->setMinimumWidth(400);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    m_title = new QLineEdit(pane);
    m_title->setPlaceholderText(QStringLiteral("Title"));
    m_title->setAccessibleName(QStringLiteral("Title"));
    m_title->setFrame(false);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.55);
    m_title->setFont(titleFont);
    layout->addWidget(m_title);
    connect(m_title, &QLineEdit::textChanged, m_model, &NewNoteSheetModel::setTitle);
    connect(m_model, &NewNoteSheetModel::titleChanged, this, [this] {
        // Breaks the circle from textChanged through setTitle and titleChanged back to here.
        // Setting an equal text would also move the cursor to the end while the user types in the
        // middle of the title.
        if (m_title->text() != m_model->title())
            m_title->setText(m_model->title());
    });

    m_toolbar = new MacFormattingToolbar(false, pane);
    layout->addWidget(m_toolbar);

    m_editor = new MacRichTextEditor(pane);
    m_editor->setAccessibleName(QStringLiteral("Note text"));
    m_editor->setLineSpacingFactor(0);
    m_editor->setController(m_controller);
    // No style sheet here: one on the editor reaches its text view and paints the writing area
    // white over the tint its palette carries (showTint).
    layout->addWidget(m_editor, 1);

    connect(m_toolbar, &MacFormattingToolbar::actionTriggered, this, &NewNoteSheet::applyAction);
    connect(m_editor, &MacRichTextEditor::formattingStateChanged, m_toolbar, &MacFormattingToolbar::setFormattingState);
    connect(m_editor, &MacRichTextEditor::attributedTextChanged, this, [this] {
        // While showBody fills the editor, the change it reports comes from the model itself and
        // must not be written back as a user's edit.
        if (!m_showingBody)
            m_model->setBody(m_editor->attributedText());
    });
    connect(m_editor, &MacRichTextEditor::checkboxTapped, m_model, &NewNoteSheetModel::setCheckboxState);
    connect(m_model, &NewNoteSheetModel::bodyReplaced, this, &NewNoteSheet::showBody);
    // Shows the body the model starts with; bodyReplaced covers later replacements.
    showBody();
    return pane;
}

// A null service leaves m_capture null, so captureModel() returns null too, and the section then
// consists of its heading and the caption.
QWidget* NewNoteSheet::buildSideColumn(OCRService* ocrService)
{
    auto* scroll = new QScrollArea(this);
    scroll->setFixedWidth(250);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is permanently visible, so the content keeps the same width when the photo section
    // appears or disappears.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setAccessibleName(QStringLiteral("Note options"));
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("sheetSideColumn"));
    content->setAutoFillBackground(true);
    content->setBackgroundRole(QPalette::AlternateBase);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(20);

    QVBoxLayout* capture = section(column, QStringLiteral("Capture Text"), content);
    if (ocrService != nullptr) {
        m_model->pendingPhotos().setWorkers(ocrService);
        m_capture = new OCRCaptureModel(*ocrService, m_model->pendingPhotos(), this);
        capture->addWidget(new MacOCRCaptureView(*m_capture, content));
        connect(m_capture, &OCRCaptureModel::extractedTextChanged, this, [this](const QString& text) {
            // The handler resets the text to empty at its end. Ignoring empty text here keeps a
            // signal from that reset from inserting anything or resetting again.
            if (text.isEmpty())
                return;
            // Captured text goes in at the start of the selection, or at the caret when nothing is
            // selected. The returned offset is then set as an empty selection, so typing goes on
            // from there.
            const int caret = m_model->insertCapturedText(text, int(m_controller->selectedRange().start));
            m_editor->setSelectedRange(TextRange {caret, 0});
            m_capture->setExtractedText(QString());
        });
    }
    auto* caption = new QLabel(ocrService != nullptr ? QStringLiteral("Import an image to extract text automatically")
                                                     : QStringLiteral("Text recognition is not available."),
                               content);
    caption->setWordWrap(true);
    caption->setForegroundRole(QPalette::PlaceholderText);
    QFont small = caption->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    caption->setFont(small);
    capture->addWidget(caption);
    column->addWidget(horizontalDivider(content));

    section(column, QStringLiteral("Color"), content)->addWidget(m_swatches = new NewNoteColorSwatches(*m_model, content));
    column->addWidget(horizontalDivider(content));

    section(column, QStringLiteral("Tags"), content)->addWidget(m_tags = new NewNoteTagsSection(*m_model, content));
    column->addWidget(horizontalDivider(content));

    QVBoxLayout* options = section(column, QStringLiteral("Options"), content);
    m_pinned = new QCheckBox(QStringLiteral("Pinned"), content);
    m_starred = new QCheckBox(QStringLiteral("Starred"), content);
    options->addWidget(m_pinned);
    options->addWidget(m_starred);
    connect(m_pinned, &QCheckBox::toggled, m_model, &NewNoteSheetModel::setPinned);
    connect(m_starred, &QCheckBox::toggled, m_model, &NewNoteSheetModel::setStarred);

    // Divider, heading, grid and status share one widget, so refreshPendingPhotos can hide them
    // together without leaving a stray divider.
    m_photosSection = new QWidget(content);
    auto* photos = new QVBoxLayout(m_photosSection);
    photos->setContentsMargins(0, 0, 0, 0);
    photos->setSpacing(8);
    photos->addWidget(horizontalDivider(m_photosSection));
    photos->addWidget(heading(QStringLiteral("Photos to Attach"), m_photosSection));
    photos->addWidget(new MacPendingPhotosGrid(m_model->pendingPhotos(), m_photosSection));
    m_photosStatus = new QLabel(m_photosSection);
    m_photosStatus->setTextFormat(Qt::PlainText); // file names among it
    m_photosStatus->setWordWrap(true);
    m_photosStatus->setAccessibleName(QStringLiteral("Photo import status"));
    photos->addWidget(m_photosStatus);
    column->addWidget(m_photosSection);
    // The three signals have the same member-pointer type, which lets one loop connect them all to
    // the same slot.
    for (auto change : { &PendingPhotoList::changed, &PendingPhotoList::loadingChanged, &PendingPhotoList::noticeChanged })
        connect(&m_model->pendingPhotos(), change, this, &NewNoteSheet::refreshPendingPhotos);
    // Sets the section's first visibility, before any of those signals has come.
    refreshPendingPhotos();

    column->addStretch();
    scroll->setWidget(content);
    return scroll;
}

void NewNoteSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The zero timer puts off the focus change until control is back in the event loop, after this
    // show event has been handled. With m_title as its context, the call is dropped if the field
    // is destroyed first.
    QTimer::singleShot(0, m_title, [this] { m_title->setFocus(Qt::OtherFocusReason); });
}

void NewNoteSheet::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The tint is over the base colour of the look now shown.
    if (event->type() == QEvent::PaletteChange)
        showTint();
}

// Photo insertion, undo and redo bypass the model and use the controller. Everything else goes to
// the model together with the selection and whether the title counts as focused, since an action
// can depend on which field it is meant for.
void NewNoteSheet::applyAction(FormattingAction action)
{
    switch (action) {
    case FormattingAction::insertPhoto:
        chooseImageForInsertion(this, [this](const QImage& image) { m_controller->insertImage(image); });
        return;
    case FormattingAction::undo: m_controller->undo(); return;
    case FormattingAction::redo: m_controller->redo(); return;
    default: break;
    }
    // Kept apart from the caret because an empty caret does not mean the action was refused: a
    // handled action without a caret leaves the selection alone.
    bool handled = false;
    const std::optional<TextRange> caret
        = m_model->applyFormattingAction(action, m_controller->selectedRange(), m_titleFocused, &handled);
    if (!handled) {
        // An action the model did not take becomes a style for the text typed next, switched on or
        // off in the controller.
        m_controller->toggleTypingStyle(action);
        return;
    }
    if (caret)
        m_editor->setSelectedRange(*caret);
}

void NewNoteSheet::showBody()
{
    // The flag is up just for the duration of the call, so it covers the change signals the editor
    // emits while its text is being set.
    m_showingBody = true;
    m_editor->setAttributedText(m_model->body());
    m_showingBody = false;
}

void NewNoteSheet::showTint()
{
    // A light tint of the note's colour over the window's base colour.
    const QColor color = Color::fromHex(m_model->selectedColor()).value_or(fallbackYellow);
    // Read from the sheet's palette and not the editor's, which already carries the tint; mixing
    // over that would deepen the colour with each call.
    const QColor base = palette().color(QPalette::Base);
    const double alpha = 0.15;
    // The result is an opaque mix, not a translucent colour. Over a white base the fallback yellow
    // gives red 1.0, green 0.85 + 0.8 × 0.15 = 0.97 and blue 0.85.
    m_editor->setBackgroundColor(QColor::fromRgbF(float(base.redF() * (1 - alpha) + color.redF() * alpha),
                                                  float(base.greenF() * (1 - alpha) + color.greenF() * alpha),
                                                  float(base.blueF() * (1 - alpha) + color.blueF() * alpha)));
}

void NewNoteSheet::refreshButtons()
{
    // The Ctrl+Return shortcuts look at the button's enabled state, so this one call governs them
    // as well.
    m_create->setEnabled(m_model->canCreate());
}

void NewNoteSheet::refreshPendingPhotos()
{
    const PendingPhotoList& photos = m_model->pendingPhotos();
    const QString status = pendingPhotosStatus(photos.loadingCount(), photos.notice());
    m_photosStatus->setText(status);
    m_photosStatus->setVisible(!status.isEmpty());
    // An empty list with a status still shows the section, because the label inside would
    // otherwise be hidden along with its parent.
    m_photosSection->setVisible(!photos.isEmpty() || !status.isEmpty());
}

void NewNoteSheet::askToDiscard()
{
    // A confirmer, when set, replaces the dialog entirely, so no question box is created on this
    // path.
    if (m_confirmDiscard) {
        if (m_confirmDiscard())
            closeDiscarding();
        return;
    }
    // A second Cancel or Escape while the question is open brings that box forward instead of
    // stacking another. The QPointer turns null once the box is deleted, after which the question
    // can be asked anew.
    if (m_discardQuestion) {
        m_discardQuestion->activateWindow();
        return;
    }
    Question question;
    question.windowTitle = QStringLiteral("Discard this note?");
    question.text = question.windowTitle;
    question.informativeText = QStringLiteral("What you've written will be lost.");
    question.action = QStringLiteral("Discard Note");
    question.keep = QStringLiteral("Keep Editing");
    // The answer comes through the callback and this method does not wait for it. Keep Editing
    // needs no action, as the sheet was never closed.
    m_discardQuestion = askQuestion(this, question, this, [this](bool discard) {
        if (discard)
            closeDiscarding();
    });
}

void NewNoteSheet::closeDiscarding()
{
    m_closing = true;
    // The base version is called by name because this class's own reject leads back to cancel,
    // which returns at once when m_closing is set and would leave the sheet open.
    QDialog::reject();
}

void NewNoteSheet::cancel()
{
    // True once the sheet has begun to close, by creating or by discarding; a further request then
    // has nothing left to decide.
    if (m_closing)
        return;
    if (m_model->hasContent())
        askToDiscard();
    else
        closeDiscarding();
}

// QDialog calls this virtual both for Escape and from its close event. If the sheet is still
// visible afterwards, the close event is ignored, so the window stays while the question is open.
void NewNoteSheet::reject()
{
    cancel();
}

} // namespace pellora
