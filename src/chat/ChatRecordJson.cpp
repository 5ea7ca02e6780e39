/*
 * Converts conversations, messages and citation sources to JSON and back, with times stored as
 * seconds counted from the start of 2001. Encoding goes from the list down to the single source,
 * and a value that could not be read back makes the whole call return nothing. Decoding takes the
 * same path through ObjectReader, which checks the members of one object and remembers its first
 * failure. A nested failure ends the outer reads at once, so a caller gets either the complete
 * result or none, with one error text naming the place.
 */
#include "chat/ChatRecordJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace pellora {

namespace {

// Unix time of 2001-01-01 00:00:00 UTC, in milliseconds.
constexpr qint64 referenceDateMSecs = 978'307'200'000LL;
// About three million years either way: far beyond any real date, and well inside what a
// 64-bit millisecond count and QDateTime can hold.
constexpr double largestSeconds = 1e14;

// Callers that do not want the reason may pass a null error.
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Reads the members of one object, recording the first failure with its member path.
class ObjectReader {
public:
    // A value that is not an object leaves the reader failed from the start, so later reads return
    // defaults and the first message stays.
    ObjectReader(const QJsonValue& value, QString path, QString* error)
        : m_path(std::move(path)), m_error(error)
    {
        if (!value.isObject())
            fail(m_path.isEmpty() ? QStringLiteral("expected an object") : m_path + QStringLiteral(": expected an object"));
        else
            m_object = value.toObject();
    }

    // Getters return an empty or zero value after a failure, which looks like real data. Code may
    // therefore read several members in a row, but must check this before it uses them.
    bool ok() const { return m_ok; }
    // Nested paths grow by one part per level: "[0]" becomes "[0].messages[2]", then
    // "[0].messages[2].sources[1]", and a bad member there is reported as
    // "[0].messages[2].sources[1].parentType". With an empty path the member name stands alone,
    // without a leading dot.
    QString path(const QString& member) const
    {
        return m_path.isEmpty() ? member : m_path + QLatin1Char('.') + member;
    }

    // The member's value when present and not null; records a failure otherwise.
    std::optional<QJsonValue> required(const QString& member)
    {
        // Stops further lookups after a failure; the getters built on this method inherit that.
        if (!m_ok)
            return std::nullopt;
        const QJsonValue value = m_object.value(member);
        if (value.isUndefined() || value.isNull()) {
            fail(path(member) + QStringLiteral(": missing"));
            return std::nullopt;
        }
        return value;
    }

    // An empty string in the file is accepted; only a missing, null or differently typed member
    // fails.
    QString string(const QString& member)
    {
        const auto value = required(member);
        if (!value)
            return {};
        if (!value->isString()) {
            fail(path(member) + QStringLiteral(": expected a string"));
            return {};
        }
        return value->toString();
    }

    qint64 integer(const QString& member)
    {
        const auto value = required(member);
        if (!value)
            return 0;
        // toInteger gives its fallback for anything that is not a whole number in range; two
        // different fallbacks tell such a value apart from a real 0 or 1 without losing the
        // precision of integers beyond 2^53.
        const qint64 first = value->toInteger(0);
        // For 7.5 the two calls give 0 and 1, so it is refused; for a stored 0 both give 0, so it
        // passes. isDouble is true for JSON integers as well.
        if (!value->isDouble() || first != value->toInteger(1)) {
            fail(path(member) + QStringLiteral(": expected an integer"));
            return 0;
        }
        return first;
    }

    double number(const QString& member)
    {
        const auto value = required(member);
        if (!value)
            return 0;
        if (!value->isDouble()) {
            fail(path(member) + QStringLiteral(": expected a number"));
            return 0;
        }
        return value->toDouble();
    }

    QDateTime time(const QString& member)
    {
        const double seconds = number(member);
        // A failed number() returns 0, which would otherwise turn into a valid date, the first
        // moment of 2001.
        if (!m_ok)
            return {};
        const auto time = dateFromSecondsSinceReferenceDate(seconds);
        if (!time) {
            fail(path(member) + QStringLiteral(": not a point in time"));
            return {};
        }
        return *time;
    }

    QStringList strings(const QString& member)
    {
        const auto value = required(member);
        if (!value)
            return {};
        if (!value->isArray()) {
            fail(path(member) + QStringLiteral(": expected an array of strings"));
            return {};
        }
        QStringList list;
        const QJsonArray array = value->toArray();
        list.reserve(array.size());
        for (const QJsonValue& element : array) {
            if (!element.isString()) {
                fail(path(member) + QStringLiteral(": expected an array of strings"));
                // One element of another type rejects the whole list, so a partly read list is not
                // returned.
                return {};
            }
            list.append(element.toString());
        }
        return list;
    }

    // An optional array: none when the member is missing or null.
    std::optional<QJsonArray> optionalArray(const QString& member)
    {
        // After an earlier failure the result looks the same as a missing member, so the caller
        // still has to check ok(). A present but empty array comes back as a value, which keeps it
        // apart from a missing one.
        if (!m_ok)
            return std::nullopt;
        const QJsonValue value = m_object.value(member);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isArray()) {
            fail(path(member) + QStringLiteral(": expected an array"));
            return std::nullopt;
        }
        return value.toArray();
    }

    QJsonArray array(const QString& member)
    {
        const auto value = required(member);
        if (!value)
            return {};
        if (!value->isArray()) {
            fail(path(member) + QStringLiteral(": expected an array"));
            return {};
        }
        return value->toArray();
    }

    // Only the first failure is recorded. Later ones are often mere consequences of it and would
    // hide the member that caused the trouble.
    void fail(const QString& text)
    {
        if (!m_ok)
            return;
        m_ok = false;
        setError(m_error, text);
    }

    QString* error() const { return m_error; }

private:
    QJsonObject m_object;
    QString m_path;
    // Not owned and may be null; the readers of one decoding call share the same target.
    QString* m_error;
    bool m_ok = true;
};

// Reads the members in one run and checks for failure at the end, except for parentType, whose
// text must also name a known type.
std::optional<CitationSource> readCitationSource(const QJsonValue& value, const QString& path, QString* error)
{
    ObjectReader reader(value, path, error);
    const QString id = reader.string(QStringLiteral("id"));
    const qint64 sourceNumber = reader.integer(QStringLiteral("sourceNumber"));
    const QString parentTypeRaw = reader.string(QStringLiteral("parentType"));
    std::optional<ParentType> parentType;
    // After a failure parentTypeRaw is just the empty default, so there is nothing to look up.
    if (reader.ok()) {
        parentType = parentTypeFromRawValue(parentTypeRaw);
        if (!parentType)
            reader.fail(reader.path(QStringLiteral("parentType")) + QStringLiteral(": \"%1\" is not a parent type").arg(parentTypeRaw));
    }
    const QString parentId = reader.string(QStringLiteral("parentId"));
    const QString parentInfo = reader.string(QStringLiteral("parentInfo"));
    const qint64 startChar = reader.integer(QStringLiteral("startChar"));
    const qint64 endChar = reader.integer(QStringLiteral("endChar"));
    const QString snippet = reader.string(QStringLiteral("snippet"));
    const QString fullText = reader.string(QStringLiteral("fullText"));
    const QStringList tags = reader.strings(QStringLiteral("tags"));
    const double relevanceScore = reader.number(QStringLiteral("relevanceScore"));
    // An unknown parent type has called fail() by now, so past this check parentType holds a value
    // and can be dereferenced.
    if (!reader.ok())
        return std::nullopt;
    // The values are matched by position, so this order must follow the field order of
    // CitationSource.
    return CitationSource{id,     sourceNumber, *parentType, parentId, parentInfo, startChar,
                          endChar, snippet,     fullText,    tags,     relevanceScore};
}

// Reads one message and its optional sources. The role is handled like the parent type of a
// source: an unknown text is a failure, so role holds a value once the final check has passed.
std::optional<ChatMessage> readChatMessage(const QJsonValue& value, const QString& path, QString* error)
{
    ObjectReader reader(value, path, error);
    const QString id = reader.string(QStringLiteral("id"));
    const QString roleRaw = reader.string(QStringLiteral("role"));
    std::optional<MessageRole> role;
    if (reader.ok()) {
        role = messageRoleFromRawValue(roleRaw);
        if (!role)
            reader.fail(reader.path(QStringLiteral("role")) + QStringLiteral(": \"%1\" is not a role").arg(roleRaw));
    }
    const QString content = reader.string(QStringLiteral("content"));
    // Stays absent when the member is missing or null, and becomes an empty list for []. Message
    // equality treats the two as different, so a reload must not merge them.
    std::optional<QList<CitationSource>> sources;
    if (const auto array = reader.optionalArray(QStringLiteral("sources"))) {
        QList<CitationSource> list;
        list.reserve(array->size());
        for (qsizetype i = 0; i < array->size(); ++i) {
            // The nested reader writes to the same error target, so its message must not be
            // followed by another. Returning at once ensures that, and optionalArray gives no
            // array after an earlier failure, so the loop cannot overwrite an older message
            // either.
            const auto source = readCitationSource(array->at(i),
                                                   reader.path(QStringLiteral("sources[%1]").arg(i)), error);
            if (!source)
                return std::nullopt;
            list.append(*source);
        }
        sources = std::move(list);
    }
    const QDateTime createdAt = reader.time(QStringLiteral("createdAt"));
    if (!reader.ok())
        return std::nullopt;
    return ChatMessage{id, *role, content, sources, createdAt};
}

// Checks the conversation's own members before it starts on the messages. One unreadable message
// rejects the whole conversation, so a shortened one cannot be loaded and later saved over the
// full text.
std::optional<ChatConversation> readChatConversation(const QJsonValue& value, const QString& path, QString* error)
{
    ObjectReader reader(value, path, error);
    const QString id = reader.string(QStringLiteral("id"));
    const QString title = reader.string(QStringLiteral("title"));
    const QDateTime updatedAt = reader.time(QStringLiteral("updatedAt"));
    const QJsonArray array = reader.array(QStringLiteral("messages"));
    if (!reader.ok())
        return std::nullopt;
    QList<ChatMessage> messages;
    messages.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const auto message = readChatMessage(array.at(i), reader.path(QStringLiteral("messages[%1]").arg(i)), error);
        if (!message)
            return std::nullopt;
        messages.append(*message);
    }
    return ChatConversation{id, title, updatedAt, messages};
}

} // namespace

// Keeps milliseconds as the fraction: a time 1500 ms after the start of 2001 gives 1.5, and
// earlier times give negative numbers. The time must be valid, which the encoders check before
// they call this.
double secondsSinceReferenceDate(const QDateTime& time)
{
    return double(time.toMSecsSinceEpoch() - referenceDateMSecs) / 1000.0;
}

std::optional<QDateTime> dateFromSecondsSinceReferenceDate(double seconds)
{
    // Has to come before the multiplication and rounding. At the limit, 1e14 seconds make 1e17
    // milliseconds, which still fits into 64 bits with the offset added, whereas llround has no
    // defined result for a value out of range.
    if (!std::isfinite(seconds) || std::fabs(seconds) > largestSeconds)
        return std::nullopt;
    // Rounds instead of truncating, because most decimal fractions have no exact binary form and
    // could lose a millisecond on the way back. For example, -0.5 becomes -500 + 978307200000 =
    // 978307199500, half a second before 2001 in UTC.
    const qint64 msecs = std::llround(seconds * 1000.0) + referenceDateMSecs;
    QDateTime time = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

// The member names here must match those in readCitationSource, which requires each of them to be
// present.
std::optional<QJsonObject> encodeCitationSource(const CitationSource& source)
{
    // JSON has no not-a-number or infinity; writing null instead would make a file that fails
    // to read back, so such a source cannot be written at all.
    if (!std::isfinite(source.relevanceScore))
        return std::nullopt;
    QJsonObject object;
    object.insert(QStringLiteral("id"), source.id);
    object.insert(QStringLiteral("sourceNumber"), source.sourceNumber);
    object.insert(QStringLiteral("parentType"), rawValue(source.parentType));
    object.insert(QStringLiteral("parentId"), source.parentId);
    object.insert(QStringLiteral("parentInfo"), source.parentInfo);
    object.insert(QStringLiteral("startChar"), source.startChar);
    object.insert(QStringLiteral("endChar"), source.endChar);
    object.insert(QStringLiteral("snippet"), source.snippet);
    object.insert(QStringLiteral("fullText"), source.fullText);
    object.insert(QStringLiteral("tags"), QJsonArray::fromStringList(source.tags));
    object.insert(QStringLiteral("relevanceScore"), source.relevanceScore);
    return object;
}

// Returns nothing when one of the sources cannot be written or the creation time is invalid,
// instead of leaving that part out.
std::optional<QJsonObject> encodeChatMessage(const ChatMessage& message)
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), message.id);
    object.insert(QStringLiteral("role"), rawValue(message.role));
    object.insert(QStringLiteral("content"), message.content);
    // An absent list writes no member at all while an empty one writes [], which is how
    // readChatMessage tells them apart.
    if (message.sources) {
        QJsonArray sources;
        for (const CitationSource& source : *message.sources) {
            const auto encoded = encodeCitationSource(source);
            if (!encoded)
                return std::nullopt;
            sources.append(*encoded);
        }
        object.insert(QStringLiteral("sources"), sources);
    }
    // An invalid time has no meaningful count of seconds, and storing one would bring the message
    // back with a made-up date.
    if (!message.createdAt.isValid())
        return std::nullopt;
    object.insert(QStringLiteral("createdAt"), secondsSinceReferenceDate(message.createdAt));
    return object;
}

// One message that cannot be encoded makes the whole conversation fail, so messages do not vanish
// from a save unnoticed.
std::optional<QJsonObject> encodeChatConversation(const ChatConversation& conversation)
{
    if (!conversation.updatedAt.isValid())
        return std::nullopt;
    QJsonArray messages;
    for (const ChatMessage& message : conversation.messages) {
        const auto encoded = encodeChatMessage(message);
        if (!encoded)
            return std::nullopt;
        messages.append(*encoded);
    }
    QJsonObject object;
    object.insert(QStringLiteral("id"), conversation.id);
    object.insert(QStringLiteral("title"), conversation.title);
    object.insert(QStringLiteral("updatedAt"), secondsSinceReferenceDate(conversation.updatedAt));
    object.insert(QStringLiteral("messages"), messages);
    return object;
}

// Starts with an empty path, so an error names the member alone, such as "tags: missing".
std::optional<CitationSource> decodeCitationSource(const QJsonValue& value, QString* error)
{
    return readCitationSource(value, {}, error);
}

std::optional<ChatMessage> decodeChatMessage(const QJsonValue& value, QString* error)
{
    return readChatMessage(value, {}, error);
}

// Errors are relative to this conversation, such as "messages[0].role: missing", without the list
// index that decodeConversationList puts in front.
std::optional<ChatConversation> decodeChatConversation(const QJsonValue& value, QString* error)
{
    return readChatConversation(value, {}, error);
}

// Keeps the given order and does not sort or limit, which is up to the caller. An empty list gives
// [], which decodes to an empty list again and not to a failure.
std::optional<QByteArray> encodeConversationList(const QList<ChatConversation>& conversations)
{
    QJsonArray array;
    for (const ChatConversation& conversation : conversations) {
        const auto encoded = encodeChatConversation(conversation);
        if (!encoded)
            return std::nullopt;
        array.append(*encoded);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Returns the conversations in file order, or nothing with the reason in error. An empty list is a
// success, so callers must test the optional and not the size. On success error is left untouched.
std::optional<QList<ChatConversation>> decodeConversationList(const QByteArray& json, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Checked before the document's shape, so that broken text is reported with its byte offset
    // and not as a missing array.
    if (parseError.error != QJsonParseError::NoError) {
        setError(error, QStringLiteral("not JSON (%1 at byte %2)").arg(parseError.errorString()).arg(parseError.offset));
        return std::nullopt;
    }
    if (!document.isArray()) {
        setError(error, QStringLiteral("expected an array of conversations"));
        return std::nullopt;
    }
    const QJsonArray array = document.array();
    QList<ChatConversation> conversations;
    conversations.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        // The index becomes the root of the error path, so a fault in the fourth conversation
        // starts with "[3]".
        const auto conversation = readChatConversation(array.at(i), QStringLiteral("[%1]").arg(i), error);
        if (!conversation)
            return std::nullopt;
        conversations.append(*conversation);
    }
    return conversations;
}

} // namespace pellora
