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
    QString uniqueIdentifier; // the note's id
    QString domainIdentifier; // always "notes"
    QString title;            // the display title
    QStringList keywords;     // the tags, in stored order
    QDateTime contentCreationDate;
    QDateTime contentModificationDate;
    // The body, shared with the note it was taken from rather than copied, and where its first
    // 500 characters end.
    QString body;
    qsizetype descriptionEnd = 0;

    // The first 500 characters of the body.
    QStringView contentDescription() const { return QStringView(body).left(descriptionEnd); }
    friend bool operator==(const SearchableItem& a, const SearchableItem& b)
    {
        return a.uniqueIdentifier == b.uniqueIdentifier && a.domainIdentifier == b.domainIdentifier
               && a.title == b.title && a.contentDescription() == b.contentDescription() && a.keywords == b.keywords
               && a.contentCreationDate == b.contentCreationDate
               && a.contentModificationDate == b.contentModificationDate;
    }
};

inline const QString notesSearchDomain = QStringLiteral("notes");

// What an item is made from, copied from a note on the GUI thread (the strings are shared, not
// copied) so that a worker can make the item.
struct SearchableNoteCopy {
    QString id;
    std::optional<QString> title;
    QString bodyText;
    QStringList tags;
    QDateTime createdAt;
    QDateTime updatedAt;
};
SearchableNoteCopy searchableCopy(const Note& note);
// Any thread.
SearchableItem searchableItem(const SearchableNoteCopy& note);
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
//
// A re-index in the background copies what the items need from the notes and makes the items
// on a worker; its content replaces the current one when it arrives, unless a newer re-index
// or deleteAll came meanwhile. A read before it arrives makes the content at once from the same
// copy, so a read never sees less than the last re-index asked for.
class NoteSearchIndex : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype descriptionLength = 500;

    explicit NoteSearchIndex(QObject* parent = nullptr);

    // Replaces the domain with one item per given note, when indexing is switched on.
    void reindexAll(const std::vector<Note*>& notes, bool indexingEnabled);
    // The same, with the items made on a worker.
    void reindexInBackground(const std::vector<Note*>& notes, bool indexingEnabled);
    // True while a background re-index has not arrived.
    bool isReindexing() const { return m_pendingCopy != nullptr; }
    // Empties the domain (indexing switched off).
    void deleteAll();

    // Leaves the filling to `fill`, run when the content is first read (by any reader below),
    // unless a re-index or deleteAll comes first: a start-up puts the work off until after its
    // first paint, yet a search that comes sooner still finds every note.
    void fillWhenFirstRead(std::function<void()> fill) { m_pendingFill = std::move(fill); }
    bool awaitsFirstRead() const { return bool(m_pendingFill); }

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
    using NoteCopies = std::vector<SearchableNoteCopy>;

    // The content, filled first when a fill is pending.
    const SearchIndexContent& current() const;
    void replaceContent(std::shared_ptr<const SearchIndexContent> content);

    // Every member is the GUI thread's. A fill, a re-index or a background re-index that
    // arrives replaces m_content.
    std::shared_ptr<const SearchIndexContent> m_content;
    // Run by the first read.
    mutable std::function<void()> m_pendingFill;
    // The copy a background re-index works on, until its content arrives or is replaced.
    std::shared_ptr<const NoteCopies> m_pendingCopy;
    // Counts the changes of content; a worker's content is taken only when none came after it.
    quint64 m_generation = 0;
};

} // namespace pellora
