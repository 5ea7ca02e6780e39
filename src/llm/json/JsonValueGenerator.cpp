/*
 * Writes JSON values token by token, letting the model choose only where the grammar leaves a
 * choice. generate and generateValue pick the method for a kind, and objects and arrays come back
 * to them for their members. Fixed text goes through write and choices through sample; what is to
 * be kept then passes through accept, which extends the context and the output together. A sampled
 * token counts for nothing until it is accepted, so a method can use one merely as a signal to
 * stop. Mark tokens and string sets are kept after their first use.
 */
#include "llm/json/JsonValueGenerator.h"

#include "llm/LLMError.h"
#include "llm/json/SchemaField.h"

#include <algorithm>

namespace pellora {

namespace {

const QString quoteMark = QStringLiteral("\"");

// Empty text counts as spaces only, too.
bool isSpacesOnly(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == u' '; });
}

void insertIf(TokenSet& set, const std::optional<Token>& token)
{
    if (token)
        set.insert(*token);
}

} // namespace

// The allowed sets of a free string, made once per generator.
struct JsonValueGenerator::StringSets {
    TokenSet beforeContent; // string tokens without those that begin with white space
    TokenSet afterSpace;    // the same, plus the closing quote mark
    TokenSet inContent;     // every string token, plus the closing quote mark
};

JsonValueGenerator::JsonValueGenerator(LLMCore& core, QString& output) : m_core(core), m_output(output) {}

QString JsonValueGenerator::escaped(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            result += QLatin1String("\\\"");
            break;
        case u'\\':
            result += QLatin1String("\\\\");
            break;
        case u'\n':
            result += QLatin1String("\\n");
            break;
        case u'\r':
            result += QLatin1String("\\r");
            break;
        case u'\t':
            result += QLatin1String("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                result += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                result += c;
        }
    }
    return result;
}

// The bytes are joined before decoding because one character may be spread over several tokens.
// Bytes left incomplete at the end are missing from the result, so a comparison with the wanted
// text then fails. The local accumulator keeps such trials away from the real output.
QString JsonValueGenerator::textOf(const std::vector<Token>& tokens)
{
    Utf8Accumulator pieces;
    QString text;
    for (Token token : tokens)
        text += pieces.append(m_core.tokenBytes(token, false));
    return text;
}

// Finds the single token that spells the mark exactly. The encoding is searched rather than taken
// whole, since a tokenizer may put another token, such as a space, in front. If that fails, the
// exactMarks table of the vocabulary is asked.
std::optional<Token> JsonValueGenerator::markToken(const QString& mark)
{
    if (const auto cached = m_markTokens.find(mark); cached != m_markTokens.end())
        return cached->second;
    std::optional<Token> found;
    try {
        for (Token token : m_core.encode(mark, false, false)) {
            if (m_core.decode(token, false) == mark) {
                found = token;
                break;
            }
        }
    } catch (const LLMFailure&) {
    }
    if (!found) {
        const auto& exact = m_core.tokenSets().exactMarks;
        if (const auto it = exact.find(mark); it != exact.end())
            found = it->second;
    }
    // A failed search is stored as well, so a mark without a token is not looked up again.
    m_markTokens.emplace(mark, found);
    return found;
}

// The result may cover only the beginning of the text when no single token spells it. It is fit
// for offering a choice; writing the text takes write.
std::optional<Token> JsonValueGenerator::firstToken(const QString& text)
{
    if (auto mark = markToken(text))
        return mark;
    try {
        const std::vector<Token> tokens = m_core.encode(text, false, false);
        if (!tokens.empty())
            return tokens.front();
    } catch (const LLMFailure&) {
    }
    return std::nullopt;
}

std::vector<Token> JsonValueGenerator::tokensWriting(const QString& text)
{
    const auto encodeOrNothing = [this](const QString& t) {
        try {
            return m_core.encode(t, false, false);
        } catch (const LLMFailure&) {
            return std::vector<Token>{};
        }
    };
    // The encoding is decoded again and compared, because a tokenizer may add to the text it is
    // given.
    std::vector<Token> plain = encodeOrNothing(text);
    if (textOf(plain) == text)
        return plain;
    // A tokenizer that puts a space in front of a text does so only at its very start: encode the
    // text behind a quote mark and leave out the tokens of that prefix.
    const std::vector<Token> behind = encodeOrNothing(quoteMark + text);
    // The quote mark takes up at least one token, so the search starts at 1 and drops tokens until
    // the rest spells the text exactly. If a token joins the quote mark with the start of the
    // text, no split matches and the plain encoding is used.
    for (size_t skip = 1; skip < behind.size(); ++skip) {
        std::vector<Token> rest(behind.begin() + static_cast<std::ptrdiff_t>(skip), behind.end());
        if (textOf(rest) == text)
            return rest;
    }
    return plain;
}

void JsonValueGenerator::write(const QString& text)
{
    if (text.isEmpty())
        return;
    // A mark with a token of its own is written with that token, the same one that the allowed
    // sets offer to the model.
    if (const auto mark = markToken(text)) {
        accept(*mark);
        return;
    }
    const std::vector<Token> tokens = tokensWriting(text);
    // Going on without any token would silently leave a gap in the JSON, so the generation fails
    // instead.
    if (tokens.empty())
        throw LLMFailure(LLMError::tokenizationFailed);
    for (Token token : tokens)
        accept(token);
}

void JsonValueGenerator::accept(Token token)
{
    m_core.acceptAndDecode(token, m_pieces, m_output);
}

// Picks a token without writing it. The result is either in the allowed set or the end token,
// which can come back without having been allowed, so callers must handle it.
Token JsonValueGenerator::sample(const TokenSet& allowed)
{
    const Token end = m_core.endToken();
    const Token token = m_core.sampleFromAllowedTokens(allowed);
    // Only possible when the backend had no logits to mask: such a token could break the JSON.
    if (token != end && !allowed.contains(token))
        return end;
    return token;
}

const JsonValueGenerator::StringSets& JsonValueGenerator::stringSets()
{
    if (!m_stringSets) {
        const JsonTokenSets& sets = m_core.tokenSets();
        auto made = std::make_shared<StringSets>();
        for (Token token : sets.stringTokens) {
            if (!sets.leadingWhitespaceTokens.contains(token))
                made->beforeContent.insert(token);
        }
        // The copy is taken before the quote mark is inserted, so beforeContent stays without it
        // and a string cannot be closed before it has content.
        made->afterSpace = made->beforeContent;
        made->inContent = sets.stringTokens;
        insertIf(made->afterSpace, markToken(quoteMark));
        insertIf(made->inContent, markToken(quoteMark));
        m_stringSets = std::move(made);
    }
    return *m_stringSets;
}

// An empty list of values is treated like none and gives a free string, since generateEnum needs
// at least one candidate.
void JsonValueGenerator::generateString(const std::optional<QStringList>& values)
{
    if (values && !values->isEmpty()) {
        generateEnum(*values);
        return;
    }
    write(quoteMark);
    const StringSets& sets = stringSets();
    const Token end = m_core.endToken();
    const std::optional<Token> quote = markToken(quoteMark);
    std::vector<Token> chosen;
    bool contentStarted = false;
    while (chosen.size() < size_t(maxStringTokens)) {
        // The first token may neither begin with white space nor close the string. After a space,
        // another token with leading white space is held back, which prevents runs of spaces;
        // otherwise any string token or the closing quote will do.
        const TokenSet& allowed =
            !contentStarted ? sets.beforeContent : (m_output.endsWith(u' ') ? sets.afterSpace : sets.inContent);
        const Token token = sample(allowed);
        // The sampled quote mark is not accepted here. The write after the loop closes the string
        // for every way out, so exactly one closing mark is written.
        if (token == end || (quote && token == *quote))
            break;
        accept(token);
        chosen.push_back(token);
        if (!contentStarted && !isSpacesOnly(m_core.decode(token, false)))
            contentStarted = true;
        const size_t n = chosen.size();
        // Three equal tokens in a row are taken as a loop of the model. For tokens 5, 7, 7, 7 all
        // four stay in the output and the string is closed after them.
        if (n >= 3 && chosen[n - 1] == chosen[n - 2] && chosen[n - 2] == chosen[n - 3])
            break;
    }
    write(quoteMark);
}

// Follows all values at once and narrows them down by the tokens chosen so far. If "red" is the
// tokens re+d and "ready" is re+ady, the first step allows only re and the second d or ady.
// Choosing d leaves "red", which is then whole, so the quote mark becomes allowed.
void JsonValueGenerator::generateEnum(const QStringList& values)
{
    const Token end = m_core.endToken();
    const std::optional<Token> quote = markToken(quoteMark);
    write(quoteMark);
    std::vector<std::vector<Token>> candidates;
    // Values are escaped before they are split into tokens, so a quote mark inside a value cannot
    // end the string.
    for (const QString& value : values)
        candidates.push_back(tokensWriting(escaped(value)));

    std::vector<Token> prefix;
    while (!candidates.empty()) {
        TokenSet allowed;
        bool prefixIsWholeValue = false;
        for (const auto& candidate : candidates) {
            // The remaining candidates all begin with the prefix, so one that is not longer than
            // it is equal to it.
            if (candidate.size() > prefix.size())
                allowed.insert(candidate[prefix.size()]);
            else
                prefixIsWholeValue = true;
        }
        // Closing before the prefix spells a whole value would write a text outside the list.
        if (prefixIsWholeValue)
            insertIf(allowed, quote);
        const Token token = sample(allowed);
        // The accepted token is itself the closing quote mark, so returning here keeps the final
        // write from adding a second one.
        if (quote && token == *quote) {
            accept(token);
            return;
        }
        if (token == end) {
            // The model wants to stop: finish the first value that still fits, so that the text is
            // always one of the values.
            const auto& candidate = candidates.front();
            // Only the tokens after the prefix are missing; a candidate that is already whole adds
            // nothing.
            for (size_t i = prefix.size(); i < candidate.size(); ++i)
                accept(candidate[i]);
            break;
        }
        prefix.push_back(token);
        accept(token);
        // The token was the next one of some candidate, so at least one survives. The length is
        // checked first because std::equal reads as many elements of the candidate as the prefix
        // has.
        std::erase_if(candidates, [&](const std::vector<Token>& candidate) {
            return candidate.size() < prefix.size() || !std::equal(prefix.begin(), prefix.end(), candidate.begin());
        });
    }
    write(quoteMark);
}

// Writes a number one token at a time, with the text so far deciding what may follow. For -0.5 the
// minus allows only digits, "-0" only a point or a terminator, since JSON forbids further digits
// after a leading zero, and "-0." digits or a terminator. Without allowFraction the point is never
// offered.
void JsonValueGenerator::generateDigits(bool allowFraction)
{
    TokenSet digits;
    for (char digit = '0'; digit <= '9'; ++digit)
        insertIf(digits, markToken(QString(QLatin1Char(digit))));
    const std::optional<Token> zero = markToken(QStringLiteral("0"));
    // Zero is indispensable because it completes a number that stops too early.
    if (digits.empty() || !zero)
        throw LLMFailure(LLMError::tokenizationFailed);
    const std::optional<Token> minus = markToken(QStringLiteral("-"));
    const std::optional<Token> dot = allowFraction ? markToken(QStringLiteral(".")) : std::nullopt;
    // These marks only tell that the model is done with the number. They are not accepted, as the
    // enclosing object or array writes or samples its own mark next.
    TokenSet terminators;
    insertIf(terminators, markToken(QStringLiteral(",")));
    insertIf(terminators, markToken(QStringLiteral("}")));

    const Token end = m_core.endToken();
    const qsizetype limit = allowFraction ? maxNumberCharacters : maxIntegerCharacters;
    QString value;
    while (value.size() < limit) {
        TokenSet allowed;
        const bool hasDot = value.contains(u'.');
        if (value.isEmpty()) {
            allowed = digits;
            insertIf(allowed, minus);
        } else if (value == QLatin1String("-")) {
            allowed = digits;
        } else if (value == QLatin1String("0") || value == QLatin1String("-0")) {
            allowed = terminators;
            insertIf(allowed, dot);
        } else {
            allowed = digits;
            allowed.insert(terminators.begin(), terminators.end());
            if (!hasDot)
                insertIf(allowed, dot);
        }
        const Token token = sample(allowed);
        if (token == end || terminators.contains(token))
            break;
        if (dot && token == *dot && hasDot)
            break;
        accept(token);
        value += m_core.decode(token, false);
    }
    // When the model stops at once, the value becomes 0; after a lone minus it becomes -0, which
    // is valid JSON.
    if (value.isEmpty() || value == QLatin1String("-")) {
        accept(*zero);
        value += u'0';
    }
    // JSON needs a digit after the point, so "3." is completed to "3.0".
    if (allowFraction && value.endsWith(u'.'))
        accept(*zero);
}

void JsonValueGenerator::generateInteger()
{
    generateDigits(false);
}

void JsonValueGenerator::generateNumber()
{
    generateDigits(true);
}

// Samples between the first tokens of the two literals, then makes sure that the chosen literal is
// written in full. If the model wants to stop, the value is false.
void JsonValueGenerator::generateBoolean()
{
    const std::optional<Token> yes = firstToken(QStringLiteral("true"));
    const std::optional<Token> no = firstToken(QStringLiteral("false"));
    TokenSet allowed;
    insertIf(allowed, yes);
    insertIf(allowed, no);
    const Token token = sample(allowed);
    if (token == m_core.endToken() || !allowed.contains(token)) {
        write(QStringLiteral("false"));
        return;
    }
    const QString literal = yes && token == *yes ? QStringLiteral("true") : QStringLiteral("false");
    // A token that holds only part of the literal would leave it unfinished.
    if (m_core.decode(token, false).trimmed() == literal)
        accept(token);
    else
        write(literal);
}

// Writes only the names listed in "required", in the order of that list; other properties are left
// out. Without a "properties" object or a list of texts in "required" the result is {}.
void JsonValueGenerator::generateObject(const std::optional<QJsonObject>& schema)
{
    write(QStringLiteral("{"));
    if (schema && schema->value(QLatin1String("properties")).isObject()) {
        if (const auto required = jsonTextList(schema->value(QLatin1String("required")))) {
            // Names without a property schema are skipped before the comma is written, so the
            // index cannot tell whether one is due. For a, x, b with x unknown, the only comma
            // stands before b.
            bool first = true;
            for (const QString& name : *required) {
                const std::optional<QJsonObject> property = propertySchema(name, *schema);
                if (!property)
                    continue;
                if (!first)
                    write(QStringLiteral(","));
                first = false;
                write(quoteMark + escaped(name) + quoteMark + QLatin1Char(':'));
                generateValue(*property);
            }
        }
    }
    write(QStringLiteral("}"));
}

// Works straight from a schema, for members of nested objects, and can come back here through
// generateObject. A text "enum" is looked at before "type", and an unknown or missing type is
// written as null to keep the JSON valid.
void JsonValueGenerator::generateValue(const QJsonObject& propertySchema)
{
    if (const auto values = jsonTextList(propertySchema.value(QLatin1String("enum")))) {
        generateString(values);
        return;
    }
    const QString type = propertySchema.value(QLatin1String("type")).toString();
    if (type == QLatin1String("string")) {
        generateString(std::nullopt);
    } else if (type == QLatin1String("integer")) {
        generateInteger();
    } else if (type == QLatin1String("number")) {
        generateNumber();
    } else if (type == QLatin1String("boolean")) {
        generateBoolean();
    } else if (type == QLatin1String("object")) {
        generateObject(propertySchema);
    } else if (type == QLatin1String("array")) {
        // Without an item schema there is nothing to generate elements from, so the array stays
        // empty.
        const QJsonValue items = propertySchema.value(QLatin1String("items"));
        if (items.isObject())
            generateArray(JSONFieldType::of(items.toObject()), items.toObject());
        else
            write(QStringLiteral("[]"));
    } else {
        write(QStringLiteral("null"));
    }
}

// The meaning of the schema depends on the kind: for an object it is the object's own schema, for
// an array that of one item. The other kinds do not use it, since the type already carries the
// allowed values of a string.
void JsonValueGenerator::generate(const JSONFieldType& type, const std::optional<QJsonObject>& schema)
{
    switch (type.kind()) {
    case JSONFieldType::Kind::string:
        generateString(type.values());
        break;
    case JSONFieldType::Kind::integer:
        generateInteger();
        break;
    case JSONFieldType::Kind::number:
        generateNumber();
        break;
    case JSONFieldType::Kind::boolean:
        generateBoolean();
        break;
    case JSONFieldType::Kind::object:
        generateObject(schema);
        break;
    case JSONFieldType::Kind::array:
        if (type.element())
            generateArray(*type.element(), schema);
        else
            write(QStringLiteral("[]"));
        break;
    }
}

// Generates one element before it offers the choice between comma and closing bracket, so the
// array is never empty. Every element uses the same type and item schema.
void JsonValueGenerator::generateArray(const JSONFieldType& elementType, const std::optional<QJsonObject>& itemSchema)
{
    write(QStringLiteral("["));
    TokenSet separators;
    const std::optional<Token> close = markToken(QStringLiteral("]"));
    insertIf(separators, markToken(QStringLiteral(",")));
    insertIf(separators, close);
    // Arrays below the top level never nest: their element type is never an array.
    const JSONFieldType element =
        elementType.kind() == JSONFieldType::Kind::array ? JSONFieldType::string() : elementType;
    for (int i = 0; i < maxArrayElements; ++i) {
        generate(element, itemSchema);
        // After the last permitted element the model is not asked again; a comma here would call
        // for one more value.
        if (i + 1 == maxArrayElements)
            break;
        const Token token = sample(separators);
        if (token == m_core.endToken()) {
            // Going on without a comma would write two values side by side.
            break;
        }
        accept(token);
        // The bracket has just been accepted, so the write below must be skipped.
        if (close && token == *close)
            return;
    }
    write(QStringLiteral("]"));
}

} // namespace pellora
