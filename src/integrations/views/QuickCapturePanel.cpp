/*
 * Binds a plain-text editor to a QuickCaptureDraft in both directions. Typing goes from the editor
 * into the draft, and the draft's signals come back through syncFromDraft(), which brings the
 * editor text, the problem row and the save button into line with it. Saving and hiding are left
 * to the owner: the buttons and keys end in saveRequested() or closeRequested(). Ctrl+Return is
 * caught in an event filter on the editor, Escape in the panel's own key handler. The draft and
 * the settings are held by reference, so both must outlive the panel.
 */
#include "integrations/views/QuickCapturePanel.h"

#include "base/Settings.h"
#include "base/views/AccessibleWindowRole.h"
#include "base/views/Divider.h"
#include "base/views/SymbolIcon.h"
#include "integrations/QuickCaptureDraft.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pellora {

QuickCapturePanel::QuickCapturePanel(QuickCaptureDraft& draft, Settings& settings, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), m_draft(draft), m_settings(settings)
{
    exposeAsWindow(staticMetaObject);
    setWindowTitle(tr("Quick Note"));
    setAccessibleName(tr("Quick Note"));
    setMinimumSize(minimumPanelSize);
    resize(defaultSize);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_editor = new QPlainTextEdit(this);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setAccessibleName(tr("Quick note text"));
    m_editor->document()->setDocumentMargin(12);
    // Tab moves on to the buttons instead of inserting a tab character, so the editor can be left
    // from the keyboard.
    m_editor->setTabChangesFocus(true);
    column->addWidget(m_editor, 1);

    m_problemRow = new QWidget(this);
    auto* problemRow = new QHBoxLayout(m_problemRow);
    problemRow->setContentsMargins(16, 0, 16, 6);
    auto* warning = new QLabel(m_problemRow);
    warning->setPixmap(symbolIcon(QStringLiteral("exclamationmark.triangle"), this).pixmap(14, 14));
    problemRow->addWidget(warning);
    m_problem = new QLabel(m_problemRow);
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #d70015;"));
    problemRow->addWidget(m_problem, 1);
    column->addWidget(m_problemRow);

    column->addWidget(horizontalDivider(this));

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 12, 12, 12);
    auto* hint = new QLabel(tr("The first line becomes the title"), this);
    hint->setTextFormat(Qt::PlainText);
    hint->setForegroundRole(QPalette::PlaceholderText);
    bar->addWidget(hint);
    bar->addStretch(1);
    auto* close = new QPushButton(tr("Close"), this);
    close->setAccessibleName(tr("Close"));
    close->setAccessibleDescription(tr("Hides the quick note; the text is kept"));
    connect(close, &QPushButton::clicked, this, &QuickCapturePanel::closeRequested);
    bar->addWidget(close);
    m_save = new QPushButton(tr("Save Note"), this);
    m_save->setDefault(true);
    const QKeySequence saveKeys(Qt::CTRL | Qt::Key_Return);
    m_save->setToolTip(tr("Save (%1)").arg(saveKeys.toString(QKeySequence::NativeText)));
    m_save->setAccessibleName(tr("Save Note"));
    connect(m_save, &QPushButton::clicked, this, &QuickCapturePanel::saveRequested);
    bar->addWidget(m_save);
    column->addLayout(bar);

    // The editor takes Ctrl+Return for itself, so the panel catches it there.
    m_editor->installEventFilter(this);

    // The draft follows each edit. A setPlainText() from syncFromDraft() also lands here and hands
    // the draft the text it already holds.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] { m_draft.setText(m_editor->toPlainText()); });
    connect(&m_draft, &QuickCaptureDraft::textChanged, this, &QuickCapturePanel::syncFromDraft);
    connect(&m_draft, &QuickCaptureDraft::problemChanged, this, &QuickCapturePanel::syncFromDraft);
    connect(&m_draft, &QuickCaptureDraft::focusRequested, this, [this] { m_editor->setFocus(Qt::OtherFocusReason); });
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == QLatin1StringView(SettingsKey::macNoteTextSize))
            applyTextSize();
    });
    // The signals above report later changes only, so the present text size and draft are applied
    // once here.
    applyTextSize();
    syncFromDraft();
}

void QuickCapturePanel::syncFromDraft()
{
    // Writing only on a difference ends the editor-draft-editor round trip. It also protects
    // typing: setPlainText() moves the cursor to the start and clears the undo history, which
    // would otherwise happen at each keystroke.
    if (m_editor->toPlainText() != m_draft.text())
        m_editor->setPlainText(m_draft.text());
    // Without a problem the whole row is hidden, icon included, and the layout gives its height to
    // the editor.
    m_problemRow->setVisible(m_draft.problem().has_value());
    m_problem->setText(m_draft.problem().value_or(QString()));
    m_save->setEnabled(m_draft.canSave());
}

void QuickCapturePanel::applyTextSize()
{
    QFont font = m_editor->font();
    // Works on a copy of the editor's current font, so family and weight stay and only the point
    // size changes.
    font.setPointSizeF(m_settings.macNoteTextSize());
    m_editor->setFont(font);
}

bool QuickCapturePanel::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends ShortcutOverride before the key press. Accepting it claims the combination for the
    // editor, so it arrives here as a KeyPress instead of triggering a shortcut elsewhere.
    if (watched == m_editor && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // The modifiers must equal Ctrl exactly; Ctrl+Shift+Return, for example, goes on to the
        // editor.
        if (isReturn && key->modifiers() == Qt::ControlModifier) {
            // Emits on the KeyPress alone, as one stroke can pass through here as both event
            // types. The button's enabled state stands for canSave().
            if (event->type() == QEvent::KeyPress && m_save->isEnabled())
                emit saveRequested();
            // Swallowed even when saving is disabled, so the editor never acts on the combination.
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QuickCapturePanel::keyPressEvent(QKeyEvent* event)
{
    // Key presses that the focused child leaves unhandled travel up to the panel, so Escape also
    // works while the editor has the focus.
    if (event->key() == Qt::Key_Escape) {
        emit closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace pellora
