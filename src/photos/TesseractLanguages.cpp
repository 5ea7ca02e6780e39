/*
 * Maps language tags to Tesseract's data names through a fixed table and joins the hits with "+";
 * the adapter module passes the result to Init and uses it as part of the key under which it keeps
 * idle engines.
 */
#include "photos/TesseractTextRecognizer.h"

#include <map>

namespace pellora {

QString tesseractLanguages(const QStringList& languageTags)
{
    static const std::map<QString, QString> byTag {
        { QStringLiteral("en"), QStringLiteral("eng") },     { QStringLiteral("de"), QStringLiteral("deu") },
        { QStringLiteral("fr"), QStringLiteral("fra") },     { QStringLiteral("es"), QStringLiteral("spa") },
        { QStringLiteral("it"), QStringLiteral("ita") },     { QStringLiteral("pt"), QStringLiteral("por") },
        { QStringLiteral("nl"), QStringLiteral("nld") },     { QStringLiteral("ru"), QStringLiteral("rus") },
        { QStringLiteral("uk"), QStringLiteral("ukr") },     { QStringLiteral("ja"), QStringLiteral("jpn") },
        { QStringLiteral("ko"), QStringLiteral("kor") },     { QStringLiteral("zh-hans"), QStringLiteral("chi_sim") },
        { QStringLiteral("zh-hant"), QStringLiteral("chi_tra") }, { QStringLiteral("zh"), QStringLiteral("chi_sim") },
    };
    QStringList names;
    for (const QString& tag : languageTags) {
        const QString lower = tag.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
        const QStringList parts = lower.split(QLatin1Char('-'));
        // The first two parts are tried together, then the first alone: "zh_Hant_TW" becomes
        // "zh-hant-tw" and finds "zh-hant", while "en-us" has no entry and falls back to "en".
        auto found = parts.size() > 1 ? byTag.find(parts[0] + QLatin1Char('-') + parts[1]) : byTag.end();
        if (found == byTag.end())
            found = byTag.find(parts[0]);
        // Different tags can share a name: "zh-Hans" and "zh" both give "chi_sim", which is listed
        // once.
        if (found != byTag.end() && !names.contains(found->second))
            names.append(found->second);
    }
    return names.isEmpty() ? QStringLiteral("eng") : names.join(QLatin1Char('+'));
}

} // namespace pellora
