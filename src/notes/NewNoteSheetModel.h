#pragma once

#include "base/Text.h"
#include "base/TextRange.h"
#include "notes/NewNoteDraft.h"
#include "photos/PendingPhotoList.h"
#include "richtext/editing/FormattingAction.h"

#include <QDate>
#include <QLocale>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

namespace pellora {

// The state and the rules of the new-note sheet, without widgets: title, body, colour, tags with
// their suggestions, the two switches and the images to attach. The sheet's view shows this
// state and forwards the user's actions; everything it decides is here.
//
// GUI thread only.
class NewNoteSheetModel : public QObject {
    Q_OBJECT
public:
    // Hands the new note (inserted in no store) and the picked images to the presenter.
    using SaveHandler = std::function<void(std::unique_ptr<Note>, const QList<PreparedPhoto>&)>;

    static constexpr int tagSuggestionsHideMilliseconds = 200;

    NewNoteSheetModel(NoteType noteType, QStringList existingTags, SaveHandler onSave = {}, QObject* parent = nullptr);

    NoteType noteType() const { return m_draft.noteType; }
    const QStringList& existingTags() const { return m_existingTags; }
    // "New Sticky Note" or "New Meeting Minutes".
    QString headerText() const;

    const QString& title() const { return m_draft.title; }
    void setTitle(const QString& title);
    const AttributedText& body() const { return m_draft.body; }
    // The editor's text as the user changed it.
    void setBody(const AttributedText& body);
    const QString& selectedColor() const { return m_draft.color; }
    void setSelectedColor(const QString& hex);
    bool isPinned() const { return m_draft.pinned; }
    void setPinned(bool pinned);
    bool isStarred() const { return m_draft.starred; }
    void setStarred(bool starred);
    PendingPhotoList& pendingPhotos() { return m_pendingPhotos; }

    bool hasBodyText() const { return pellora::hasBodyText(m_draft.body); }
    // A note can be created once it has body text and every picked photo is ready (one still
    // being read would otherwise be lost with the sheet).
    bool canCreate() const { return hasBodyText() && m_pendingPhotos.loadingCount() == 0; }
    bool hasContent() const;

    // ---- tags ----
    const QStringList& tags() const { return m_draft.tags; }
    const QString& newTag() const { return m_newTag; }
    void setNewTag(const QString& text);
    QStringList tagSuggestions() const;
    // The suggestion list is shown: requested and not empty.
    bool showsTagSuggestions() const { return m_showTagSuggestions && !tagSuggestions().isEmpty(); }
    // The plus button and Return add only a field with more than spaces and tabs.
    bool canAddTag() const { return !text::trimmedWhitespace(m_newTag).isEmpty(); }
    void addTag();
    void selectTagSuggestion(const QString& tag);
    void removeTag(const QString& tag);
    // Gaining focus shows the suggestions again; losing it hides them a moment later, so that a
    // click on a suggestion still lands.
    void setTagFieldFocused(bool focused);

    // ---- body ----
    // Carries out a toolbar action on the body at the selection (or, for Insert Date while the
    // title has the focus, on the title). Returns the caret to set after an insertion. Undo,
    // redo, Insert Photo and the four styles without a selection are the editor's own: nothing
    // here, and false in `handled`.
    std::optional<TextRange> applyFormattingAction(FormattingAction action, TextRange selection, bool titleFocused,
                                                   bool* handled = nullptr);
    // Captured text from an image at the caret; returns the caret after it.
    int insertCapturedText(const QString& text, int caret);
    void setCheckboxState(const QString& checkboxID, bool done);

    // Builds the note, hands it and the images to the presenter and reports finished(); nothing
    // while it cannot be created.
    void createNote();

    // For tests: the day and locale Insert Date writes, the clock of createNote.
    void setToday(std::function<QDate()> today) { m_today = std::move(today); }
    void setLocale(const QLocale& locale) { m_locale = locale; }
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

signals:
    void titleChanged();
    // The body changed by a rule of this model (not by the editor): the view shows it again.
    void bodyReplaced();
    void bodyChanged();
    void colorChanged();
    void tagsChanged();
    void flagsChanged();
    void contentChanged();
    void finished();

private:
    void updateSuggestionRequest();
    NewNoteDraft draft() const;

    NewNoteDraft m_draft;
    QStringList m_existingTags;
    SaveHandler m_onSave;
    PendingPhotoList m_pendingPhotos;
    QString m_newTag;
    bool m_showTagSuggestions = false;
    bool m_created = false;
    std::function<QDate()> m_today;
    QLocale m_locale;
    std::function<QDateTime()> m_now;
};

} // namespace pellora
