/*
 * Fills a buffer of at most 1,048,576 floats, narrows it to half precision when asked and writes
 * its raw bytes to the device, repeating until the count is reached.
 */
#include "support/RandomWeights.h"

#include <ggml.h>

#include <algorithm>

namespace pellora::test {

bool writeWeights(QIODevice& out, int64_t count, bool halfPrecision, WeightFill fill, RandomWeights& random,
                  float amplitude)
{
    constexpr int64_t kChunk = 1 << 20;
    // The count must not be negative. A count of 1,500,000 takes two passes, 1,048,576 values and
    // then 451,424.
    std::vector<float> values(static_cast<size_t>(std::min(count, kChunk)));
    std::vector<ggml_fp16_t> halves(halfPrecision ? values.size() : 0);
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min(kChunk, count - done);
        for (int64_t i = 0; i < n; ++i) {
            switch (fill) {
            // Only this fill advances the generator, so constant tensors do not shift the values
            // of later ones.
            case WeightFill::Random: values[size_t(i)] = random.next(amplitude); break;
            case WeightFill::Ones: values[size_t(i)] = 1.0f; break;
            case WeightFill::Zeros: values[size_t(i)] = 0.0f; break;
            }
        }
        qint64 bytes = 0;
        qint64 written = 0;
        if (halfPrecision) {
            ggml_fp32_to_fp16_row(values.data(), halves.data(), n);
            bytes = n * qint64(sizeof(ggml_fp16_t));
            written = out.write(reinterpret_cast<const char*>(halves.data()), bytes);
        } else {
            bytes = n * qint64(sizeof(float));
            written = out.write(reinterpret_cast<const char*>(values.data()), bytes);
        }
        // A short write is a failure, and bytes already written stay in the device.
        if (written != bytes)
            return false;
        done += n;
    }
    return true;
}

} // namespace pellora::test
