/*
 * Holds what the new-note sheet has gathered in one draft and announces changes by signal. The
 * setters return early on an equal value, so writing back what was just announced does not emit
 * again. Body edits made by the model itself emit bodyReplaced before bodyChanged, while setBody
 * emits no bodyReplaced. Photos stay in their own list and enter the draft as a count when draft()
 * is called. createNote hands the finished note and the photos to the save handler.
 */
#include "notes/NewNoteSheetModel.h"

#include "base/Text.h"
#include "notes/TagSuggestions.h"
#include "richtext/NoteTextSize.h"
#include "richtext/editing/BodyEditing.h"
#include "richtext/editing/FormattingCommands.h"

#include <QPointer>

namespace pellora {

// Date and time are kept as functions, so the clock is read at use: a sheet left open past
// midnight inserts the new day's date.
NewNoteSheetModel::NewNoteSheetModel(NoteType noteType, QStringList existingTags, SaveHandler onSave, QObject* parent)
    : QObject(parent)
    , m_existingTags(std::move(existingTags))
    , m_onSave(std::move(onSave))
    , m_today([] { return QDate::currentDate(); })
    , m_now([] { return QDateTime::currentDateTime(); })
{
    m_draft.noteType = noteType;
    connect(&m_pendingPhotos, &PendingPhotoList::changed, this, &NewNoteSheetModel::contentChanged);
    connect(&m_pendingPhotos, &PendingPhotoList::loadingChanged, this, &NewNoteSheetModel::contentChanged);
}

QString NewNoteSheetModel::headerText() const
{
    return QStringLiteral("New ") + note_type::displayName(m_draft.noteType);
}

NewNoteDraft NewNoteSheetModel::draft() const
{
    NewNoteDraft draft = m_draft;
    // Photos still loading count too: two loaded and one loading give 3, so hasContent is true
    // from the moment loading begins.
    draft.pendingPhotoCount = m_pendingPhotos.size() + m_pendingPhotos.loadingCount();
    return draft;
}

bool NewNoteSheetModel::hasContent() const
{
    // Qualified, because the member of the same name hides the free function.
    return pellora::hasContent(draft());
}

void NewNoteSheetModel::setTitle(const QString& title)
{
    if (title == m_draft.title)
        return;
    m_draft.title = title;
    emit titleChanged();
    emit contentChanged();
}

void NewNoteSheetModel::setBody(const AttributedText& body)
{
    if (body == m_draft.body)
        return;
    m_draft.body = body;
    emit bodyChanged();
    emit contentChanged();
}

void NewNoteSheetModel::setSelectedColor(const QString& hex)
{
    if (hex == m_draft.color)
        return;
    m_draft.color = hex;
    emit colorChanged();
}

void NewNoteSheetModel::setPinned(bool pinned)
{
    if (pinned == m_draft.pinned)
        return;
    m_draft.pinned = pinned;
    emit flagsChanged();
}

void NewNoteSheetModel::setStarred(bool starred)
{
    if (starred == m_draft.starred)
        return;
    m_draft.starred = starred;
    emit flagsChanged();
}

// ---- tags ----

QStringList NewNoteSheetModel::tagSuggestions() const
{
    return pellora::tagSuggestions(m_newTag, m_existingTags, m_draft.tags);
}

void NewNoteSheetModel::updateSuggestionRequest()
{
    m_showTagSuggestions = !m_newTag.isEmpty() && !tagSuggestions().isEmpty();
}

void NewNoteSheetModel::setNewTag(const QString& text)
{
    if (text == m_newTag)
        return;
    m_newTag = text;
    updateSuggestionRequest();
    emit tagsChanged();
}

void NewNoteSheetModel::addTag()
{
    const QString tag = typedTag(m_newTag);
    // A duplicate leaves the typed text in the field and emits nothing.
    if (tag.isEmpty() || m_draft.tags.contains(tag))
        return;
    m_draft.tags << tag;
    // Cleared directly rather than through setNewTag, so that one tagsChanged covers the new tag,
    // the empty field and the hidden suggestions.
    m_newTag.clear();
    m_showTagSuggestions = false;
    emit tagsChanged();
}

void NewNoteSheetModel::selectTagSuggestion(const QString& tag)
{
    if (m_draft.tags.contains(tag))
        return;
    m_draft.tags << tag;
    m_newTag.clear();
    m_showTagSuggestions = false;
    emit tagsChanged();
}

void NewNoteSheetModel::removeTag(const QString& tag)
{
    if (m_draft.tags.removeAll(tag) > 0)
        emit tagsChanged();
}

void NewNoteSheetModel::setTagFieldFocused(bool focused)
{
    if (focused) {
        if (!m_newTag.isEmpty()) {
            // Losing the focus may have hidden the suggestions while the typed text stayed, so
            // they are worked out again.
            updateSuggestionRequest();
            emit tagsChanged();
        }
        return;
    }
    // Not cancelled by regaining the focus: the hide always follows a focus loss.
    QTimer::singleShot(tagSuggestionsHideMilliseconds, this, [this] {
        // The model is the timer's context object, so this call is dropped if the model is
        // destroyed first.
        m_showTagSuggestions = false;
        emit tagsChanged();
    });
}

// ---- body ----

std::optional<TextRange> NewNoteSheetModel::applyFormattingAction(FormattingAction action, TextRange selection,
                                                                  bool titleFocused, bool* handled)
{
    // Callers need this flag to read an empty result: a date put into the title returns no
    // selection yet is handled, while a formatting action that yields no edit sets it to false.
    if (handled != nullptr)
        *handled = true;
    if (action == FormattingAction::insertDate && titleFocused) {
        // The date goes at the end of the title; `selection` belongs to the body and is not used
        // here.
        setTitle(m_draft.title + shortDateText(m_today(), m_locale));
        return std::nullopt;
    }
    // The action works on a copy, so one that yields no edit leaves the draft as it was.
    AttributedText text = m_draft.body;
    const std::optional<FormattingEdit> edit
        = pellora::applyFormattingAction(text, action, selection, m_today(), m_locale, currentNoteTextSize());
    if (!edit) {
        if (handled != nullptr)
            *handled = false;
        return std::nullopt;
    }
    // Every such action is an edit, also when the text came out the same.
    m_draft.body = text;
    // The draft is already updated when the signals go out, so a receiver reading it gets the new
    // body.
    emit bodyReplaced();
    emit bodyChanged();
    emit contentChanged();
    return edit->selection;
}

int NewNoteSheetModel::insertCapturedText(const QString& text, int caret)
{
    AttributedText body = m_draft.body;
    const int after = pellora::insertCapturedText(body, caret, text, currentNoteTextSize());
    m_draft.body = body;
    emit bodyReplaced();
    emit bodyChanged();
    emit contentChanged();
    return after;
}

void NewNoteSheetModel::setCheckboxState(const QString& checkboxID, bool done)
{
    AttributedText body = m_draft.body;
    pellora::setCheckboxState(body, checkboxID, done);
    m_draft.body = body;
    // Sent without comparing the bodies, so also when the checkbox was in that state already.
    emit bodyReplaced();
    emit bodyChanged();
}

void NewNoteSheetModel::createNote()
{
    if (m_created || !canCreate())
        return;
    // Set before the handler runs, so a second call, even one made from within the handler, cannot
    // create another note.
    m_created = true;
    std::unique_ptr<Note> note = pellora::createNote(draft(), m_now());
    // Ownership of the note passes to the handler; without one the note is freed on return, and
    // finished is emitted all the same.
    if (m_onSave)
        m_onSave(std::move(note), m_pendingPhotos.photos());
    emit finished();
}

} // namespace pellora
