#pragma once

#include "base/TextRange.h"
#include "richtext/document/AttributedText.h"

#include <QColor>
#include <QHash>
#include <QTextCharFormat>
#include <QTextImageFormat>

#include <functional>
#include <optional>

class QTextBlock;
class QTextCursor;
class QTextDocument;

namespace pellora {

// The one place where a body (AttributedText) meets a QTextDocument. List markers stay plain
// characters, checkbox identities live in character-format properties, indents are block
// margins, a paragraph's line spacing and tab stops are its block's line height and tab positions
// (with the whole line spacing in a property of the block), images are document resources that keep their original bytes, and every attribute
// the editor does not know rides along untouched in the character format. A body written to a
// document and read back is the same body.
//
// Positions in the document equal positions in the body, except that a CR LF terminator is one
// block separator in the document.

// How a body is shown: the colour of links (the palette's, read by the widget) and the extra
// line spacing (a factor of each line's font size; 0 adds none).
struct BridgeOptions {
    QColor linkColor = QColor(0, 102, 204);
    double lineSpacingFactor = 0;
    double noteTextSize = 15;
};

// Replaces the document's contents with the body. Nothing of this is an undo step, and the
// undo history is cleared.
void writeBody(QTextDocument& document, const AttributedText& text, const BridgeOptions& options = {});

// Inserts a body at the cursor (replacing its selection); its first paragraph joins the block
// at the cursor. Part of the document's current edit block when one is open.
void insertBody(QTextCursor& cursor, const AttributedText& text, const BridgeOptions& options = {});

// Turns the document into the body from newText with the smallest replacement of whole
// paragraphs that differ from oldText (what the document holds now), as one undo step.
// Returns false when the texts are equal and nothing was done.
bool replaceBody(QTextDocument& document, const AttributedText& oldText, const AttributedText& newText,
                 const BridgeOptions& options = {});

// A body's characters each at its position in a document written from it: a CR LF terminator
// becomes one separator there (a line feed here). Any thread.
QString documentCharacters(QString bodyCharacters);

// For image characters without our bytes (HTML read by Qt): the attachment to keep, or nothing
// to drop the character.
using ImageResolver = std::function<std::optional<TextAttachment>(const QTextImageFormat&)>;

// The body the document holds.
AttributedText readBody(const QTextDocument& document, const ImageResolver& resolveForeignImage = {});

// The paragraphs of the blocks first…last, in order; the separator after the last one only
// with withLastTerminator.
AttributedText readBlocks(const QTextDocument& document, const QTextBlock& first, const QTextBlock& last,
                          bool withLastTerminator, const ImageResolver& resolveForeignImage = {});

// The attributes of a document's formats, as a read found them: a body's runs use a few
// character and paragraph formats, so the paragraphs of one read share one attribute set per
// pair of them (and one per distinct set). Valid for one document while it is not cleared (its
// formats keep their indexes until then).
struct FormatAttributes {
    QHash<int, TextAttributes> byCharFormat;
    // By character format index (high half) and block format index: with the block's margins.
    QHash<quint64, SharedAttributes> byFormats;
    AttributeSets sets;
};

// The paragraph of one block with the separator after it (none after the last block), exactly
// as readBody gives that stretch, so that paragraphs read alone add up to the body; none when
// it cannot be read alone (text in an image's format without a font of its own takes the font
// of the paragraphs before it). `byFormat`, when given, is used and filled across the calls of
// one read of the document.
std::optional<AttributedText> readParagraphAlone(const QTextBlock& block, FormatAttributes* byFormat = nullptr);

// The attributes a character format stands for (the block's indents are not known here).
TextAttributes attributesFromFormat(const QTextCharFormat& format);
QTextCharFormat formatFromAttributes(const TextAttributes& attributes, const BridgeOptions& options = {});

// The attributes of the character at index (its paragraph's indents included); the defaults
// outside the document.
TextAttributes attributesAtDocumentIndex(const QTextDocument& document, int index);
// Characters in the document, without the final block end.
int documentLength(const QTextDocument& document);

// Moves every block the range touches one indent step in (+1) or out (-1, never below 0), as
// one undo step. Returns whether any block was in range (the empty last line is not).
bool indentBlocks(QTextDocument& document, int position, int length, int direction);

// The character format for typing: the attributes without a checkbox identity or an image.
QTextCharFormat typingFormat(const QTextCharFormat& format);
// The font of the text round `position`: of the nearest character before it that has one (in
// its paragraph or a few before), else of the nearest after it. Images carry no font of their
// own, nor does text read from HTML without one; what is typed next to them takes this.
std::optional<TextFont> fontAround(const QTextDocument& document, int position);
bool hasCheckboxOrImage(const QTextCharFormat& format);

// Checkbox identity and state of the character at index, when it is a box.
struct CheckboxHit {
    QString id;
    std::optional<bool> state;
};
std::optional<CheckboxHit> checkboxAtDocumentIndex(const QTextDocument& document, int index);

// Extra space after each line: factor × the point size of the font that ends the block (the
// note text size when it has none). Bodies written with options get it already; this re-applies
// it to every block after a change of the setting. It is no undo step: what the user can undo
// and redo stays.
void applyLineSpacing(QTextDocument& document, const BridgeOptions& options);

// Makes the text of `range` (within one paragraph) a link to `url` in the link colour, keeping
// its other attributes, as one undo step of its own.
void linkText(QTextDocument& document, TextRange range, const QString& url, const BridgeOptions& options = {});

// The clean-up after every paste, over the whole document: text loses its background and takes
// the label colour (links the link colour), web addresses written as text take the link colour
// (no link is added), and images wider than 500 are redrawn 500 wide as TIFF. Call it inside the
// paste's edit block so that it is undone with the paste.
void cleanUpPastedText(QTextDocument& document, const BridgeOptions& options = {});

// The recorded image of an image character: its bytes and file name, its bounds.
std::optional<TextAttachment> attachmentFromFormat(const QTextCharFormat& format);
// Sets an attachment on an image character's format (registering its bytes with the document).
QTextImageFormat imageFormatFor(QTextDocument& document, const TextAttachment& attachment,
                                const QTextCharFormat& base);

} // namespace pellora
