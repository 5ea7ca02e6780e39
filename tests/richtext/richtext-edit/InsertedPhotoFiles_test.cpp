// A photo file chosen for insertion into a body is read within the same bound as attached photos,
// at the width a body shows it.
#include "richtext/editing/ImageAttachments.h"

#include "support/LargeImages.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

TEST(InsertedPhotoFiles, CameraPhotosAndScansAreReadAtTheBodysWidthAndOnesPastTheBoundAreNot)
{
    test::TemporaryFolder folder;
    const struct {
        QString name;
        QSize size;
        const char* format;
        QSize read; // invalid: none
    } cases[] = {
        { QStringLiteral("camera-48mp.jpg"), { 8000, 6000 }, "JPEG", { 500, 375 } },
        { QStringLiteral("scan.png"), { 8000, 8000 }, "PNG", { 500, 500 } },
        { QStringLiteral("scan.tif"), { 8000, 8000 }, "TIFF", { 500, 500 } },
        { QStringLiteral("panorama.jpg"), { 12000, 6000 }, "JPEG", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = folder.filePath(c.name);
        ASSERT_TRUE(test::writeLargeBlackImage(path, c.size, c.format));
        const std::optional<QImage> image = readInsertableImage(path);
        ASSERT_EQ(image.has_value(), c.read.isValid());
        if (image) {
            EXPECT_EQ(image->size(), c.read);
        }
    }
}

} // namespace
} // namespace pellora
