// The JSON value generators over a scripted model whose logits row they mask: the script says what
// the model would like to write, the masks decide what it may.
#include "JsonMaskingBackend.h"

#include "llm/LLMError.h"
#include "llm/json/JsonValueGenerator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

namespace pellora {
namespace {

using test::JsonMaskingBackend;
using test::ScriptedEngine;
using test::Script;
using test::byte;
using test::bytes;
using test::operator+;

// Runs the JSON generators on a real LLMCore whose backend plays a script. A generator masks the
// logits, the backend passes over wishes that are masked, and the text the generator builds comes
// back as the result. The backend also records which tokens were open at each sample, so tests can
// check the masks as well as the output. A script that runs out counts as the model ending its
// answer.
class JsonValueGeneratorTest : public testing::Test {
protected:
    void SetUp() override { makeEngine(false); }

    // Tests that need another tokenizer or context size call this again. It replaces the engine,
    // the backend pointer and the token ids together, so none of the old ones may be kept.
    void makeEngine(bool spacePrefix, int32_t contextSize = 1024)
    {
        auto made = std::make_unique<JsonMaskingBackend>(contextSize);
        made->spacePrefix = spacePrefix;
        // The whole-word tokens are added before the engine takes the backend over, and their ids
        // are kept for use in scripts.
        low = made->addToken("low");
        er = made->addToken("er");
        yes = made->addToken("true");
        no = made->addToken("false");
        spaceWorld = made->addToken(" world");
        spacedQuote = made->addToken(" \"");
        // Taken before the move, which leaves `made` empty. The pointer is usable only as long as
        // the engine it was given to.
        backend = made.get();
        engine = test::makeScriptedEngine(std::move(made));
    }

    // Prefills a prompt, then runs the generator with the script as the model's wishes.
    QString generate(const Script& script, const std::function<void(JsonValueGenerator&)>& body)
    {
        return engine.onEngine([&](LLMCore& core, test::ScriptedBackend&) {
            EXPECT_TRUE(core.prefillPrompt(QStringLiteral("p")));
            // Assigning drops wishes an earlier run left unread, and clearing the record makes its
            // front() the first sample of this run.
            backend->script.assign(script.begin(), script.end());
            backend->openAtSample.clear();
            QString output;
            // The generator writes into `output` through a reference, so `output` is declared
            // first and outlives it.
            JsonValueGenerator generator(core, output);
            body(generator);
            return output;
        });
    }

    ScriptedEngine engine;
    JsonMaskingBackend* backend = nullptr;
    Token low = 0, er = 0, yes = 0, no = 0, spaceWorld = 0, spacedQuote = 0;
};

TEST_F(JsonValueGeneratorTest, stringCharacterRule)
{
    struct Case {
        // A text, not a single code unit: "e" with a combining accent and the emoji take two units
        // each but count as one character.
        const char16_t* character;
        bool allowed;
    };
    // Beyond ASCII, letters and number characters such as U+00BD and U+0663 pass, while the
    // no-break space, the dash, the currency sign and the emoji do not.
    const Case cases[] = {
        {u"a", true},       {u"Z", true},      {u"7", true},       {u" ", true},       {u"!", true},
        {u"~", true},       {u"\u00e9", true}, {u"\u0416", true},  {u"\u00bd", true},  {u"\u0663", true},
        {u"e\u0301", true}, {u"\"", false},    {u"\\", false},     {u"\t", false},     {u"\n", false},
        {u"\r\n", false},   {u"\u0001", false}, {u"\u00a0", false}, {u"\u2014", false}, {u"\u20ac", false},
        {u"\U0001F600", false},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.character);
        EXPECT_EQ(JsonTokenSets::isStringCharacter(text), c.allowed) << text.toStdString();
    }
    // One refused character spoils the whole text, and an empty text does not count as string
    // text.
    EXPECT_TRUE(JsonTokenSets::isStringText(u" the caf\u00e9"));
    EXPECT_FALSE(JsonTokenSets::isStringText(u"a\"b"));
    EXPECT_FALSE(JsonTokenSets::isStringText(u"line\n"));
    EXPECT_FALSE(JsonTokenSets::isStringText(u""));
}

TEST_F(JsonValueGeneratorTest, tokenSetsHoldStringTokensAndTheirLeadingWhitespaceOnes)
{
    const JsonTokenSets sets = engine.onEngine([](LLMCore& core, test::ScriptedBackend&) { return core.tokenSets(); });
    // Tokens that start with white space are in both sets, so a generator can take them away from
    // the string tokens where a space is not wanted.
    EXPECT_TRUE(sets.stringTokens.contains(byte('a')));
    EXPECT_TRUE(sets.stringTokens.contains(spaceWorld));
    EXPECT_TRUE(sets.leadingWhitespaceTokens.contains(spaceWorld));
    EXPECT_TRUE(sets.leadingWhitespaceTokens.contains(byte(' ')));
    EXPECT_FALSE(sets.leadingWhitespaceTokens.contains(byte('a')));
    for (char refused : {'"', '\\', '\t', '\n', '\r'})
        EXPECT_FALSE(sets.stringTokens.contains(byte(refused))) << int(refused);
    // The leading space does not help: the quote in this token would end the string without the
    // generator noticing.
    EXPECT_FALSE(sets.stringTokens.contains(spacedQuote));
    EXPECT_FALSE(sets.stringTokens.contains(test::ScriptedBackend::eos)); // no plain text
    EXPECT_FALSE(sets.stringTokens.contains(0xC3));                       // half a character
    // A mark maps to the single token that spells it, be it an added word or a plain byte.
    EXPECT_EQ(sets.exactMarks.at(QStringLiteral("true")), yes);
    EXPECT_EQ(sets.exactMarks.at(QStringLiteral("{")), byte('{'));
}

TEST_F(JsonValueGeneratorTest, freeStringKeepsToItsCharactersAndSpacing)
{
    // Wishes: a leading space, an early closing quote, then "Hi", two spaces, " world", "x", close.
    const QString output = generate(Script{byte(' '), byte('"'), byte('H'), byte('i'), byte(' '), byte(' '), spaceWorld,
                                           byte('x'), byte('"')},
                                    [](JsonValueGenerator& g) { g.generateString(std::nullopt); });
    // The first sample passes over the space and the quote and takes "H". After "Hi " the second
    // space and " world" are both closed, because the text already ends in a space, so "x" follows
    // and the last quote closes.
    EXPECT_EQ(output, QStringLiteral("\"Hi x\""));
    // Before content: no quote, no leading white space; never a backslash, tab or line break.
    const std::set<Token>& first = backend->openAtSample.front();
    EXPECT_FALSE(first.contains(byte('"')));
    EXPECT_FALSE(first.contains(byte(' ')));
    // The model may still end here, which gives an empty string.
    EXPECT_TRUE(first.contains(test::ScriptedBackend::eos));
    for (const auto& open : backend->openAtSample) {
        for (char refused : {'\\', '\t', '\n'})
            EXPECT_FALSE(open.contains(byte(refused)));
    }
}

TEST_F(JsonValueGeneratorTest, noSecondSpaceAfterASpace)
{
    // After "a " both the plain space and " world" are passed over, and "b" is the next token
    // written.
    const QString output = generate(Script{byte('a'), byte(' '), byte(' '), spaceWorld, byte('b'), byte('"')},
                                    [](JsonValueGenerator& g) { g.generateString(std::nullopt); });
    EXPECT_EQ(output, QStringLiteral("\"a b\""));
}

TEST_F(JsonValueGeneratorTest, stringLimits)
{
    struct Case {
        const char* name;
        Script script;
        QString expected;
    };
    // The letters alternate so that the rule on repeated tokens never applies and only the token
    // limit can end this string.
    Script alternating;
    for (int i = 0; i < 200; ++i)
        alternating.push_back(byte(i % 2 ? 'b' : 'a'));
    // Built from the constant, so the expected text follows a change of the limit.
    QString limited = QStringLiteral("\"");
    for (int i = 0; i < JsonValueGenerator::maxStringTokens; ++i)
        limited += QLatin1Char(i % 2 ? 'b' : 'a');
    limited += QLatin1Char('"');
    // In "xaaab" the third "a" is written and ends the string, so "b" is never asked for.
    const Case cases[] = {
        {"third copy in a row stops, and stays", bytes("xaaab"), QStringLiteral("\"xaaa\"")},
        {"end before content gives the empty string", Script{}, QStringLiteral("\"\"")},
        {"at most 128 tokens", alternating, limited},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(generate(c.script, [](JsonValueGenerator& g) { g.generateString(std::nullopt); }), c.expected)
            << c.name;
    }
}

TEST_F(JsonValueGeneratorTest, enumValuesAreToldApartTokenByToken)
{
    const QStringList values{QStringLiteral("low"), QStringLiteral("lower")};
    const auto run = [&](const Script& script) {
        return generate(script, [&](JsonValueGenerator& g) { g.generateString(values); });
    };
    // After "low" two ways are open, the quote that closes it and "er" that leads on to "lower";
    // the script picks the quote.
    EXPECT_EQ(run(Script{low, byte('"')}), QStringLiteral("\"low\""));
    // The script holds no closing quote, yet the finished value gets one.
    EXPECT_EQ(run(Script{low, er}), QStringLiteral("\"lower\""));
    // Only whole values may be closed: a quote before any value is passed over.
    EXPECT_EQ(run(Script{byte('"'), low, byte('"')}), QStringLiteral("\"low\""));
    // Looks at the run just above, as each run clears the record first.
    EXPECT_FALSE(backend->openAtSample.front().contains(byte('"')));
    // Asked to stop at once, the first value is finished rather than left empty.
    EXPECT_EQ(run(Script{test::ScriptedBackend::eos}), QStringLiteral("\"low\""));
    // Values needing escapes come out as JSON that reads back as the value.
    const QString quoted = generate(Script{}, [](JsonValueGenerator& g) {
        g.generateEnum({QStringLiteral("say \"hi\"\\")});
    });
    // Wrapped in an array because QJsonDocument does not parse a bare string.
    EXPECT_EQ(QJsonDocument::fromJson("[" + quoted.toUtf8() + "]").array().at(0).toString(),
              QStringLiteral("say \"hi\"\\"));
}

TEST_F(JsonValueGeneratorTest, integersAndNumbers)
{
    struct Case {
        const char* name;
        bool fraction;
        Script script;
        QString expected;
    };
    // A closed character is skipped and the value goes on, so "4.2" as an integer gives 42 and the
    // second point in "1.2.3" disappears. A terminator is open and ends the value, so "42,7" stops
    // at 42. The 19 characters include the minus sign, which leaves 18 digits.
    const Case cases[] = {
        {"zero ends the value", false, bytes("05"), QStringLiteral("0")},
        {"minus zero ends the value", false, bytes("-01"), QStringLiteral("-0")},
        {"lone minus becomes minus zero", false, bytes("-"), QStringLiteral("-0")},
        {"empty becomes zero", false, Script{}, QStringLiteral("0")},
        {"terminator ends the value unwritten", false, bytes("42,7"), QStringLiteral("42")},
        {"integers hold no point", false, bytes("4.2"), QStringLiteral("42")},
        {"at most 19 characters", false, bytes("-12345678901234567890123"), QStringLiteral("-123456789012345678")},
        {"trailing point completed", true, bytes("1."), QStringLiteral("1.0")},
        {"one point only", true, bytes("1.2.3"), QStringLiteral("1.23")},
        {"point after zero", true, bytes("-0.5"), QStringLiteral("-0.5")},
        {"at most 32 characters", true, bytes("1234567890123456789012345678901234567890"),
         QStringLiteral("12345678901234567890123456789012")},
    };
    for (const Case& c : cases) {
        const QString output = generate(c.script, [&](JsonValueGenerator& g) {
            if (c.fraction)
                g.generateNumber();
            else
                g.generateInteger();
        });
        EXPECT_EQ(output, c.expected) << c.name;
    }
}

TEST_F(JsonValueGeneratorTest, booleans)
{
    const auto run = [&](const Script& script) {
        return generate(script, [](JsonValueGenerator& g) { g.generateBoolean(); });
    };
    // "true" and "false" are single tokens here, so one sample decides.
    EXPECT_EQ(run(Script{yes}), QStringLiteral("true"));
    EXPECT_EQ(run(Script{byte('x'), no}), QStringLiteral("false"));
    EXPECT_EQ(run(Script{test::ScriptedBackend::eos}), QStringLiteral("false"));
    // Exactly three tokens are open: the two words and the end, which counts as false.
    EXPECT_EQ(backend->openAtSample.front(), (std::set<Token>{yes, no, test::ScriptedBackend::eos}));
}

TEST_F(JsonValueGeneratorTest, arraysHoldOneToFiveElements)
{
    const auto run = [&](const Script& script) {
        return generate(script, [](JsonValueGenerator& g) { g.generateArray(JSONFieldType::integer(), std::nullopt); });
    };
    // An integer ends on a comma or brace it does not write; the array then chooses its own mark.
    EXPECT_EQ(run(bytes("1,,2,]")), QStringLiteral("[1,2]"));
    // The brace ends the integer and the bracket then closes the array.
    EXPECT_EQ(run(bytes("1}]")), QStringLiteral("[1]"));
    // The script offers seven elements, and the array closes itself after the fifth.
    EXPECT_EQ(run(bytes("1,,1,,1,,1,,1,,1,,1")), QStringLiteral("[1,1,1,1,1]"));
    // The model ending at a separator closes the array instead of running two values together.
    EXPECT_EQ(run(bytes("7}") + Script{test::ScriptedBackend::eos} + bytes(",8")), QStringLiteral("[7]"));
}

TEST_F(JsonValueGeneratorTest, nestedValuesFollowTheirSchema)
{
    const QJsonObject schema = QJsonDocument::fromJson(R"({
        "properties": {
            "a": {"type": "integer"},
            "b": {"enum": ["low", "lower"]},
            "c": {"type": "boolean"},
            "d": {"type": "array"},
            "e": {"type": "date"},
            "f": {"type": "array", "items": {"type": "array"}},
            "g": "not a schema"
        },
        "required": ["b", "missing", "a", "d", "e", "f", "g"]
    })").object();
    // The script in the order it is used: "low" and its quote for "b", 3 and a comma that ends
    // "a", then the text "a", its quote and the closing bracket for "f". The members follow
    // "required", not "properties", and the inner array of "f" is written as a string.
    const QString output = generate(Script{low, byte('"')} + bytes("3,a\"") + bytes("]"),
                                    [&](JsonValueGenerator& g) { g.generateObject(schema); });
    // "c" is not required; "missing" and "g" have no schema object and leave no comma behind;
    // an unknown type is null, an array without items is empty, and arrays never nest.
    EXPECT_EQ(output, QStringLiteral("{\"b\":\"low\",\"a\":3,\"d\":[],\"e\":null,\"f\":[\"a\"]}"));
    EXPECT_FALSE(QJsonDocument::fromJson(output.toUtf8()).isNull());

    // Without a schema the object is empty and needs nothing from the model.
    EXPECT_EQ(generate(Script{}, [](JsonValueGenerator& g) { g.generateObject(std::nullopt); }), QStringLiteral("{}"));
}

TEST_F(JsonValueGeneratorTest, refusedSamplingEndsEveryValueAtOnce)
{
    const QString output = engine.onEngine([&](LLMCore& core, test::ScriptedBackend&) {
        EXPECT_TRUE(core.prefillPrompt(QStringLiteral("p")));
        // The stop comes after the prefill and before any value, so every generator must finish
        // without a sample.
        core.requestStop();
        backend->script.assign({byte('5'), byte('a')});
        QString text;
        JsonValueGenerator g(core, text);
        g.generateString(std::nullopt);
        g.generateInteger();
        g.generateNumber();
        g.generateBoolean();
        // "lower" is listed first, which shows that the fallback is the first value in the list
        // and not the shortest.
        g.generateEnum({QStringLiteral("lower"), QStringLiteral("low")});
        g.generateArray(JSONFieldType::string(), std::nullopt);
        return text;
    });
    // The six results stand next to each other: an empty string, two zeros, false, the first enum
    // value, and an array with one empty string.
    EXPECT_EQ(output, QStringLiteral("\"\"00false\"lower\"[\"\"]"));
    // The two wishes in the script were never used.
    EXPECT_TRUE(backend->sampled.empty());
}

TEST_F(JsonValueGeneratorTest, aFullContextFailsWithDecodingFailed)
{
    // Eight positions hold the short prompt but not the object's marks and member name as well.
    makeEngine(false, 8);
    const auto failure = engine.onEngine([&](LLMCore& core, test::ScriptedBackend&) -> std::optional<LLMError> {
        EXPECT_TRUE(core.prefillPrompt(QStringLiteral("p")));
        QString text;
        JsonValueGenerator g(core, text);
        try {
            g.generateObject(QJsonDocument::fromJson(R"({"properties": {"long": {"type": "string"}},
                                                        "required": ["long"]})")
                                 .object());
        } catch (const LLMFailure& e) {
            // When the failure arrives, the core must already refuse to go on.
            EXPECT_FALSE(core.shouldContinuePredicting());
            return e.error();
        }
        return std::nullopt;
    });
    EXPECT_EQ(failure, LLMError::decodingFailed);
}

TEST_F(JsonValueGeneratorTest, aTokenizerThatPrefixesASpaceStillWritesExactMarks)
{
    makeEngine(true);
    // The script's brace only ends the integer and is not written; the one in the output comes
    // from the last write().
    const QString output = generate(Script{low, byte('"'), byte('4'), byte('2'), byte('}')}, [](JsonValueGenerator& g) {
        g.write(QStringLiteral("{"));
        g.generateEnum({QStringLiteral("low")});
        g.write(QStringLiteral(","));
        g.generateInteger();
        g.write(QStringLiteral("}"));
    });
    // Every mark and the value are exact, without the space the tokenizer puts before a text.
    EXPECT_EQ(output, QStringLiteral("{\"low\",42}"));
}

} // namespace
} // namespace pellora
