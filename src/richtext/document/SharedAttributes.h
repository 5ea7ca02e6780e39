#pragma once

#include "richtext/document/TextAttributes.h"

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <utility>

namespace pellora {

// A set of attributes as runs hold it: a record never changed while it is shared, shared by every
// run (in every copy of a text) that was given these attributes. A body's hundreds of thousands of runs
// use a few dozen distinct sets, so they keep a pointer each instead of a ~340-byte record, and
// two runs built from one set compare equal by identity before their contents are compared.
//
// Changing one run's attributes points that run at another record (edit() copies first when the
// record is shared), so no other run, and no copy of the text, ever sees the change.
class SharedAttributes {
public:
    // The default attributes: one record for the whole process.
    SharedAttributes();
    // A set converts to its handle where one is wanted (a new record of its own).
    SharedAttributes(const TextAttributes& attributes);
    SharedAttributes(TextAttributes&& attributes);

    const TextAttributes& get() const { return *m_record; }
    operator const TextAttributes&() const { return *m_record; }
    const TextAttributes& operator*() const { return *m_record; }
    const TextAttributes* operator->() const { return m_record.get(); }

    // This handle's own record to change, copied first when anything else shares it.
    TextAttributes& edit();

    bool sharesRecordWith(const SharedAttributes& other) const { return m_record == other.m_record; }

    friend bool operator==(const SharedAttributes& a, const SharedAttributes& b)
    {
        return a.m_record == b.m_record || *a.m_record == *b.m_record;
    }
    friend bool operator==(const SharedAttributes& a, const TextAttributes& b)
    {
        return a.m_record.get() == &b || *a.m_record == b;
    }

private:
    std::shared_ptr<TextAttributes> m_record; // never null
};

// A hash of the attributes that equal sets share (not every field goes into it).
std::size_t hashOf(const TextAttributes& attributes);

// Hands out one record per distinct set of attributes it is given: the runs a pass builds through
// one table share their equal sets. Each distinct record given is compared by its contents once;
// later it is found by its address. Keeps the records it handed out alive while it lives.
class AttributeSets {
public:
    SharedAttributes intern(const SharedAttributes& attributes);
    SharedAttributes intern(TextAttributes attributes);

    // The number of distinct sets handed out.
    std::size_t size() const { return m_byHash.size(); }

private:
    const SharedAttributes* findEqual(const TextAttributes& attributes, std::size_t hash) const;

    std::unordered_multimap<std::size_t, SharedAttributes> m_byHash;
    // Records seen, by address, with the one handed out for them; each entry holds the record it
    // is keyed by, so an address is never reused while it is here.
    std::unordered_map<const TextAttributes*, std::pair<SharedAttributes, SharedAttributes>> m_byRecord;
};

} // namespace pellora
