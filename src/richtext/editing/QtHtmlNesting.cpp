#include "richtext/editing/QtHtmlNesting.h"

#include <algorithm>

namespace pellora {

namespace {

// What the placing rules need to know of an element.
enum ElementKind : int {
    inlineElement,  // unknown names too
    blockElement,   // shown as a block (div, h1, ul, …), where a paragraph stops looking for one
    paragraph,      // p
    listItem,       // li
    definition,     // dt, dd: only inside dl
    definitionList, // dl
    table,
    tableSection,   // thead, tbody, tfoot, caption: only inside a table
    row,            // tr: only inside a table or a section of one
    cell,           // td: only inside a row, given one (and a table) when there is none
    headerCell,     // th: only inside a row
    body,           // body and qt: anywhere but in head
    head,
    emptyElement,   // br, hr, meta
    image,          // img
    opaque,         // a name with a character reference in it
};

ElementKind kindOf(const QString& name)
{
    if (name.contains(u'&'))
        return opaque;
    static const struct {
        const char* name;
        ElementKind kind;
    } known[] = {
        {"p", paragraph}, {"li", listItem}, {"dt", definition}, {"dd", definition}, {"dl", definitionList},
        {"table", table}, {"thead", tableSection}, {"tbody", tableSection}, {"tfoot", tableSection},
        {"caption", tableSection}, {"tr", row}, {"td", cell}, {"th", headerCell}, {"body", body}, {"qt", body},
        {"head", head}, {"img", image}, {"br", emptyElement}, {"hr", emptyElement}, {"meta", emptyElement},
        // Shown as blocks by Qt's reader (html, address and the table parts are not).
        {"blockquote", blockElement}, {"center", blockElement}, {"div", blockElement}, {"h1", blockElement},
        {"h2", blockElement}, {"h3", blockElement}, {"h4", blockElement}, {"h5", blockElement},
        {"h6", blockElement}, {"ol", blockElement}, {"pre", blockElement}, {"ul", blockElement},
    };
    for (const auto& entry : known) {
        if (name == QLatin1String(entry.name))
            return entry.kind;
    }
    return inlineElement;
}

bool isBlock(int kind)
{
    switch (kind) {
    case blockElement:
    case paragraph:
    case listItem:
    case definition:
    case definitionList:
    case cell:
    case headerCell:
    case body:
    // A caption is a block, the sections are not; a name with "&" may be any. A paragraph that
    // stops at them only keeps more open.
    case tableSection:
    case opaque:
        return true;
    default: return false;
    }
}

bool holdsNothing(int kind)
{
    return kind == emptyElement || kind == image;
}

// Whether an element of `kind` may go straight into one of `parentKind` (the root: none).
bool allowedIn(int kind, int parentKind)
{
    if (parentKind == opaque)
        return true; // it might be the very element the rule looks for
    switch (kind) {
    case definition: return parentKind == definitionList;
    case row: return parentKind == table || parentKind == tableSection;
    case cell:
    case headerCell: return parentKind == row;
    case tableSection: return parentKind == table;
    case body: return parentKind != head;
    default: return true;
    }
}

} // namespace

QtHtmlNesting::QtHtmlNesting(QStringView html) : m_html(html) {}

bool QtHtmlNesting::hasPrefix(QChar c, qsizetype lookahead) const
{
    return m_at + lookahead < m_html.size() && m_html[m_at + lookahead] == c;
}

void QtHtmlNesting::eatSpace()
{
    while (m_at < m_html.size() && m_html[m_at].isSpace() && m_html[m_at] != QChar::ParagraphSeparator)
        ++m_at;
}

bool QtHtmlNesting::readWord(QString* text)
{
    const qsizetype n = m_html.size();
    const qsizetype start = m_at;
    qsizetype contentStart = start;
    qsizetype contentEnd = start;
    if (hasPrefix(u'"')) {
        contentStart = ++m_at;
        while (m_at < n && m_html[m_at] != u'"')
            ++m_at;
        contentEnd = m_at;
        if (m_at < n)
            ++m_at;
    } else if (hasPrefix(u'\'')) {
        contentStart = ++m_at;
        // A quote after a backslash does not end the word.
        while (m_at < n && !(m_html[m_at] == u'\'' && m_html[m_at - 1] != u'\\'))
            ++m_at;
        contentEnd = m_at;
        if (m_at < n)
            ++m_at;
    } else {
        while (m_at < n) {
            const QChar c = m_html[m_at];
            if (c == u'>' || (c == u'/' && hasPrefix(u'>', 1)) || c == u'<' || c == u'=' || c.isSpace())
                break;
            ++m_at;
        }
        contentStart = start;
        contentEnd = m_at;
    }
    if (text != nullptr)
        *text = m_html.sliced(contentStart, contentEnd - contentStart).toString().toLower();
    return contentEnd > contentStart;
}

void QtHtmlNesting::readAttributes()
{
    while (m_at < m_html.size()) {
        eatSpace();
        if (hasPrefix(u'>') || hasPrefix(u'/'))
            break;
        if (!readWord(nullptr))
            break;
        eatSpace();
        if (hasPrefix(u'=')) {
            ++m_at;
            eatSpace();
            readWord(nullptr);
        }
    }
}

void QtHtmlNesting::skipToTagEnd(bool* selfClosing)
{
    while (m_at < m_html.size() && m_html[m_at] != u'>') {
        if (selfClosing != nullptr && m_html[m_at] == u'/')
            *selfClosing = true;
        ++m_at;
    }
    ++m_at;
}

void QtHtmlNesting::readCommentOrDeclaration()
{
    ++m_at; // "!"
    if (hasPrefix(u'-') && hasPrefix(u'-', 1)) {
        const qsizetype end = m_html.indexOf(QLatin1String("-->"), m_at + 2);
        m_at = end < 0 ? m_html.size() : end + 3;
        return;
    }
    skipToTagEnd(nullptr);
}

void QtHtmlNesting::readEndTag()
{
    ++m_at; // "/"
    QString name;
    readWord(&name);
    name = name.trimmed();
    skipToTagEnd(nullptr);
    if (name.isEmpty() || name.contains(u'&'))
        return; // closes nothing that could matter
    // The innermost open element of that name goes, with everything opened inside it; one that
    // matches nothing is ignored. No rule climbs past a name with "&" in it, nor does this.
    for (qsizetype i = qsizetype(m_open.size()) - 1; i >= 0; --i) {
        if (m_open[size_t(i)].kind == opaque)
            return;
        if (m_open[size_t(i)].name == name) {
            closeTo(size_t(i));
            return;
        }
    }
}

void QtHtmlNesting::open(const QString& name, int kind)
{
    m_open.push_back(Open{name, kind, 0});
    ++m_depth;
}

void QtHtmlNesting::closeTo(size_t count)
{
    while (m_open.size() > count) {
        const Open closed = m_open.back();
        m_open.pop_back();
        m_depth -= 1 + closed.trapped;
        // The frames the builder's cursor is in once this element ends, beyond the ones open.
        int left = closed.trapped;
        if (closed.kind == table) {
            // It moves its cursor to the current cell of the table round this one, or out of all
            // tables; a table that ends outside any cell of the one round it keeps the cursor
            // (and a row or section is outside any cell).
            left = 0;
            for (size_t k = m_open.size(); k > 0; --k) {
                const int kind = m_open[k - 1].kind;
                if (kind == cell || kind == headerCell)
                    break;
                if (kind == table || kind == tableSection || kind == row || kind == opaque) {
                    left = 1 + closed.trapped;
                    break;
                }
            }
        }
        if (left > 0 && !m_open.empty()) {
            m_open.back().trapped += left;
            m_depth += left;
        }
    }
}

void QtHtmlNesting::place(const QString& name, bool closedAtOnce)
{
    const int kind = kindOf(name);
    // `parent` open elements stay; the new one goes into the last of them (none: the root).
    size_t parent = m_open.size();
    const auto kindAt = [this](size_t count) { return count == 0 ? inlineElement : m_open[count - 1].kind; };
    const auto hasOpen = [&](int wanted) {
        for (size_t k = parent; k > 0; --k) {
            if (m_open[k - 1].kind == wanted)
                return true;
        }
        return false;
    };

    // A cell without a row gets a table and a row, a row without a table gets a table.
    if (kind == cell && !hasOpen(row)) {
        open(QStringLiteral("table"), table);
        open(QStringLiteral("tr"), row);
        parent += 2;
    } else if (kind == row && !hasOpen(table)) {
        open(QStringLiteral("table"), table);
        parent += 1;
    }

    // A paragraph closes one it is in, past any inline elements, unless a block of another kind
    // comes first.
    if (kind == paragraph) {
        size_t k = parent;
        while (k > 0 && !isBlock(kindAt(k)))
            --k;
        if (k > 0 && kindAt(k) == paragraph)
            parent = k;
    }
    // A paragraph or list item right inside one of its kind goes beside it.
    if ((kind == paragraph || kind == listItem) && kind == kindAt(parent))
        --parent;
    // Elements that belong in a context go up to the nearest one.
    while ((parent > 0 && !allowedIn(kind, kindAt(parent))) || holdsNothing(kindAt(parent)))
        --parent;

    closeTo(parent);
    if (!closedAtOnce && !holdsNothing(kind))
        open(name, kind);
}

QtHtmlNesting::Step QtHtmlNesting::readStartTag()
{
    QString name;
    readWord(&name);
    if (m_at < m_html.size() && m_html[m_at].isSpace())
        readAttributes();
    bool selfClosing = false;
    skipToTagEnd(&selfClosing);
    Step step{Step::Kind::element, false, 0};
    step.end = m_at;
    if (name.isEmpty())
        return step; // a node Qt makes but never nests anything in
    const int kind = kindOf(name);
    step.image = kind == image || kind == opaque;
    step.imgTag = kind == image;
    place(name, selfClosing);
    return step;
}

QtHtmlNesting::Step QtHtmlNesting::next()
{
    const qsizetype n = m_html.size();
    while (m_at < n) {
        if (m_html[m_at] != u'<') {
            qsizetype end = m_html.indexOf(u'<', m_at);
            if (end < 0)
                end = n;
            const qsizetype length = end - m_at;
            Step text{Step::Kind::text, false, length};
            text.start = m_at;
            text.end = end;
            m_at = end;
            return text;
        }
        const qsizetype tagStart = m_at;
        ++m_at; // "<"
        eatSpace();
        if (hasPrefix(u'!')) {
            readCommentOrDeclaration();
            continue;
        }
        if (hasPrefix(u'/')) {
            readEndTag();
            continue;
        }
        Step step = readStartTag();
        step.start = tagStart;
        return step;
    }
    return Step{};
}

} // namespace pellora
