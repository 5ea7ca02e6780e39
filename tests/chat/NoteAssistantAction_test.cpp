/*
 * Pins what a note action offers the user and the model, and how its answer is read back. Each
 * action is checked for its fixed texts, then for the prompt it builds: an instruction, the
 * prepared note between the NOTES and RESULT markers, and a flag telling whether the note was cut.
 * The order of preparation matters: attachments are dropped, then the text is trimmed, then it is
 * cut. Parsing an answer works on a plain string and needs no action.
 */
#include "chat/NoteAssistantAction.h"

#include <QSet>

#include <gtest/gtest.h>

namespace pellora {
namespace {

// One character as a reader counts, but many QChars long, so it exposes a limit that counts
// QString::size() or a cut that lands inside the joined emoji.
const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"
                                         "\xE2\x80\x8D\xF0\x9F\x91\xA6");

// Takes the prepared note back out of a finished prompt, so a test can compare it without
// repeating the instruction. The prompt must hold both markers.
QString notesPart(const QString& prompt)
{
    // The marker is 9 characters long: two line feeds, the six of "NOTES:" and one more line feed.
    const qsizetype start = prompt.indexOf("\n\nNOTES:\n") + 9;
    // The last match is the frame's own end, even if the note itself holds the marker. For an
    // empty note, start and end meet and the result is empty.
    const qsizetype end = prompt.lastIndexOf("\n\nRESULT:");
    return prompt.mid(start, end - start);
}

TEST(NoteAssistantAction, CasesAndTheirTexts)
{
    const QList<NoteAssistantAction> all = NoteAssistantAction::allCases();
    // Fatal, because the next lines index the list.
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0], NoteAssistantAction::summarise);
    EXPECT_EQ(all[1], NoteAssistantAction::actionItems);
    EXPECT_EQ(all[2], NoteAssistantAction::tidy);

    const struct {
        NoteAssistantAction action;
        const char* raw;
        const char* title;
        const char* symbol;
        const char* heading;
        qsizetype limit;
    } table[] = {
        {NoteAssistantAction::summarise, "summarise", "Summarise", "text.redaction", "Summary", 5500},
        {NoteAssistantAction::actionItems, "actionItems", "Find Action Items", "checklist", "Action items", 5500},
        {NoteAssistantAction::tidy, "tidy", "Tidy Up Wording", "wand.and.stars", "Tidied version", 1000},
    };
    for (const auto& row : table) {
        EXPECT_EQ(row.action.rawValue(), row.raw);
        EXPECT_EQ(row.action.id(), row.raw);
        EXPECT_EQ(row.action.title(), row.title);
        EXPECT_EQ(row.action.symbol(), row.symbol);
        EXPECT_EQ(row.action.heading(), row.heading);
        EXPECT_EQ(row.action.noteTextLimit(), row.limit);
        EXPECT_EQ(NoteAssistantAction::fromRawValue(QString(row.raw)), row.action);
    }
    // "Summarise" is the title and differs from the raw text only by its capital: the lookup is
    // exact and yields nothing rather than a near match.
    EXPECT_FALSE(NoteAssistantAction::fromRawValue(u"Summarise"));
    EXPECT_FALSE(NoteAssistantAction::fromRawValue(u"actionitems"));
    // Equal actions must also hash alike, or the set would keep both.
    EXPECT_EQ(QSet<NoteAssistantAction>({NoteAssistantAction::tidy, NoteAssistantAction::tidy}).size(), 1);
}

TEST(NoteAssistantAction, PromptsAreTheInstructionInTheFrame)
{
    // The whole prompt is compared, so a changed word, space or line feed in the instruction or
    // the frame fails here.
    EXPECT_EQ(NoteAssistantAction(NoteAssistantAction::summarise).prompt("Met Sam.").text,
              "Summarise these notes in two to four short sentences. Use plain text only, no special formatting."
              "\n\nNOTES:\nMet Sam.\n\nRESULT:");
    EXPECT_EQ(NoteAssistantAction(NoteAssistantAction::actionItems).prompt("x").text,
              "List the action items in these notes, one per line, each line starting with \"- \". Say who is "
              "responsible when the notes say so. If there are none, reply exactly: No action items found. Use plain "
              "text only.\n\nNOTES:\nx\n\nRESULT:");
    EXPECT_EQ(NoteAssistantAction(NoteAssistantAction::tidy).prompt("x").text,
              "Rewrite these rough notes as clear, correctly punctuated text. Keep every fact, name and number. Do not "
              "add anything that is not in the notes. Use plain text only, no special formatting.\n\nNOTES:\nx\n\n"
              "RESULT:");
}

TEST(NoteAssistantAction, NoteTextIsPreparedForTheModel)
{
    const NoteAssistantAction summarise = NoteAssistantAction::summarise;
    const struct {
        const char* name;
        QString note;
        // The last row fixes an order: the attachment goes first, which lets the trim reach the
        // two spaces behind it. Trimmed first, they would stay.
        QString expected;
    } cases[] = {
        {"checkboxes spelled out", QString::fromUtf8("\xE2\x98\x90 Buy milk\n\xE2\x98\x91 Call Sam"),
         "[ ] Buy milk\n[x] Call Sam"},
        {"image leaves no trace", QString("before") + QChar(0xFFFC) + "after", "beforeafter"},
        {"trimmed", " \n\t Notes \n ", "Notes"},
        {"only white space", " \n \t\n", ""},
        {"attachment at the edge, then trimmed", QString(QChar(0xFFFC)) + "  text", "text"},
    };
    for (const auto& c : cases) {
        const auto prompt = summarise.prompt(c.note);
        EXPECT_EQ(notesPart(prompt.text), c.expected) << c.name;
        // Characters lost to preparation are not a cut; the flag speaks only of the limit.
        EXPECT_FALSE(prompt.truncated) << c.name;
    }
}

TEST(NoteAssistantAction, LongNotesAreCutToTheActionsLimitInCharacters)
{
    // One character over tidy's limit of 1000 and far below the 5500 of the other two, so the same
    // note shows both outcomes.
    const QString note = QString(1001, 'n');
    const auto tidy = NoteAssistantAction(NoteAssistantAction::tidy).prompt(note);
    EXPECT_TRUE(tidy.truncated);
    EXPECT_EQ(notesPart(tidy.text), QString(1000, 'n'));
    for (NoteAssistantAction action : {NoteAssistantAction::summarise, NoteAssistantAction::actionItems}) {
        const auto prompt = action.prompt(note);
        EXPECT_FALSE(prompt.truncated);
        EXPECT_EQ(notesPart(prompt.text), note);
    }
    // A note exactly at the limit is whole.
    const auto exact = NoteAssistantAction(NoteAssistantAction::tidy).prompt(QString(1000, 'n'));
    EXPECT_FALSE(exact.truncated);

    // 1000 families are 1000 characters: whole. One more and the cut keeps 1000 whole families.
    QString families;
    for (int i = 0; i < 1000; ++i)
        families += family;
    EXPECT_FALSE(NoteAssistantAction(NoteAssistantAction::tidy).prompt(families).truncated);
    const auto cut = NoteAssistantAction(NoteAssistantAction::tidy).prompt(families + "!");
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(notesPart(cut.text), families);

    // The limit applies after trimming, and the cut text is not trimmed again.
    const QString padded = "   " + QString(999, 'a') + " b";
    // The padded text has 3 + 999 + 2 = 1004 characters. Trimming leaves 1001, the cut drops the
    // b, and 999 letters with one trailing space remain. Cut first, only 997 letters would
    // survive.
    const auto trimmedFirst = NoteAssistantAction(NoteAssistantAction::tidy).prompt(padded);
    EXPECT_TRUE(trimmedFirst.truncated);
    EXPECT_EQ(notesPart(trimmedFirst.text), QString(999, 'a') + " ");
}

TEST(NoteAssistantAction, ParseActionItems)
{
    const struct {
        const char* name;
        QString answer;
        // Lines are trimmed, empty ones dropped, and markers taken off in a fixed order, "- "
        // before the bullet. A marker needs its space: "- " alone is trimmed to "-" and stays as
        // text, and a tab behind the dash does not count. Numbering such as "1. " is kept.
        QStringList items;
    } cases[] = {
        {"mixed markers", "- Send the agenda\n\n  * Book the room  \n1. Call Sam",
         {"Send the agenda", "Book the room", "1. Call Sam"}},
        {"both markers, in order", QString::fromUtf8("- \xE2\x80\xA2 Send the agenda"), {"Send the agenda"}},
        {"markers out of order", QString::fromUtf8("\xE2\x80\xA2 - Send the agenda"), {"- Send the agenda"}},
        {"marker alone", "- ", {"-"}},
        {"nothing", "", {}},
        {"only breaks and spaces", "\n  \n \n", {}},
        {"none found", "No action items found.", {"No action items found."}},
        {"tabs trimmed", "\t-\tNot a marker\t", {"-\tNot a marker"}},
        // A carriage return and line feed is one character, not a line feed: never cut in two.
        {"CR LF is not a line feed", "Call Sam\r\nBook\n- Pay", {"Call Sam\r\nBook", "Pay"}},
        {"space with a mark trimmed whole", QStringLiteral(u"- Pay \u0323"), {"Pay"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NoteAssistantAction::parseActionItems(c.answer), c.items) << c.name;
}

} // namespace
} // namespace pellora
