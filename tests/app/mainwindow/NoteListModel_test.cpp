#include "app/mainwindow/MainWindowFixture.h"

#include "app/NoteListModel.h"
#include "app/NoteListSearch.h"
#include "notes/NoteRowContent.h"
#include "store/PhotoAttachment.h"
#include "support/EventLoop.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QPromise>

#include <functional>
#include <memory>

namespace pellora::test {
namespace {

class NoteListModelTest : public MainWindowFixture {
protected:
    QStringList rows(const NoteListModel& model, const QModelIndex& parent = {})
    {
        QStringList out;
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex index = model.index(row, 0, parent);
            QString text = index.data().toString();
            const QStringList children = rows(model, index);
            if (!children.isEmpty())
                text += "[" + children.join(",") + "]";
            out << text;
        }
        return out;
    }
};

TEST_F(NoteListModelTest, FollowsTheWindowBySectionsAndSubNotesWithoutResets)
{
    Note* trip = addNote("Trip", "passport", 0);
    trip->setPinned(true);
    addNote("Packing", "socks", 0, {}, NoteType::sticky, trip);
    addNote("Milk", "milk and bread", 0);
    addNote("Standup", "sprint", 1);
    auto window = makeWindow();
    NoteListModel model(*window);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(rows(model), (QStringList {"Pinned[Trip[Packing]]", "Today[Milk]", "Yesterday[Standup]"}));

    const int resets = model.resetCount();
    window->setSearchText("s"); // passport, socks, sprint: one section, no disclosures
    EXPECT_EQ(rows(model), (QStringList {"3 Found[Trip,Packing,Standup]"}));
    window->setSearchText("so");
    EXPECT_EQ(rows(model), (QStringList {"1 Found[Packing]"}));
    window->setSearchText("");
    EXPECT_EQ(rows(model), (QStringList {"Pinned[Trip[Packing]]", "Today[Milk]", "Yesterday[Standup]"}));

    // A new note arrives at the top of Today.
    window->createNote(NoteType::sticky);
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(model), (QStringList {"Pinned[Trip[Packing]]", "Today[New Note,Milk]", "Yesterday[Standup]"}));
    EXPECT_EQ(model.resetCount(), resets);
    EXPECT_TRUE(model.indexOfNote(window->selectedNoteId().value()).isValid());

    window->setSelectedSidebarItem(SidebarItem::deletedNotes());
    EXPECT_TRUE(rows(model).isEmpty());
}

// A view measures every row a model signals as changed: an edit signals its own row, a parent
// whose sub-notes changed its own, and what changes every row's texts (the search, the date
// shown) one layout change, after which a view measures only the rows it shows.
TEST_F(NoteListModelTest, SignalsOnlyTheRowsWhoseContentChanged)
{
    std::vector<Note*> notes;
    for (int i = 0; i < 100; ++i)
        notes.push_back(addNote(QStringLiteral("Note %1").arg(i), QStringLiteral("text %1").arg(i), i < 50 ? 0 : 40));
    auto window = makeWindow();
    NoteListModel model(*window);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QStringList signalled;
    int layouts = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& first, const QModelIndex& last) {
        for (int row = first.row(); row <= last.row(); ++row)
            signalled << model.index(row, 0, first.parent()).data().toString();
    });
    QObject::connect(&model, &QAbstractItemModel::layoutChanged, [&] { ++layouts; });
    auto settle = [&] {
        QCoreApplication::processEvents();
        const QStringList seen = signalled;
        signalled.clear();
        return seen;
    };

    notes[60]->setTitle(QStringLiteral("Renamed"));
    EXPECT_EQ(settle(), QStringList {"Renamed"});
    notes[3]->setStarred(true);
    EXPECT_EQ(settle(), QStringList {"Note 3"});
    addNote("Child", "text", 0, {}, NoteType::sticky, notes[7]);
    EXPECT_EQ(settle(), QStringList {"Note 7"});
    window->setSelectedSidebarItem(SidebarItem::starred());
    window->setSelectedSidebarItem(SidebarItem::allNotes());
    EXPECT_EQ(settle(), QStringList {});
    EXPECT_EQ(layouts, 0);

    const struct {
        const char* name;
        std::function<void()> change;
    } everyRow[] = {
        {"search typed", [&] { window->setSearchText("text"); }},
        {"search grows", [&] { window->setSearchText("text 1"); }},
        {"search cleared", [&] { window->setSearchText(""); }},
        {"creation dates shown", [&] { window->setSortOrder(NoteSortOrder::created); }},
        {"many notes edited", [&] {
             for (Note* note : notes)
                 note->setColor(QStringLiteral("#ff0000"));
         }},
    };
    for (const auto& c : everyRow) {
        SCOPED_TRACE(c.name);
        const int before = layouts;
        c.change();
        EXPECT_LE(settle().size(), 1); // at most a parent whose sub-notes came or went
        EXPECT_EQ(layouts, before + 1);
    }
}

// Searches handed to the worker, held until the test answers them, in the order it chooses.
class HeldSearches {
public:
    using Positions = NoteListSearch::Positions;

    // Every search of `search` goes to this holder, however few notes there are.
    void take(NoteListSearch& search)
    {
        search.setInlineLimit(0);
        search.setRunner(runner());
    }

    NoteListSearch::Runner runner()
    {
        return [this](NoteListSearch::Job job) {
            auto promise = std::make_shared<QPromise<Positions>>();
            promise->start();
            m_held.push_back({std::move(job), promise});
            return promise->future();
        };
    }
    std::size_t count() const { return m_held.size(); }
    // What the worker would answer for search `at`, were it run now.
    Positions work(std::size_t at) const { return m_held.at(at).job(); }
    void answer(std::size_t at, const Positions& positions)
    {
        m_held.at(at).promise->addResult(positions);
        m_held.at(at).promise->finish();
        QCoreApplication::processEvents();
    }

private:
    struct Held {
        NoteListSearch::Job job;
        std::shared_ptr<QPromise<Positions>> promise;
    };
    std::vector<Held> m_held;
};

TEST_F(NoteListModelTest, KeepsTheRowsWhileASearchRunsAndDropsAStaleResult)
{
    addNote("Milk", "milk and bread", 0);
    addNote("Socks", "wool socks", 0.5);
    addNote("Soup", "tomato soup", 1);
    auto window = makeWindow();
    HeldSearches searches;
    NoteListModel model(*window);
    searches.take(model.search());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QStringList unsearched {"Today[Milk,Socks]", "Yesterday[Soup]"};

    window->setSearchText("so");
    ASSERT_EQ(searches.count(), 1u);
    EXPECT_EQ(rows(model), unsearched);
    EXPECT_TRUE(model.shownSearchText().isEmpty());
    const HeldSearches::Positions forSo = searches.work(0); // the worker is done with "so"...
    ASSERT_EQ(forSo.size(), 2u);
    window->setSearchText("soc");
    ASSERT_EQ(searches.count(), 2u);
    searches.answer(0, forSo); // ...but its answer arrives after the next keystroke
    EXPECT_EQ(rows(model), unsearched);
    EXPECT_TRUE(model.search().isRunning());

    searches.answer(1, searches.work(1));
    EXPECT_EQ(rows(model), (QStringList {"1 Found[Socks]"}));
    EXPECT_EQ(model.shownSearchText(), "soc");
    EXPECT_FALSE(model.search().isRunning());

    // Erased while a search runs: the whole list at once, and the late answer changes nothing.
    window->setSearchText("sock");
    ASSERT_EQ(searches.count(), 3u);
    const HeldSearches::Positions forSock = searches.work(2);
    window->setSearchText("");
    EXPECT_EQ(rows(model), unsearched);
    searches.answer(2, forSock);
    EXPECT_EQ(rows(model), unsearched);
    EXPECT_TRUE(model.shownSearchText().isEmpty());
}

TEST_F(NoteListModelTest, AnAnswerArrivingAfterTheListWentIsIgnored)
{
    addNote("Milk", "milk and bread", 0);
    auto window = makeWindow();
    HeldSearches searches;
    auto model = std::make_unique<NoteListModel>(*window);
    searches.take(model->search());
    window->setSearchText("milk");
    ASSERT_EQ(searches.count(), 1u);
    const HeldSearches::Positions found = searches.work(0);
    model.reset(); // the window closed while its search ran
    searches.answer(0, found);
    // A worker still at it stops at its next note, on copies that outlive the list.
    EXPECT_TRUE(searches.work(0).empty());
    EXPECT_EQ(found, HeldSearches::Positions {0});
}

TEST_F(NoteListModelTest, EditsMadeWhileASearchRunsAreReflected)
{
    addNote("Milk", "milk and bread", 0);
    Note* standup = addNote("Standup", "sprint", 1);
    Note* bakery = addNote("Bakery", "milk buns", 2);
    auto window = makeWindow();
    HeldSearches searches;
    NoteListModel model(*window);
    searches.take(model.search());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    window->setSearchText("milk");
    ASSERT_EQ(searches.count(), 1u);
    const HeldSearches::Positions beforeTheEdits = searches.work(0);
    standup->setBodyText("milk run");
    window->deleteNote(bakery->id());
    QCoreApplication::processEvents(); // the window's change of notes starts another search
    ASSERT_GT(searches.count(), 1u);
    searches.answer(0, beforeTheEdits);
    EXPECT_TRUE(model.search().isRunning());
    EXPECT_TRUE(model.shownSearchText().isEmpty());

    const std::size_t latest = searches.count() - 1;
    searches.answer(latest, searches.work(latest));
    EXPECT_EQ(rows(model), (QStringList {"2 Found[Milk,Standup]"}));

    // An edit to a shown result searches again: the note that no longer matches goes.
    standup->setBodyText("sprint");
    QCoreApplication::processEvents();
    const std::size_t again = searches.count() - 1;
    ASSERT_GT(again, latest);
    searches.answer(again, searches.work(again));
    EXPECT_EQ(rows(model), (QStringList {"1 Found[Milk]"}));
}

// The window model follows notes, not their photos: a photo's recognition changing while a
// search runs on the worker stops that search, and the list must search again rather than keep
// the rows it had before the search (every note, while the field says "milk").
TEST_F(NoteListModelTest, APhotoChangingWhileASearchRunsSearchesAgain)
{
    using Status = PhotoAttachment::OCRStatus;
    const struct {
        const char* what;
        std::function<void(PhotoAttachment&)> change;
        QStringList found;
    } cases[] = {
        {"recognition starts", [](PhotoAttachment& photo) { photo.setOcrStatus(PhotoAttachment::rawValue(Status::processing)); },
         {"1 Found[Milk]"}},
        {"recognition fails", [](PhotoAttachment& photo) { photo.setOcrStatus(PhotoAttachment::rawValue(Status::failed)); },
         {"1 Found[Milk]"}},
        {"recognition finds nothing", [](PhotoAttachment& photo) {
             photo.setOcrText(QString());
             photo.setOcrStatus(PhotoAttachment::rawValue(Status::completed));
         }, {"1 Found[Milk]"}},
        {"recognition finds the word", [](PhotoAttachment& photo) {
             photo.setOcrText(QStringLiteral("MILK 2 L"));
             photo.setOcrStatus(PhotoAttachment::rawValue(Status::completed));
         }, {"2 Found[Milk,Receipt]"}},
        {"the photo is removed", [this](PhotoAttachment& photo) { context().deleteRecord(&photo); },
         {"1 Found[Milk]"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        context().rollback(); // the last case's notes were never saved
        ASSERT_EQ(context().fetchCount<Note>(), 0);
        addNote("Milk", "milk and bread", 0);
        Note* receipt = addNote("Receipt", "shop", 0.5);
        addNote("Soup", "tomato soup", 1);
        auto* photo = context().insert(std::make_unique<PhotoAttachment>(std::nullopt, std::nullopt, 0, receipt));
        auto window = makeWindow();
        HeldSearches searches;
        NoteListModel model(*window);
        searches.take(model.search());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

        window->setSearchText("milk");
        ASSERT_EQ(searches.count(), 1u);
        test.change(*photo);
        EXPECT_FALSE(model.search().isRunning());
        QCoreApplication::processEvents();
        ASSERT_EQ(searches.count(), 2u) << "the search stopped is started again, once";
        searches.answer(1, searches.work(1));
        EXPECT_EQ(rows(model), test.found);
        EXPECT_EQ(model.shownSearchText(), "milk");
    }
}

// A photo recognised after the list shows a search's result (recognition resumed after the
// first paint) is searched again: the note whose photo holds the word joins the result.
TEST_F(NoteListModelTest, APhotoRecognisedAfterTheResultIsShownSearchesAgain)
{
    addNote("Milk", "milk and bread", 0);
    Note* receipt = addNote("Receipt", "shop", 0.5);
    auto* photo = context().insert(std::make_unique<PhotoAttachment>(std::nullopt, std::nullopt, 0, receipt));
    auto window = makeWindow();
    NoteListModel model(*window);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    window->setSearchText("milk");
    ASSERT_EQ(rows(model), (QStringList {"1 Found[Milk]"}));

    photo->setOcrText(QStringLiteral("MILK 2 L"));
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(model), (QStringList {"2 Found[Milk,Receipt]"}));
}

TEST_F(NoteListModelTest, SearchesManyNotesOnAWorkerWithTheSameResult)
{
    std::vector<Note*> notes;
    for (int i = 0; i < 200; ++i)
        notes.push_back(addNote(QStringLiteral("Note %1").arg(i), QStringLiteral("item %1 of the list").arg(i), i % 3));
    notes[42]->setTitle(QStringLiteral("Special Note"));
    notes[17]->setTags({QStringLiteral("special")});
    auto window = makeWindow();
    NoteListModel model(*window);
    model.search().setInlineLimit(0);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const int resets = model.resetCount();

    for (const QString typed : {"s", "sp", "spe", "spec", "speci", "specia", "special"})
        window->setSearchText(typed);
    ASSERT_TRUE(test::processEventsUntil([&] { return !model.search().isRunning(); }));
    QStringList expected;
    for (const Note* note : window->filteredNotes())
        expected << NoteRowContent::title(*note);
    ASSERT_EQ(expected.size(), 2); // a title and a tag
    EXPECT_EQ(rows(model), QStringList {"2 Found[" + expected.join(",") + "]"});
    EXPECT_EQ(model.resetCount(), resets);
}

// Keystrokes search copies of the notes' texts taken once; whatever the search looks through
// (a photo's recognised text, the order) is taken again once it changes.
TEST_F(NoteListModelTest, ASearchLooksThroughTheNotesAsTheyAreNow)
{
    Note* paperwork = addNote("Paperwork", "scans", 1);
    Note* holiday = addNote("Holiday", "hotel invoice", 0);
    holiday->setCreatedAt(clock.addDays(-5));
    auto window = makeWindow();
    NoteListModel model(*window);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    window->setSearchText("invoice");
    EXPECT_EQ(rows(model), (QStringList {"1 Found[Holiday]"}));
    auto* photo = context().insert(std::make_unique<PhotoAttachment>(std::nullopt, std::nullopt, 0, paperwork));
    window->setSearchText("invoi");
    EXPECT_EQ(rows(model), (QStringList {"1 Found[Holiday]"}));
    photo->setOcrText("INVOICE 42"); // recognised
    window->setSearchText("invoic");
    EXPECT_EQ(rows(model), (QStringList {"2 Found[Holiday,Paperwork]"}));

    window->setSortOrder(NoteSortOrder::created);
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(model), (QStringList {"2 Found[Paperwork,Holiday]"}));
}

// The copies a search looks through are made ahead, in slices, and kept between searches: each
// query finds what a search of the notes themselves finds.
TEST_F(NoteListModelTest, CopiesMadeAheadFindWhatTheNotesHold)
{
    for (int i = 0; i < 600; ++i) // more than one slice
        addNote(QStringLiteral("Entry %1").arg(i), QStringLiteral("line %1 of the log").arg(i), i % 4);
    Note* trip = addNote("Trip", "Passport and tickets", 0, {"travel"});
    addNote("Packing", "wool socks", 0, {}, NoteType::sticky, trip);
    Note* scans = addNote("Scans", "", 2);
    context().insert(std::make_unique<PhotoAttachment>(std::nullopt, std::nullopt, 0, scans))->setOcrText("INVOICE 42");
    addNote(QString(), "Ünïcode café notes", 1);
    addNote("Gone", "passport copy", 3)->softDelete();
    auto window = makeWindow();
    NoteListModel model(*window);
    model.search().setQuietMoment(0);
    model.search().setInlineLimit(0); // on the worker, as with thousands of notes
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(processEventsUntil([&] { return model.search().hasNotes(); }));

    auto searchFor = [&](const QString& text) {
        window->setSearchText(text);
        EXPECT_TRUE(processEventsUntil([&] { return !model.search().isRunning(); }));
        QStringList expected;
        for (const Note* note : window->filteredNotes())
            expected << NoteRowContent::title(*note);
        return std::pair {rows(model), expected.isEmpty() ? QStringList() : QStringList {QStringLiteral("%1 Found[%2]").arg(expected.size()).arg(expected.join(","))}};
    };
    for (const QString query : {"passport", "PASSPORT", "socks", "travel", "invoice", "café", "CAFÉ", " tickets",
                                "line 59", "of the log", "entry 1", "nothing like this"}) {
        const auto [shown, expected] = searchFor(query);
        EXPECT_EQ(shown, expected) << query.toStdString();
        window->setSearchText("");
        EXPECT_TRUE(model.search().hasNotes()) << "the copies stay for the next search";
    }

    // An edit drops the copies; they are made again, with it.
    trip->setBodyText("visa and tickets");
    QCoreApplication::processEvents();
    ASSERT_TRUE(processEventsUntil([&] { return model.search().hasNotes(); }));
    const auto [shown, expected] = searchFor("visa");
    EXPECT_EQ(shown, QStringList {"1 Found[Trip]"});
    EXPECT_EQ(shown, expected);
}

TEST_F(NoteListModelTest, RowsCarryWhatTheRowPainterReads)
{
    Note* trip = addNote("Trip", "passport", 0);
    addNote("Packing", "socks", 0, {}, NoteType::sticky, trip);
    auto window = makeWindow();
    NoteListModel model(*window);
    const QModelIndex section = model.index(0, 0);
    EXPECT_EQ(section.data(NoteListModel::RowInputsRole).value<NoteRowInputs>().note, nullptr);
    const QModelIndex parent = model.index(0, 0, section);
    NoteRowInputs inputs = parent.data(NoteListModel::RowInputsRole).value<NoteRowInputs>();
    EXPECT_EQ(inputs.note, trip);
    EXPECT_EQ(inputs.depth, 0);
    EXPECT_EQ(inputs.childCount, 1);
    EXPECT_FALSE(inputs.showsCreatedDate);
    const NoteRowInputs child = model.index(0, 0, parent).data(NoteListModel::RowInputsRole).value<NoteRowInputs>();
    EXPECT_EQ(child.depth, 1);
    EXPECT_EQ(child.childCount, 0);

    window->setSortOrder(NoteSortOrder::created);
    window->setSearchText("pass");
    const QModelIndex found = model.index(0, 0, model.index(0, 0));
    inputs = found.data(NoteListModel::RowInputsRole).value<NoteRowInputs>();
    EXPECT_EQ(inputs.searchText, "pass");
    EXPECT_TRUE(inputs.showsCreatedDate);
    EXPECT_TRUE(found.data(Qt::AccessibleDescriptionRole).toString().startsWith("Trip, passport, "));

    // Deleted Notes: no search, and the time since the deletion at the right edge.
    window->setSearchText("");
    window->deleteNote(trip->id());
    window->setSelectedSidebarItem(SidebarItem::deletedNotes());
    inputs = model.index(0, 0).data(NoteListModel::RowInputsRole).value<NoteRowInputs>();
    ASSERT_NE(inputs.note, nullptr);
    EXPECT_TRUE(inputs.searchText.isEmpty());
    EXPECT_TRUE(inputs.trailingText == "just now" || inputs.trailingText.endsWith(" ago")) << inputs.trailingText.toStdString();
}

// A row's revision tells its painter when what it laid out for the row is out of date.
TEST_F(NoteListModelTest, ARowsRevisionChangesWhenWhatItShowsMayHave)
{
    Note* milk = addNote("Milk", "milk and bread", 0);
    Note* soup = addNote("Soup", "tomato soup", 1);
    auto window = makeWindow();
    NoteListModel model(*window);
    auto revisionOf = [&](const Note* note) {
        return model.indexOfNote(note->id()).data(NoteListModel::RowInputsRole).value<NoteRowInputs>().revision;
    };
    const quint64 milkFirst = revisionOf(milk);
    const quint64 soupFirst = revisionOf(soup);
    EXPECT_NE(milkFirst, 0u);
    EXPECT_NE(milkFirst, soupFirst);

    window->setSelectedSidebarItem(SidebarItem::stickyNotes()); // same rows, nothing changed
    QCoreApplication::processEvents();
    EXPECT_EQ(revisionOf(milk), milkFirst);
    EXPECT_EQ(revisionOf(soup), soupFirst);

    milk->setBodyText("oat milk");
    QCoreApplication::processEvents();
    const quint64 milkEdited = revisionOf(milk);
    EXPECT_NE(milkEdited, milkFirst);
    EXPECT_EQ(revisionOf(soup), soupFirst);

    window->setSearchText("o");
    EXPECT_EQ(rows(model), (QStringList {"2 Found[Milk,Soup]"}));
    const quint64 found = revisionOf(milk);
    EXPECT_NE(found, milkEdited);
    window->setSearchText("oa"); // the row stays, its passage changes
    EXPECT_EQ(rows(model), (QStringList {"1 Found[Milk]"}));
    EXPECT_NE(revisionOf(milk), found);
}

TEST(TimeSince, SaysHowLongAgoInWholeUnits)
{
    const QDateTime now(QDate(2026, 3, 18), QTime(12, 0));
    const std::vector<std::pair<qint64, QString>> cases {
        {-5, "just now"}, {59, "just now"}, {60, "1 minute ago"}, {3599, "59 minutes ago"},
        {3600, "1 hour ago"}, {86399, "23 hours ago"}, {86400, "1 day ago"}, {30 * 86400, "30 days ago"},
    };
    for (const auto& [ago, expected] : cases)
        EXPECT_EQ(timeSince(now.addSecs(-ago), now), expected) << ago;
}

} // namespace
} // namespace pellora::test
