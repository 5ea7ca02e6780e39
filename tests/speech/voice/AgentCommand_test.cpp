// The command phase's parser and the quick dictation's tidier, over the examples that show each
// rule's order and its plain substring matching.
#include "speech/voice/AgentCommand.h"

#include <gtest/gtest.h>

namespace pellora {

// Readable failures: gtest finds it next to the type.
void PrintTo(const AgentCommand& command, std::ostream* out)
{
    *out << int(command.kind) << " tag=" << command.tag.toStdString() << " color=" << command.colorName.toStdString()
         << " " << command.colorHex.toStdString();
}

namespace {

struct ParseCase {
    const char* utterance;
    AgentCommand expected;
};


// The rows show the order of the rules: save words, then redo words, then palette colours, then a
// tag. "redo" contains "red" and still means redo, so that rule has to come before the colours,
// and "Tag it as red" gives a colour because colours come before tags.
TEST(ParseCommand, followsTheRuleOrderWithPlainSubstrings)
{
    // Matching works on parts of words: "abandoned" holds "done", "unsaved" holds "save" and
    // "tired" holds "red". "vintage car" has "tag" but no "tag " with its space, so the whole
    // utterance becomes the tag. Tags come back with each word capitalised and the rest in lower
    // case, as in "Mcdonald's Trip".
    const ParseCase cases[] = {
        {"Save", AgentCommand::save()},
        {"I'm done", AgentCommand::save()},
        {"that's all", AgentCommand::save()},
        {"finished", AgentCommand::save()},
        {"save the date", AgentCommand::save()},
        {"abandoned", AgentCommand::save()},
        {"unsaved", AgentCommand::save()},
        {"  SAVE NOTE \n", AgentCommand::save()},
        {"save it blue", AgentCommand::save()}, // a save word wins over a colour
        {"Go back", AgentCommand::redoBody()},
        {"let's try again", AgentCommand::redoBody()},
        {"redo", AgentCommand::redoBody()},
        {"redo body", AgentCommand::redoBody()},
        {"start over", AgentCommand::redoBody()},
        {"Make it blue", AgentCommand::setColor("Blue", "#93c5fd")},
        {"Blue and green", AgentCommand::setColor("Blue", "#93c5fd")},
        {"green and blue", AgentCommand::setColor("Blue", "#93c5fd")}, // palette order, not word order
        {"I'm tired", AgentCommand::setColor("Red", "#fca5a5")},
        {"bluetooth", AgentCommand::setColor("Blue", "#93c5fd")},
        {"Tag it as red", AgentCommand::setColor("Red", "#fca5a5")},
        {"red", AgentCommand::setColor("Red", "#fca5a5")},
        {"TEAL", AgentCommand::setColor("Teal", "#5eead4")},
        {"yellow", AgentCommand::setColor("Yellow", "#fef08a")},
        {"Tag it as work", AgentCommand::addTag("Work")},
        {"add tag shopping list", AgentCommand::addTag("Shopping List")},
        {"tag urgent", AgentCommand::addTag("Urgent")},
        {"tag work", AgentCommand::addTag("Work")},
        {"please tag this as urgent", AgentCommand::addTag("This As Urgent")},
        {"tag it as ", AgentCommand::addTag("It As")}, // trimmed first: only "tag " is left to match
        {"Shopping", AgentCommand::addTag("Shopping")},
        {"vintage car", AgentCommand::addTag("Vintage Car")},
        {"McDONALD's trip", AgentCommand::addTag("Mcdonald's Trip")},
        {"   ", AgentCommand::unrecognized()},
        {"", AgentCommand::unrecognized()},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the utterance in
    // the message names the row.
    for (const ParseCase& c : cases)
        EXPECT_EQ(parseCommand(QString::fromUtf8(c.utterance)), c.expected) << c.utterance;
}

// Only the first letter changes case, so "Already Fine" keeps its second capital and "iPhone"
// becomes "IPhone".
TEST(FormatDictatedText, collapsesSpacesCapitalisesAndEndsTheSentence)
{
    // A full stop is added after a letter or a digit, while "ok :)" and "is it?" already end in
    // punctuation and stay as they are. Upper case can be longer than the letter it replaces, as
    // "ß" becoming "SS" shows. Blank input gives an empty string, not a lone full stop.
    const std::pair<const char*, const char*> cases[] = {
        {"  \n hello   world \t\n ", "Hello world."},
        {"buy milk and eggs", "Buy milk and eggs."},
        {"what time is it?", "What time is it?"},
        {"call 555", "Call 555."},
        {"éclair", "Éclair."},
        {"iPhone notes", "IPhone notes."},
        {"done.", "Done."},
        {"ok :)", "Ok :)"},
        {"ßig", "SSig."},
        {"Already Fine", "Already Fine."},
        {"", ""},
        {" \n\t ", ""},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(formatDictatedText(QString::fromUtf8(input)), QString::fromUtf8(expected)) << input;
}

} // namespace
} // namespace pellora
