/*
 * Checks how picked files become photos waiting to be attached: they join in the order picked,
 * never exceed the limit, and the ones that can't be added are named in a notice. The first tests
 * use loads that the test completes itself, which lets it choose which file is ready first. The
 * others write files to a temporary folder and have them read on the workers of an OCRService.
 * Loads finish outside the call that starts them, so the tests run the event loop before judging
 * the outcome.
 */
#include "photos/PendingPhotoList.h"

#include "photos/OCRService.h"
#include "photos/PhotoTestSupport.h"
#include "photos/RecognitionImage.h"
#include "support/EventLoop.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QFile>
#include <QPromise>
#include <QSignalSpy>

#include <deque>
#include <memory>

namespace pellora {
namespace {

QList<QUrl> files(int count)
{
    QList<QUrl> urls;
    for (int i = 1; i <= count; ++i)
        urls.append(QUrl::fromLocalFile(QStringLiteral("/pictures/%1.png").arg(i)));
    return urls;
}

PreparedPhoto preparedOfSide(int side)
{
    return PreparedPhoto { QImage(side, side, QImage::Format_RGB32), QByteArray("image"), QByteArray("thumbnail") };
}

// Loads the test finishes by hand, in any order.
class HeldLoads {
public:
    PendingPhotoList::FileLoader loader()
    {
        // Promises are stored in the order the loader is called, so an index is the file's place
        // in the choice. The function keeps a pointer to this object, which must live as long as
        // files are being imported.
        return [this](const QUrl&) {
            m_promises.emplace_back();
            m_promises.back().start();
            return m_promises.back().future();
        };
    }
    // The index must belong to a load that has already begun; nothing checks it.
    void finish(std::size_t index, PhotoLoad load)
    {
        m_promises[index].addResult(std::move(load));
        m_promises[index].finish();
    }

private:
    std::deque<QPromise<PhotoLoad>> m_promises; // a deque keeps each promise where it is
};

TEST(PendingPhotoListTest, PhotosJoinInTheOrderPickedWhicheverIsReadFirst)
{
    PendingPhotoList list;
    HeldLoads loads;
    list.setFileLoader(loads.loader());
    QSignalSpy changes(&list, &PendingPhotoList::changed);
    QSignalSpy notices(&list, &PendingPhotoList::noticeChanged);

    EXPECT_EQ(list.importFiles(files(3), 10), 3);
    EXPECT_EQ(list.loadingCount(), 3);
    loads.finish(2, { preparedOfSide(30), {} });
    loads.finish(1, { std::nullopt, QStringLiteral("“2.png” wasn't added.") });
    // This wait is meant to run out. It gives the two finished loads the chance to join too early,
    // which they must not do while the first is open.
    EXPECT_FALSE(test::processEventsUntil([&] { return !list.isEmpty(); }, 100)) << "the first picked is not ready";
    // Loads that are finished but held back behind an earlier one still count as loading.
    EXPECT_EQ(list.loadingCount(), 3);

    // The first load frees the other two as well: the photo of side 10 joins, the failed file is
    // passed over, and the photo of side 30 follows.
    loads.finish(0, { preparedOfSide(10), {} });
    ASSERT_TRUE(test::processEventsUntil([&] { return list.loadingCount() == 0; }));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.photos()[0].preview.width(), 10);
    EXPECT_EQ(list.photos()[1].preview.width(), 30);
    EXPECT_EQ(changes.size(), 2) << "each photo is a change of its own";
    EXPECT_EQ(list.notice(), QStringLiteral("“2.png” wasn't added."));
    EXPECT_EQ(notices.size(), 1);

    // A new choice clears the old notice.
    list.importFiles(files(1), 10);
    EXPECT_EQ(list.notice(), QString());
}

TEST(PendingPhotoListTest, PhotosOnTheirWayCountAgainstTheRoomLeft)
{
    PendingPhotoList list;
    // Seven photos and a limit of ten, with no load ever finished: the first choice takes two, the
    // second only one of its five, the third none. Counting just the photos present would let the
    // second take three and lead to twelve.
    list.setPhotos(QList<PreparedPhoto>(7, preparedOfSide(1)));
    HeldLoads loads;
    list.setFileLoader(loads.loader());
    EXPECT_EQ(list.importFiles(files(2), 10), 2);
    EXPECT_EQ(list.importFiles(files(5), 10), 1);
    EXPECT_EQ(list.importFiles(files(5), 10), 0);
    EXPECT_EQ(list.loadingCount(), 3);
}

// A BMP header claiming a picture of width × height, with no pixels after it.
QByteArray bmpHeaderOnly(qint32 width, qint32 height)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // BMP stores its numbers with the low byte first, while QDataStream writes the high byte first
    // unless told otherwise.
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    // The pixels would begin at byte 54, behind 14 bytes of file header and the 40 bytes written
    // next.
    out << quint32(54 + 3 * width * 4) << quint32(0) << quint32(54);
    out << quint32(40) << width << height << quint16(1) << quint16(24) << quint32(0) << quint32(0) << qint32(2835)
        << qint32(2835) << quint32(0) << quint32(0);
    return bytes;
}

class PendingPhotoFilesTest : public testing::Test {
protected:
    // Declared before the service and so destroyed after it: the workers are done before the
    // folder goes.
    test::TemporaryFolder folder;
    // Needed for its workers only, as nothing is recognised here. The pointer lets a test end the
    // service early.
    std::unique_ptr<OCRService> service = std::make_unique<OCRService>(std::make_shared<test::FakeTextRecognizer>());

    QUrl write(const QString& name, const QByteArray& bytes)
    {
        QFile file(folder.filePath(name));
        // An ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QUrl::fromLocalFile(file.fileName());
    }
    QUrl photo(const QString& name, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return write(name, test::encodedImage(image, "JPEG", 90));
    }
};

TEST_F(PendingPhotoFilesTest, PickedFilesAreReadAndPreparedOnTheRecognitionWorkersAndBadOnesAreNamed)
{
    PendingPhotoList list;
    list.setWorkers(service.get());
    // One good photo and three different failures. The BMP claims 9000 × 9000, which is 81 million
    // pixels, and has none in the file, so its size has to be judged from the header.
    const QList<QUrl> chosen { photo(QStringLiteral("wide.jpg"), QSize(3000, 1000)),
                               write(QStringLiteral("broken.jpg"), QByteArray("\xff\xd8\xff\xe0 not really", 15)),
                               write(QStringLiteral("huge.bmp"), bmpHeaderOnly(9000, 9000)),
                               QUrl(QStringLiteral("https://example.com/remote.png")) };
    // The remote address is counted too: it is turned down as a load of its own, which keeps its
    // line of the notice in the order picked.
    EXPECT_EQ(list.importFiles(chosen, 10), 4);
    EXPECT_TRUE(list.isEmpty()) << "nothing is read on the caller's thread";
    ASSERT_TRUE(test::processEventsUntil([&] { return list.loadingCount() == 0; }));

    ASSERT_EQ(list.size(), 1);
    const PreparedPhoto& prepared = list.photos().front();
    // The longer side sets the scale and the other is rounded: 1000 × 200 / 3000 = 66.7 gives 67,
    // and 1000 × 2048 / 3000 = 682.7 gives 683.
    EXPECT_EQ(prepared.preview.size(), QSize(200, 67));
    // Both are optional and are dereferenced next, so the test has to stop if either is missing.
    ASSERT_TRUE(prepared.imageData && prepared.thumbnailData);
    EXPECT_EQ(decodeImage(*prepared.imageData)->size(), QSize(2048, 683));
    EXPECT_EQ(decodeImage(*prepared.thumbnailData)->size(), QSize(200, 67));
    EXPECT_EQ(list.notice(), QStringLiteral("“broken.jpg” wasn't added: it couldn't be read as an image.\n"
                                            "“huge.bmp” wasn't added: the image is larger than 64 megapixels.\n"
                                            "“remote.png” wasn't added: only files on this computer can be added."));
}

TEST_F(PendingPhotoFilesTest, AListDeletedWhileItsFilesAreReadIsLeftAlone)
{
    auto list = std::make_unique<PendingPhotoList>();
    list->setWorkers(service.get());
    list->importFiles({ photo(QStringLiteral("a.jpg"), QSize(2400, 1800)), photo(QStringLiteral("b.jpg"), QSize(1800, 2400)) },
                      10);
    list.reset(); // the note's pane closed
    service.reset(); // waits for the workers, whose results then have nowhere to go
    // The condition never holds, so events run for the whole wait. A result still on its way to
    // the deleted list would do its harm here.
    EXPECT_FALSE(test::processEventsUntil([] { return false; }, 50));
}

} // namespace
} // namespace pellora
