#include "app/mainwindow/MainWindowFixture.h"

#include "app/NoteListModel.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>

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
