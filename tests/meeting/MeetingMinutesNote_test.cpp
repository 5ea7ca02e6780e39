// The minutes note: turns merged by speaker and gap, the body's text and styles, and saving it
// through the store (a note the store refuses stays with it until it is written).
#include "RecorderRig.h"
#include "meeting/MeetingMinutesNote.h"
#include "richtext/NoteTextSize.h"
#include "store/AppEntities.h"
#include "store/ModelContainer.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/SqliteConnection.h"
#include "store/SqliteStore.h"
#include "store/body/NoteRichText.h"
#include "store/StoreTestSupport.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pellora {
namespace {

// Checks how a finished transcript becomes a minutes note, from merged turns through the formatted
// body to the stored note. The first tests build transcripts by hand with entry() and
// transcriptOf() and call the merging and formatting functions directly. The later ones record two
// seconds through a RecorderRig, wait for the completed transcript and call saveAsNote() on a
// store in memory or in a file. That wait matters, because saveAsNote() returns null while there
// is no completed transcript.
TranscriptEntry entry(double time, TranscriptSpeaker speaker, const QString& text)
{
    return TranscriptEntry{QUuid::createUuid(), time, speaker, text};
}

MeetingTranscript transcriptOf(QList<TranscriptEntry> entries)
{
    // The 307 seconds appear in the golden header as 0:05:07. The closing nullopt is the source
    // file name, which marks a live recording.
    return MeetingTranscript{QStringLiteral("Design review"), QDateTime(QDate(2026, 3, 4), QTime(10, 0), QTimeZone::utc()),
                             307, std::move(entries), std::nullopt};
}

// Flattens turns to "You: text" strings, so a failed comparison prints readable turns and the
// random ids play no part.
QStringList turnTexts(const QList<TranscriptEntry>& turns)
{
    QStringList texts;
    for (const TranscriptEntry& turn : turns)
        texts << rawValue(turn.speaker) + QStringLiteral(": ") + turn.text;
    return texts;
}

TEST(MeetingMinutesNoteTest, EntriesMergeIntoTurnsBySpeakerAndGap)
{
    const QString thirty(30, QLatin1Char('a'));
    const QString fortyFive(45, QLatin1Char('b'));
    struct Case {
        const char* name;
        QList<TranscriptEntry> entries;
        QStringList turns;
    };
    // The gap runs from the estimated end of the previous entry, at 15 characters a second, to the
    // start of the next. In the first case 30 characters from 10 s end at 12 s, 3 s before 15 s,
    // and 45 characters from 15 s end at 18 s, 2.1 s before 20.1 s. In the second, 15 characters
    // end at 1 s, exactly 4 s before "y", whose single character ends at 5.0667 s, 4.01 s before
    // "z".
    const std::vector<Case> cases = {
        {"gaps of 3 s and 2.1 s merge",
         {entry(10, TranscriptSpeaker::you, thirty), entry(15, TranscriptSpeaker::you, fortyFive),
          entry(20.1, TranscriptSpeaker::you, QStringLiteral("c"))},
         {QStringLiteral("You: ") + thirty + QLatin1Char(' ') + fortyFive + QStringLiteral(" c")}},
        {"a gap of exactly 4 s merges, 4.01 s does not",
         {entry(0, TranscriptSpeaker::others, QString(15, QLatin1Char('x'))), entry(5, TranscriptSpeaker::others, QStringLiteral("y")),
          entry(9.0767, TranscriptSpeaker::others, QStringLiteral("z"))},
         {QStringLiteral("Others: xxxxxxxxxxxxxxx y"), QStringLiteral("Others: z")}},
        {"speakers never merge",
         {entry(1, TranscriptSpeaker::you, QStringLiteral("a")), entry(1.5, TranscriptSpeaker::others, QStringLiteral("b")),
          entry(2, TranscriptSpeaker::you, QStringLiteral("c"))},
         {QStringLiteral("You: a"), QStringLiteral("Others: b"), QStringLiteral("You: c")}},
        {"entries are sorted by time first",
         {entry(3, TranscriptSpeaker::you, QStringLiteral("second")), entry(1, TranscriptSpeaker::you, QStringLiteral("first"))},
         {QStringLiteral("You: first second")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(turnTexts(mergedEntries(transcriptOf(c.entries), 4.0)), c.turns);
    }
    // This picks the sorting case by its index, so a case inserted before it would change what is
    // checked here. Its second entry is the earlier one, at 1 s, and gives the turn its id and
    // time.
    const QList<TranscriptEntry> merged = mergedEntries(transcriptOf(cases[3].entries), 4.0);
    EXPECT_EQ(merged[0].id, cases[3].entries[1].id) << "a turn keeps its first entry's id and time";
    EXPECT_EQ(merged[0].time, 1.0);
}

TEST(MeetingMinutesNoteTest, TheBodyReadsAsGolden)
{
    // The entries are out of time order on purpose. Sorted, the one at 10 s has 25 characters and
    // ends at about 11.7 s, so the one at 12 s joins its turn and shows no time stamp of its own.
    // Stamps drop the fraction: 192.4 s reads 03:12.
    MeetingTranscript transcript = transcriptOf({
        entry(192.4, TranscriptSpeaker::you, QStringLiteral("Great, that settles it.")),
        entry(10, TranscriptSpeaker::you, QStringLiteral("We should ship on Friday.")),
        entry(12, TranscriptSpeaker::you, QStringLiteral("If the build is green.")),
        entry(20.1, TranscriptSpeaker::others, QStringLiteral("Friday works for us.")),
    });
    const QString golden = QStringLiteral(
        "March 4, 2026 at 10:00 AM \u00B7 0:05:07\n"
        "\n"
        "00:10  You: We should ship on Friday. If the build is green.\n"
        "\n"
        "00:20  Others: Friday works for us.\n"
        "\n"
        "03:12  You: Great, that settles it.");
    EXPECT_EQ(minutesBody(transcript, 15).string(), golden);

    // With no entries the body still has its header, followed by a sentence in place of the turns.
    // 3725 s is 1 h, 2 min and 5 s, and a source file name adds a third part to the header.
    transcript.entries.clear();
    transcript.sourceFileName = QStringLiteral("call.m4a");
    transcript.duration = 3725;
    EXPECT_EQ(minutesBody(transcript, 15).string(),
              QStringLiteral("March 4, 2026 at 10:00 AM \u00B7 1:02:05 \u00B7 transcribed from call.m4a\n\nNo speech was recognised."));
}

TEST(MeetingMinutesNoteTest, StylesFollowTheNoteTextSizeExceptTheMetaText)
{
    const MeetingTranscript transcript = transcriptOf({entry(0, TranscriptSpeaker::others, QStringLiteral("Hi"))});
    // Each pair is the stored setting and the size expected in the note: 40 is held to 36, 5 is
    // raised to 11, 0 gives 15 and 18 passes unchanged.
    for (const auto& [setting, size] : std::vector<std::pair<double, double>>{{40, 36}, {5, 11}, {0, 15}, {18, 18}}) {
        SCOPED_TRACE(setting);
        QSettings().setValue(QStringLiteral("macNoteTextSize"), setting);
        const std::unique_ptr<Note> note = makeMeetingNote(transcript, QDateTime(QDate(2026, 3, 5), QTime(9, 0), QTimeZone::utc()));
        const AttributedText body = *attributedText(*note);
        // The first match is the speaker label, since the header contains neither "Others" nor
        // "Hi". In "00:00  Others: Hi" the position two before the label is the first space after
        // the stamp, which carries the stamp's style.
        const int label = int(body.string().indexOf(QStringLiteral("Others")));
        const int text = int(body.string().indexOf(QStringLiteral("Hi")));
        EXPECT_EQ(body.attributesAt(0).font->pointSize, 11) << "header";
        EXPECT_EQ(body.attributesAt(label - 2).font->pointSize, 11) << "time stamp";
        EXPECT_EQ(body.attributesAt(label).font->pointSize, size);
        EXPECT_TRUE(body.attributesAt(label).font->bold);
        EXPECT_EQ(body.attributesAt(text).font->pointSize, size);
        EXPECT_FALSE(body.attributesAt(text).font->bold);
    }
    // The setting outlives this test in QSettings, so it is removed to keep later notes from
    // picking up 18.
    QSettings().remove(QStringLiteral("macNoteTextSize"));
}

TEST(MeetingMinutesNoteTest, SavingMakesOneTaggedMinutesNoteAndClearsTheReview)
{
    auto store = test::openMemoryStore();
    ModelContext& context = store.container->mainContext();
    test::RecorderRig rig;
    EXPECT_EQ(rig.recorder.saveAsNote(context), nullptr) << "nothing to save";
    rig.script->texts = {QStringLiteral("Budget approved")};
    rig.recorder.setTitle(QStringLiteral("Budget"));
    rig.startRecording();
    rig.seconds(2, 0.3f);
    rig.recorder.stop();
    ASSERT_TRUE(rig.settle([&] { return rig.recorder.completedTranscript().has_value(); }));
    // Ten minutes pass between stop and save, so that the note's two dates can be told apart.
    rig.clock = rig.clock.addSecs(600);

    Note* note = rig.recorder.saveAsNote(context);
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(context.hasChanges()) << "saved";
    EXPECT_EQ(note->title(), QStringLiteral("Budget"));
    EXPECT_EQ(note->tags(), QStringList{QStringLiteral("meeting")});
    EXPECT_EQ(note->noteTypeRaw(), QStringLiteral("minutes"));
    EXPECT_EQ(note->color(), QStringLiteral("#fef08a"));
    EXPECT_EQ(note->createdAt(), QDateTime(QDate(2026, 3, 4), QTime(10, 0), QTimeZone::utc()));
    // Creation is the meeting's start at 10:00:00. The update time is the moment of saving: 2 s of
    // recording plus the 600 s added above give 10:10:02.
    EXPECT_EQ(note->updatedAt(), QDateTime(QDate(2026, 3, 4), QTime(10, 10, 2), QTimeZone::utc()));
    EXPECT_TRUE(note->bodyText().endsWith(QStringLiteral("00:00  You: Budget approved")));
    EXPECT_FALSE(note->chunks().empty()) << "findable by search and chat";
    EXPECT_FALSE(rig.recorder.completedTranscript().has_value());
    EXPECT_TRUE(rig.recorder.entries().isEmpty());
    EXPECT_TRUE(rig.recorder.title().isEmpty());
}

TEST(MeetingMinutesNoteTest, ARefusedSaveKeepsTheNoteWithTheStoreUntilItIsWritten)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("notes.store"));
    {
        // A store in a file is needed here, because a second connection has to lock it. The block
        // closes the store and both connections before the file is opened again below.
        auto store = test::openFileStore(path);
        ASSERT_TRUE(store.isOpen());
        ModelContext& context = store.container->mainContext();
        test::RecorderRig rig;
        rig.startRecording();
        rig.seconds(2, 0.3f);
        rig.recorder.stop();
        ASSERT_TRUE(rig.settle([&] { return rig.recorder.completedTranscript().has_value(); }));

        // Another program holds the store's write lock; the save gives up at once.
        StoreTestAccess::connection(context).setBusyTimeout(0);
        SqliteConnection::Error openError;
        const std::unique_ptr<SqliteConnection> other =
            SqliteConnection::open(path, SqliteConnection::Mode::ReadWriteCreate, &openError);
        ASSERT_TRUE(other);
        // BEGIN IMMEDIATE takes SQLite's write lock at once, without waiting for a first write, so
        // the save meets the lock although this connection changes nothing.
        ASSERT_TRUE(other->execute(QStringLiteral("BEGIN IMMEDIATE")));
        QString error;
        Note* note = rig.recorder.saveAsNote(context, &error);
        // A refused save still returns the note and reports the refusal through the error text, so
        // a null result and a filled error mean different things.
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(error, context.saveFailure()->message) << "the store's sentence: the note is kept";
        EXPECT_TRUE(note->hasPendingInsert());
        EXPECT_EQ(context.fetchCount<Note>(), 1) << "listed while it waits";
        EXPECT_FALSE(note->chunks().empty());
        EXPECT_FALSE(rig.recorder.completedTranscript().has_value()) << "the note holds the transcript now";

        // Rolling back releases the lock and leaves the file as it was, so the next save can write
        // the waiting note.
        ASSERT_TRUE(other->execute(QStringLiteral("ROLLBACK")));
        ASSERT_TRUE(context.save()) << "the store's next save, as its retry makes it";
        EXPECT_FALSE(note->hasPendingInsert());
    }
    auto reopened = test::openFileStore(path);
    ASSERT_TRUE(reopened.isOpen());
    // Counting through a newly opened store shows what reached the file: the note was neither lost
    // nor inserted twice by the second save.
    EXPECT_EQ(reopened.container->mainContext().fetchCount<Note>(), 1) << "one note, in the file";
}

TEST(MeetingMinutesNoteTest, AnotherNotesStuckChangeDoesNotFailTheMinutes)
{
    auto store = test::openMemoryStore();
    ModelContext& context = store.container->mainContext();
    // The context already holds a change that cannot be written. Saving the minutes must still
    // write the new note and report no error, while the stuck change stays pending on its own
    // note.
    Note* stuck = test::addStuckChange(context);
    test::RecorderRig rig;
    rig.startRecording();
    rig.seconds(2, 0.3f);
    rig.recorder.stop();
    ASSERT_TRUE(rig.settle([&] { return rig.recorder.completedTranscript().has_value(); }));
    QString error;
    Note* note = rig.recorder.saveAsNote(context, &error);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_FALSE(note->hasPendingInsert()) << "in the file";
    EXPECT_TRUE(stuck->hasUnwritableChange());
}

} // namespace
} // namespace pellora
