/*
 * Measures pasted HTML against the paste limits, cuts surplus images out of it, and reduces it to
 * plain text. The first two jobs walk the steps of QtHtmlNesting, so their counts and tag
 * positions follow Qt's own reading. The plain text comes from HtmlTokenizer, a simpler reader
 * that tracks no nesting; textOfHtml turns its tokens into words, spaces and line breaks. Tokens
 * are views into the caller's HTML, which must outlive the reading.
 */
#include "richtext/editing/PastedHtmlBounds.h"

#include "richtext/editing/QtHtmlNesting.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace pellora {

namespace {

struct HtmlToken {
    enum class Kind { text, startTag, endTag, end };
    Kind kind = Kind::end;
    QStringView text; // the text, or the tag's name as written
};

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The colon keeps a prefixed name whole: "<p:x>" reads as "p:x", not as the block element "p".
bool isNameCharacter(QChar c)
{
    return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u':' || c == u'_';
}

bool isOneOf(QStringView name, std::initializer_list<const char*> names)
{
    for (const char* candidate : names) {
        if (name.compare(QLatin1String(candidate), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Elements whose content is not markup: it is skipped whole, up to their end tag.
bool hasRawContent(QStringView name)
{
    return isOneOf(name, {"script", "style"});
}

// Splits HTML into text runs and tags in one pass; comments, declarations and the content of
// scripts and styles are passed over.
class HtmlTokenizer {
public:
    explicit HtmlTokenizer(QStringView html) : m_html(html) {}

    HtmlToken next()
    {
        const qsizetype n = m_html.size();
        while (m_at < n) {
            // Set by a script or style start tag. The jump lands on the end tag, not past it, so
            // that it is read as a tag next; with no end tag the rest is skipped. Without the
            // clear the loop would find the same place for ever.
            if (!m_rawEnd.isEmpty()) {
                const qsizetype end = m_html.indexOf(m_rawEnd, m_at, Qt::CaseInsensitive);
                m_at = end < 0 ? n : end;
                m_rawEnd.clear();
                continue;
            }
            if (m_html[m_at] != u'<') {
                qsizetype end = m_html.indexOf(u'<', m_at);
                if (end < 0)
                    end = n;
                const QStringView text = m_html.sliced(m_at, end - m_at);
                m_at = end;
                return {HtmlToken::Kind::text, text};
            }
            // Tested before declarations, which end at the first ">": a comment may hold one.
            if (m_html.sliced(m_at).startsWith(QLatin1String("<!--"))) {
                const qsizetype end = m_html.indexOf(QLatin1String("-->"), m_at + 4);
                m_at = end < 0 ? n : end + 3;
                continue;
            }
            const bool closing = m_at + 1 < n && m_html[m_at + 1] == u'/';
            const qsizetype nameStart = m_at + 1 + (closing ? 1 : 0);
            // No name follows the "<". "</3>", "<!doctype html>" and "<?xml ?>" are passed over up
            // to their ">", while the "<" of "a < b" comes back as a text token of its own.
            if (nameStart >= n || !isAsciiLetter(m_html[nameStart])) {
                if (closing || (m_at + 1 < n && (m_html[m_at + 1] == u'!' || m_html[m_at + 1] == u'?'))) {
                    const qsizetype end = m_html.indexOf(u'>', m_at);
                    m_at = end < 0 ? n : end + 1;
                    continue;
                }
                // A lone "<" is text.
                return {HtmlToken::Kind::text, m_html.sliced(m_at++, 1)};
            }
            qsizetype nameEnd = nameStart;
            while (nameEnd < n && isNameCharacter(m_html[nameEnd]))
                ++nameEnd;
            qsizetype end = nameEnd;
            QChar quote;
            // A ">" inside quotes does not end the tag, as in <a title="x > y">. A quote left open
            // runs the tag on to the end of the HTML.
            for (; end < n; ++end) {
                const QChar c = m_html[end];
                if (!quote.isNull()) {
                    if (c == quote)
                        quote = QChar();
                } else if (c == u'"' || c == u'\'') {
                    quote = c;
                } else if (c == u'>') {
                    break;
                }
            }
            // Matters only for raw elements: "<script/>" has no content, so waiting for its end
            // tag would swallow the text after it.
            const bool selfClosing = end < n && end > nameEnd && m_html[end - 1] == u'/';
            m_at = end < n ? end + 1 : n;
            const QStringView name = m_html.sliced(nameStart, nameEnd - nameStart);
            if (!closing && !selfClosing && hasRawContent(name))
                m_rawEnd = QStringLiteral("</") + name.toString();
            return {closing ? HtmlToken::Kind::endTag : HtmlToken::Kind::startTag, name};
        }
        return {};
    }

private:
    QStringView m_html;
    qsizetype m_at = 0;
    QString m_rawEnd; // the end tag that closes the raw content being passed over
};

// "br" is not listed, because it adds a break each time, while these add one only when the current
// line has text.
bool isBlockElement(QStringView name)
{
    return isOneOf(name, {"p", "div", "li", "dt", "dd", "tr", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote",
                          "pre", "ul", "ol", "dl", "table", "section", "article", "header", "footer", "hr"});
}

bool isHtmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// "&amp;", "&#233;" or "&#xE9;" at `at`: the character it stands for and its length.
std::optional<std::pair<QString, qsizetype>> characterReference(QStringView text, qsizetype at)
{
    // Looks no further than 12 characters from the "&", so a bare "&" in long text costs little;
    // "&#x10FFFF;" takes 10.
    const qsizetype nearby = text.sliced(at, std::min<qsizetype>(12, text.size() - at)).indexOf(u';');
    if (nearby < 0)
        return std::nullopt;
    const qsizetype semicolon = at + nearby;
    const QStringView name = text.sliced(at + 1, semicolon - at - 1);
    const qsizetype length = semicolon - at + 1;
    static const std::pair<const char*, char16_t> named[] = {
        {"amp", u'&'}, {"lt", u'<'}, {"gt", u'>'}, {"quot", u'"'}, {"apos", u'\''}, {"nbsp", u'\u00A0'}};
    // Case counts here: "&amp;" is decoded, "&AMP;" is not and stays as written.
    for (const auto& [entity, character] : named) {
        if (name == QLatin1String(entity))
            return std::pair{QString(QChar(character)), length};
    }
    if (!name.startsWith(u'#') || name.size() < 2)
        return std::nullopt;
    const bool hex = name[1] == u'x' || name[1] == u'X';
    bool ok = false;
    const uint code = name.sliced(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
    // Zero, surrogates and values past the end of Unicode stand for no character to insert; the
    // caller then keeps the "&" as plain text.
    if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return std::nullopt;
    // A code above 0xFFFF becomes two UTF-16 units, which is why the result is a string and not
    // one QChar.
    const char32_t character = char32_t(code);
    return std::pair{QString::fromUcs4(&character, 1), length};
}

} // namespace

bool pastedHtmlWithinLimits(QStringView html, const PastedHtmlLimits& limits)
{
    // Costs nothing to test, so oversized markup is refused before any of it is read.
    if (html.size() > limits.maxCharacters)
        return false;
    QtHtmlNesting reading(html);
    qsizetype elements = 0;
    qsizetype images = 0;
    qsizetype textCharacters = 0;
    for (QtHtmlNesting::Step step = reading.next(); step.kind != QtHtmlNesting::Step::Kind::end;
         step = reading.next()) {
        if (step.kind == QtHtmlNesting::Step::Kind::text) {
            // Counted as written: "&amp;" is five characters, and white space and script content
            // count too.
            textCharacters += step.textLength;
            if (textCharacters > limits.maxTextCharacters)
                return false;
            continue;
        }
        // Depth is read after the step, so it includes the element just opened. step.image also
        // covers tag names holding "&", which withImagesUpTo does not count or remove. Reaching a
        // bound exactly is still allowed.
        if (++elements > limits.maxElements || (step.image && ++images > limits.maxImages)
            || reading.depth() > limits.maxDepth)
            return false;
    }
    return true;
}

QString withImagesUpTo(const QString& html, qsizetype maxImages, qsizetype* removed)
{
    *removed = 0;
    QString kept;
    qsizetype copied = 0; // of `html`, up to here
    qsizetype images = 0;
    QtHtmlNesting reading(html);
    for (QtHtmlNesting::Step step = reading.next(); step.kind != QtHtmlNesting::Step::Kind::end;
         step = reading.next()) {
        if (!step.imgTag || ++images <= maxImages)
            continue;
        // A tag with no ">" ends one past the HTML, and slicing from there would be out of range.
        const qsizetype end = std::min(step.end, html.size());
        // Copies what lies between the last cut and this tag. With one image allowed,
        // "a<img>b<img>c" gives "a<img>b" here, and the "c" is added after the loop.
        kept += QStringView(html).sliced(copied, step.start - copied);
        copied = end;
        ++*removed;
    }
    if (*removed == 0)
        return html;
    kept += QStringView(html).sliced(copied);
    return kept;
}

QString textOfHtml(QStringView html)
{
    QString out;
    // White space is owed, not written, until the next visible character. Runs so collapse to one
    // space, even across inline tags, and none is left before a block's line break: "<p>a  b
    // </p><p>c</p>" becomes "a b\nc".
    bool pendingSpace = false;
    const auto lineBreak = [&] {
        if (!out.isEmpty() && !out.endsWith(u'\n'))
            out += u'\n';
        pendingSpace = false;
    };
    HtmlTokenizer tokens(html);
    for (HtmlToken token = tokens.next(); token.kind != HtmlToken::Kind::end; token = tokens.next()) {
        if (token.kind != HtmlToken::Kind::text) {
            // Two in a row leave an empty line, whereas "</p><p>" calls lineBreak twice but breaks
            // once.
            if (token.kind == HtmlToken::Kind::startTag && isOneOf(token.text, {"br"})) {
                out += u'\n';
                pendingSpace = false;
            } else if (isBlockElement(token.text)) {
                lineBreak();
            }
            continue;
        }
        const QStringView text = token.text;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (isHtmlSpace(text[i])) {
                pendingSpace = !out.isEmpty() && !out.endsWith(u'\n');
                continue;
            }
            if (pendingSpace)
                out += u' ';
            pendingSpace = false;
            if (text[i] == u'&') {
                if (const auto reference = characterReference(text, i)) {
                    out += reference->first;
                    // The loop's own ++i takes the last step. Decoded text is not read again, so
                    // "&amp;lt;" comes out as "&lt;".
                    i += reference->second - 1;
                    continue;
                }
            }
            out += text[i];
        }
    }
    while (out.endsWith(u'\n'))
        out.chop(1);
    return out;
}

} // namespace pellora
