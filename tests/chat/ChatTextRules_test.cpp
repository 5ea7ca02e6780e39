#include "chat/ConversationTitle.h"
#include "chat/FollowUpSearchQuery.h"
#include "chat/SourceTextCleaning.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

// A family of four: one character made of seven code points (eleven UTF-16 units).
const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"
                                         "\xE2\x80\x8D\xF0\x9F\x91\xA6");

TEST(FollowUpSearchQuery, JoinsThePreviousQuestionOnlyForFollowUps)
{
    const struct {
        const char* question;
        std::optional<QString> previous;
        const char* expected;
    } cases[] = {
        {"Who owns the budget for the spring launch?", QString("Summarise the launch plan"),
         "Who owns the budget for the spring launch?"},
        {"What about Tuesday?", QString("When is the review"), "When is the review What about Tuesday?"},
        {"Can you tell me what it says about the venue", QString("Where is the offsite"),
         "Where is the offsite Can you tell me what it says about the venue"},
        // "what's" is the two words "what" and "s": four words in all.
        {"what's the plan", QString("Offsite"), "Offsite what's the plan"},
        {"??", QString("When is the review"), "When is the review ??"},
        {"What about Tuesday?", QString("  \t "), "What about Tuesday?"},
        {"What about Tuesday?", std::nullopt, "What about Tuesday?"},
        {"What about Tuesday?", QString("\n  When is the review \n"), "When is the review What about Tuesday?"},
        // A space carrying a combining mark is trimmed whole, mark and all.
        {"What about Tuesday?", QStringLiteral(u"When is the review \u0323"), "When is the review What about Tuesday?"},
        {"What about Tuesday?", QStringLiteral(u" \u0323"), "What about Tuesday?"},
        // Referring words are found after lower-casing.
        {"Could you send THEM the final version today", QString("Who reviews"),
         "Who reviews Could you send THEM the final version today"},
        // Five words, none referring.
        {"Which room hosts the retro", QString("Agenda"), "Which room hosts the retro"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(followUpSearchQuery(c.question, c.previous), c.expected) << c.question;
    EXPECT_EQ(referringWords().size(), 22);
}

TEST(IsContentLine, DropsWebNoiseAndKeepsEverythingElse)
{
    const QSet<QString>& boilerplate = boilerplateLineSet();
    const struct {
        const char* line;
        bool kept;
    } cases[] = {
        {"", true},
        {"   ", true},
        {"  share  ", false},
        {"Pin it", false},
        {"+ Binder", false},
        {"Jump to Recipe", false},
        {"12:45", false},
        {"3:07 pm", false},
        {"7:15am", false},
        {"10:30 PM", false},
        {"10:30 Pm", true},
        {"123:45", true},
        {"12:45 meeting with Sam", true},
        {"example.org/path/to/page", false},
        {"https://www.example.co.uk", false},
        {"news.example.io", false},
        {"example.de", true},
        {"see example.com for more", true},
        {"A", false},
        {"ok", false},
        {"Hi", false},
        {"ok!", true},
        {"1", true},
        {"-", true},
        {"a1", true},
        {"!!", true},
        {"Buy milk", true},
        // Letters by their category: a Roman numeral, a spacing mark and a circled letter are
        // alphabetic in Unicode but a number, a mark and a symbol, so their lines stay.
        {"\u216B", true},
        {"\u0903", true},
        {"\u24B6", true},
        {"\u24B6\u24B7", true},
        {"\u0950", false}, // a letter (Lo)
        {"\u02B0\u02B2", false}, // modifier letters (Lm)
    };
    for (const auto& c : cases)
        EXPECT_EQ(isContentLine(c.line, boilerplate), c.kept) << '"' << c.line << '"';
    // Two characters of which one is several code points.
    EXPECT_FALSE(isContentLine(QString::fromUtf8("e\xCC\x81t"), boilerplate)) << "é written with a combining accent";
    EXPECT_TRUE(isContentLine(family, boilerplate));
    EXPECT_EQ(boilerplateLines().size(), 31);
}

TEST(CleanedSourceText, DropsNoiseLinesAndCollapsesBlankRuns)
{
    EXPECT_EQ(cleanedSourceText("Alpha\n\n\n\n\nBeta"), "Alpha\n\nBeta");
    EXPECT_EQ(cleanedSourceText("Alpha\n \n\n\nBeta"), "Alpha\n \n\nBeta") << "a line of spaces is not a line feed";
    // Single letters are noise lines themselves.
    EXPECT_EQ(cleanedSourceText("A\n\n\n\n\nB"), "");
    EXPECT_EQ(cleanedSourceText("Lasagne\nPRINT\nSHARE\n\n\nLayer the pasta.\n9:05\nexample.com\n"),
              "Lasagne\n\nLayer the pasta.");
    EXPECT_EQ(cleanedSourceText("\n  \nKeep me\n  "), "Keep me");
    // A carriage return and line feed is one character, not a line feed: never cut in two.
    EXPECT_EQ(cleanedSourceText("9:05\r\nTea"), "9:05\r\nTea");
    EXPECT_EQ(cleanedSourceText("Tea\r\n\nPRINT\nBun"), "Tea\r\n\nBun");
    EXPECT_EQ(cleanedSourceText(QStringLiteral(u"Keep me \u0323")), "Keep me");
    // The line feed of a CR LF is part of that character: it starts no run of line feeds.
    EXPECT_EQ(cleanedSourceText("abc\r\n\n\ndef"), "abc\r\n\n\ndef");
    EXPECT_EQ(cleanedSourceText("abc\r\n\n\n\ndef"), "abc\r\n\n\ndef");
    EXPECT_EQ(cleanedSourceText("abc\n\r\n\n\ndef"), "abc\n\r\n\n\ndef");
}

TEST(CleanSnippet, CutsAtASentenceEndOrTheLastSpace)
{
    const QString shortText = QString("  ") + QString(248, 'x');
    EXPECT_EQ(cleanSnippet(shortText, 300), shortText) << "short text untouched, spaces and all";

    // The last "." among the first 300 characters is the 200th.
    QString sentence = QString(199, 'a') + "." + QString(200, 'b');
    EXPECT_EQ(cleanSnippet(sentence, 300), QString(199, 'a') + ".");

    // The "." at 150 gives too short a candidate; the space at 290 decides.
    QString early = QString(149, 'a') + "." + QString(139, 'b') + " " + QString(110, 'c');
    ASSERT_EQ(early.size(), 400);
    EXPECT_EQ(cleanSnippet(early, 300), QString(149, 'a') + "." + QString(139, 'b'));

    EXPECT_EQ(cleanSnippet(QString(400, 'z'), 300), QString(300, 'z'));

    // Exactly six tenths is enough: "?" as the 180th character.
    QString boundary = QString(179, 'q') + "?" + QString(220, 'r');
    EXPECT_EQ(cleanSnippet(boundary, 300), QString(179, 'q') + "?");
    QString below = QString(178, 'q') + "!" + QString(221, 'r');
    EXPECT_EQ(cleanSnippet(below, 300), QString(178, 'q') + "!" + QString(121, 'r'));

    // The space before the last space carries a mark: trimmed with it, no orphan mark left.
    QString marked = QString(250, 'x') + QStringLiteral(u" \u0323 ") + QString(100, 'y');
    EXPECT_EQ(cleanSnippet(marked, 300), QString(250, 'x'));
}

TEST(CleanSnippet, CountsAndCutsWholeCharacters)
{
    // 301 characters of which every one is a family emoji: one over the limit, so it is cut to
    // 300 whole families, never into the middle of one.
    QString families;
    for (int i = 0; i < 301; ++i)
        families += family;
    QString expected;
    for (int i = 0; i < 300; ++i)
        expected += family;
    EXPECT_EQ(cleanSnippet(families, 300), expected);
    // 300 families are within the limit although they are 3300 UTF-16 units.
    EXPECT_EQ(cleanSnippet(expected, 300), expected);
    // Counting characters, the "." is the 200th: its candidate is long enough.
    QString mixed = family + QString(198, 'a') + "." + QString(200, 'b');
    EXPECT_EQ(cleanSnippet(mixed, 300), family + QString(198, 'a') + ".");
}

TEST(ConversationTitle, TakesTheFirstLineOfTheFirstQuestion)
{
    auto user = [](const QString& text) { return ChatMessage{"u", MessageRole::user, text, std::nullopt, {}}; };
    auto assistant = [](const QString& text) {
        return ChatMessage{"a", MessageRole::assistant, text, std::nullopt, {}};
    };
    EXPECT_EQ(conversationTitle({user("  \n  Plan the offsite\nwith budget")}), "Plan the offsite");
    EXPECT_EQ(conversationTitle({assistant("Hello"), user("Second"), user("Third")}), "Second");
    EXPECT_EQ(conversationTitle({assistant("Only me")}), "New Chat");
    EXPECT_EQ(conversationTitle({}), "New Chat");
    EXPECT_EQ(conversationTitle({user(" \n\t ")}), "New Chat");
    EXPECT_EQ(conversationTitle({user("Trailing spaces  \nnext")}), "Trailing spaces  ");
    // A carriage return and line feed is one character, not a line feed: the line goes on.
    EXPECT_EQ(conversationTitle({user("a\r\nb\nc")}), "a\r\nb");
    EXPECT_EQ(conversationTitle({user(QStringLiteral(u" \u0323Plan \u0323"))}), "Plan");

    const QString sixty(60, 'x');
    EXPECT_EQ(conversationTitle({user(sixty)}), sixty);
    const QString sixtyOne = QString(57, 'y') + "zzzz";
    EXPECT_EQ(conversationTitle({user(sixtyOne)}), QString(57, 'y') + QChar(0x2026));

    QString familyLine;
    for (int i = 0; i < 60; ++i)
        familyLine += family;
    EXPECT_EQ(conversationTitle({user(familyLine)}), familyLine) << "sixty characters, whatever their size";
    const QString longer = familyLine + "!";
    QString cut;
    for (int i = 0; i < 57; ++i)
        cut += family;
    EXPECT_EQ(conversationTitle({user(longer)}), cut + QChar(0x2026));
}

} // namespace
} // namespace pellora
