/*
 * Gives runs cheap copies of their attributes: handles share one record until edit() has to change
 * it, and AttributeSets folds equal sets into one record. Interning a handle tries the cheapest
 * test first: the record's address, then hashOf, then a full comparison in findEqual. Both
 * intern() overloads feed the same hash table, so a set given by value and an equal one given by
 * handle end in the same record.
 */
#include "richtext/document/SharedAttributes.h"

#include <QHashFunctions>

#include <utility>

namespace pellora {

namespace {

const std::shared_ptr<TextAttributes>& defaultRecord()
{
    static const std::shared_ptr<TextAttributes> record = std::make_shared<TextAttributes>();
    return record;
}

} // namespace

SharedAttributes::SharedAttributes() : m_record(defaultRecord()) {}

SharedAttributes::SharedAttributes(const TextAttributes& attributes)
    : m_record(std::make_shared<TextAttributes>(attributes))
{
}

SharedAttributes::SharedAttributes(TextAttributes&& attributes)
    : m_record(std::make_shared<TextAttributes>(std::move(attributes)))
{
}

TextAttributes& SharedAttributes::edit()
{
    // A count read while another thread drops its handle can only be too high: an extra copy.
    // The default record is always shared (the process keeps one handle to it).
    if (m_record.use_count() > 1)
        m_record = std::make_shared<TextAttributes>(*m_record);
    return *m_record;
}

// Equal sets must hash alike, so only values that operator== compares may go in. What is left out,
// such as line spacing or an attachment's bytes beyond their count, costs findEqual a comparison
// but gives no wrong match.
std::size_t hashOf(const TextAttributes& attributes)
{
    std::size_t seed = qHashMulti(0, attributes.underlineStyle, attributes.strikethroughStyle, int(attributes.colorRole),
                                  attributes.color.rgba(), attributes.link, attributes.superscript,
                                  attributes.baselineOffset, attributes.checkboxID, attributes.checkboxState.has_value(),
                                  attributes.checkboxState.value_or(false));
    if (attributes.font)
        seed = qHashMulti(seed, attributes.font->family, attributes.font->pointSize, attributes.font->bold,
                          attributes.font->italic);
    if (attributes.attachment)
        seed = qHashMulti(seed, attributes.attachment->fileName, attributes.attachment->contents.size());
    const ParagraphStyle& paragraph = attributes.paragraph;
    return qHashMulti(seed, paragraph.headIndent, paragraph.firstLineHeadIndent, int(paragraph.alignment),
                      paragraph.textLists.size(), paragraph.tabStops.size());
}

const SharedAttributes* AttributeSets::findEqual(const TextAttributes& attributes, std::size_t hash) const
{
    // Unequal sets can share a hash, such as two that differ only in where their one tab stop
    // lies, so candidates are compared in full.
    auto [it, end] = m_byHash.equal_range(hash);
    for (; it != end; ++it) {
        if (it->second == attributes)
            return &it->second;
    }
    return nullptr;
}

SharedAttributes AttributeSets::intern(const SharedAttributes& attributes)
{
    const TextAttributes* record = &attributes.get();
    if (auto known = m_byRecord.find(record); known != m_byRecord.end())
        return known->second.second;
    const std::size_t hash = hashOf(attributes);
    const SharedAttributes* equal = findEqual(attributes, hash);
    // A set not met before is kept under the caller's own record without copying it. That record
    // then counts as shared, so a later edit() through the caller's handle copies first.
    const SharedAttributes kept = equal != nullptr ? *equal : m_byHash.emplace(hash, attributes)->second;
    m_byRecord.emplace(record, std::make_pair(attributes, kept));
    return kept;
}

SharedAttributes AttributeSets::intern(TextAttributes attributes)
{
    // Taken before the move below empties the strings.
    const std::size_t hash = hashOf(attributes);
    if (const SharedAttributes* equal = findEqual(attributes, hash))
        return *equal;
    return m_byHash.emplace(hash, SharedAttributes(std::move(attributes)))->second;
}

} // namespace pellora
