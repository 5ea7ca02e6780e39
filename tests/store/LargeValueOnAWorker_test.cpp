// A note's stored body read without holding up the GUI thread: its size is asked without reading
// it, a large one is read by a connection of its own on a worker, and what that read brings is
// kept only when nothing wrote or discarded the body meanwhile.
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/SqliteConnection.h"
#include "store/StoreTestSupport.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <ostream>
#include <thread>

namespace pellora {
namespace {

const QByteArray kStored = QByteArray(4096, 's');
const QByteArray kBehindTheBack = QByteArray(4096, 'b');

class LargeValueOnAWorkerTest : public test::FileStoreTest {
protected:
    void SetUp() override
    {
        FileStoreTest::SetUp();
        Note* note = context().insert(std::make_unique<Note>(QStringLiteral("body"), QStringLiteral("Body")));
        note->setRichTextData(kStored);
        ASSERT_TRUE(context().save());
        reopen();
    }

    Note& note() { return *context().fetch<Note>().front(); }

    // Runs the reader on a thread of its own, as a worker would.
    static bool readElsewhere(const LargeValueReader& reader, std::optional<QByteArray>* value)
    {
        bool ok = false;
        std::thread([&] { ok = reader(value); }).join();
        return ok;
    }

    // Another program's write of the stored body, which the context does not see.
    void changeFileBehindTheBack(const QByteArray& data)
    {
        auto db = test::openRawConnection(path);
        const std::vector<SqlValue> parameters { data };
        ASSERT_TRUE(db->execute(QStringLiteral("UPDATE Note_richTextData SET data = ?"), parameters));
    }

};

TEST_F(LargeValueOnAWorkerTest, ASmallOrAlreadyReadBodyIsAtHand)
{
    const LargeValueAccess small = note().richTextDataAccess(kStored.size());
    EXPECT_TRUE(small.ok);
    EXPECT_FALSE(small.reader);
    EXPECT_EQ(small.value, kStored);

    reopen();
    (void)note().richTextData();
    const LargeValueAccess read = note().richTextDataAccess(0);
    EXPECT_FALSE(read.reader);
    EXPECT_EQ(read.value, kStored);
}

TEST_F(LargeValueOnAWorkerTest, ALargeBodyIsReadElsewhereAndKeptWithoutASecondRead)
{
    const LargeValueAccess access = note().richTextDataAccess(kStored.size() - 1);
    ASSERT_TRUE(access.ok);
    ASSERT_TRUE(access.reader);
    EXPECT_FALSE(access.value);
    std::optional<QByteArray> value;
    ASSERT_TRUE(readElsewhere(access.reader, &value));
    EXPECT_EQ(value, kStored);

    note().keepReadRichTextData(access.version, value);
    // Kept: the note answers from what the worker read, not from the file.
    changeFileBehindTheBack(kBehindTheBack);
    EXPECT_EQ(note().richTextData(), kStored);
}

// What happens to the body between the access and the read's arrival.
struct Meanwhile {
    const char* name;
    std::function<void(Note&, ModelContext&)> act;
    QByteArray shownAfter; // what the note holds once the read's result is offered
};

std::ostream& operator<<(std::ostream& out, const Meanwhile& meanwhile)
{
    return out << meanwhile.name;
}

class LargeValueReadMeanwhile : public LargeValueOnAWorkerTest, public testing::WithParamInterface<Meanwhile> {};

TEST_P(LargeValueReadMeanwhile, AReadOvertakenByAWriteOrADiscardIsNotKept)
{
    const LargeValueAccess access = note().richTextDataAccess(0);
    ASSERT_TRUE(access.reader);
    std::optional<QByteArray> value;
    ASSERT_TRUE(readElsewhere(access.reader, &value));
    GetParam().act(note(), context());
    // The file changes too, so that a value read again is told from the stale one.
    changeFileBehindTheBack(kBehindTheBack);
    note().keepReadRichTextData(access.version, value);
    EXPECT_EQ(note().richTextData(), GetParam().shownAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LargeValueReadMeanwhile,
    testing::Values(Meanwhile { "nothing", [](Note&, ModelContext&) {}, kStored },
                    Meanwhile { "written", [](Note& n, ModelContext&) { n.setRichTextData(QByteArray("new")); },
                                QByteArray("new") },
                    Meanwhile { "written_then_discarded",
                                [](Note& n, ModelContext& c) {
                                    n.setRichTextData(QByteArray("new"));
                                    c.rollback();
                                },
                                kBehindTheBack },
                    Meanwhile { "read_here", [](Note& n, ModelContext&) { (void)n.richTextData(); }, kStored }),
    [](const testing::TestParamInfo<Meanwhile>& described) { return std::string(described.param.name); });

TEST_F(LargeValueOnAWorkerTest, AStoreMovedAwaySinceItOpenedIsNotRead)
{
    const LargeValueAccess access = note().richTextDataAccess(0);
    ASSERT_TRUE(access.reader);
    ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".moved")));
    std::optional<QByteArray> value;
    EXPECT_FALSE(readElsewhere(access.reader, &value));
    // The context's own connection still reads it.
    EXPECT_EQ(note().richTextData(), kStored);
}

} // namespace
} // namespace pellora
