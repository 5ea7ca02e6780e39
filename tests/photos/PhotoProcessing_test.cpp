#include "photos/PhotoProcessing.h"

#include "photos/RecognitionImage.h"
#include "store/Chunk.h"
#include "store/PhotoAttachment.h"
#include "store/StoreTestSupport.h"
#include "store/chunking/ChunkingService.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

struct SizeCase {
    QSize source;
    double limit;
    QSize expected;
};

class DownscaleTable : public testing::TestWithParam<SizeCase> { };

TEST_P(DownscaleTable, FitsTheLongerSideToTheLimit)
{
    QImage image(GetParam().source, QImage::Format_RGB32);
    image.fill(Qt::gray);
    EXPECT_EQ(downscaledImage(image, GetParam().limit).size(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DownscaleTable,
                         testing::Values(SizeCase { { 4000, 3000 }, 2048, { 2048, 1536 } },
                                         SizeCase { { 4000, 3000 }, 200, { 200, 150 } },
                                         SizeCase { { 3000, 6000 }, 200, { 100, 200 } },
                                         SizeCase { { 5000, 10 }, 200, { 200, 1 } },
                                         SizeCase { { 2049, 2049 }, 2048, { 2048, 2048 } }));

TEST(DownscaleTest, AnImageThatFitsComesBackItselfNotACopy)
{
    QImage image(2048, 1000, QImage::Format_RGB32);
    image.fill(Qt::gray);
    const QImage result = downscaledImage(image, 2048);
    EXPECT_EQ(result.cacheKey(), image.cacheKey());
    EXPECT_EQ(result.constBits(), image.constBits());
}

TEST(JpegDataTest, EncodesAJpegThatDecodesToTheSameSize)
{
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    const auto bytes = jpegData(image, 0.8);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_TRUE(bytes->startsWith("\xFF\xD8"));
    const auto decoded = decodeImage(*bytes);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->size(), QSize(300, 200));
    EXPECT_LT(jpegData(image, 0.1)->size(), jpegData(image, 1.0)->size());
}

TEST(JpegDataTest, TransparencyBecomesWhiteAndANullImageGivesNothing)
{
    QImage clear(64, 64, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    const auto decoded = decodeImage(*jpegData(clear, 0.9));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_GT(qGray(decoded->pixel(32, 32)), 245);
    EXPECT_FALSE(jpegData(QImage(), 0.8).has_value());
}

TEST(DecodeImageTest, RefusesAnImageLargerThanTheLimitBeforeDecodingIt)
{
    // A PNG header claiming 20000 × 20000 pixels, with no pixel data behind it.
    const QByteArray png = QByteArray::fromHex("89504E470D0A1A0A0000000D4948445200004E2000004E2008020000006C12D16E");
    EXPECT_FALSE(decodeImage(png).has_value());
}

class RebuildPhotoChunksTest : public testing::Test {
protected:
    std::shared_ptr<ModelContainer> container = test::makeMemoryContainer();
    ModelContext& context = container->mainContext();

    PhotoAttachment* photoWithText(const QString& text, Note* note)
    {
        auto* photo = context.insert(std::make_unique<PhotoAttachment>(std::nullopt, std::nullopt, 0, note));
        photo->setOcrText(text);
        return photo;
    }
    Note* note()
    {
        return context.insert(std::make_unique<Note>(QStringLiteral("Body")));
    }
    static QString longText()
    {
        QString text;
        for (int i = 0; i < 40; ++i)
            text += QStringLiteral("Sentence number %1 of the scanned page. ").arg(i);
        return text;
    }
};

TEST_F(RebuildPhotoChunksTest, CutsHalfSizePassagesThatBelongToThePhotoAndItsNote)
{
    Note* owner = note();
    PhotoAttachment* photo = photoWithText(longText(), owner);
    rebuildPhotoChunks(*photo, context);
    const auto expected = ChunkingService::chunk(longText(), 500, 100);
    ASSERT_GT(expected.size(), 2);
    ASSERT_EQ(photo->chunks().size(), static_cast<std::size_t>(expected.size()));
    for (std::size_t i = 0; i < photo->chunks().size(); ++i) {
        const Chunk* chunk = photo->chunks()[i];
        EXPECT_EQ(chunk->text(), expected[qsizetype(i)].text);
        EXPECT_EQ(chunk->startChar(), expected[qsizetype(i)].startChar);
        EXPECT_EQ(chunk->note(), owner);
        EXPECT_EQ(chunk->photoAttachment(), photo);
    }
    EXPECT_EQ(photo->chunks().front()->chunkIndex(), 0);
}

TEST_F(RebuildPhotoChunksTest, TwiceInARowLeavesOneSetAndEmptyTextLeavesNone)
{
    PhotoAttachment* photo = photoWithText(longText(), note());
    rebuildPhotoChunks(*photo, context);
    const std::size_t once = photo->chunks().size();
    rebuildPhotoChunks(*photo, context);
    EXPECT_EQ(photo->chunks().size(), once);
    EXPECT_EQ(context.fetchCount<Chunk>(), static_cast<qsizetype>(once));

    photo->setOcrText(QString());
    rebuildPhotoChunks(*photo, context);
    EXPECT_TRUE(photo->chunks().empty());
    EXPECT_EQ(context.fetchCount<Chunk>(), 0);
}

TEST_F(RebuildPhotoChunksTest, APhotoWithoutANoteGetsPassagesWithoutANote)
{
    PhotoAttachment* photo = photoWithText(QStringLiteral("Loose photo text."), nullptr);
    rebuildPhotoChunks(*photo, context);
    ASSERT_EQ(photo->chunks().size(), 1u);
    EXPECT_EQ(photo->chunks().front()->note(), nullptr);
    EXPECT_TRUE(context.save());
}

} // namespace
} // namespace pellora
