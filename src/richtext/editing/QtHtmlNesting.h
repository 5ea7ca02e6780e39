#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace pellora {

// Reads HTML the way Qt's HTML reader (QTextDocument::setHtml, Qt 6.4) does, as far as that
// decides how its elements nest: where a tag starts and ends (every "<" starts one, attribute
// values in quotes may hold ">", script and style hold markup like any element), and under which
// open element each new one goes. Qt closes little by itself: a paragraph or list item goes
// beside an open one of its kind only when that one is its parent (for a paragraph, the nearest
// block round it), a cell goes into the nearest open row and a row into the nearest open table,
// closing what is open inside them, a cell or row outside any table gets a table (and row) made
// for it, and img, br, hr and meta hold nothing. Everything else nests until its end tag. So the
// depth counted here is the depth of the tree Qt builds, and a bound on it holds there.
//
// Qt's document builder then nests frames deeper than that tree where a table ends outside any
// cell of the table round it (a stray cell's table inside a table, or a table straight inside
// another): it leaves its cursor inside the table that ended, so what follows goes into it, one
// table frame deeper for each such table however flat the tree stays. The depth counted here
// keeps those frames: an element it closes leaves them to the element round it, until a table
// ends inside a cell or outside every table (where the builder moves its cursor out).
//
// A tag name with "&" in it (a character reference Qt may turn into any name) is read so that
// the count can only come out deeper than Qt's: it is taken for an image, no end tag closes it
// and no rule climbs past it.
class QtHtmlNesting {
public:
    struct Step {
        enum class Kind { element, text, end };
        Kind kind = Kind::end;
        bool image = false;       // an element Qt reads as an image
        qsizetype textLength = 0; // the characters of a text run
        bool imgTag = false;      // an img element (one that can be taken out of the HTML whole)
        qsizetype start = 0;      // where the start tag or text is in the HTML
        qsizetype end = 0;        // and where it ends
    };

    explicit QtHtmlNesting(QStringView html);

    // The next start tag or run of text; end tags and comments are taken on the way.
    Step next();
    // The elements open now, as Qt nests them (those it makes for a stray cell or row included),
    // and the table frames Qt's builder is left inside.
    int depth() const { return m_depth; }

private:
    struct Open {
        QString name;
        int kind;        // ElementKind in the .cpp
        int trapped = 0; // table frames left inside this element that the builder's cursor is in
    };

    void eatSpace();
    bool hasPrefix(QChar c, qsizetype lookahead = 0) const;
    // One word as Qt reads it (quoted or not); its text, or its emptiness when `text` is null.
    bool readWord(QString* text);
    void readAttributes();
    void skipToTagEnd(bool* selfClosing);
    void readCommentOrDeclaration();
    void readEndTag();
    Step readStartTag();
    void place(const QString& name, bool closedAtOnce);
    void open(const QString& name, int kind);
    // Closes the open elements beyond the first `count`.
    void closeTo(size_t count);

    QStringView m_html;
    qsizetype m_at = 0;
    std::vector<Open> m_open; // the open elements, innermost last
    int m_depth = 0;
};

} // namespace pellora
