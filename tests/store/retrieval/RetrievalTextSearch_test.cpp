/*
 * Checks that two ways of searching give the same answer: forming the text first and looking for a
 * formed query in it, or looking for that query in the raw text. One table of texts and typed
 * queries drives both calls. Each row also states the expected answer, so the two calls are held
 * to a fixed result and not merely to each other.
 */
#include "store/retrieval/RetrievalText.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

// Searching a text as it stands gives what searching its retrieval form gives, whichever way the
// text leaves plain ASCII.
TEST(RetrievalTextSearch, FormContainsAgreesWithTheFormedText)
{
    const struct {
        const char* name;
        QString text;
        QString query; // as typed; formed below
        bool found;
    } cases[] = {
        {"mixed case", QStringLiteral("Quarterly MEETING notes"), QStringLiteral("meeting"), true},
        {"absent", QStringLiteral("Quarterly budget"), QStringLiteral("meeting"), false},
        {"query in capitals", QStringLiteral("the garden plan"), QStringLiteral("GARDEN"), true},
        {"at the very end", QStringLiteral("call the vendor"), QStringLiteral("vendor"), true},
        {"longer than the text", QStringLiteral("ven"), QStringLiteral("vendor"), false},
        {"empty text", QString(), QStringLiteral("a"), false},
        {"empty query", QStringLiteral("anything"), QString(), true},
        {"space in the query", QStringLiteral("team  call, team call"), QStringLiteral("m c"), true},
        {"inside CR LF", QStringLiteral("a\r\nb"), QStringLiteral("\n"), false},
        {"Kelvin sign lower-cases to k", QStringLiteral("\u212Aitchen list"), QStringLiteral("kitchen"), true},
        {"Kelvin sign after an ASCII part", QStringLiteral("list of the \u212Aitchen"), QStringLiteral("kitchen"), true},
        {"mark after the match", QStringLiteral("cafe\u0301 budget"), QStringLiteral("cafe"), false},
        {"mark after the match, a plain one later", QStringLiteral("cafe\u0301 and cafe"), QStringLiteral("cafe"), true},
        {"decomposed text, composed query", QStringLiteral("cafe\u0301"), QStringLiteral("caf\u00E9"), true},
        {"non-ASCII query, ASCII text", QStringLiteral("cafe"), QStringLiteral("caf\u00E9"), false},
        {"capital I with dot", QStringLiteral("\u0130stanbul trip"), QStringLiteral("stanbul"), true},
        {"i before a dot above", QStringLiteral("\u0130stanbul"), QStringLiteral("i"), false},
        {"German sharp s", QStringLiteral("STRASSE und Stra\u00DFe"), QStringLiteral("stra\u00DFe"), true},
        {"emoji before the match", QStringLiteral("\U0001F4E6 shipping"), QStringLiteral("shipping"), true},
        {"joiner after the match", QStringLiteral("ship\u200D"), QStringLiteral("ship"), false},
        {"emoji and accents around", QStringLiteral("caf\u00E9 \U0001F4E6 Shipping \u00FC"), QStringLiteral("shipping"), true},
        {"accents, no match", QStringLiteral("caf\u00E9 \U0001F4E6 shipping"), QStringLiteral("meeting"), false},
        {"prepended mark before the match", QStringLiteral("\u0600budget"), QStringLiteral("budget"), false},
        {"mark after, accented text", QStringLiteral("\u00FCber cafe\u0301"), QStringLiteral("cafe"), false},
        {"Greek question mark forms to ;", QStringLiteral("\u00E9 what\u037E"), QStringLiteral("what;"), true},
        {"varia forms to a grave accent", QStringLiteral("\u00E9 \u1FEFx"), QStringLiteral("`x"), true},
        {"Kelvin sign among accents", QStringLiteral("\u00E9 \u212Aitchen"), QStringLiteral("kitchen"), true},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message. The checks below are EXPECTs, so the remaining rows
        // still run after one fails.
        SCOPED_TRACE(c.name);
        // Both searches take the query already formed; only the text differs, formed for one and
        // raw for the other.
        const QString query = RetrievalText::form(c.query);
        EXPECT_EQ(RetrievalText::contains(RetrievalText::form(c.text), query), c.found);
        EXPECT_EQ(RetrievalText::formContains(c.text, query), c.found);
    }
}

} // namespace
} // namespace pellora
