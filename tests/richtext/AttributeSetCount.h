/*
 * Measures for tests how far the runs of a text share their attributes, counting records by
 * address and sets by value. Eight runs with a record each but only two different values give 8
 * and 2; equal counts mean nothing is stored twice.
 */
#pragma once

#include "richtext/document/AttributedText.h"

#include <algorithm>
#include <cstddef>
#include <set>
#include <vector>

namespace pellora::test {

struct AttributeSetCount {
    std::size_t records = 0; // distinct attribute records the runs point at
    std::size_t sets = 0;    // distinct attribute values among them
};

inline AttributeSetCount attributeSetCount(const AttributedText& text)
{
    std::set<const TextAttributes*> records;
    std::vector<TextAttributes> sets;
    for (const AttributedText::Run& run : text.runs()) {
        // A record met before is skipped, so values are compared once per record.
        if (!records.insert(&run.attributes.get()).second)
            continue;
        if (std::find(sets.begin(), sets.end(), run.attributes.get()) == sets.end())
            sets.push_back(run.attributes.get());
    }
    return {records.size(), sets.size()};
}

} // namespace pellora::test
