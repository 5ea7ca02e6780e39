// A gigabyte of junk offered as an archive is refused with a sentence, and reading it holds a
// small, fixed amount of memory whatever the junk is and wherever it sits.
#include "integrations/NoteArchive.h"

#include "support/ProcessMemory.h"

#include <gtest/gtest.h>

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace pellora {
namespace {

constexpr qint64 gigabyte = qint64(1024) * 1024 * 1024;

// An archive file of `head`, then `fillSize` bytes of `fill`, then `tail`, made as it is read so
// that the test neither writes nor holds the gigabyte.
class GeneratedArchive : public QIODevice {
public:
    GeneratedArchive(QByteArray head, char fill, qint64 fillSize, QByteArray tail)
        : m_head(std::move(head))
        , m_tail(std::move(tail))
        , m_fill(fill)
        , m_fillSize(fillSize)
    {
        open(QIODevice::ReadOnly);
    }

    qint64 size() const override { return m_head.size() + m_fillSize + m_tail.size(); }

protected:
    // What a byte is depends on its position alone, so a read of any size can start anywhere
    // without state kept between calls.
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 start = pos();
        const qint64 count = std::min(maxSize, size() - start);
        // One read can span head, fill and tail, so each pass copies up to the next border. With a
        // head of 10 bytes, a read of 16 from position 6 takes 4 bytes from the head and then 12
        // of fill. At the end of the archive `count` is 0 and the loop doesn't run.
        for (qint64 done = 0; done < count;) {
            const qint64 at = start + done;
            qint64 piece = 0;
            if (at < m_head.size()) {
                piece = std::min(count - done, m_head.size() - at);
                std::memcpy(data + done, m_head.constData() + at, static_cast<size_t>(piece));
            } else if (at < m_head.size() + m_fillSize) {
                piece = std::min(count - done, m_head.size() + m_fillSize - at);
                std::memset(data + done, m_fill, static_cast<size_t>(piece));
            } else {
                const qint64 inTail = at - m_head.size() - m_fillSize;
                // No minimum is needed here, since `count` was already cut to what is left of the
                // whole archive.
                piece = count - done;
                std::memcpy(data + done, m_tail.constData() + inTail, static_cast<size_t>(piece));
            }
            done += piece;
        }
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_head;
    QByteArray m_tail;
    char m_fill;
    qint64 m_fillSize;
};

TEST(JunkArchive, AGigabyteOfJunkIsRefusedWithASentenceAtBoundedMemory)
{
    const QByteArray start = R"({"version":2,"exportedAt":"2024-03-07T00:00:00Z",)";
    struct Case {
        const char* what;
        QByteArray head;
        char fill;
        QByteArray tail;
        const char* reason;
    };
    // The three cases fail at different points: at the very first byte, after a complete and
    // well-formed document that lacks a required key, and in the middle of a value once it passes
    // its size limit.
    const Case cases[] = {
        {"zero bytes", {}, '\0', {}, "it isn't readable JSON"},
        {"one text under a key the archive does not define", start + R"("junk":")", 'j', R"("})",
         "the document has no “notes”"},
        {"a note's title that never ends", start + R"("notes":[{"title":")", 't', {},
         "the “title” of note 1 is larger than 64 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GeneratedArchive archive(c.head, c.fill, gigabyte, c.tail);
        bool counted = false;
        // The peak is compared with its level just before decoding, so memory that was held for a
        // moment and freed again still counts. Where the peak can't be reset, `counted` stays
        // false and the bound isn't checked, but the refusal and its sentence still are.
        const double before = test::resetPeakMemory(&counted);
        NoteArchiveError error;
        const auto container = NoteArchive::decode(archive, &error);
        const double peakAbove = test::statusMegabytes("VmHWM:") - before;

        EXPECT_FALSE(container.has_value());
        EXPECT_EQ(error.message, QStringLiteral("This file isn't a note archive: %1.").arg(QString::fromUtf8(c.reason)));
        if (counted) {
            EXPECT_LT(peakAbove, 160) << "megabytes held while reading a gigabyte of junk";
        }
    }
}

} // namespace
} // namespace pellora
