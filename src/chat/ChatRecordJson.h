#pragma once

#include "chat/ChatConversation.h"
#include "chat/ChatMessage.h"
#include "chat/CitationSource.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace pellora {

// JSON coding of the chat records. Every record is one object whose member names are its field
// names; points in time are seconds (with fraction) since 2001-01-01 00:00:00 UTC. Writing never
// emits null: an absent source list leaves "sources" out, an empty one is written as [].
// Reading is strict: a missing or null required member, a value of the wrong JSON type, or a
// role or parent type that is not one of the raw strings fails the whole document; members it
// does not know are ignored.

// The stored form of a point in time, to the millisecond the in-memory form keeps.
double secondsSinceReferenceDate(const QDateTime& time);
// None for a number no point in time can hold (not finite, or millions of years away).
std::optional<QDateTime> dateFromSecondsSinceReferenceDate(double seconds);

// None when a value cannot be written as JSON (a relevance score that is not a finite number).
std::optional<QJsonObject> encodeCitationSource(const CitationSource& source);
std::optional<QJsonObject> encodeChatMessage(const ChatMessage& message);
std::optional<QJsonObject> encodeChatConversation(const ChatConversation& conversation);

// On failure, *error (when given) names the member and what is wrong with it.
std::optional<CitationSource> decodeCitationSource(const QJsonValue& value, QString* error = nullptr);
std::optional<ChatMessage> decodeChatMessage(const QJsonValue& value, QString* error = nullptr);
std::optional<ChatConversation> decodeChatConversation(const QJsonValue& value, QString* error = nullptr);

// The whole history document: one compact JSON array of conversations, in the given order.
std::optional<QByteArray> encodeConversationList(const QList<ChatConversation>& conversations);
std::optional<QList<ChatConversation>> decodeConversationList(const QByteArray& json, QString* error = nullptr);

} // namespace pellora
