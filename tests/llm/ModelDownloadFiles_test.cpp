// The pieces under the chat-model download: the Content-Range rule that decides whether a
// resumed answer continues our partial file, the resume record, the checked placement of a
// finished file, and the error sentences.
#include "llm/ContentRange.h"
#include "llm/DownloadResumeRecord.h"
#include "llm/ModelDownloadError.h"
#include "llm/ModelFilePlacement.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace pellora {
namespace {

// A file that cannot be opened gives a marker text instead of empty bytes, so a comparison tells a
// missing file from an empty one.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Replaces earlier contents, which lets a table of cases reuse one path. The bytes reach the disk
// when the file object closes at the end of the function, before the caller reads them. A failed
// assertion leaves this helper but not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST(ContentRangeTest, ReadsOnlyWellFormedSingleRanges)
{
    struct Case {
        const char* header;
        bool valid;
        // Both ends are inclusive, so 100-199 is 100 bytes and the largest last byte for a length
        // of 1000 is 999. A length given as * is reported as -1. For headers that must be refused
        // the three numbers are not looked at.
        qint64 first, last, complete;
    };
    // The row around 4.7 billion lies above 4,294,967,295 and would wrap in 32 bits. The last row
    // does not fit 64 bits either and has to be refused, not cut down.
    const Case cases[] = {
        {"bytes 100-199/1000", true, 100, 199, 1000},
        {"  bytes 0-0/1 ", true, 0, 0, 1},
        {"bytes 5-9/*", true, 5, 9, -1},
        {"bytes 4700000000-4700000099/4700000100", true, 4'700'000'000, 4'700'000'099, 4'700'000'100},
        {"", false, 0, 0, 0},
        {"bytes */1000", false, 0, 0, 0},         // the 416 form carries no range
        {"bytes 200-100/1000", false, 0, 0, 0},   // backwards
        {"bytes 100-1000/1000", false, 0, 0, 0},  // ends past the file
        {"bytes -5-10/100", false, 0, 0, 0},
        {"bytes 1-2/3, 5-6/7", false, 0, 0, 0},
        {"items 0-1/2", false, 0, 0, 0},
        {"bytes 0-1/1e3", false, 0, 0, 0},
        {"bytes 0-99999999999999999999/100000000000000000000", false, 0, 0, 0}, // overflow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const auto range = ContentRange::parse(c.header);
        // Asserted, not just expected: the fields are read below, and a header that was wrongly
        // refused has none.
        ASSERT_EQ(range.has_value(), c.valid);
        if (!range)
            continue;
        EXPECT_EQ(range->first, c.first);
        EXPECT_EQ(range->last, c.last);
        EXPECT_EQ(range->completeLength, c.complete);
    }
}

TEST(DownloadResumeRecordTest, RoundTripsAndPrefersTheEntityTag)
{
    test::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("model.gguf.resume"));
    // Both counts are too large for a signed 32-bit integer, and the address holds an escaped
    // space that must come back still escaped. The quotation marks belong to the entity tag,
    // because the validator is sent in exactly that form.
    const DownloadResumeRecord record{QUrl(QStringLiteral("https://hub.example/a/b%20c.gguf")), 2'350'000'000,
                                      4'700'000'000, "\"abc\"", "Tue, 01 Jul 2025 10:00:00 GMT",
                                      QByteArray(64, 'e')};
    ASSERT_TRUE(record.write(path));

    const auto read = DownloadResumeRecord::read(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->url, record.url);
    EXPECT_EQ(read->bytes, record.bytes);
    EXPECT_EQ(read->totalBytes, record.totalBytes);
    EXPECT_EQ(read->ifRangeValidator(), QByteArray("\"abc\""));
    EXPECT_EQ(read->sha256, record.sha256);

    // Without a tag the modification date takes over as the validator, so a server that offers
    // just a date can still be asked to continue.
    DownloadResumeRecord dateOnly = record;
    dateOnly.entityTag.clear();
    EXPECT_EQ(dateOnly.ifRangeValidator(), QByteArray("Tue, 01 Jul 2025 10:00:00 GMT"));
}

TEST(DownloadResumeRecordTest, RejectsMissingMalformedAndInconsistentRecords)
{
    test::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("r.resume"));
    EXPECT_FALSE(DownloadResumeRecord::read(path).has_value()) << "no file";

    // The list goes from text that is no JSON object to objects with a missing field, a wrong type
    // or an impossible number. JSON itself allows 2.5 and 5.5e50, so it is up to the reader to
    // insist on whole numbers that fit 64 bits and on a byte count that does not exceed the total.
    const char* const bad[] = {
        "",
        "not json",
        "[1,2]",
        R"({"bytes":10,"totalBytes":20,"entityTag":"","lastModified":""})",                       // no url
        R"({"url":"https://h/x","bytes":"10","totalBytes":20,"entityTag":"","lastModified":""})", // text count
        R"({"url":"https://h/x","bytes":-3,"totalBytes":20,"entityTag":"","lastModified":""})",
        R"({"url":"https://h/x","bytes":2.5,"totalBytes":20,"entityTag":"","lastModified":""})",
        R"({"url":"https://h/x","bytes":30,"totalBytes":20,"entityTag":"","lastModified":""})", // past the end
        R"({"url":"https://h/x","bytes":5.5e50,"totalBytes":20,"entityTag":"","lastModified":""})", // no qint64
        R"({"url":"https://h/x","bytes":10,"totalBytes":-1e300,"entityTag":"","lastModified":""})",
        R"({"url":"https://h/\ud800x","bytes":10,"totalBytes":20,"entityTag":"e","lastModified":""})", // lone surrogate
        R"({"url":"https://h/x","bytes":10,"totalBytes":20,"entityTag":7,"lastModified":""})",
        R"({"url":"https://h/x","bytes":10,"totalBytes":20,"entityTag":"","lastModified":"","sha256":"not hex"})",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        writeFile(path, text);
        EXPECT_FALSE(DownloadResumeRecord::read(path).has_value());
    }

    // Leading spaces are allowed in JSON and the record behind them is well formed, so the 71,680
    // bytes in front are the reason for the refusal. The reader thus has a size limit below 70 KiB
    // and does not take in a file of any length.
    writeFile(path, QByteArray(70 * 1024, ' ') + R"({"url":"https://h/x","bytes":1,"totalBytes":2,"entityTag":"\"e\"","lastModified":""})");
    EXPECT_FALSE(DownloadResumeRecord::read(path).has_value()) << "oversized";
}

TEST(DownloadResumeRecordTest, ARecordThatReadsIsWrittenBackAsRead)
{
    test::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("r.resume"));
    // The doubled backslashes put JSON escapes into the file, which the reader turns into the
    // characters themselves. The surrogate pair is valid here, unlike the lone half in the test
    // above, and the last address ends in percent escapes that do not form a complete UTF-8
    // character.
    const char* const addresses[] = {
        "https://h/x", "https://h/a%20b?c=d#e", "https://h/\\u00e9t\\u00e9", "https://h/\\ud83d\\ude00", "https://h/%F0%9F",
    };
    for (const char* address : addresses) {
        SCOPED_TRACE(address);
        writeFile(path, QByteArray(R"({"url":")") + address
                            + R"(","bytes":10,"totalBytes":20,"entityTag":"\"e\"","lastModified":""})");
        const auto first = DownloadResumeRecord::read(path);
        ASSERT_TRUE(first.has_value());
        ASSERT_TRUE(first->write(path));
        const auto second = DownloadResumeRecord::read(path);
        ASSERT_TRUE(second.has_value());
        // Compared with the first reading and not with the text in the file, because reading may
        // bring an address into another spelling. What counts is that a second round changes
        // nothing more.
        EXPECT_EQ(second->url, first->url);
        EXPECT_EQ(second->bytes, first->bytes);
        EXPECT_EQ(second->entityTag, first->entityTag);
    }
}

class ModelFilePlacementTest : public ::testing::Test {
protected:
    // Puts both files back in their starting state and overwrites what is there, so a test may
    // call it again between two placements.
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("Documents"))));
        writeFile(finished, newModel);
        writeFile(target, oldModel);
    }

    // Declared before the two paths because members are initialised in this order and the paths
    // are built from the folder.
    test::TemporaryFolder folder;
    const QString finished = folder.filePath(QStringLiteral("model.partial"));
    const QString target = folder.filePath(QStringLiteral("Documents/model.gguf"));
    // The old model is 24 bytes long and the new one 44. Different lengths and fill letters make
    // it plain which of them is at the target.
    const QByteArray oldModel = QByteArray("GGUF") + QByteArray(20, 'o');
    const QByteArray newModel = QByteArray("GGUF") + QByteArray(40, 'n');
};

TEST_F(ModelFilePlacementTest, ReplacesTheOldModelWithTheCheckedFile)
{
    const QByteArray sha256 = QCryptographicHash::hash(newModel, QCryptographicHash::Sha256).toHex();
    // Covers a known length alone, an unknown length given as -1, and a length together with a
    // checksum. An empty checksum means that there is none to compare.
    for (const auto& [expected, expectedSha256] :
         {std::pair(newModel.size(), QByteArray()), std::pair(qint64(-1), QByteArray()), std::pair(newModel.size(), sha256)}) {
        SCOPED_TRACE(expected);
        // A successful placement takes the finished file away and replaces the target, so both are
        // set up afresh for each combination.
        SetUp();
        const auto result = ModelFilePlacement::place(finished, target, expected, ModelFilePlacement::hasGgufMagic, expectedSha256);
        EXPECT_EQ(result.outcome, ModelFilePlacement::Outcome::placed);
        EXPECT_EQ(readAll(target), newModel);
        // The file was moved, not copied; for a model of several gigabytes a copy left behind
        // would double the space used.
        EXPECT_FALSE(QFileInfo::exists(finished));
    }
}

TEST_F(ModelFilePlacementTest, RejectsAnIncompleteOrForeignFileAndKeepsTheOldModel)
{
    struct Case {
        const char* what;
        QByteArray finishedBytes;
        qint64 expected;
        // Has a default so that rows about length and content can leave the checksum out.
        QByteArray sha256 = {};
    };
    // The new model has 44 bytes, so announcing 45 or 43 covers a mismatch in both directions.
    // Rows with -1 skip the length check and must fail on the first four bytes, which are compared
    // with case. The empty file matches its announced length of 0 and is still refused.
    const Case cases[] = {
        {"another file's SHA-256", newModel, newModel.size(), QCryptographicHash::hash(oldModel, QCryptographicHash::Sha256).toHex()},
        {"shorter than announced", newModel, newModel.size() + 1},
        {"longer than announced", newModel, newModel.size() - 1},
        {"an error page", QByteArray("<html>Not here</html>"), -1},
        {"lower-case magic", QByteArray("gguf") + QByteArray(10, 'x'), -1},
        {"empty", QByteArray(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written again for each case, so a case does not depend on what the previous rejection
        // did with the finished file.
        writeFile(finished, c.finishedBytes);
        const auto result = ModelFilePlacement::place(finished, target, c.expected, ModelFilePlacement::hasGgufMagic, c.sha256);
        EXPECT_EQ(result.outcome, ModelFilePlacement::Outcome::rejected);
        EXPECT_EQ(readAll(target), oldModel);
    }
}

TEST_F(ModelFilePlacementTest, CreatesAMissingDocumentsFolder)
{
    // Two levels of the path are missing, New and Documents, so creating just the last folder
    // would not be enough.
    const QString elsewhere = folder.filePath(QStringLiteral("New/Documents/model.gguf"));
    // Called without a content check or a checksum, so the length is the one thing this placement
    // is given to compare.
    EXPECT_EQ(ModelFilePlacement::place(finished, elsewhere, newModel.size()).outcome,
              ModelFilePlacement::Outcome::placed);
    EXPECT_EQ(readAll(elsewhere), newModel);
}

TEST(ModelDownloadErrorTest, EachCaseCarriesItsSentence)
{
    // The two sizes arrive as finished text and are inserted as they are; the error does not
    // format numbers itself.
    const std::pair<ModelDownloadError, const char*> cases[] = {
        {ModelDownloadError::insufficientStorage(QStringLiteral("4.7 GB"), QStringLiteral("1.2 GB")),
         "Not enough free storage. The download needs about 4.7 GB and 1.2 GB is available."},
        {ModelDownloadError::invalidResponse(), "Invalid response from server"},
        {ModelDownloadError::fileCreationFailed(), "Failed to create file for download"},
        {ModelDownloadError::writeFailed(), "Failed to write downloaded data"},
        {ModelDownloadError::modelNotFound(), "Model file not found"},
    };
    for (const auto& [error, sentence] : cases)
        EXPECT_EQ(error.errorDescription(), QString::fromUtf8(sentence));
}

} // namespace
} // namespace pellora
