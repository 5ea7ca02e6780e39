/*
 * Converts bodies to and from clipboard data, turns pasted HTML into a body within set limits, and
 * prepares a body for display. HTML passes through a fixed chain: size check, image count,
 * structural limits, parsing, then removal of images that are too large or too costly to redraw.
 * The images left out are counted by reason, and leftOutImagesSentence turns those counts into a
 * message. Limits are checked before the parser runs because parsing is where large or deeply
 * nested input becomes expensive.
 */
#include "richtext/editing/PastedContent.h"

#include "base/ImageReading.h"
#include "richtext/BodyConventions.h"
#include "richtext/CheckboxAttributes.h"
#include "richtext/document/RtfdDocument.h"
#include "richtext/editing/BodyLinks.h"
#include "richtext/editing/DocumentBridge.h"
#include "richtext/editing/PastedHtmlBounds.h"

#include <QBuffer>
#include <QImageReader>
#include <QTextDocument>
#include <QUrl>

namespace pellora {

namespace {

// A document for reading pasted HTML that never loads anything: no file, no network.
class ClosedHtmlDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    // QTextDocument asks here for the resources its HTML names. An empty answer keeps it from
    // loading them, and images in data URLs are read from their names instead.
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// The bytes of a base64 data: URL ("data:image/png;base64,...").
std::optional<QByteArray> dataUrlBytes(const QString& name)
{
    if (!name.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return std::nullopt;
    const qsizetype comma = name.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    // The 5 skips "data:". In "data:image/png;base64,AAAA" the comma is at 21, so the header is
    // the 16 characters "image/png;base64". The media type is not checked; the image reader judges
    // the bytes.
    const QString header = name.mid(5, comma - 5);
    if (!header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(name.mid(comma + 1).toLatin1());
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

// Stands for an image beyond the image bound while the HTML is read; taken out afterwards (a
// document merges equal images side by side into one piece, read once).
const QString beyondTheBoundMark = QStringLiteral("\u0001beyond the image bound");

// Takes out, from the end, `count` characters after the first `kept` of each run for which
// `excess(run)` gives (kept, count); returns how many were taken out.
template <typename Excess>
qsizetype removeFromRuns(AttributedText& text, Excess excess)
{
    // Removals are collected first because taking text out while walking the runs would change
    // what is being walked.
    struct Removal {
        int start;
        int length;
    };
    std::vector<Removal> removals;
    for (const AttributedText::Run& run : text.runs()) {
        const int kept = excess(run);
        if (kept < run.length)
            removals.push_back({run.start + kept, run.length - kept});
    }
    qsizetype removed = 0;
    // Going from the end keeps the earlier offsets valid: with removals at 3 and 8, taking out 8
    // first leaves 3 where it was.
    for (auto removal = removals.rbegin(); removal != removals.rend(); ++removal) {
        text.remove(removal->start, removal->length);
        removed += removal->length;
    }
    return removed;
}

// Takes out the images the paste's clean-up would redraw smaller (those wider than a body shows
// one) past the bound on their pixels: each is decoded for that. The first ones are kept.
qsizetype dropWideImagesPastTheBound(AttributedText& text, const PastedHtmlLimits& limits)
{
    qint64 pixels = 0;
    // Runs arrive in text order, so earlier images use up the pixel allowance first. Returning the
    // full run length keeps everything in that run.
    return removeFromRuns(text, [&](const AttributedText::Run& run) {
        if (!run.attributes->attachment)
            return run.length;
        QBuffer buffer;
        buffer.setData(run.attributes->attachment->contents);
        buffer.open(QIODevice::ReadOnly);
        const QSize size = QImageReader(&buffer).size();
        // Images that fit the width, and those whose size cannot be read, are kept and cost
        // nothing.
        if (!size.isValid() || size.width() <= kMaxImageWidth)
            return run.length;
        const qint64 each = qint64(size.width()) * size.height();
        // Equal images next to each other make one run.
        const qint64 fitting = std::clamp<qint64>((limits.maxWideImagePixels - pixels) / each, 0, run.length);
        pixels += fitting * each;
        return int(fitting);
    });
}

} // namespace

std::optional<QByteArray> encodeBodyForClipboard(const AttributedText& text)
{
    return writeRtfd(text);
}

std::optional<AttributedText> decodeBodyFromClipboard(const QByteArray& bytes)
{
    std::optional<AttributedText> text = readRtfd(bytes);
    // Checkboxes are normalized here as in the HTML path, so both kinds of paste give the same
    // form.
    if (text)
        normalizeCheckboxes(*text);
    return text;
}

QString leftOutImagesSentence(const PastedImagesLeftOut& leftOut)
{
    // These are the same default limits attributedTextFromHtml applies, so the numbers in the
    // message match what was enforced. Passing other limits there would need them here too.
    const PastedHtmlLimits limits;
    const auto images = [](qsizetype count) {
        return count == 1 ? QStringLiteral("1 pasted image wasn't added")
                          : QStringLiteral("%1 pasted images weren't added").arg(count);
    };
    QStringList sentences;
    if (leftOut.beyondCount > 0) {
        sentences << QStringLiteral("%1: a paste keeps at most %2 images.")
                         .arg(images(leftOut.beyondCount))
                         .arg(limits.maxImages);
    }
    if (leftOut.beyondRedraw > 0) {
        sentences << QStringLiteral("%1: a paste fits at most %2 megapixels of images wider than a note shows "
                                    "them.")
                         .arg(images(leftOut.beyondRedraw))
                         .arg(limits.maxWideImagePixels / 1'000'000);
    }
    if (leftOut.tooLarge > 0) {
        sentences << QStringLiteral("%1: %2 larger than %3 megapixels.")
                         .arg(images(leftOut.tooLarge),
                              leftOut.tooLarge == 1 ? QStringLiteral("the image is") : QStringLiteral("each is"))
                         .arg(maxDecodedPixels / 1'000'000);
    }
    // Several reasons give several sentences; with no image left out the result is empty.
    return sentences.join(u' ');
}

QString pastedAsPlainTextSentence()
{
    return QStringLiteral("The pasted content is too large or too deeply nested to keep its formatting and "
                          "images, so only its text was pasted.");
}

std::optional<AttributedText> attributedTextFromHtml(const QString& source, PastedImagesLeftOut* leftOut)
{
    const PastedHtmlLimits limits;
    PastedImagesLeftOut dropped;
    // The length is tested before anything scans the text. Each early return leaves leftOut
    // untouched, so callers should read it only when they get a body.
    if (source.size() > limits.maxCharacters)
        return std::nullopt;
    const QString html = withImagesUpTo(source, limits.maxImages, &dropped.beyondCount);
    // The structural limits are tested on the HTML after the surplus images have been dealt with,
    // which is the same text the parser then gets.
    if (!pastedHtmlWithinLimits(html, limits))
        return std::nullopt;
    ClosedHtmlDocument document;
    document.setHtml(html);
    AttributedText text = readBody(document, [](const QTextImageFormat& format) -> std::optional<TextAttachment> {
        const std::optional<QByteArray> bytes = dataUrlBytes(format.name());
        if (!bytes)
            return std::nullopt;
        // The header is enough to know an image and its size; it is decoded when drawn.
        QBuffer buffer;
        buffer.setData(*bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        ImageReadFailure failure;
        const std::optional<QSize> size = boundedImageSize(reader, &failure);
        if (!size) {
            // Only an image that is too large gets the mark, so that it can be counted later.
            // Bytes that are no image give no attachment and appear in no count.
            if (failure.kind == ImageReadFailure::Kind::tooLarge)
                return TextAttachment{beyondTheBoundMark, {}, 0, 0};
            return std::nullopt;
        }
        TextAttachment attachment;
        attachment.contents = *bytes;
        attachment.fileName = QStringLiteral("image.png");
        // A size given in the HTML takes precedence over the one in the image header.
        attachment.width = format.width() > 0 ? format.width() : size->width();
        attachment.height = format.height() > 0 ? format.height() : size->height();
        return attachment;
    });
    // Marked images go before the redraw allowance is worked out. A kept count of 0 takes out the
    // whole run, and its length counts each of the equal images merged into it.
    dropped.tooLarge = removeFromRuns(text, [](const AttributedText::Run& run) {
        return run.attributes->attachment && run.attributes->attachment->fileName == beyondTheBoundMark ? 0 : run.length;
    });
    dropped.beyondRedraw = dropWideImagesPastTheBound(text, limits);
    // This comes after the removals, so it works on the text that is returned.
    normalizeCheckboxes(text);
    if (leftOut != nullptr)
        *leftOut = dropped;
    return text;
}

AttributedText displayedBody(const AttributedText& source)
{
    AttributedText text = source;
    if (text.isEmpty())
        return text;
    // The source stays as it was; only the copy is recoloured. Colours set in the text are cleared
    // in favour of roles, and attachments are passed over.
    text.modifyAttributes(0, text.length(), [](TextAttributes& attributes) {
        if (attributes.attachment)
            return;
        attributes.colorRole = attributes.link.isEmpty() ? ColorRole::label : ColorRole::link;
        attributes.color = QColor();
    });
    // Detection runs after the general recolouring, which would otherwise see to it that only
    // stored links decide the role. Changing attributes leaves the characters alone, so the
    // detected offsets stay valid, and a detected address replaces a stored link on the same
    // characters.
    for (const DetectedLink& link : detectLinks(text.string())) {
        text.modifyAttributes(link.start, link.length, [&link](TextAttributes& attributes) {
            attributes.link = link.url;
            attributes.colorRole = ColorRole::link;
        });
    }
    return text;
}

} // namespace pellora
