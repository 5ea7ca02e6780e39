/*
 * Checks the texts and modes the settings screens show for raw values, then the chat model
 * downloads adapter over a real service. The display checks are tables of input and expected
 * output that go straight through static functions. The adapter check works on actual files in a
 * temporary folder: it writes a model file and a resume record itself and expects the adapter to
 * notice both.
 */
#include "integrations/SettingsDisplay.h"

#include "integrations/ModelDownloadServiceDownloads.h"
#include "llm/ModelDownloadService.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace pellora {
namespace {

TEST(SettingsDisplayTest, PercentagesAreCutTowardZero)
{
    // Cutting instead of rounding keeps 0.999 at "99%", so "100%" isn't shown before the whole is
    // reached. A slightly negative fraction, -0.005, is -0.5 percent and also cuts to "0%",
    // without a minus sign.
    const std::pair<double, const char*> cases[] = { { 0.0, "0%" },  { 0.427, "42%" }, { 0.999, "99%" },
                                                     { 1.0, "100%" }, { -0.005, "0%" } };
    for (const auto& [fraction, text] : cases)
        EXPECT_EQ(SettingsDisplay::percentText(fraction), QLatin1String(text)) << fraction;
}

TEST(SettingsDisplayTest, AppearanceModesMatchExactly)
{
    using A = SettingsDisplay::Appearance;
    // The comparison is case-sensitive, so "Dark" isn't dark. Whatever matches no mode, the empty
    // string included, falls back to the system appearance.
    const std::pair<const char*, A> cases[] = { { "light", A::light }, { "dark", A::dark },     { "system", A::system },
                                                { "Dark", A::system },  { "", A::system },       { "sepia", A::system } };
    for (const auto& [mode, expected] : cases)
        EXPECT_EQ(SettingsDisplay::appearanceFor(QString::fromLatin1(mode)), expected) << mode;
}

TEST(SettingsDisplayTest, FileSizesInDecimalUnits)
{
    // Decimal units divide by 1000 at each step: 4,700,000,000 / 1,000,000,000 is 4.7. With steps
    // of 1024 the same size would come out near 4.4.
    EXPECT_EQ(SettingsDisplay::fileSizeText(4'700'000'000), QStringLiteral("4.7 GB"));
    EXPECT_EQ(SettingsDisplay::fileSizeText(512), QStringLiteral("512 bytes"));
}

TEST(ModelDownloadServiceDownloadsTest, ReportsTheFilesOfTheRealService)
{
    test::TemporaryFolder folder;
    ModelDownloadService::Environment environment;
    environment.documentsFolder = folder.filePath(QStringLiteral("Documents"));
    environment.cacheFolder = folder.filePath(QStringLiteral("Cache"));
    // The test opens files by itself further down, and QFile doesn't create missing parent
    // folders.
    QDir().mkpath(environment.documentsFolder);
    QDir().mkpath(environment.cacheFolder);
    ModelDownloadService service(environment);
    ModelDownloadServiceDownloads downloads(service);

    EXPECT_FALSE(downloads.checkModelStatus());
    EXPECT_FALSE(downloads.hasResumeData());
    QFile model(downloads.modelFilePath());
    ASSERT_TRUE(model.open(QIODevice::WriteOnly));
    model.write("gguf");
    model.close();
    int changes = 0;
    // Connected after the first status check, so only changes caused from here on are counted.
    QObject::connect(&downloads, &ChatModelDownloads::stateChanged, [&] { ++changes; });
    EXPECT_TRUE(downloads.checkModelStatus());
    EXPECT_EQ(downloads.modelFileSize(), 4);
    EXPECT_GE(changes, 1);
    // An empty optional means there was no problem to report.
    EXPECT_EQ(downloads.deleteModel(), std::nullopt);
    EXPECT_FALSE(downloads.isModelReady());

    QFile record(service.resumeDataURL().toLocalFile());
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    // The record stays empty: its mere existence is enough for hasResumeData.
    record.close();
    EXPECT_TRUE(downloads.hasResumeData());
}

} // namespace
} // namespace pellora
