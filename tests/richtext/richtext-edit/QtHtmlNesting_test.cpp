// The nesting of HTML as Qt's reader builds it: counted here, and seen in the lists and tables
// of the document Qt makes from the same markup.
#include "richtext/editing/QtHtmlNesting.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <gtest/gtest.h>

#include <algorithm>

using namespace pellora;

namespace {

// The most elements open at once, and the number of elements, reading `html`.
struct Reading {
    int deepest = 0;
    int elements = 0;
    int images = 0;
};

// Pulls steps until the end and looks at the depth after every one of them, not only after
// elements. Elements that hold nothing are counted without raising the depth, so the two numbers
// can differ widely.
Reading readAll(const QString& html)
{
    QtHtmlNesting nesting(html);
    Reading reading;
    for (QtHtmlNesting::Step step = nesting.next(); step.kind != QtHtmlNesting::Step::Kind::end; step = nesting.next()) {
        reading.deepest = std::max(reading.deepest, nesting.depth());
        if (step.kind == QtHtmlNesting::Step::Kind::element) {
            ++reading.elements;
            reading.images += step.image ? 1 : 0;
        }
    }
    return reading;
}

// How deep Qt nests the lists and the tables of the document it reads from `html`.
struct QtNesting {
    int lists = 0;
    int tables = 0;
};

// Counts the tables along the deepest chain, not all tables: two side by side give 1, one inside
// the other gives 2. The root frame is no table and adds nothing.
int tablesRound(QTextFrame* frame)
{
    int deepest = 0;
    for (QTextFrame* child : frame->childFrames())
        deepest = std::max(deepest, tablesRound(child));
    return deepest + (qobject_cast<QTextTable*>(frame) != nullptr ? 1 : 0);
}

// Lets Qt itself read the markup, so the expected values are tied to the Qt the tests run with and
// not just to the counting code.
QtNesting nestingQtBuilds(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    QtNesting nesting;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // A nested list is not a child object of the outer one; its level shows only in the indent
        // of its format, so the largest indent is the depth. The walk over blocks also reaches
        // those inside table cells.
        if (QTextList* list = block.textList())
            nesting.lists = std::max(nesting.lists, list->format().indent());
    }
    nesting.tables = tablesRound(document.rootFrame());
    return nesting;
}

TEST(QtHtmlNesting, CountsTheNestingQtBuilds)
{
    // Large enough to tell growth from a constant: a unit that nests gives a multiple of 12, and
    // one that is closed again stays at a small fixed number.
    constexpr int n = 12;
    struct Case {
        const char* what;
        QString html;
        int depth;      // the most elements open at once
        QtNesting qt;   // lists and tables as deep as Qt makes them
    };
    // The depth is what one unit leaves open times n, plus what is open once. "<ul><li>x</li>"
    // leaves only its list open, so twelve lists and the last item make 13. "<ul><li><p>x" opens
    // 3, and each further "<li><p>y" adds 2, since the paragraph in between keeps the new item
    // from closing the old: 3 + 24 = 27. A lone <td> gets a table and a row round it, hence 3.
    const Case cases[] = {
        {"lists nested in items", QStringLiteral("<ul><li>x").repeated(n), 2 * n, {n, 0}},
        {"lists nested in paragraphs of items", QStringLiteral("<ol><li><p>x").repeated(n), 3 * n, {n, 0}},
        {"lists right inside lists", QStringLiteral("<ul><li>x</li>").repeated(n), n + 1, {n, 0}},
        {"items side by side, never closed", QStringLiteral("<ul>") + QStringLiteral("<li>x").repeated(n), 2, {1, 0}},
        {"paragraphs side by side, never closed", QStringLiteral("<p>x").repeated(n), 1, {0, 0}},
        {"a paragraph closes the one round its bold run", QStringLiteral("<p><b>x").repeated(n), 2, {0, 0}},
        {"a paragraph in a block in a paragraph nests", QStringLiteral("<p><div>x").repeated(n), 2 * n, {0, 0}},
        {"tables nested in cells", QStringLiteral("<table><tr><td>x").repeated(n), 3 * n, {0, n}},
        {"cells and rows side by side, never closed",
         QStringLiteral("<table>") + QStringLiteral("<tr><td>a<td>b<th>c").repeated(n), 3, {0, 1}},
        {"a table in the second cell of each row",
         QStringLiteral("<table><tr><td>a<td>b").repeated(n), 3 * n, {0, n}},
        {"stray cells get one table", QStringLiteral("<td>x").repeated(n), 3, {0, 1}},
        {"an item in a paragraph of an item nests", QStringLiteral("<ul><li><p>x") + QStringLiteral("<li><p>y").repeated(n),
         3 + 2 * n, {1, 0}},
        {"end tags close what was opened inside them", QStringLiteral("<div><ul><li><i>x</div>").repeated(n), 4, {1, 0}},
        // A table that ends outside any cell of the table round it leaves Qt's builder inside it:
        // the next one goes into it, however flat the tree of elements stays.
        {"stray cells' tables after rows closed at once", QStringLiteral("<tr/><td></table>").repeated(n), n + 3,
         {0, n}},
        {"stray cells' tables after closed rows", QStringLiteral("<tr></tr><td></table>").repeated(n), n + 3, {0, n}},
        {"tables ended in their cells stay side by side",
         QStringLiteral("<table><tr><td>") + QStringLiteral("<table><tr><td>x</table>").repeated(n), 6, {0, 2}},
        {"tables closed whole stay side by side", QStringLiteral("<table><tr></tr><td></table></table>").repeated(n),
         4, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The element depth and Qt's own lists and tables are checked on the same markup, because
        // a flat element tree can still give deeply nested tables.
        EXPECT_EQ(readAll(c.html).deepest, c.depth);
        const QtNesting qt = nestingQtBuilds(c.html);
        EXPECT_EQ(qt.lists, c.qt.lists);
        EXPECT_EQ(qt.tables, c.qt.tables);
    }
}

TEST(QtHtmlNesting, ReadsTagsAsQtDoes)
{
    struct Case {
        const char* what;
        QString html;
        int depth;
        int elements;
    };
    // Depth and count are separate: "<div/><span />" is two elements and depth 0, as neither stays
    // open. In "a < b> c <1> d" both brackets open an element, the second inside the first. In "<b
    // c <div> d" the inner bracket is just part of the tag, which ends at the first closing
    // bracket. Of the six empty elements only <wbr> and <input> stay open, which gives 2.
    const Case cases[] = {
        {"markup in scripts and styles is markup", QStringLiteral("<script>") + QStringLiteral("<div>").repeated(5),
         6, 6},
        {"comments and declarations hold none", QStringLiteral("<!-- <div><div> --><!DOCTYPE html><div>"), 1, 1},
        {"a quoted attribute may hold a bracket", QStringLiteral("<p title=\"a>b<div>\">x"), 1, 1},
        {"only img, br, hr and meta hold nothing", QStringLiteral("<img><br><hr/><meta><wbr><input>"), 2, 6},
        {"a closed tag holds nothing", QStringLiteral("<div/><span />x"), 0, 2},
        {"a lone bracket starts a tag", QStringLiteral("a < b> c <1> d"), 2, 2},
        {"a tag runs to the next bracket", QStringLiteral("<b c <div> d"), 1, 1},
        {"end tags in capitals close", QStringLiteral("<DIV><Span>x</SPAN></div>"), 2, 2},
        {"an end tag matching nothing is ignored", QStringLiteral("<div></span></>x"), 1, 1},
        {"an empty name opens nothing", QStringLiteral("<>< =x>y"), 0, 2},
        {"a name with a reference is never closed", QStringLiteral("<&#100;iv>x</&#100;iv></div>"), 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reading reading = readAll(c.html);
        EXPECT_EQ(reading.deepest, c.depth);
        EXPECT_EQ(reading.elements, c.elements);
    }
    // Image names are matched in either case and after references are resolved: &#105; is the
    // letter i, so the third tag is an image as well.
    EXPECT_EQ(readAll(QStringLiteral("<p><img src=a><IMG><&#105;mg>")).images, 3);
}

} // namespace
