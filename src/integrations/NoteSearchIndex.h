#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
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

// What one re-index left: the items, and where each id is among them. Never changed once made,
// so a search on a worker reads it while the GUI thread makes the next one.
struct SearchIndexContent {
    QList<SearchableItem> items;
    QHash<QString, qsizetype> positions; // item id -> position in `items`

    explicit SearchIndexContent(QList<SearchableItem> indexed = {});
    std::optional<SearchableItem> item(const QString& uniqueIdentifier) const;
    // Ids of the items holding every term (case- and diacritic-insensitive) in title,
    // description or keywords, among `within` when given. Any thread; its time grows with the
    // items times the terms, so callers bound the terms.
    QStringList search(const QStringList& terms, const std::optional<QStringList>& within = std::nullopt) const;
};

// The notes the desktop search can find, kept by the app and served over D-Bus to the desktop's
// search (see DesktopSearchProviders). Lives on the GUI thread; searches run on a worker over a
// content() taken there. A re-index replaces the whole content in one assignment, so an older run
// can never bring back a note a newer run left out.
class NoteSearchIndex : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype descriptionLength = 500;

    explicit NoteSearchIndex(QObject* parent = nullptr);

    // Replaces the domain with one item per given note, when indexing is switched on.
    void reindexAll(const std::vector<Note*>& notes, bool indexingEnabled);
    // Empties the domain (indexing switched off).
    void deleteAll();

    // Leaves the filling to `fill`, run when the content is first read (by any reader below),
    // unless a re-index or deleteAll comes first: a start-up puts the work off until after its
    // first paint, yet a search that comes sooner still finds every note.
    void fillWhenFirstRead(std::function<void()> fill) { m_pendingFill = std::move(fill); }

    const QList<SearchableItem>& items() const { return current().items; }
    std::shared_ptr<const SearchIndexContent> content() const
    {
        current();
        return m_content;
    }
    std::optional<SearchableItem> item(const QString& uniqueIdentifier) const { return current().item(uniqueIdentifier); }
    QStringList search(const QStringList& terms, const std::optional<QStringList>& within = std::nullopt) const
    {
        return current().search(terms, within);
    }

signals:
    void itemsChanged();

private:
    // The content, filled first when a fill is pending.
    const SearchIndexContent& current() const;

    std::shared_ptr<const SearchIndexContent> m_content;
    // Run by the first read (GUI thread, like every member here); a fill replaces m_content.
    mutable std::function<void()> m_pendingFill;
};

} // namespace pellora
