// Reading schemas, assembling the top-level object and the structured reply of the conversation
// object, over a scripted model whose logits the generators mask.
#include "JsonMaskingBackend.h"

#include "llm/LLM.h"
#include "llm/LLMError.h"
#include "llm/json/ConstrainedGeneration.h"
#include "llm/json/SchemaField.h"
#include "llm/json/StructuredReply.h"
#include "support/Deadline.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <mutex>

namespace pellora {
namespace {

using test::JsonMaskingBackend;
using test::Script;
using test::byte;
using test::bytes;
using test::operator+;

TEST(JsonSchema, fieldsInWritingOrderWithTheirTypes)
{
    // Of the thirteen properties seven survive. Dropped are arrays whose items are missing,
    // untyped or arrays themselves, the unknown type "date", the empty description and the one
    // that is no object. The required name "nowhere" has no property and is ignored.
    const auto fields = parseSchema(QStringLiteral(R"({
        "properties": {
            "b": {"type": "string"},
            "a": {"type": "integer", "enum": ["one", "two"]},
            "\u00e9": {"type": "boolean"},
            "Z": {"type": "number"},
            "o": {"type": "object", "properties": {}},
            "list": {"type": "array", "items": {"type": "string", "enum": ["x"]}},
            "ints": {"type": "array", "items": {"type": "integer"}},
            "nested": {"type": "array", "items": {"type": "array"}},
            "bare": {"type": "array"},
            "untyped": {"type": "array", "items": {}},
            "date": {"type": "date"},
            "none": {},
            "text": "string"
        },
        "required": ["b", "Z", "nowhere"]
    })"));
    ASSERT_TRUE(fields.has_value());
    const std::vector<SchemaField> expected = {
        {QStringLiteral("Z"), JSONFieldType::number(), true},
        {QStringLiteral("a"), JSONFieldType::string(QStringList{"one", "two"}), false},
        {QStringLiteral("b"), JSONFieldType::string(), true},
        {QStringLiteral("ints"), JSONFieldType::array(JSONFieldType::integer()), false},
        {QStringLiteral("list"), JSONFieldType::array(JSONFieldType::string(QStringList{"x"})), false},
        {QStringLiteral("o"), JSONFieldType::object(), false},
        {QStringLiteral("\u00e9"), JSONFieldType::boolean(), false},
    };
    EXPECT_EQ(*fields, expected);

    // "ordered_keys" both orders and selects: "gone" has no property and is skipped, and "b" is
    // left out because it is not listed.
    const auto ordered = parseSchema(QStringLiteral(R"({
        "properties": {"a": {"type": "string"}, "b": {"type": "string"}, "c": {"type": "string"}},
        "ordered_keys": ["c", "gone", "a"]
    })"));
    ASSERT_TRUE(ordered.has_value());
    ASSERT_EQ(ordered->size(), 2u);
    EXPECT_EQ((*ordered)[0].name, QStringLiteral("c"));
    EXPECT_EQ((*ordered)[1].name, QStringLiteral("a"));

    for (const char* unusable : {"", "not json", "[]", "{}", R"({"properties": []})", R"({"properties": 1})"})
        EXPECT_FALSE(parseSchema(QString::fromUtf8(unusable)).has_value()) << unusable;
    // An empty set of properties is a valid schema with no fields, unlike the texts above, which
    // give no result.
    EXPECT_EQ(parseSchema(QStringLiteral(R"({"properties": {}})")), std::vector<SchemaField>{});
}

TEST(JsonSchema, nestedFieldTypes)
{
    const auto typeOf = [](const char* json) { return JSONFieldType::of(QJsonDocument::fromJson(json).object()); };
    // An enum counts only if its values are all strings. With ["a", 1] it is ignored and "type"
    // decides.
    EXPECT_EQ(typeOf(R"({"enum": ["a"], "type": "integer"})"), JSONFieldType::string(QStringList{"a"}));
    EXPECT_EQ(typeOf(R"({"enum": ["a", 1], "type": "integer"})"), JSONFieldType::integer());
    EXPECT_EQ(typeOf(R"({"type": "number"})"), JSONFieldType::number());
    EXPECT_EQ(typeOf(R"({"type": "boolean"})"), JSONFieldType::boolean());
    EXPECT_EQ(typeOf(R"({"type": "object"})"), JSONFieldType::object());
    // Here an array without items falls back to a string, and so does an empty description,
    // whereas parseSchema drops such top-level properties.
    EXPECT_EQ(typeOf(R"({"type": "array"})"), JSONFieldType::string());
    EXPECT_EQ(typeOf(R"({})"), JSONFieldType::string());
    EXPECT_NE(JSONFieldType::array(JSONFieldType::integer()), JSONFieldType::array(JSONFieldType::number()));
}

class ConstrainedGenerationTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto made = std::make_unique<JsonMaskingBackend>(512);
        // The ids are kept so that a script can wish for a whole word as one token.
        null = made->addToken("null");
        yes = made->addToken("true");
        made->addToken("false");
        // Taken before the move, which leaves the unique_ptr empty. The engine owns the backend
        // from then on, so this pointer is good only as long as the engine lives.
        backend = made.get();
        engine = test::makeScriptedEngine(std::move(made));
    }

    // Runs a constrained generation with the script as the model's wishes; the failure, if any.
    std::optional<LLMError> generate(const QString& prompt, const QString& schema, const Script& script, QString* json)
    {
        // The closure runs on the engine and captures the caller's variables by reference, which
        // works because onEngine returns its result only after the closure has finished. The
        // script is replaced, not extended, so wishes left from an earlier call do not leak in.
        // When generation throws, *json keeps its former value.
        return engine.onEngine([&](LLMCore& core, test::ScriptedBackend&) -> std::optional<LLMError> {
            backend->script.assign(script.begin(), script.end());
            try {
                *json = generateWithConstraints(core, prompt, schema, ThinkingMode::none);
            } catch (const LLMFailure& failure) {
                return failure.error();
            }
            return std::nullopt;
        });
    }

    test::ScriptedEngine engine;
    JsonMaskingBackend* backend = nullptr;
    Token null = 0, yes = 0;
};

TEST_F(ConstrainedGenerationTest, writesTheMembersInOrderAndOptionalOnesMayBeNull)
{
    QString json;
    // Two of the four members are required; the other two may be written as null. The members are
    // generated in sorted order: count, done, say "hi", title.
    const QString schema = QStringLiteral(R"({
        "properties": {
            "title": {"type": "string"},
            "count": {"type": "integer"},
            "done": {"type": "boolean"},
            "say \"hi\"": {"type": "string"}
        },
        "required": ["title", "count"]
    })");
    // count (required): the wish for null is passed over; done: null; say "hi": a value after
    // the discarded decision; title: a value.
    const Script script = Script{null} + bytes("12}") + Script{null} + Script{byte('"')} + bytes("ok\"")
        + bytes("Tea\"");
    // The script holds only decisions and values. Keys, colons, commas and braces are added by the
    // generator: the "}" after "12" merely ends the number, and the object goes on with "done".
    ASSERT_EQ(generate(QStringLiteral("Q"), schema, script, &json), std::nullopt);
    EXPECT_EQ(json, QStringLiteral("{\"count\":12,\"done\":null,\"say \\\"hi\\\"\":\"ok\",\"title\":\"Tea\"}"));
    // Reading the text back shows that the quotes in the member's name were escaped correctly.
    const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
    EXPECT_EQ(object.value(QStringLiteral("say \"hi\"")).toString(), QStringLiteral("ok"));

    const std::vector<Token> accepted =
        engine.onEngine([](LLMCore& core, test::ScriptedBackend&) { return core.getLastGeneratedTokens(); });
    std::vector<Token> decoded = backend->decodedTokens();
    decoded.erase(decoded.begin(), decoded.begin() + 2); // the start token and "Q"
    // Everything that entered the context after the prompt is also reported as generated, the
    // fixed parts of the object included.
    EXPECT_EQ(accepted, decoded);
    // One reset for the whole object, not one for each member.
    EXPECT_EQ(backend->samplerResets, 1);
}

TEST_F(ConstrainedGenerationTest, emptyPropertiesGiveTheEmptyObject)
{
    QString json;
    // The script can be empty, because an object without members leaves nothing for the model to
    // choose.
    ASSERT_EQ(generate(QStringLiteral("Q"), QStringLiteral(R"({"properties": {}})"), {}, &json), std::nullopt);
    EXPECT_EQ(json, QStringLiteral("{}"));
}

TEST_F(ConstrainedGenerationTest, refusedPromptOrSchema)
{
    QString json = QStringLiteral("untouched");
    const QString schema = QStringLiteral(R"({"properties": {"a": {"type": "string"}}})");
    EXPECT_EQ(generate(QString(), schema, {}, &json), LLMError::contextCreationFailed);
    // 600 characters do not fit the backend, which was made with 512.
    EXPECT_EQ(generate(QString(600, u'x'), schema, {}, &json), LLMError::contextCreationFailed);
    // Remembered so that the check below measures only this call: the start token and "Q" make the
    // two added tokens.
    const int32_t before = engine.core->currentTokenCount();
    EXPECT_EQ(generate(QStringLiteral("Q"), QStringLiteral(R"({"type": "object"})"), {}, &json),
              LLMError::contextCreationFailed);
    // The prompt had entered the context before the schema was read.
    EXPECT_EQ(engine.core->currentTokenCount(), before + 2);
    // Holds for all three refusals.
    EXPECT_EQ(json, QStringLiteral("untouched"));
}

// A record of the structured replies below.
struct Mood {
    QString mood;
    qint64 level = 0;

    static QString jsonSchema()
    {
        // "mood" has no type; its list of strings alone makes it a string limited to two values.
        return QStringLiteral(R"({"properties": {"mood": {"enum": ["calm", "busy"]}, "level": {"type": "integer"}},
                                  "required": ["mood", "level"]})");
    }
    static std::optional<Mood> fromJson(const QJsonObject& json)
    {
        // JSON numbers are doubles to Qt, so an integer is recognised by isDouble. The conversion
        // to qint64 goes through a double and is exact up to 2^53.
        if (!json.value(QLatin1String("mood")).isString() || !json.value(QLatin1String("level")).isDouble())
            return std::nullopt;
        return Mood{json.value(QLatin1String("mood")).toString(), qint64(json.value(QLatin1String("level")).toDouble())};
    }
    QJsonObject toJson() const { return {{QStringLiteral("mood"), mood}, {QStringLiteral("level"), level}}; }
};
// Stops the build, instead of a test, if the record no longer meets what respond needs.
static_assert(Generatable<Mood>);

// The same schema, read as a type that wants the level as text: it never decodes.
struct TextLevel {
    QString level;
    static QString jsonSchema() { return Mood::jsonSchema(); }
    static std::optional<TextLevel> fromJson(const QJsonObject& json)
    {
        // The shared schema makes the model write a number here, so this check fails on each
        // generated reply.
        if (!json.value(QLatin1String("level")).isString())
            return std::nullopt;
        return TextLevel{json.value(QLatin1String("level")).toString()};
    }
    QJsonObject toJson() const { return {{QStringLiteral("level"), level}}; }
};

// Collects the messages of one logging category from any thread.
class CategoryMessages {
public:
    // Qt takes a plain function pointer as its handler, which cannot carry an object, so the
    // instance is reached through a static pointer. Only one may exist at a time: a second would
    // replace the first as the receiver.
    explicit CategoryMessages(const char* category) : m_category(category)
    {
        // Set before the handler is installed, so that the first message already finds its
        // receiver.
        s_current = this;
        m_previous = qInstallMessageHandler(&CategoryMessages::handle);
    }
    ~CategoryMessages()
    {
        // The former handler returns first; the pointer is cleared only after new messages have
        // stopped coming here.
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    std::vector<QString> messages() const
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        CategoryMessages* self = s_current;
        // Messages of other categories are dropped while this object exists; they are not passed
        // on to the former handler.
        if (self && context.category && QByteArray(context.category) == self->m_category) {
            std::lock_guard lock(self->m_mutex);
            self->m_messages.push_back(message);
        }
    }

    static inline CategoryMessages* s_current = nullptr;
    QByteArray m_category;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    std::vector<QString> m_messages;
};

TEST_F(ConstrainedGenerationTest, structuredReplyDecodesAndKeepsTheExchange)
{
    LLM::Options options;
    // The history is filled to this limit below, so the new exchange has to push the old one out.
    options.historyLimit = 2;
    LLM llm(engine.core, std::nullopt, options);
    llm.setHistory({{Role::user, QStringLiteral("old")}, {Role::bot, QStringLiteral("reply")}});
    llm.setPreprocess([](const QString& input, const History& history, ThinkingMode) {
        // Puts the number of entries seen into the prompt: "[2]" later shows that the old exchange
        // was still there when the prompt was built.
        return QStringLiteral("[%1]").arg(history.size()) + input;
    });
    std::vector<QString> postprocessed;
    llm.setPostprocess([&](const QString& text) { postprocessed.push_back(text); });
    engine.onEngine([&](LLMCore&, test::ScriptedBackend&) {
        // "3" and "," write and end the level, which sorts before the mood; the rest spells one of
        // the two allowed words. No quotes are scripted, as the generator adds them.
        backend->script.assign({byte('3'), byte(','), byte('b'), byte('u'), byte('s'), byte('y')});
    });

    const StructuredOutput<Mood> reply = test::await(respond<Mood>(llm, QStringLiteral("How?"), ThinkingMode::none));
    EXPECT_EQ(reply.value.mood, QStringLiteral("busy"));
    EXPECT_EQ(reply.value.level, 3);
    EXPECT_EQ(reply.rawOutput, QStringLiteral("{\"level\":3,\"mood\":\"busy\"}"));
    // The preprocess step receives the question with the schema already attached, and the history
    // keeps that full text, not the bare "How?".
    const QString formatted = QStringLiteral("[2]") + structuredPrompt(QStringLiteral("How?"), Mood::jsonSchema());
    EXPECT_TRUE(formatted.contains(QStringLiteral("\n\nGenerate a JSON response that:\nMatches this exact schema: ")));
    // Over the limit of two entries, the oldest exchange goes.
    EXPECT_EQ(llm.history(), (History{{Role::user, formatted}, {Role::bot, reply.rawOutput}}));
    EXPECT_EQ(postprocessed, std::vector<QString>{reply.rawOutput});
}

TEST_F(ConstrainedGenerationTest, aReplyThatDoesNotFitTheTypeFailsQuietlyAndKeepsTheHistory)
{
    LLM llm(engine.core, std::nullopt, LLM::Options{});
    bool postprocessed = false;
    llm.setPostprocess([&](const QString&) { postprocessed = true; });
    // Gives the error of one attempt, or an empty value if the reply decoded. Only
    // StructuredOutputFailure is caught, so an engine error would end the test instead of passing
    // for a decoding error.
    const auto failureOf = [&] {
        // The context keeps every exchange; start each from an empty one.
        test::await(llm.core()->submit([](LLMCore& core) { core.resetSession(); }));
        try {
            test::await(respond<TextLevel>(llm, QStringLiteral("secret question"), ThinkingMode::none));
        } catch (const StructuredOutputFailure& failure) {
            return std::optional<StructuredOutputError>(failure.error());
        }
        return std::optional<StructuredOutputError>();
    };

    CategoryMessages log("pellora.llm.structuredoutput");
    EXPECT_EQ(failureOf(), StructuredOutputError::decodingFailed);
    // The model's output and the schema are written nowhere unless the category is switched on.
    EXPECT_TRUE(log.messages().empty());

    // Filter rules apply to the whole process, so they are cleared right after the call and before
    // any assertion that could leave the test early.
    QLoggingCategory::setFilterRules(QStringLiteral("pellora.llm.structuredoutput.debug=true"));
    EXPECT_EQ(failureOf(), StructuredOutputError::decodingFailed);
    QLoggingCategory::setFilterRules(QString());
    const std::vector<QString> lines = log.messages();
    // Has to stop the test on a mismatch, as the lines are read by index below. The first attempt
    // logged nothing, so all five come from the second.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], QStringLiteral("JSON Decoding failed:"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Raw output: '{\"level\":")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("JSON data: '{")));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("Error: ")));
    EXPECT_EQ(lines[4], QStringLiteral("Schema: ") + Mood::jsonSchema());

    // A reply that fails to decode leaves neither the question nor the raw output in the history,
    // and the postprocess step is not run.
    EXPECT_TRUE(llm.history().empty());
    EXPECT_FALSE(postprocessed);
}

TEST_F(ConstrainedGenerationTest, engineErrorsPassThroughTheStructuredReply)
{
    LLM llm(engine.core, std::nullopt, LLM::Options{});
    try {
        test::await(respond<Mood>(llm, QString(600, u'x'), ThinkingMode::none));
        FAIL() << "a prompt longer than the context was accepted";
    } catch (const LLMFailure& failure) {
        // The engine's error keeps its own type and is not wrapped in a StructuredOutputFailure,
        // so a caller of respond has to expect both.
        EXPECT_EQ(failure.error(), LLMError::contextCreationFailed);
    }
    EXPECT_TRUE(llm.history().empty());
}

} // namespace
} // namespace pellora
