// Every road that changes a note's body while the note is open in a pane, through the real pane
// and the real roads: the pane shows the change, and what the user typed before or after it is
// never dropped, nor is the change. Each road is met with a plain and a rich note, typing before
// it (the edit still pending) and after it.
#include "chat/NoteAssistantAction.h"
#include "integrations/NoteEntity.h"
#include "integrations/NoteIntents.h"
#include "integrations/NoteArchive.h"
#include "integrations/QuickCaptureDraft.h"
#include "integrations/SearchIndexRebuild.h"
#include "notes/views/NotePane.h"
#include "richtext/editing/BodyEditing.h"
#include "richtext/views/MacRichTextEditor.h"
#include "richtext/views/RichTextView.h"
#include "store/ModelContainer.h"
#include "store/Note.h"
#include "store/StoreTestSupport.h"
#include "store/body/NoteRichText.h"
#include "support/EventLoop.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <ostream>

namespace pellora {
namespace {

const QString stored = QStringLiteral("Call the plumber");
const QString typedBefore = QStringLiteral(" soon");
const QString typedAfter = QStringLiteral(" Done");

enum class Kind { plain, rich };
enum class Typing { before, after };

struct Fixture;

// Where a road's words went: into the open note (the pane shows them), or into a note of their own.
struct RoadOutcome {
    QString addedHere;
    QString addedElsewhere;
};

struct Road {
    const char* name;
    // Makes the note the pane opens (none: the fixture's own, plain or rich).
    std::function<Note*(Fixture&, Kind)> makeNote;
    std::function<RoadOutcome(Fixture&)> travel;
};

struct Fixture {
    Fixture()
    {
        store = test::openMemoryStore();
        context = &store.container->mainContext();
    }

    Note* storedNote(Kind kind)
    {
        Note* made = context->insert(std::make_unique<Note>(stored, QStringLiteral("Plumber")));
        if (kind == Kind::rich) {
            TextAttributes bold = bodyAttributes(15);
            bold.font = TextFont::system(15, true);
            EXPECT_FALSE(storeAttributedText(*made, AttributedText(stored, bold)).has_value());
        }
        EXPECT_TRUE(context->save());
        return made;
    }

    std::unique_ptr<NotePane> openPane()
    {
        std::unique_ptr<NotePane> opened(NotePane::create(NotePaneInputs{*context, note->id(), false, {}, {}, {}}, {}));
        opened->resize(1000, 760);
        opened->show();
        QApplication::processEvents();
        return opened;
    }

    static QString shown(NotePane& shownIn) { return shownIn.editor()->attributedText().string(); }

    static void typeAtTheEnd(NotePane& into, const QString& text)
    {
        into.editor()->setSelectedRange(TextRange{into.editor()->attributedText().length(), 0});
        QTest::keyClicks(into.editor()->textView(), text);
    }

    std::vector<Note*> notesHolding(const QString& text) const
    {
        return context->fetch<Note>([&text](const Note& candidate) { return candidate.bodyText().contains(text); });
    }

    ModelContainerResult store;
    ModelContext* context = nullptr;
    Note* note = nullptr;
    std::unique_ptr<NotePane> pane;
    QuickCaptureDraft draft;
};

const Road roads[] = {
    // What the desktop bus's AddToNote runs on the GUI thread (its journey over the bus is an
    // end-to-end scenario).
    {"the desktop's Add to Note", {},
     [](Fixture& f) {
         const IntentReply reply =
             AppendToNoteIntent{NoteEntity::from(*f.note), QStringLiteral("Ask about the boiler")}.perform(f.store);
         EXPECT_TRUE(std::holds_alternative<IntentResult>(reply));
         EXPECT_EQ(std::get<IntentResult>(reply).dialog, QStringLiteral("Added to \u201CPlumber\u201D."));
         return RoadOutcome{QStringLiteral("Ask about the boiler"), {}};
     }},
    {"the assistant's Add to Note", {},
     [](Fixture& f) {
         f.pane->applyAssistantResult(QStringLiteral("Ask about the boiler"),
                                      NoteAssistantAction(NoteAssistantAction::summarise));
         return RoadOutcome{QStringLiteral("Ask about the boiler"), {}};
     }},
    // The same note in a second window, written there: its body merged with this one's.
    {"a second window's pane", {},
     [](Fixture& f) {
         std::unique_ptr<NotePane> other = f.openPane();
         Fixture::typeAtTheEnd(*other, QStringLiteral(" (from the other window)"));
         other->session().commitEdits(false);
         return RoadOutcome{QStringLiteral("(from the other window)"), {}};
     }},
    // Saving the quick note again while the store still has not written it. A quick note someone
    // gave rich text to is theirs: the draft becomes a note of its own.
    {"quick capture's second save",
     [](Fixture& f, Kind kind) {
         test::setRefusingWrites(*f.context, true);
         f.draft.setText(stored);
         EXPECT_EQ(saveQuickCapture(f.draft, f.store, nullptr), QuickCaptureSaveOutcome::keepPanel);
         Note* waiting = f.draft.waitingNote();
         if (waiting != nullptr && kind == Kind::rich) {
             TextAttributes bold = bodyAttributes(15);
             bold.font = TextFont::system(15, true);
             EXPECT_FALSE(storeAttributedText(*waiting, AttributedText(stored, bold)).has_value());
         }
         return waiting;
     },
     [](Fixture& f) {
         const bool stillTheDrafts = !f.note->richTextData();
         f.draft.setText(QStringLiteral("Call the plumber at 9"));
         saveQuickCapture(f.draft, f.store, nullptr);
         test::setRefusingWrites(*f.context, false);
         return stillTheDrafts ? RoadOutcome{QStringLiteral("at 9"), {}} : RoadOutcome{{}, QStringLiteral("at 9")};
     }},
    {"an archive import", {},
     [](Fixture& f) {
         const auto other = test::makeMemoryContainer();
         Note* archived = other->mainContext().insert(std::make_unique<Note>(QStringLiteral("Imported words")));
         EXPECT_TRUE(other->mainContext().save());
         NoteArchiveError error;
         EXPECT_TRUE(NoteArchive::importArchive(NoteArchive::exportArchive({archived}), *f.context, &error))
             << error.message.toStdString();
         return RoadOutcome{{}, QStringLiteral("Imported words")};
     }},
    {"Rebuild Search Index", {},
     [](Fixture& f) {
         SearchIndexRebuild rebuild;
         QSignalSpy finished(&rebuild, &SearchIndexRebuild::finished);
         EXPECT_TRUE(rebuild.start(*f.context));
         EXPECT_TRUE(test::processEventsUntil([&finished] { return !finished.isEmpty(); }));
         EXPECT_FALSE(finished.isEmpty() || finished.front().front().value<SettingsResult>().isError);
         return RoadOutcome{};
     }},
};

struct Case {
    const Road* road;
    Kind kind;
    Typing typing;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.road->name << ", " << (c.kind == Kind::plain ? "plain" : "rich") << " note, typed "
        << (c.typing == Typing::before ? "before" : "after");
}

std::vector<Case> everyCase()
{
    std::vector<Case> cases;
    for (const Road& road : roads)
        for (const Kind kind : {Kind::plain, Kind::rich})
            for (const Typing typing : {Typing::before, Typing::after})
                cases.push_back({&road, kind, typing});
    return cases;
}

class OutsideChangesReachTheNotePane : public testing::TestWithParam<Case> {};

TEST_P(OutsideChangesReachTheNotePane, ThePaneShowsTheChangeAndNeitherSideIsDropped)
{
    const Case& c = GetParam();
    Fixture f;
    f.note = c.road->makeNote ? c.road->makeNote(f, c.kind) : f.storedNote(c.kind);
    ASSERT_NE(f.note, nullptr);
    f.pane = f.openPane();
    ASSERT_EQ(Fixture::shown(*f.pane), stored);
    if (c.typing == Typing::before) {
        Fixture::typeAtTheEnd(*f.pane, typedBefore);
        ASSERT_TRUE(f.pane->session().hasUnsavedEdits());
    }

    const RoadOutcome outcome = c.road->travel(f);

    // The pane shows the change at once, with what was typed before it.
    const QString shownNow = Fixture::shown(*f.pane);
    EXPECT_TRUE(shownNow.startsWith(stored)) << shownNow.toStdString();
    if (c.typing == Typing::before) {
        EXPECT_TRUE(shownNow.contains(typedBefore)) << shownNow.toStdString();
    }
    if (!outcome.addedHere.isEmpty()) {
        EXPECT_EQ(shownNow.count(outcome.addedHere), 1) << shownNow.toStdString();
    }

    if (c.typing == Typing::after)
        Fixture::typeAtTheEnd(*f.pane, typedAfter);
    f.pane.reset(); // leaving the note writes what is pending
    test::setRefusingWrites(*f.context, false);
    ASSERT_TRUE(f.context->save());

    const QString written = f.note->bodyText();
    EXPECT_EQ(written.count(stored), 1) << written.toStdString();
    EXPECT_EQ(written.count(c.typing == Typing::before ? typedBefore : typedAfter), 1) << written.toStdString();
    if (!outcome.addedHere.isEmpty()) {
        EXPECT_EQ(written.count(outcome.addedHere), 1) << written.toStdString();
    }
    if (!outcome.addedElsewhere.isEmpty()) {
        EXPECT_FALSE(written.contains(outcome.addedElsewhere)) << written.toStdString();
        EXPECT_EQ(f.notesHolding(outcome.addedElsewhere).size(), 1u);
    }
    // The rich text and the plain text say the same.
    if (const std::optional<AttributedText> rich = attributedText(*f.note)) {
        EXPECT_EQ(rich->string(), written);
    }
    if (c.kind == Kind::rich) {
        const std::optional<AttributedText> rich = attributedText(*f.note);
        ASSERT_TRUE(rich.has_value());
        ASSERT_TRUE(rich->attributesAt(0).font.has_value());
        EXPECT_TRUE(rich->attributesAt(0).font->bold) << "the stored formatting stays";
    }
}

INSTANTIATE_TEST_SUITE_P(RoadsKindsAndTyping, OutsideChangesReachTheNotePane, testing::ValuesIn(everyCase()),
                         [](const testing::TestParamInfo<Case>& described) {
                             std::string name;
                             bool wordStarts = true;
                             for (const char* at = described.param.road->name; *at != '\0'; ++at) {
                                 const auto letter = static_cast<unsigned char>(*at);
                                 if (std::isalnum(letter))
                                     name += char(wordStarts ? std::toupper(letter) : letter);
                                 wordStarts = *at == ' ';
                             }
                             name += described.param.kind == Kind::plain ? "_plain" : "_rich";
                             name += described.param.typing == Typing::before ? "_typedBefore" : "_typedAfter";
                             return name;
                         });

} // namespace
} // namespace pellora
