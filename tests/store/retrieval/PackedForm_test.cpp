#include "store/retrieval/PackedForm.h"

#include "store/retrieval/QueryAnalysis.h"
#include "store/retrieval/RetrievalText.h"
#include "store/retrieval/RetrievalVocabulary.h"

#include <gtest/gtest.h>

#include <vector>

namespace pellora {
namespace {

// A packed form gives back exactly the text it was made from, and its words in order, as
// splitWords cuts them: whatever lies around and between them.
TEST(PackedForm, GivesBackTheFormAndItsWordsInOrder)
{
    const QStringList texts = {
        QString(),
        QStringLiteral("budget"),
        QStringLiteral("the budget meeting, the budget review. the end"),
        QStringLiteral("  leading and trailing  "),
        QStringLiteral("ends with one space "),
        QStringLiteral("...?!"),
        QStringLiteral("line one\r\nline two\n\n- a list item"),
        QStringLiteral(u"caf\u00E9 cafe\u0301 \u2764\uFE0F \U0001F468\u200D\U0001F469 q3-2024"),
        QStringLiteral(u"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645 \u05E9\u05DC\u05D5\u05DD, \uD55C\uAD6D"),
    };
    RetrievalVocabulary vocabulary;
    // Word numbers beyond one byte: the packing spans several bytes per word.
    for (int i = 0; i < 20'000; ++i)
        vocabulary.add(QStringLiteral("filler%1").arg(i));
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QString form = RetrievalText::form(text);
        const PackedForm packed(form, vocabulary);
        EXPECT_EQ(packed.text(vocabulary), form);
        QStringList words;
        packed.forEachWord([&](int id) { words.append(vocabulary.word(id).text); });
        EXPECT_EQ(words, splitWords(form));
    }
}

} // namespace
} // namespace pellora
