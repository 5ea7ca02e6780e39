#include "base/IcuSupport.h"

#include <unicode/locid.h>

namespace pellora::icu_support {

namespace {

struct ThreadCharacterIterator {
    std::unique_ptr<icu::BreakIterator> iterator;
    bool leased = false;
};

ThreadCharacterIterator& threadCharacterIterator()
{
    // BreakIterator is not thread-safe, and creating one loads rule data: one per thread.
    thread_local ThreadCharacterIterator cached;
    return cached;
}

std::unique_ptr<icu::BreakIterator> newCharacterIterator()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
        return nullptr;
    return iterator;
}

} // namespace

CharacterBreakLease::CharacterBreakLease(QStringView text)
{
    ThreadCharacterIterator& cached = threadCharacterIterator();
    if (!cached.leased) {
        if (!cached.iterator)
            cached.iterator = newCharacterIterator();
        m_iterator = cached.iterator.get();
        m_usesThreadIterator = m_iterator != nullptr;
        cached.leased = m_usesThreadIterator;
    } else {
        m_ownIterator.reset(cached.iterator->clone());
        m_iterator = m_ownIterator.get();
    }
    if (!m_iterator)
        return;

    // The iterator keeps its own shallow clone of the UText; the characters stay in the QString.
    UErrorCode status = U_ZERO_ERROR;
    UText utext = UTEXT_INITIALIZER;
    utext_openUChars(&utext, text.utf16(), icuLength(text), &status);
    m_iterator->setText(&utext, status);
    utext_close(&utext);
    if (U_FAILURE(status)) {
        if (m_usesThreadIterator)
            threadCharacterIterator().leased = false;
        m_usesThreadIterator = false;
        m_iterator = nullptr;
    }
}

CharacterBreakLease::~CharacterBreakLease()
{
    if (m_usesThreadIterator) {
        // Drop the reference to the caller's characters before the next lease rebinds it.
        UErrorCode status = U_ZERO_ERROR;
        UText empty = UTEXT_INITIALIZER;
        utext_openUChars(&empty, u"", 0, &status);
        m_iterator->setText(&empty, status);
        utext_close(&empty);
        threadCharacterIterator().leased = false;
    }
}

} // namespace pellora::icu_support
