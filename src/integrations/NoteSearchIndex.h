#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace pellora {

class Note;
class Settings;

// One note as the desktop's search sees it.
struct SearchableItem {
    QString uniqueIdentifier;   // the note's id
    QString domainIdentifier;   // always "notes"
    QString title;              // the display title
    QString contentDescription; // the first 500 characters of the body
    QStringList keywords;       // the tags, in stored order
    QDateTime contentCreationDate;
    QDateTime contentModificationDate;
    friend bool operator==(const SearchableItem&, const SearchableItem&) = default;
};

inline const QString notesSearchDomain = QStringLiteral("notes");
SearchableItem searchableItem(const Note& note);

// The "spotlightIndexingEnabled" setting: on unless it holds false.
bool isSpotlightIndexingEnabled(const Settings& settings);

// How the desktop hands a chosen result back to the app: an activity of the search-result type
// whose user info names the note.
struct UserActivity {
    QString activityType;
    QVariantMap userInfo;
};
inline const QString searchableItemActionType = QStringLiteral("org.pellora.PelloraAI.searchResult");
inline const QString searchableItemActivityIdentifier = QStringLiteral("noteIdentifier");
// The note id of a search-result activity; none for any other activity or a missing id.
std::optional<QString> spotlightNoteID(const UserActivity& activity);

// The key of the main window's re-index task: the setting, the number of active notes and their
// latest edit (seconds since 1970), joined by "-". A change of key re-indexes 3 s later.
QString spotlightTaskID(bool indexingEnabled, const std::vector<Note*>& activeNotes);

// The notes the desktop search can find, kept by the app and served over D-Bus to the desktop's
// search (see DesktopSearchProviders). Lives on the GUI thread. A re-index replaces every item in
// one assignment, so an older run can never bring back a note a newer run left out.
class NoteSearchIndex : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype descriptionLength = 500;

    using QObject::QObject;

    // Replaces the domain with one item per given note, when indexing is switched on.
    void reindexAll(const std::vector<Note*>& notes, bool indexingEnabled);
    // Empties the domain (indexing switched off).
    void deleteAll();

    const QList<SearchableItem>& items() const { return m_items; }
    std::optional<SearchableItem> item(const QString& uniqueIdentifier) const;
    // Ids of the items holding every term (case-insensitive) in title, description or keywords,
    // among `within` when given.
    QStringList search(const QStringList& terms, const std::optional<QStringList>& within = std::nullopt) const;

signals:
    void itemsChanged();

private:
    QList<SearchableItem> m_items;
};

} // namespace pellora
