#pragma once

#include "richtext/document/AttributedText.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace pellora {

// Why a body could not be written. The note keeps what it had stored before.
enum class NoteBodyError { tooLarge };

QString message(NoteBodyError error);

// A body in its two stored forms: rich text (flat RTFD, or RTF when it has no attachments and
// RTFD cannot be made) and plain text.
struct EncodedNoteBody {
    QByteArray richTextData;
    QString bodyText;
};

struct NoteBodyEncoding {
    std::optional<EncodedNoteBody> body; // set on success
    std::optional<NoteBodyError> error;  // set on failure
};

// Encodes a body for storage. A body that cannot be written without losing its formatting or
// images is not encoded at all: the caller keeps the previous body and reports the error.
NoteBodyEncoding encodeNoteBody(const AttributedText& text);

// The string of a body without its attachment characters (U+FFFC).
QString bodyTextOf(const QString& string);

// The rich text read back as stored: flat RTFD first, then RTF. Nothing when neither reads.
std::optional<AttributedText> readStoredRichText(const QByteArray& richTextData);

// The stored rich text read back and made ready for display and editing: colours taken from
// the appearance, the text system's own lists turned into marker characters, Times fonts
// shown in the system font, and fresh checkbox identities. Nothing when it cannot be read.
std::optional<AttributedText> attributedText(const QByteArray& richTextData);

// The body's plain text from the rich text, or bodyText when the rich text cannot be read.
QString plainText(const QByteArray& richTextData, const QString& bodyText);

// Applies the loading steps of attributedText to a text already read.
void normalizeLoadedBody(AttributedText& text);

} // namespace pellora
