// Reading the hub's file-list page: candidate links, the filter's choice and safe file names.
#include "llm/HuggingFaceError.h"
#include "llm/HuggingFaceModel.h"
#include "llm/ModelHubLinks.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

const QString hub = QStringLiteral("https://hub.example");

// The same page the download tests serve, so both suites see the same four candidates.
QString fixturePage()
{
    return QString::fromUtf8(test::fixtureBytes(QStringLiteral("llm/hub-tree-page.html")));
}

TEST(HubDescriptionLinks, everyGgufLinkOfThePageIsACandidateOnItsOwn)
{
    // In page order, which the filter relies on to pick the first match. The "..%2F" link stays in
    // the list: finding candidates does not judge names, and savedFileName refuses it later.
    const QStringList expected = {
        hub + "/owner/repo/resolve/main/tiny-Q4_K_M.gguf?download=true",
        // On the same line as the one before: still a link of its own.
        hub + "/owner/repo/resolve/main/tiny-Q8_0.gguf?download=true",
        hub + "/owner/repo/resolve/main/tiny-q5_k_s.gguf?download=true",
        hub + "/owner/repo/resolve/main/..%2Fescape-IQ2_XS.gguf?download=true",
    };
    EXPECT_EQ(ModelHubLinks::candidateLinks(fixturePage(), hub), expected);
    EXPECT_TRUE(ModelHubLinks::candidateLinks(QStringLiteral("<a href=\"/a/b/README.md\">"), hub).isEmpty());
    // A link written across a line break, or off the hub, is no candidate.
    EXPECT_TRUE(ModelHubLinks::candidateLinks(QStringLiteral("href=\"/a/b\n.gguf?download=true\""), hub).isEmpty());
    // The address lacks the leading slash of a path on the hub.
    EXPECT_TRUE(ModelHubLinks::candidateLinks(QStringLiteral("href=\"evil.example/x.gguf?download=true\""), hub).isEmpty());
    // Two leading slashes start an address on another host, so one slash at the front is not
    // enough to count as a path on the hub.
    EXPECT_TRUE(ModelHubLinks::candidateLinks(QStringLiteral("href=\"//evil.example/x.gguf?download=true\""), hub).isEmpty());
}

TEST(HubDescriptionLinks, theFilterPicksTheFirstMatchingLink)
{
    const QStringList candidates = ModelHubLinks::candidateLinks(fixturePage(), hub);
    struct Case {
        // Without a quantization the model's filter is ".*", which matches the first candidate.
        std::optional<Quantization> quantization;
        std::optional<QString> chosenFile;
    };
    const Case cases[] = {
        {Quantization::Q8_0, QStringLiteral("tiny-Q8_0.gguf")},
        {Quantization::Q5_K_S, QStringLiteral("tiny-q5_k_s.gguf")}, // any letter case
        {Quantization::Q4_K_M, QStringLiteral("tiny-Q4_K_M.gguf")},
        {std::nullopt, QStringLiteral("tiny-Q4_K_M.gguf")}, // ".*": the first link
        {Quantization::IQ1_S, std::nullopt},
    };
    for (const Case& c : cases) {
        const HuggingFaceModel model(QStringLiteral("owner/repo"), c.quantization, Template::chatML());
        // The model only supplies the pattern; the choice among the links is made here, without
        // any network.
        const std::optional<QString> link = ModelHubLinks::chooseLink(candidates, model.filterRegexPattern());
        // Has to be an assertion: past it, a link that is present guarantees an expected name to
        // compare with, and two empty values leave nothing to check.
        ASSERT_EQ(link.has_value(), c.chosenFile.has_value());
        if (link) {
            EXPECT_EQ(ModelHubLinks::savedFileName(QUrl(*link)), c.chosenFile);
        }
    }

    // An invalid filter is an error only when there is a candidate to test it on.
    EXPECT_EQ(ModelHubLinks::chooseLink({}, QStringLiteral("(")), std::nullopt);
    try {
        // The same pattern passed without complaint on the empty list above, since nothing was
        // there to match it against.
        ModelHubLinks::chooseLink(candidates, QStringLiteral("("));
        FAIL() << "an invalid filter was accepted";
    } catch (const HuggingFaceFailure& failure) {
        EXPECT_EQ(failure.kind(), HuggingFaceFailure::Kind::invalidFilter);
    }
}

TEST(HubDescriptionLinks, savedFileNamesStayInOurFolder)
{
    struct Case {
        const char* link;
        // Empty when the link must be refused.
        std::optional<QString> name;
    };
    // The name is judged after percent decoding: "..%2Fx.gguf" becomes "../x.gguf" and
    // "a%5Cb.gguf" becomes "a\b.gguf", both holding a separator, while "caf%C3%A9%20model.gguf"
    // decodes to a plain name and is kept. The ending must be a lower-case ".gguf" on the path
    // itself, with something before it; a ".gguf" in the query does not count.
    const Case cases[] = {
        {"https://hub.example/o/r/resolve/main/model-Q4_K_M.gguf?download=true", QStringLiteral("model-Q4_K_M.gguf")},
        {"https://hub.example/o/r/resolve/main/caf%C3%A9%20model.gguf?download=true", QStringLiteral("caf\u00e9 model.gguf")},
        {"https://hub.example/o/r/resolve/main/..%2Fx.gguf?download=true", std::nullopt},
        {"https://hub.example/o/r/resolve/main/%2E%2E", std::nullopt},
        {"https://hub.example/o/r/resolve/main/a%5Cb.gguf", std::nullopt},
        {"https://hub.example/o/r/resolve/main/%2Fetc%2Fx.gguf", std::nullopt},
        {"https://hub.example/o/r/resolve/main/.gguf", std::nullopt},
        {"https://hub.example/o/r/resolve/main/a%00.gguf", std::nullopt},
        {"https://hub.example/o/r/resolve/main/", std::nullopt},
        {"https://hub.example/o/r/resolve/main/notes.txt?x=.gguf", std::nullopt},
        {"https://hub.example/o/r/resolve/main/model.GGUF", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModelHubLinks::savedFileName(QUrl(QString::fromUtf8(c.link))), c.name) << c.link;
}

TEST(HubDescriptionLinks, pageAddressOfARepository)
{
    // Dots and hyphens inside a part are fine.
    EXPECT_EQ(ModelHubLinks::pageAddress(hub, QStringLiteral("owner/repo.v1-GGUF")),
              QUrl(QStringLiteral("https://hub.example/owner/repo.v1-GGUF/tree/main")));
    // The name must be exactly two non-empty parts. The list covers too few and too many parts,
    // ".." on either side, a space, a question mark that would start a query, and an empty owner.
    for (const char* bad : {"owner", "a/b/c", "../x", "a/..", "a b/c", "a/b?c", "", "/a"})
        EXPECT_EQ(ModelHubLinks::pageAddress(hub, QString::fromUtf8(bad)), std::nullopt) << bad;
}

TEST(HubDescriptionLinks, descriptions)
{
    const HuggingFaceModel tiny = HuggingFaceModel::tinyLLaMA(Quantization::Q4_K_M, QStringLiteral("Be brief."));
    EXPECT_EQ(tiny.name(), QStringLiteral("Harnwick/TinyLlama-1.1B-Chat-v1.0-GGUF"));
    // A quantization turns into its name with "(?i)" in front, so it matches in any letter case.
    EXPECT_EQ(tiny.filterRegexPattern(), QStringLiteral("(?i)Q4_K_M"));
    EXPECT_EQ(tiny.promptTemplate(), Template::chatML(QStringLiteral("Be brief.")));

    const HuggingFaceModel plain(QStringLiteral("o/r"), Template::gemma(), QStringLiteral("Q8"));
    // A filter given as text is used unchanged, so this one matches only an upper-case "Q8".
    EXPECT_EQ(plain.filterRegexPattern(), QStringLiteral("Q8"));
    EXPECT_EQ(HuggingFaceModel(QStringLiteral("o/r"), std::nullopt, Template::gemma()).filterRegexPattern(),
              QStringLiteral(".*"));
}

} // namespace
} // namespace pellora
