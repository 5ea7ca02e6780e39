#include "notes/notepane/FakeAutosaveTimer.h"
#include "notes/NoteEditSession.h"
#include "richtext/editing/BodyEditing.h"
#include "store/StoreTestSupport.h"
#include "store/body/NoteRichText.h"
#include "support/EventLoop.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace pellora {
namespace {

// `lines` short lines of plain text.
QString linesOfText(int lines, int lineLength)
{
    QString text;
    text.reserve(qsizetype(lines) * (lineLength + 1));
    const QString line(lineLength, u'x');
    for (int i = 0; i < lines; ++i)
        text += line + u'\n';
    return text;
}

// A note pane's session over one stored note, as the pane sets it up: the autosave takes the
// editor's body as a snapshot and writes it through a worker.
class NoteEditSessionFirstAutosaveTest : public testing::Test {
protected:
    void SetUp() override
    {
        store = test::openMemoryStore();
        ASSERT_TRUE(store.isOpen());
        context = &store.container->mainContext();
    }

    // A note whose body is `text`, stored as rich text, or as its plain text alone.
    void storeNote(const QString& text, bool richText = true)
    {
        if (richText) {
            note = context->insert(std::make_unique<Note>(QString(), QStringLiteral("Title")));
            ASSERT_FALSE(storeAttributedText(*note, AttributedText(text, bodyAttributes(15))).has_value());
        } else {
            note = context->insert(std::make_unique<Note>(text));
        }
        ASSERT_TRUE(context->save());
    }

    // `readOnWorker`: the body is read on a worker, as a large one is.
    void open(bool snapshots = true, bool readOnWorker = false)
    {
        auto fake = std::make_unique<test::FakeAutosaveTimer>();
        timer = fake.get();
        session = std::make_unique<NoteEditSession>(*note, *context, std::move(fake));
        if (readOnWorker)
            session->setBackgroundReadBytes(0);
        session->setBodySource([this] { return editor; });
        if (snapshots)
            session->setBodySnapshotSource([this] { return BodySnapshot(editor); });
        QObject::connect(session.get(), &NoteEditSession::bodyReloaded, [this] { editor = session->editedBody(); });
        session->load();
        ASSERT_TRUE(test::processEventsUntil([this] { return !session->isBodyPending(); }));
    }

    void type(const QString& text)
    {
        editor.append(text, bodyAttributes(15));
        session->bodyEditedInEditor();
    }

    bool writeEnds()
    {
        return test::processEventsUntil([this] { return !session->isBackgroundWritePending(); });
    }

    ModelContainerResult store;
    ModelContext* context = nullptr;
    Note* note = nullptr;
    std::unique_ptr<NoteEditSession> session;
    test::FakeAutosaveTimer* timer = nullptr;
    AttributedText editor;
};

// Before any autosave has taken its time, the first one of a large note starts sooner by what a
// body of its stored size takes to reach the file, so that the first edit after opening is in
// the file about as soon as a small note's; a small note's first autosave comes after the whole
// second, and so does one written here (no worker: the window would wait).
TEST_F(NoteEditSessionFirstAutosaveTest, TheFirstAutosaveStartsSoonerByWhatABodyOfItsSizeTakes)
{
    // Stored in 5 MB or more: the most a head start can be.
    const qint64 largeBytes = qint64(NoteEditSession::autosaveDelayMilliseconds
                                     - NoteEditSession::shortestAutosaveDelayMilliseconds)
                              * NoteEditSession::firstAutosaveBytesPerMillisecond;
    const QString large = linesOfText(int(largeBytes / 60) + 1000, 60);
    struct Case {
        const char* what;
        QString text;
        bool richText;
        bool snapshots;
        int firstDelay;
    };
    const Case cases[] = {
        { "small", QStringLiteral("a few words"), true, true, NoteEditSession::autosaveDelayMilliseconds },
        { "large", large, true, true, NoteEditSession::shortestAutosaveDelayMilliseconds },
        { "large, plain text alone", large, false, true, NoteEditSession::shortestAutosaveDelayMilliseconds },
        { "large, written here", large, true, false, NoteEditSession::autosaveDelayMilliseconds },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        storeNote(c.text, c.richText);
        if (c.text.size() > 1000) {
            ASSERT_GE(note->richTextData().value_or(c.text.toUtf8()).size(), largeBytes);
        }
        open(c.snapshots);
        type(QStringLiteral("!"));
        timer->advance(c.firstDelay - 1);
        EXPECT_FALSE(session->isBackgroundWritePending());
        EXPECT_TRUE(session->hasUnsavedEdits()) << "not before its delay";
        timer->advance(1);
        ASSERT_TRUE(writeEnds());
        EXPECT_FALSE(session->hasUnsavedEdits());
        EXPECT_TRUE(note->bodyText().endsWith(QStringLiteral("!")));
        session.reset();
    }
}

// Once an autosave through a worker has taken its time, that time sets the next one's delay,
// whatever the body's size said.
TEST_F(NoteEditSessionFirstAutosaveTest, TheTimeTheFirstAutosaveTookReplacesTheEstimate)
{
    storeNote(linesOfText(100'000, 60));
    open();
    ASSERT_EQ(session->autosaveDelay(), NoteEditSession::shortestAutosaveDelayMilliseconds);
    type(QStringLiteral("!"));
    timer->advance(session->autosaveDelay());
    ASSERT_TRUE(session->isBackgroundWritePending());
    timer->advance(10);
    ASSERT_TRUE(writeEnds());
    ASSERT_TRUE(test::processEventsUntil([this] { return !context->isWritingInBackground(); }));
    EXPECT_EQ(session->autosaveDelay(), NoteEditSession::autosaveDelayMilliseconds - 10);
}

// A large body read on a worker has the room for its autosave's runs made ready on a worker at its
// first edit, so that the first autosave does not touch that memory fresh; a note only read holds
// none, and the room is given back when the note is left.
TEST_F(NoteEditSessionFirstAutosaveTest, ALargeBodysRoomForItsRunsIsMadeReadyAtItsFirstEditAndGoesWhenTheNoteIsLeft)
{
    const int lines = int(NoteEditSession::preparedRunRoomFrom) + 1000;
    storeNote(linesOfText(lines, 2));
    open(true, true);
    std::weak_ptr<const AutosaveRunRoom> room = session->autosaveRunRoom();
    const auto roomFor = [&room](std::size_t runs) {
        const std::shared_ptr<const AutosaveRunRoom> held = room.lock();
        return held != nullptr && held->capacity() >= runs;
    };
    EXPECT_TRUE(test::processEventsUntil([this] { return !session->isBodyPending(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(roomFor(1)) << "a note only read holds no room for an autosave";

    type(QStringLiteral("!"));
    EXPECT_TRUE(test::processEventsUntil([&] { return roomFor(std::size_t(lines)); }));
    timer->advance(session->autosaveDelay());
    ASSERT_TRUE(writeEnds());
    EXPECT_TRUE(roomFor(std::size_t(lines))) << "the autosave gave the room back";

    session->leaveForGood();
    EXPECT_TRUE(test::processEventsUntil([&room] { return room.expired(); })) << "the room is freed";
    type(QStringLiteral("?"));
    EXPECT_FALSE(session->isAutosavePending()) << "left: no edit is taken, and nothing needs the room";
}

} // namespace
} // namespace pellora
