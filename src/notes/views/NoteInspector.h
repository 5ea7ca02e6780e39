#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace pellora {

class Note;
class PendingPhotoList;
class PhotoAttachment;

// The right-hand column of the note pane: the parent link, colour, tags, photos, sub-notes,
// the links to and from other notes, and the note's facts. It edits the note in place and
// follows its changes; what it needs beyond the note comes through these callbacks.
class NoteInspector : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(Note&)> selectNote;           // parent, sub-note or linked note
        std::function<void()> createSubNote;             // none: the button does nothing
        std::function<void(const QString&)> setColor;    // a swatch's hex
        std::function<bool(const QString&)> addTag;      // false: not added (empty or present)
        std::function<void(const QString&)> removeTag;
        std::function<void(PhotoAttachment&)> deletePhoto;
        std::function<void(PhotoAttachment&)> showPhoto;
        std::function<std::vector<Note*>()> outgoingLinks;
        std::function<std::vector<Note*>()> linkedFrom;
        PendingPhotoList* pendingPhotos = nullptr;       // none: no photos can be added
    };

    NoteInspector(Note& note, Actions actions, QWidget* parent = nullptr);

    // Builds the sections again on the next turn of the event loop (several changes, one build).
    void refreshSoon();
    // Builds them now.
    void refresh();

    // The add-tag popover's field and button (created on first use).
    QLineEdit* tagField() const { return m_tagField; }
    QPushButton* addTagButton() const { return m_addTag; }
    void showTagPopover(QWidget* anchor);
    QWidget* tagPopover() const { return m_tagPopover; }

private:
    void build();
    QWidget* parentLink(Note& parent);
    QWidget* colourSection(Note& note);
    QWidget* tagsSection(Note& note);
    QWidget* photosSection(Note& note);
    QWidget* subNotesSection(Note& note);
    QWidget* linksSection(const std::vector<Note*>& outgoing, const std::vector<Note*>& incoming);
    QWidget* infoSection(Note& note);
    void submitTag();

    QPointer<Note> m_note;
    Actions m_actions;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
    bool m_refreshQueued = false;
    QWidget* m_tagPopover = nullptr;
    QLineEdit* m_tagField = nullptr;
    QPushButton* m_addTag = nullptr;
};

} // namespace pellora
