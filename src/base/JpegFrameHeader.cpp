/*
 * Reads a JPEG's marker segments up to its first scan, without decoding, to learn the image's size
 * and how much memory its coefficients would take. The frame header gives the size and the
 * sampling of each component; the first scan then shows whether the components arrive together.
 * MarkerReader does the reading within a byte limit and puts the device back where it was, so a
 * decoder can start from the same place.
 */
#include "base/JpegFrameHeader.h"

#include <QIODevice>

#include <algorithm>
#include <vector>

namespace pellora {

namespace {

// Markers are walked at most this far into the file: the frame header comes after the metadata
// segments (each at most 64 KB), never megabytes in.
constexpr qint64 maxHeaderBytes = 4 * 1024 * 1024;

bool isFrameMarker(int marker)
{
    // 0xC4, 0xC8 and 0xCC lie in the same range but do not start a frame.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool isProgressiveFrame(int marker)
{
    return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
}

qint64 roundedUp(qint64 value, qint64 step)
{
    // Rounds up to a multiple of step, as 13 with step 2 gives 14; step must not be 0.
    return (value + step - 1) / step * step;
}

// Sampling factors, relative to the largest among the components.
struct Component {
    int horizontal = 1;
    int vertical = 1;
};

class MarkerReader {
public:
    explicit MarkerReader(QIODevice& device) : m_device(device), m_start(device.pos()) {}
    ~MarkerReader() { m_device.seek(m_start); }

    bool readBytes(char* into, qint64 count)
    {
        if (m_device.pos() - m_start + count > maxHeaderBytes)
            return false;
        return m_device.read(into, count) == count;
    }
    std::optional<int> byte()
    {
        char c = 0;
        if (!readBytes(&c, 1))
            return std::nullopt;
        // Through uchar, since a signed char would turn 0xFF into -1 and no marker would be
        // recognised.
        return int(uchar(c));
    }
    std::optional<int> word()
    {
        const auto high = byte();
        const auto low = high ? byte() : std::nullopt;
        if (!low)
            return std::nullopt;
        // JPEG stores the high byte first: 0x01 0x2C is 300.
        return *high << 8 | *low;
    }
    bool skip(qint64 count)
    {
        const qint64 to = m_device.pos() + count;
        return to - m_start <= maxHeaderBytes && m_device.seek(to);
    }

private:
    QIODevice& m_device;
    qint64 m_start;
};

} // namespace

std::optional<JpegFrameHeader> readJpegFrameHeader(QIODevice& device)
{
    // A sequential device can't seek, so the position could not be restored.
    if (!device.isOpen() || device.isSequential())
        return std::nullopt;
    MarkerReader in(device);
    // An empty optional also differs from the value, so a read that failed ends here too.
    if (in.word() != 0xFFD8)
        return std::nullopt;
    std::optional<JpegFrameHeader> frame;
    std::vector<Component> components;
    for (;;) {
        std::optional<int> marker = in.byte();
        if (marker != 0xFF)
            return std::nullopt;
        while (marker == 0xFF) // fill bytes
            marker = in.byte();
        if (!marker)
            return std::nullopt;
        if (*marker == 0x01 || (*marker >= 0xD0 && *marker <= 0xD7))
            continue; // no length
        if (*marker == 0xD9)
            return std::nullopt;
        const std::optional<int> length = in.word();
        // The length counts its own two bytes, so less than 2 is malformed and would make the skip
        // below go backwards.
        if (!length || *length < 2)
            return std::nullopt;
        if (isFrameMarker(*marker)) {
            const auto precision = in.byte();
            const auto height = precision ? in.word() : std::nullopt;
            const auto width = height ? in.word() : std::nullopt;
            const auto count = width ? in.byte() : std::nullopt;
            // The 8 are the length (2), precision (1), height (2), width (2) and count (1); each
            // component adds 3, so three components need 17.
            if (!count || *count == 0 || *length != 8 + 3 * *count)
                return std::nullopt;
            frame = JpegFrameHeader{QSize(*width, *height), isProgressiveFrame(*marker), 0};
            components.clear();
            for (int i = 0; i < *count; ++i) {
                const auto id = in.byte();
                const auto sampling = id ? in.byte() : std::nullopt;
                const auto table = sampling ? in.byte() : std::nullopt;
                if (!table)
                    return std::nullopt;
                // One byte holds both factors: 0x21 is 2 across and 1 down. A 0 is raised to 1, as
                // the factors become divisors below.
                components.push_back(Component{std::max(1, *sampling >> 4), std::max(1, *sampling & 0x0F)});
            }
            continue;
        }
        if (*marker == 0xDA) { // the first scan
            if (!frame)
                return std::nullopt;
            const auto scanComponents = in.byte();
            if (!scanComponents)
                return std::nullopt;
            // Even a sequential image needs all its coefficients kept when its components come in
            // separate scans.
            if (*scanComponents < int(components.size()))
                frame->buffersWholeImage = true;
            break;
        }
        if (!in.skip(*length - 2))
            return std::nullopt;
    }
    int maxHorizontal = 1;
    int maxVertical = 1;
    for (const Component& component : components) {
        maxHorizontal = std::max(maxHorizontal, component.horizontal);
        maxVertical = std::max(maxVertical, component.vertical);
    }
    const qint64 width = frame->size.width();
    const qint64 height = frame->size.height();
    for (const Component& component : components) {
        // For a width of 100 and a largest factor of 2, a component with factor 2 has 215 / 16 =
        // 13 blocks across, rounded up to 14 below; one with factor 1 has 115 / 16 = 7.
        const qint64 blocksWide = (width * component.horizontal + maxHorizontal * 8 - 1) / (maxHorizontal * 8);
        const qint64 blocksHigh = (height * component.vertical + maxVertical * 8 - 1) / (maxVertical * 8);
        // A block has 64 coefficients of 2 bytes. At 100 × 100 with factors 2×2, 1×1 and 1×1 that
        // is (196 + 49 + 49) × 128 = 37632 bytes. It is worked out for every frame, whether or not
        // buffersWholeImage is set.
        frame->coefficientBytes += roundedUp(blocksWide, component.horizontal)
                                   * roundedUp(blocksHigh, component.vertical) * 64 * 2;
    }
    return frame;
}

} // namespace pellora
