/*
 * Carries one structured question from prompt to decoded object: format, generate on the engine,
 * check, decode, and only then record the exchange. The order is the rule to keep, as every throw
 * here comes before setHistory and postprocess, so a failed reply leaves the conversation as it
 * was.
 */
#include "llm/json/StructuredReply.h"

#include "llm/json/ConstrainedGeneration.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>

namespace pellora {

namespace {

// The model's output and the schema may hold the user's own text: they are written out only when
// this category is switched on.
Q_LOGGING_CATEGORY(lcStructuredOutput, "pellora.llm.structuredoutput", QtInfoMsg)

void logDecodingFailure(const QString& text, const QByteArray& bytes, const QString& error, const QString& schema)
{
    qCDebug(lcStructuredOutput).noquote() << "JSON Decoding failed:";
    qCDebug(lcStructuredOutput).noquote() << QStringLiteral("Raw output: '%1'").arg(text);
    qCDebug(lcStructuredOutput).noquote() << QStringLiteral("JSON data: '%1'").arg(QString::fromUtf8(bytes));
    qCDebug(lcStructuredOutput).noquote() << QStringLiteral("Error: %1").arg(error);
    qCDebug(lcStructuredOutput).noquote() << QStringLiteral("Schema: %1").arg(schema);
}

} // namespace

QString structuredPrompt(const QString& question, const QString& jsonSchema)
{
    return question + QStringLiteral("\n\nGenerate a JSON response that:\nMatches this exact schema: ") + jsonSchema
        + QStringLiteral("\nReturn only the JSON object, no other text.");
}

QString respondWithJson(LLM& llm, const QString& question, const QString& jsonSchema, ThinkingMode thinking,
                        const JsonObjectDecoder& decoder)
{
    const QString prompt = structuredPrompt(question, jsonSchema);
    // A conversation without a preprocess sends the prompt unformatted and without its history.
    const LLM::Preprocess preprocess = llm.preprocess();
    const QString formatted = preprocess ? preprocess(prompt, llm.history(), thinking) : prompt;

    // The job owns copies of its texts. get() blocks until it has run and rethrows whatever it
    // threw.
    const QString text = llm.core()
                             ->submit([formatted, jsonSchema, thinking](LLMCore& core) {
                                 return generateWithConstraints(core, formatted, jsonSchema, thinking);
                             })
                             .get();

    // Checked before toUtf8(), which would silently replace a lone surrogate and hide the damage.
    if (!QStringView(text).isValidUtf16())
        throw StructuredOutputFailure(StructuredOutputError::invalidJSON);
    const QByteArray bytes = text.toUtf8();

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    QString error;
    bool decoded = false;
    if (parseError.error != QJsonParseError::NoError)
        error = parseError.errorString();
    else if (!document.isObject())
        error = QStringLiteral("Expected a JSON object.");
    else
        decoded = decoder(document.object(), &error);
    if (!decoded) {
        // A decoder may refuse without filling in the error, as the one in respond() does.
        if (error.isEmpty())
            error = QStringLiteral("The data does not match the requested type.");
        logDecodingFailure(text, bytes, error, jsonSchema);
        throw StructuredOutputFailure(StructuredOutputError::decodingFailed);
    }

    History history = llm.history();
    // The history keeps the formatted prompt, not the bare question.
    history.push_back({Role::user, formatted});
    history.push_back({Role::bot, text});
    // Drops the oldest exchange only: with a limit of 4, a history of 4 grows to 6 and shrinks
    // back to 4.
    if (int64_t(history.size()) > llm.historyLimit())
        history.erase(history.begin(), history.begin() + std::min<std::ptrdiff_t>(2, std::ptrdiff_t(history.size())));
    llm.setHistory(std::move(history));

    if (const LLM::Postprocess postprocess = llm.postprocess())
        postprocess(text);
    return text;
}

} // namespace pellora
