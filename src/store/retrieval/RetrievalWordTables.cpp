/*
 * Turns three compile-time lists of Latin-1 literals into the Qt sets and lists that lookups use.
 * The first call to `shared()` runs the constructor, which fills the two word sets, then the
 * synonym groups, and last an index from each synonym to its group. The index holds pointers into
 * the group list rather than copies, so that list must not change once the index exists. Lookups
 * compare exact strings with no case folding, so entries here and words passed in must be spelled
 * alike, in lower case.
 */
#include "store/retrieval/RetrievalWordTables.h"

namespace pellora {

namespace {

// The order here has no effect and a repeated word does no harm, since the entries end up in a
// set.
const char* const kStopWords[] = {
    "the", "a", "an", "and", "or", "but", "in", "on", "at", "to", "for", "of", "with", "by",
    "from", "as", "is", "was", "are", "were", "been", "be", "have", "has", "had", "do", "does",
    "did", "will", "would", "could", "should", "may", "might", "must", "shall", "can", "need",
    "dare", "ought", "used", "it", "its", "this", "that", "these", "those", "i", "you", "he",
    "she", "we", "they", "what", "which", "who", "whom", "whose", "where", "when", "why", "how",
    "all", "each", "every", "both", "few", "more", "most", "other", "some", "such", "no", "nor",
    "not", "only", "own", "same", "so", "than", "too", "very", "just", "also", "me", "my",
    "mine", "our", "ours", "your", "yours", "their", "his", "her", "him", "them", "us", "about",
    "tell", "show", "find", "give", "get", "got", "please", "any", "anything", "something",
    "there", "here", "into", "if", "then", "up", "out", "over", "again", "am", "say", "said",
    "know", "note", "notes", "wrote", "written", "write",
};

const char* const kPriorityWords[] = {
    "todo", "task", "action", "meeting", "note", "important", "urgent", "deadline", "follow",
    "review", "update", "book", "read", "call",
};

// One line per group; entries with a space can be synonyms but never tokens.
const std::initializer_list<const char*> kSynonymGroups[] = {
    {"recipe", "recipes", "dish", "dishes", "meal", "meals", "cook", "cooking"},
    {"ingredient", "ingredients", "item", "items"},
    {"shopping", "groceries", "grocery", "shop", "buy", "purchase"},
    {"food", "foods", "eat", "eating"},
    {"breakfast", "lunch", "dinner", "supper", "brunch"},
    {"founded", "established", "started", "created", "formed", "incorporated", "launched", "begun",
     "originated"},
    {"acquired", "bought", "purchased", "taken over"},
    {"merged", "combined", "joined", "united"},
    {"closed", "shut down", "dissolved", "ended", "terminated"},
    {"company", "business", "firm", "organization", "organisation", "enterprise", "corporation"},
    {"revenue", "income", "earnings", "sales", "turnover"},
    {"profit", "gain", "earnings", "surplus"},
    {"cost", "expense", "expenditure", "spending", "price"},
    {"discount", "reduction", "savings", "deal", "offer"},
    {"ceo", "chief executive", "boss", "leader", "head"},
    {"employee", "staff", "worker", "team member", "personnel"},
    {"customer", "client", "buyer", "consumer"},
    {"buy", "purchase", "acquire", "get", "obtain"},
    {"sell", "offer", "provide", "supply"},
    {"make", "create", "build", "develop", "produce"},
    {"change", "modify", "update", "alter", "revise"},
    {"remove", "delete", "eliminate", "erase"},
    {"annual", "yearly", "per year", "each year"},
    {"monthly", "per month", "each month"},
    {"weekly", "per week", "each week"},
    {"increase", "rise", "grow", "gain", "improve"},
    {"decrease", "fall", "drop", "decline", "reduce"},
    {"complete", "finished", "done", "completed"},
    {"pending", "waiting", "outstanding", "incomplete"},
    {"approved", "accepted", "confirmed", "authorized"},
    {"rejected", "declined", "denied", "refused"},
    {"dog", "dogs", "puppy", "puppies", "pup", "canine"},
    {"cat", "cats", "kitten", "kittens", "feline"},
    {"pet", "pets", "animal", "animals"},
    {"walk", "walking", "walked", "walks"},
    {"feed", "feeding", "fed"},
    {"vet", "veterinarian", "veterinary"},
};

} // namespace

const RetrievalWordTables& RetrievalWordTables::shared()
{
    static const RetrievalWordTables tables;
    return tables;
}

RetrievalWordTables::RetrievalWordTables()
{
    for (const char* word : kStopWords)
        m_stopWords.insert(QString::fromLatin1(word));
    for (const char* word : kPriorityWords)
        m_priorityWords.insert(QString::fromLatin1(word));

    // Reserving only saves reallocations. The pointers are taken in the later loop, so their
    // validity does not depend on this capacity being right.
    m_synonymGroups.reserve(std::size(kSynonymGroups));
    for (const auto& group : kSynonymGroups) {
        QStringList words;
        for (const char* word : group)
            words.append(QString::fromLatin1(word));
        m_synonymGroups.append(words);
    }
    // Filled only after the group list is complete, so the stored pointers stay valid.
    // Later groups replace earlier entries: a word in two groups belongs to the later one.
    for (const QStringList& group : m_synonymGroups) {
        // `group` is a reference, so `&group` is the address of the element inside
        // m_synonymGroups, not of a loop variable. As `insert` overwrites, "buy" ends up with the
        // "buy, purchase, acquire, get, obtain" group. The earlier "shopping" group still contains
        // "buy", so the relation is not symmetric: "groceries" leads to "buy", but "buy" does not
        // lead back to "groceries".
        for (const QString& word : group)
            m_synonymIndex.insert(word, &group);
    }
}

const QStringList* RetrievalWordTables::synonymGroupOf(const QString& word) const
{
    // `value` leaves the hash untouched on a miss, unlike a non-const `operator[]`, which would
    // insert an entry. The list returned belongs to the tables, so callers must not delete it.
    return m_synonymIndex.value(word, nullptr);
}

} // namespace pellora
