// The one file that uses Enchant: its broker and dictionary live here.
#include "richtext/spelling/EnchantSpellChecker.h"

#include <enchant.h>

namespace pellora {

namespace {

// A word longer than this is no word: it is not handed to the dictionary (whose suggestions
// grow slow with length) and counts as correct.
constexpr qsizetype longestWord = 100;

// The unique_ptr calls this for a non-null broker only, so a failed enchant_broker_init() needs no
// case of its own here.
struct BrokerFree {
    void operator()(EnchantBroker* broker) const { enchant_broker_free(broker); }
};
using BrokerHandle = std::unique_ptr<EnchantBroker, BrokerFree>;

class EnchantSpellChecker final : public SpellChecker {
public:
    EnchantSpellChecker(BrokerHandle broker, EnchantDict* dictionary)
        : m_broker(std::move(broker)), m_dictionary(dictionary)
    {
    }
    // This body runs before the members are destroyed, so the broker is still alive when the
    // dictionary is given back to it.
    ~EnchantSpellChecker() override { enchant_broker_free_dict(m_broker.get(), m_dictionary); }

    bool isCorrect(const QString& word) override
    {
        if (word.isEmpty() || word.size() > longestWord)
            return true;
        // The length passed on is in UTF-8 bytes, while longestWord counts UTF-16 units: "für" is
        // 3 units but 4 bytes.
        const QByteArray utf8 = word.toUtf8();
        return enchant_dict_check(m_dictionary, utf8.constData(), utf8.size()) <= 0; // an error counts as correct
    }

    QStringList suggestions(const QString& word, int limit) override
    {
        QStringList result;
        if (word.isEmpty() || word.size() > longestWord)
            return result;
        const QByteArray utf8 = word.toUtf8();
        size_t count = 0;
        char** list = enchant_dict_suggest(m_dictionary, utf8.constData(), utf8.size(), &count);
        // The list can be longer than asked for: of 10 guesses with a limit of 6 the first 6 are
        // copied, and the whole list is still freed below.
        for (size_t i = 0; list != nullptr && i < count && result.size() < limit; ++i)
            result << QString::fromUtf8(list[i]);
        if (list != nullptr)
            enchant_dict_free_string_list(m_dictionary, list);
        return result;
    }

    void addToPersonalDictionary(const QString& word) override
    {
        const QByteArray utf8 = word.toUtf8();
        if (!utf8.isEmpty() && word.size() <= longestWord)
            enchant_dict_add(m_dictionary, utf8.constData(), utf8.size());
    }

    void ignoreForSession(const QString& word) override
    {
        const QByteArray utf8 = word.toUtf8();
        if (!utf8.isEmpty() && word.size() <= longestWord)
            enchant_dict_add_to_session(m_dictionary, utf8.constData(), utf8.size());
    }

private:
    BrokerHandle m_broker;
    EnchantDict* m_dictionary; // freed through the broker, before it
};

} // namespace

std::unique_ptr<SpellChecker> makeEnchantSpellChecker(const QStringList& languages)
{
    BrokerHandle broker(enchant_broker_init());
    if (!broker)
        return nullptr;
    for (const QString& language : languages) {
        const QByteArray tag = language.toUtf8();
        if (tag.isEmpty() || enchant_broker_dict_exists(broker.get(), tag.constData()) == 0)
            continue;
        // A dictionary that is listed but cannot be loaded gives null, and the next language is
        // tried. The broker is moved out only on success; otherwise it is freed on return.
        if (EnchantDict* dictionary = enchant_broker_request_dict(broker.get(), tag.constData()))
            return std::make_unique<EnchantSpellChecker>(std::move(broker), dictionary);
    }
    return nullptr;
}

QStringList preferredSpellingLanguages(const QString& localeName)
{
    // "de_CH" gives de_CH, de, en_US; "en_US" gives en_US, en; "C", the locale without a language,
    // leaves en_US alone.
    QStringList languages{localeName, localeName.section(QLatin1Char('_'), 0, 0), QStringLiteral("en_US")};
    languages.removeDuplicates();
    languages.removeAll(QString());
    languages.removeAll(QStringLiteral("C"));
    return languages;
}

} // namespace pellora
