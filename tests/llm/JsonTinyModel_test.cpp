// JSON-constrained answers of a real llama.cpp model (tiny, random weights): whatever the model
// wants to write, every answer is JSON of the requested shape within the value limits, and
// decodes into the requested type.
#include "llm/LLM.h"
#include "llm/LLMError.h"
#include "llm/LlamaEngineBackend.h"
#include "llm/json/ConstrainedGeneration.h"
#include "llm/json/StructuredReply.h"
#include "support/Deadline.h"
#include "support/TestEnvironment.h"
#include "support/TinyModels.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>

namespace pellora {
namespace {

// Both every-seed tests run seeds 1 to 30, and the seed goes into the failure trace, so a bad
// answer can be produced again from its number.
constexpr int kSeeds = 30;

// A recipe: every member required; a nested object, an enum, an integer, a number, a boolean
// and an array.
struct Recipe {
    // There is no "ordered_keys" here, unlike in Survey. The schema also serves the two failure
    // tests at the end, so a change to it changes what they ask for.
    static QString jsonSchema()
    {
        return QStringLiteral(R"({
            "properties": {
                "title": {"type": "string"},
                "course": {"enum": ["starter", "main", "dessert"]},
                "servings": {"type": "integer"},
                "rating": {"type": "number"},
                "vegetarian": {"type": "boolean"},
                "steps": {"type": "array", "items": {"type": "integer"}},
                "author": {"type": "object",
                           "properties": {"name": {"type": "string"}, "age": {"type": "integer"},
                                          "verified": {"type": "boolean"}},
                           "required": ["name", "age", "verified"]}
            },
            "required": ["title", "course", "servings", "rating", "vegetarian", "steps", "author"]
        })");
    }
    // Checks only the kind of each member. Whether "course" is one of its three values and whether
    // "steps" holds whole numbers is left to expectFits().
    static std::optional<Recipe> fromJson(const QJsonObject& json)
    {
        // toObject() gives an empty object when "author" is absent or of another kind, so the
        // three author checks below then fail without a test of their own.
        const QJsonObject author = json.value(QLatin1String("author")).toObject();
        const bool fits = json.value(QLatin1String("title")).isString()
            && json.value(QLatin1String("course")).isString() && json.value(QLatin1String("servings")).isDouble()
            && json.value(QLatin1String("rating")).isDouble() && json.value(QLatin1String("vegetarian")).isBool()
            && json.value(QLatin1String("steps")).isArray() && author.value(QLatin1String("name")).isString()
            && author.value(QLatin1String("age")).isDouble() && author.value(QLatin1String("verified")).isBool();
        if (!fits)
            return std::nullopt;
        return Recipe{json};
    }
    QJsonObject toJson() const { return json; }

    // The object is kept as it was decoded, so toJson() can be compared with a second parse of the
    // raw answer.
    QJsonObject json;
};

// A survey: members in a given order, most of them optional (null allowed); arrays of booleans,
// enumerated texts and objects.
struct Survey {
    // "low" is the beginning of "lower" and "lowest", so those values can only be told apart after
    // their shared letters. "ordered_keys" starts with "meta" although "properties" starts with
    // "level", and "meta" requires "depth" before "note", again against the order of its
    // properties.
    static QString jsonSchema()
    {
        return QStringLiteral(R"({
            "properties": {
                "level": {"enum": ["low", "lower", "lowest"]},
                "count": {"type": "integer"},
                "ratio": {"type": "number"},
                "flags": {"type": "array", "items": {"type": "boolean"}},
                "tags": {"type": "array", "items": {"type": "string", "enum": ["red", "green", "blue"]}},
                "points": {"type": "array", "items": {"type": "object",
                           "properties": {"x": {"type": "number"}, "label": {"enum": ["a", "b"]}},
                           "required": ["x", "label"]}},
                "meta": {"type": "object",
                         "properties": {"note": {"type": "string"}, "depth": {"type": "integer"}},
                         "required": ["depth", "note"]},
                "done": {"type": "boolean"}
            },
            "ordered_keys": ["meta", "level", "count", "ratio", "flags", "tags", "points", "done"],
            "required": ["meta", "level"]
        })");
    }
    // Only the two required members are checked, because any of the other six may be null.
    static std::optional<Survey> fromJson(const QJsonObject& json)
    {
        if (!json.value(QLatin1String("meta")).isObject() || !json.value(QLatin1String("level")).isString())
            return std::nullopt;
        return Survey{json};
    }
    QJsonObject toJson() const { return json; }

    QJsonObject json;
};

// Checks a value against its property schema and the value limits; `nullable` for optional
// top-level members.
void expectFits(const QJsonValue& value, const QJsonObject& schema, const QString& path, bool nullable)
{
    // The traces of nested calls add up, so a failure deep in an answer shows its path, for
    // example ".points", ".points[0]" and ".points[0].x".
    SCOPED_TRACE(path.toStdString());
    if (nullable && value.isNull())
        return;
    // This comes before the type: "course" has an enum and no type, and the "tags" items have
    // both, where the type alone would accept any text.
    if (schema.contains(QLatin1String("enum"))) {
        const QJsonArray values = schema.value(QLatin1String("enum")).toArray();
        EXPECT_TRUE(values.contains(value)) << "not one of the values";
        return;
    }
    const QString type = schema.value(QLatin1String("type")).toString();
    if (type == QLatin1String("string")) {
        // A failed ASSERT leaves only this call, so the caller goes on with the next member or
        // element. It also needs the function to return void.
        ASSERT_TRUE(value.isString());
        // The value is already decoded here, so an escaped line break in the raw JSON is refused
        // just like the character itself.
        static const QRegularExpression refused(QStringLiteral("[\"\\\\\\t\\n\\r]"));
        EXPECT_FALSE(value.toString().contains(refused)) << value.toString().toStdString();
    } else if (type == QLatin1String("integer")) {
        ASSERT_TRUE(value.isDouble());
        const double number = value.toDouble();
        // Numbers arrive as doubles, so a whole number is one that floor() leaves unchanged. "-0"
        // passes too.
        EXPECT_EQ(number, std::floor(number));
        // At most 19 characters, the minus sign included.
        EXPECT_LT(std::fabs(number), number < 0 ? 1e18 : 1e19);
    } else if (type == QLatin1String("number")) {
        EXPECT_TRUE(value.isDouble());
    } else if (type == QLatin1String("boolean")) {
        EXPECT_TRUE(value.isBool());
    } else if (type == QLatin1String("array")) {
        ASSERT_TRUE(value.isArray());
        const QJsonArray elements = value.toArray();
        // Each array in the two schemas describes its items, so an empty one is an error here.
        EXPECT_GE(elements.size(), 1);
        EXPECT_LE(elements.size(), 5);
        const QJsonObject items = schema.value(QLatin1String("items")).toObject();
        for (qsizetype i = 0; i < elements.size(); ++i)
            expectFits(elements.at(i), items, path + QStringLiteral("[%1]").arg(i), false);
    } else if (type == QLatin1String("object")) {
        ASSERT_TRUE(value.isObject());
        const QJsonObject object = value.toObject();
        const QJsonObject properties = schema.value(QLatin1String("properties")).toObject();
        const QJsonArray requiredNames = schema.value(QLatin1String("required")).toArray();
        QStringList required;
        for (const QJsonValue& name : requiredNames)
            required.append(name.toString());
        // Only the outermost call has an empty path, since each recursive call appends ".key" or
        // "[i]".
        const bool topLevel = path.isEmpty();
        if (!topLevel) {
            // QJsonObject::keys() is sorted, so the required names are sorted as well and the
            // comparison does not depend on the order in the schema.
            QStringList keys = object.keys();
            required.sort();
            EXPECT_EQ(keys, required) << "a nested object holds exactly its required members";
        }
        // A required top-level member that is missing goes unnoticed in this loop; fromJson() has
        // refused such an answer before.
        for (const QString& key : object.keys()) {
            EXPECT_TRUE(properties.contains(key)) << key.toStdString();
            expectFits(object.value(key), properties.value(key).toObject(), path + QLatin1Char('.') + key,
                       topLevel && !required.contains(key));
        }
    }
}

// Every number written is at most 32 characters long, plus a completing zero.
void expectShortNumbers(const QString& json)
{
    // The lookbehind stops a match from starting in the middle of a number or word, so each number
    // is measured once and from its minus sign on.
    static const QRegularExpression number(QStringLiteral("(?<![\\w\"])-?\\d[\\d.]*"));
    bool inString = false;
    QString outside;
    for (qsizetype i = 0; i < json.size(); ++i) {
        // Text inside strings is replaced by spaces so that its digits are not taken for numbers.
        // The switch happens before the character is copied: "a1":5 becomes three spaces followed
        // by ":5 with the closing quote kept.
        if (json[i] == u'"' && (i == 0 || json[i - 1] != u'\\'))
            inString = !inString;
        outside += inString ? QChar(u' ') : json[i];
    }
    auto matches = number.globalMatch(outside);
    while (matches.hasNext())
        EXPECT_LE(matches.next().capturedLength(), 33);
}

// Writes one tiny model file for the whole suite and lets each test load its own engine from it.
// The static folder and path are therefore shared and must be set before makeEngine() runs.
class JsonTinyModelTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Called before any model is loaded, so that loading does not fill the test output.
        installQuietGgmlLogging();
        s_folder = new test::TemporaryFolder;
        s_modelPath = s_folder->filePath("tiny.gguf");
        test::TinyLlamaOptions options;
        options.contextLength = 1024;
        ASSERT_TRUE(test::writeTinyLlamaModel(s_modelPath, options));
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        // Repeated runs in one process set the suite up again, so no pointer to the deleted folder
        // may stay behind.
        s_folder = nullptr;
    }

    // A smaller contextSize makes the engine run out of positions early. The default equals the
    // context length written into the model.
    static std::shared_ptr<LLMCore> makeEngine(int32_t contextSize = 1024)
    {
        const QByteArray path = QFile::encodeName(s_modelPath);
        // The engine is given a function that loads the model, not a loaded model. It captures the
        // path and size by value, so it does not depend on this call still running.
        return LLMCore::create(
            [path, contextSize] {
                LlamaModelHandle model = loadLlamaModel(path);
                if (!model)
                    throw LLMFailure(LLMError::modelLoadFailed);
                // Two threads: the test machine is shared, and oversubscribed threads spin.
                return makeLlamaEngineBackend(std::move(model), contextSize, 2);
            },
            SamplingSettings{});
    }

    // Asks for one answer per seed and checks it in steps: it decodes into T, its raw text parses,
    // and the parsed object fits T's schema. An engine error, a decoding failure or unparsable
    // JSON ends the test at that seed; the other checks let the next seeds run.
    template <typename T>
    void answerEverySeed()
    {
        LLM llm(makeEngine(), std::nullopt, LLM::Options{});
        const QJsonObject schema = QJsonDocument::fromJson(T::jsonSchema().toUtf8()).object();
        for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
            SCOPED_TRACE(seed);
            // One LLM serves all the seeds, so it is reset and seeded again before each question.
            llm.reset();
            llm.setSeed(seed);
            // Declared outside the try block because the checks below it need the reply, and left
            // empty until respond() has delivered.
            std::optional<StructuredOutput<T>> reply;
            try {
                reply.emplace(test::await(respond<T>(llm, QStringLiteral("Describe a dinner."), ThinkingMode::none)));
            } catch (const LLMFailure& failure) {
                FAIL() << "engine error " << failure.what();
            } catch (const StructuredOutputFailure& failure) {
                FAIL() << "the JSON did not decode: " << failure.what();
            }
            const QString& json = reply->rawOutput;
            SCOPED_TRACE(json.toStdString());
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
            ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
            // The raw output must be the bare JSON, with no white space around it.
            EXPECT_EQ(json, json.trimmed());
            expectFits(document.object(), schema, QString(), false);
            expectShortNumbers(json);
            // The typed value and the raw text must describe the same object.
            EXPECT_EQ(reply->value.toJson(), document.object());
        }
    }

    static test::TemporaryFolder* s_folder;
    static QString s_modelPath;
};

test::TemporaryFolder* JsonTinyModelTest::s_folder = nullptr;
QString JsonTinyModelTest::s_modelPath;

TEST_F(JsonTinyModelTest, everySeedAnswersARecipe)
{
    answerEverySeed<Recipe>();
}

TEST_F(JsonTinyModelTest, everySeedAnswersASurvey)
{
    answerEverySeed<Survey>();
}

TEST_F(JsonTinyModelTest, aTypeThatDoesNotFitFailsWithDecodingFailed)
{
    // Asks for the Recipe schema, which makes "servings" a number, but accepts only a text there.
    // The JSON is therefore well formed and fromJson() still returns nothing.
    struct Strict {
        static QString jsonSchema() { return Recipe::jsonSchema(); }
        static std::optional<Strict> fromJson(const QJsonObject& json)
        {
            if (!json.value(QLatin1String("servings")).isString())
                return std::nullopt;
            return Strict{};
        }
        QJsonObject toJson() const { return {}; }
    };
    LLM llm(makeEngine(), std::nullopt, LLM::Options{});
    try {
        test::await(respond<Strict>(llm, QStringLiteral("Describe a dinner."), ThinkingMode::none));
        FAIL() << "decoded";
    } catch (const StructuredOutputFailure& failure) {
        EXPECT_EQ(failure.error(), StructuredOutputError::decodingFailed);
    }
    // A turn whose answer could not be decoded must leave no trace in the history.
    EXPECT_TRUE(llm.history().empty());
}

TEST_F(JsonTinyModelTest, aContextTooSmallForTheAnswerFailsWithDecodingFailed)
{
    // A prompt that leaves a few positions free: the marks still to write do not fit.
    auto core = makeEngine(256);
    // The body runs on the engine and hands the error back as a value, so the comparison can be
    // made in the test itself. An empty result means nothing was thrown and fails that comparison.
    const auto failure = test::await(core->submit([](LLMCore& engine) -> std::optional<LLMError> {
        // Grows the prompt until it has at least 250 tokens, special ones included, which leaves
        // at most 6 of the 256 positions for the answer.
        QString prompt = QStringLiteral("a");
        while (engine.encode(prompt, true, true).size() < 250)
            prompt += QStringLiteral(" a");
        try {
            // Called directly and not through respond(), so the error seen is the engine's
            // LLMError, not the StructuredOutputError of the test above.
            generateWithConstraints(engine, prompt, Recipe::jsonSchema());
        } catch (const LLMFailure& e) {
            return e.error();
        }
        return std::nullopt;
    }));
    EXPECT_EQ(failure, LLMError::decodingFailed);
}

} // namespace
} // namespace pellora
