/*
 * Checks the JSON form of chat records in both directions, along with the equality and the raw
 * names it relies on. A fixture shows what reading accepts, and a round trip shows what writing
 * keeps. Small valid objects are then changed one member at a time, to show that a single fault
 * rejects the whole document. The round trip compares with the records' own ==, which leaves out a
 * message's role and creation time, as the equality tests near the end spell out.
 */
#include "chat/ChatRecordJson.h"
#include "support/Fixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pellora {
namespace {

// The number goes into the id, the parent and the title, so sources with different numbers are
// unequal and two with the same number are equal. The score is separate so that a test can pass
// NaN.
CitationSource source(qint64 number, double score = 0.5)
{
    return CitationSource{QStringLiteral("S%1").arg(number),
                          number,
                          ParentType::note,
                          QStringLiteral("note-%1").arg(number),
                          QStringLiteral("Note: Title %1").arg(number),
                          10,
                          20,
                          QStringLiteral("snippet"),
                          QStringLiteral("full text"),
                          {QStringLiteral("tag")},
                          score};
}

// Sources left out means absent, which is not the same as an empty list. The time is 1.5 seconds
// after the start of 2001 in UTC, which is 978307200 in Unix seconds; a half is exact in binary,
// so it survives being stored as a double.
ChatMessage message(const QString& id, MessageRole role, const QString& content,
                    std::optional<QList<CitationSource>> sources = std::nullopt)
{
    return ChatMessage{id, role, content, std::move(sources),
                       QDateTime::fromMSecsSinceEpoch(978'307'200'000LL + 1500, Qt::UTC)};
}

// Has just the members a message needs; "sources" is missing because it is optional.
QJsonObject minimalMessage()
{
    return QJsonObject{{"id", "M"}, {"role", "user"}, {"content", "Hi"}, {"createdAt", 1.5}};
}

// A complete source that reads without error, so when a changed copy is refused, the change is the
// reason.
QJsonObject minimalSource()
{
    return QJsonObject{{"id", "S"},          {"sourceNumber", 1},  {"parentType", "NOTE"},
                       {"parentId", "n"},    {"parentInfo", "Note: T"}, {"startChar", 0},
                       {"endChar", 5},       {"snippet", "s"},     {"fullText", "f"},
                       {"tags", QJsonArray{"a"}}, {"relevanceScore", 0.5}};
}

QJsonObject minimalConversation()
{
    return QJsonObject{{"id", "C"}, {"title", "T"}, {"updatedAt", 10}, {"messages", QJsonArray{minimalMessage()}}};
}

TEST(ChatRecordJson, FixtureReadsWithUnknownMembersIgnoredAndSourcesAbsentNullOrEmpty)
{
    QString error;
    const auto conversations = decodeConversationList(test::fixtureBytes("chat/chat-history.json"), &error);
    // Stops with the decoder's own message, since the lines below use the result and its first
    // element.
    ASSERT_TRUE(conversations) << error.toStdString();
    ASSERT_EQ(conversations->size(), 1);
    const ChatConversation& conversation = conversations->first();
    EXPECT_EQ(conversation.title, "When is the review");
    // This is 86400.5 seconds after the reference date, so the fraction has to arrive as 500 ms
    // and not be cut off.
    EXPECT_EQ(conversation.updatedAt, QDateTime(QDate(2001, 1, 2), QTime(0, 0, 0, 500), Qt::UTC));
    ASSERT_EQ(conversation.messages.size(), 4);

    const ChatMessage& question = conversation.messages[0];
    EXPECT_EQ(question.role, MessageRole::user);
    EXPECT_FALSE(question.sources.has_value());
    EXPECT_EQ(question.createdAt, QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));

    const ChatMessage& cited = conversation.messages[1];
    EXPECT_EQ(cited.content, "The review is on Tuesday [1].\nBring the slides.");
    ASSERT_TRUE(cited.sources.has_value());
    // The size is asserted before at(0) and at(1) are called, as at() must not be given an index
    // outside the list.
    ASSERT_EQ(cited.sources->size(), 2);
    const CitationSource& first = cited.sources->at(0);
    EXPECT_EQ(first.parentType, ParentType::note);
    EXPECT_EQ(first.tags, (QStringList{"work", "launch"}));
    EXPECT_DOUBLE_EQ(first.relevanceScore, 0.8125);
    const CitationSource& second = cited.sources->at(1);
    EXPECT_EQ(second.parentType, ParentType::transcript);
    // Beyond 2^53: kept exactly, not through a double.
    EXPECT_EQ(second.sourceNumber, 9007199254740993LL);
    EXPECT_EQ(second.startChar, -1);
    // 60250 ms is 60.25 seconds after the reference date, another fraction that has to be kept.
    EXPECT_EQ(cited.createdAt.toMSecsSinceEpoch(), 978'307'200'000LL + 60'250);

    EXPECT_FALSE(conversation.messages[2].sources.has_value()) << "null means absent";
    ASSERT_TRUE(conversation.messages[3].sources.has_value()) << "[] is an empty list, not absent";
    EXPECT_TRUE(conversation.messages[3].sources->isEmpty());
}

TEST(ChatRecordJson, FixtureRoundTripsToEqualValuesAndWritesSourcesOnlyWhenPresent)
{
    const auto original = decodeConversationList(test::fixtureBytes("chat/chat-history.json"));
    ASSERT_TRUE(original);
    const auto encoded = encodeConversationList(*original);
    ASSERT_TRUE(encoded);
    EXPECT_FALSE(encoded->contains('\n')) << "compact, on one line";
    // The fixture has a null for one message's sources, and it must not come back as null: an
    // absent list is written by leaving the member out.
    EXPECT_FALSE(encoded->contains("null"));
    EXPECT_FALSE(encoded->contains("pinned")) << "unknown members are not kept";

    const auto again = decodeConversationList(*encoded);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *original);

    // Looks at the written JSON without the record decoder, which can't show the difference
    // between a missing member and a null one, as it reads both as absent.
    const QJsonArray messages = QJsonDocument::fromJson(*encoded).array()[0].toObject()["messages"].toArray();
    EXPECT_FALSE(messages[0].toObject().contains("sources"));
    EXPECT_FALSE(messages[2].toObject().contains("sources"));
    EXPECT_EQ(messages[3].toObject()["sources"], QJsonArray());
    EXPECT_EQ(messages[1].toObject()["sources"].toArray()[1].toObject()["sourceNumber"].toInteger(),
              9007199254740993LL);
}

TEST(ChatRecordJson, StrictReadingFailsTheWholeDocument)
{
    struct Case {
        const char* name;
        QJsonArray document;
    };
    // Wraps the changed message in an otherwise valid conversation, so nothing else in the
    // document can be the cause of a refusal.
    auto withMessage = [](QJsonObject changedMessage) {
        QJsonObject conversation = minimalConversation();
        conversation["messages"] = QJsonArray{changedMessage};
        return QJsonArray{conversation};
    };
    // The valid source comes first, so the decoder has to check past the first element, and one
    // bad source must sink the good one with it.
    auto withSource = [&](QJsonObject changedSource) {
        QJsonObject msg = minimalMessage();
        msg["sources"] = QJsonArray{minimalSource(), changedSource};
        return withMessage(msg);
    };
    // The object is taken by value, here and in with(), so each case changes its own copy and the
    // calls can be nested.
    auto without = [](QJsonObject object, const char* member) {
        object.remove(QLatin1String(member));
        return object;
    };
    auto with = [](QJsonObject object, const char* member, const QJsonValue& value) {
        object[QLatin1String(member)] = value;
        return object;
    };

    // Values of the wrong type are refused and not converted: "1" is no source number and 3 is no
    // content. Names must match in case, so "User" and "note" fail. 1e300 is a valid JSON number,
    // but QDateTime counts milliseconds in 64 bits, which end near 9.2e18, so it must be refused
    // and not wrapped round.
    const Case cases[] = {
        {"role written User", withMessage(with(minimalMessage(), "role", "User"))},
        {"unknown role", withMessage(with(minimalMessage(), "role", "system"))},
        {"parent type in lower case", withSource(with(minimalSource(), "parentType", "note"))},
        {"conversation without title", QJsonArray{without(minimalConversation(), "title")}},
        {"conversation without messages", QJsonArray{without(minimalConversation(), "messages")}},
        {"null title", QJsonArray{with(minimalConversation(), "title", QJsonValue::Null)}},
        {"source number 1.5", withSource(with(minimalSource(), "sourceNumber", 1.5))},
        {"source number as text", withSource(with(minimalSource(), "sourceNumber", "1"))},
        {"score as text", withSource(with(minimalSource(), "relevanceScore", "0.5"))},
        {"tag that is a number", withSource(with(minimalSource(), "tags", QJsonArray{"a", 2}))},
        {"source without tags", withSource(without(minimalSource(), "tags"))},
        {"sources that is an object", withMessage(with(minimalMessage(), "sources", QJsonObject{}))},
        {"created at as text", withMessage(with(minimalMessage(), "createdAt", "2024-01-01"))},
        {"message without createdAt", withMessage(without(minimalMessage(), "createdAt"))},
        {"content as number", withMessage(with(minimalMessage(), "content", 3))},
        {"message that is a string", QJsonArray{with(minimalConversation(), "messages", QJsonArray{"hello"})}},
        {"time no date can hold", withMessage(with(minimalMessage(), "createdAt", 1e300))},
        {"one good, one bad", QJsonArray{minimalConversation(), without(minimalConversation(), "id")}},
    };
    for (const Case& c : cases) {
        QString error;
        // The case goes in as serialised bytes, so it passes through the same parsing as a file
        // would.
        EXPECT_FALSE(decodeConversationList(QJsonDocument(c.document).toJson(), &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
    // The same documents without the fault read fine.
    EXPECT_TRUE(decodeConversationList(QJsonDocument(QJsonArray{minimalConversation()}).toJson()));
    // Guards the table above: if the plain source were refused too, the cases built on it would
    // pass for the wrong reason.
    EXPECT_TRUE(decodeConversationList(QJsonDocument(withSource(minimalSource())).toJson()));
    // A whole-number double is an integer.
    EXPECT_TRUE(decodeConversationList(QJsonDocument(withSource(with(minimalSource(), "sourceNumber", 2.0))).toJson()));
}

TEST(ChatRecordJson, DocumentThatIsNotAnArrayOrNotJsonFails)
{
    // Valid JSON, and a valid conversation, but not inside an array.
    EXPECT_FALSE(decodeConversationList(QJsonDocument(minimalConversation()).toJson()));
    EXPECT_FALSE(decodeConversationList("[{\"id\": "));
    // Empty input is an error, while "[]" is a valid history with nothing in it.
    EXPECT_FALSE(decodeConversationList(""));
    const auto empty = decodeConversationList("[]");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
}

TEST(ChatRecordJson, PointsInTimeCountSecondsFrom2001)
{
    EXPECT_EQ(*dateFromSecondsSinceReferenceDate(0), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(*dateFromSecondsSinceReferenceDate(86400.5), QDateTime(QDate(2001, 1, 2), QTime(0, 0, 0, 500), Qt::UTC));
    // Times before 2001 are negative and still valid: going back 978307200 seconds lands on the
    // Unix epoch.
    EXPECT_EQ(dateFromSecondsSinceReferenceDate(-978307200)->toMSecsSinceEpoch(), 0);
    EXPECT_DOUBLE_EQ(secondsSinceReferenceDate(QDateTime::fromSecsSinceEpoch(978307200 + 3600, Qt::UTC)), 3600.0);
    // Infinity and NaN give no date. They have to be caught before any conversion to whole
    // milliseconds, since turning them into an integer is undefined in C++.
    EXPECT_FALSE(dateFromSecondsSinceReferenceDate(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(dateFromSecondsSinceReferenceDate(std::nan("")));
}

TEST(ChatRecordJson, ScoreThatIsNotANumberCannotBeWritten)
{
    const ChatMessage answer = message("A", MessageRole::assistant, "x", QList<CitationSource>{source(1, std::nan(""))});
    EXPECT_FALSE(encodeChatMessage(answer));
    // The failure carries upwards: one score that can't be written fails its message and also the
    // list that holds it.
    EXPECT_FALSE(encodeConversationList({ChatConversation{"C", "T", answer.createdAt, {answer}}}));
    // The same answer with the default score of 0.5 is written, so it was the NaN that made the
    // others fail.
    EXPECT_TRUE(encodeChatMessage(message("A", MessageRole::assistant, "x", QList<CitationSource>{source(1)})));
}

TEST(ChatRecordEquality, MessagesCompareIdContentAndSourcesOnly)
{
    ChatMessage a = message("M", MessageRole::user, "Hello");
    ChatMessage b = a;
    // Role and time are changed together on a copy, so a == that looked at either one would fail
    // here.
    b.role = MessageRole::assistant;
    b.createdAt = b.createdAt.addDays(3);
    EXPECT_EQ(a, b) << "role and creation time do not count";

    ChatMessage withEmpty = a;
    withEmpty.sources = QList<CitationSource>{};
    EXPECT_NE(a, withEmpty) << "absent and empty sources differ";

    ChatMessage withOne = a;
    withOne.sources = QList<CitationSource>{source(1)};
    ChatMessage withOther = a;
    withOther.sources = QList<CitationSource>{source(2)};
    EXPECT_NE(withOne, withOther);
    EXPECT_NE(withOne, withEmpty);

    ChatMessage otherContent = a;
    otherContent.content = "Hello!";
    EXPECT_NE(a, otherContent);

    const ChatConversation first{"C", "T", a.createdAt, {a}};
    // Conversations compare their messages by the same rule, so b's other role and time make no
    // difference, while the conversation's own title and updatedAt do count, the latter down to
    // one millisecond.
    const ChatConversation second{"C", "T", a.createdAt, {b}};
    EXPECT_EQ(first, second);
    EXPECT_NE(first, (ChatConversation{"C", "T2", a.createdAt, {a}}));
    EXPECT_NE(first, (ChatConversation{"C", "T", a.createdAt.addMSecs(1), {a}}));
}

TEST(ChatRecordEquality, SourceWithNotANumberScoreEqualsNothing)
{
    // NaN is unequal to itself, so == on such a source is false even for the same object. A search
    // by value, such as QList::contains, therefore can't find it.
    const CitationSource nan = source(1, std::nan(""));
    EXPECT_FALSE(nan == nan);
    EXPECT_EQ(source(1), source(1));
    CitationSource otherTags = source(1);
    otherTags.tags = {"tag", "more"};
    EXPECT_NE(source(1), otherTags);
}

TEST(ChatRecordRawValues, AreExactAndCaseSensitive)
{
    EXPECT_EQ(rawValue(MessageRole::user), "user");
    EXPECT_EQ(rawValue(MessageRole::assistant), "assistant");
    EXPECT_EQ(messageRoleFromRawValue(u"assistant"), MessageRole::assistant);
    // A name that doesn't match gives an empty result, not a default role. The text is not trimmed
    // either, so "user " with a space at the end fails as well.
    EXPECT_FALSE(messageRoleFromRawValue(u"User"));
    EXPECT_FALSE(messageRoleFromRawValue(u"user "));
    EXPECT_EQ(parentTypeFromRawValue(u"TRANSCRIPT"), ParentType::transcript);
    // Parent types are written in capitals, "NOTE" and "TRANSCRIPT", unlike the lower-case roles,
    // and are matched just as strictly.
    EXPECT_FALSE(parentTypeFromRawValue(u"Note"));
}

} // namespace
} // namespace pellora
