#include "richtext/CheckboxAttributes.h"

#include "richtext/BodyConventions.h"

#include <QUuid>

#include <vector>

namespace pellora {

QString newCheckboxID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void normalizeCheckboxes(AttributedText& text)
{
    const QString& string = text.string();
    bool anyBox = false;
    for (const AttributedText::Run& run : text.runs()) {
        if (!run.attributes.checkboxID.isEmpty())
            continue;
        for (int i = run.start; i < run.end() && !anyBox; ++i) {
            const char16_t c = string[i].unicode();
            anyBox = c == kOpenCheckboxCharacter || c == kDoneCheckboxCharacter;
        }
        if (anyBox)
            break;
    }
    if (!anyBox)
        return;

    // One pass that cuts each box without an identity into a run of its own.
    std::vector<AttributedText::Run> runs;
    runs.reserve(text.runs().size() + 8);
    for (const AttributedText::Run& run : text.runs()) {
        if (!run.attributes.checkboxID.isEmpty()) {
            runs.push_back(run);
            continue;
        }
        int pending = run.start;
        for (int i = run.start; i < run.end(); ++i) {
            const char16_t c = string[i].unicode();
            if (c != kOpenCheckboxCharacter && c != kDoneCheckboxCharacter)
                continue;
            if (i > pending)
                runs.push_back(AttributedText::Run{pending, i - pending, run.attributes});
            TextAttributes box = run.attributes;
            box.checkboxID = newCheckboxID();
            box.checkboxState = c == kDoneCheckboxCharacter;
            runs.push_back(AttributedText::Run{i, 1, box});
            pending = i + 1;
        }
        if (run.end() > pending)
            runs.push_back(AttributedText::Run{pending, run.end() - pending, run.attributes});
    }
    text = AttributedText::fromRuns(string, std::move(runs));
}

} // namespace pellora
