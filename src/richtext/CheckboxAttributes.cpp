/*
 * Gives checkbox characters in a text their in-memory identity and done state. A first pass only
 * counts the boxes lacking an identity, so a text without any is left untouched. Otherwise the
 * text is taken apart into characters and runs, the runs are cut around each such box, and the
 * text is rebuilt from the new list.
 */
#include "richtext/CheckboxAttributes.h"

#include "richtext/BodyConventions.h"

#include <QUuid>

#include <vector>

namespace pellora {

QString newCheckboxID()
{
    // QUuid writes its hex digits in lower case, hence the conversion.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void normalizeCheckboxes(AttributedText& text)
{
    const QString& string = text.string();
    int boxes = 0;
    for (const AttributedText::Run& run : text.runs()) {
        if (!run.attributes->checkboxID.isEmpty())
            continue;
        for (int i = run.start; i < run.end(); ++i) {
            const char16_t c = string[i].unicode();
            boxes += c == kOpenCheckboxCharacter || c == kDoneCheckboxCharacter;
        }
    }
    if (boxes == 0)
        return;

    // One pass that cuts each box without an identity into a run of its own, moving the
    // other runs across rather than copying them.
    auto [characters, runs] = std::move(text).release();
    std::vector<AttributedText::Run> result;
    // Each box adds at most two runs, itself and the text after it.
    result.reserve(runs.size() + 2 * size_t(boxes));
    for (AttributedText::Run& run : runs) {
        if (!run.attributes->checkboxID.isEmpty()) {
            result.push_back(std::move(run));
            continue;
        }
        // pending is the first character not yet put into a result run. For a run over "a☑b"
        // starting at 10, the results start at 10, 11 and 12, each of length 1.
        int pending = run.start;
        for (int i = run.start; i < run.end(); ++i) {
            const char16_t c = characters[i].unicode();
            if (c != kOpenCheckboxCharacter && c != kDoneCheckboxCharacter)
                continue;
            // False for a box that opens the run or directly follows another, which would
            // otherwise give an empty run.
            if (i > pending)
                result.push_back(AttributedText::Run{pending, i - pending, run.attributes});
            TextAttributes box = run.attributes;
            box.checkboxID = newCheckboxID();
            box.checkboxState = c == kDoneCheckboxCharacter;
            result.push_back(AttributedText::Run{i, 1, std::move(box)});
            pending = i + 1;
        }
        if (run.end() > pending) {
            const int start = pending;
            const int length = run.end() - pending;
            result.push_back(AttributedText::Run{start, length, std::move(run.attributes)});
        }
    }
    // The new runs must cover the characters exactly, because fromRuns answers a length mismatch
    // with an empty text.
    text = AttributedText::fromRuns(std::move(characters), std::move(result));
}

} // namespace pellora
