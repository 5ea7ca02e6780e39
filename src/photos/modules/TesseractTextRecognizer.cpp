// The Tesseract adapter, built as a module of its own and opened on first use
// (photos/TextRecognizerModule.h); only its entry function is exported.
#include "photos/TesseractTextRecognizer.h"
#include "photos/TextRecognizerModule.h"

#include "base/ComputeTeams.h"
#include "base/Text.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace pellora {

namespace {

struct EngineEnd {
    void operator()(tesseract::TessBaseAPI* api) const noexcept
    {
        api->End();
        delete api;
    }
};
using Engine = std::unique_ptr<tesseract::TessBaseAPI, EngineEnd>;

// Tesseract runs its line recogniser on OpenMP teams of a fixed size (four threads, ten in
// places), whatever else the machine and this process are doing; on a busy machine those threads
// wait for each other at every loop and a page takes many times as long. Each recognition instead
// runs inside a teams construct whose thread limit bounds every team Tesseract starts: a small
// team on the processors free now, and one thread for a recognition that runs beside another,
// so the process never holds more OpenMP threads than processors (base/ComputeTeams.h). The
// limit belongs to the calling thread and ends with the construct.
std::atomic<int> recognitionsRunning { 0 };

template <typename Work>
void withBoundedTeams(Work&& work)
{
    const bool alone = recognitionsRunning.fetch_add(1) == 0;
    const int threads = alone ? ComputeTeams::smallTeamNow() : 1;
    std::exception_ptr failure;
#pragma omp teams num_teams(1) thread_limit(threads)
    {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    recognitionsRunning.fetch_sub(1);
    if (failure)
        std::rethrow_exception(failure);
}

bool stopRequested(void* flag, int)
{
    return flag != nullptr && static_cast<const std::atomic<bool>*>(flag)->load();
}

struct TextFree {
    void operator()(char* text) const noexcept { delete[] text; }
};

// Engines differ by their language, engine mode and dictionaries, all fixed at Init.
using EngineKey = std::tuple<std::string, int, bool>;

class TesseractTextRecognizer final : public TextRecognizer {
public:
    RecognitionOutput recognize(const QImage& image, const RecognitionRequest& request) override
    {
        RecognitionOutput output;
        const QImage pixels = image.convertToFormat(QImage::Format_RGB888);
        if (pixels.isNull() || pixels.width() < 1 || pixels.height() < 1)
            return output;

        const EngineKey key { tesseractLanguages(request.languages).toStdString(),
                              request.level == RecognitionLevel::accurate ? int(tesseract::OEM_LSTM_ONLY)
                                                                          : int(tesseract::OEM_DEFAULT),
                              request.usesLanguageCorrection };
        QString failure;
        Engine engine = acquire(key, &failure);
        if (!engine) {
            output.failure = failure;
            return output;
        }

        engine->SetPageSegMode(tesseract::PSM_AUTO);
        engine->SetImage(pixels.constBits(), pixels.width(), pixels.height(), 3,
                         static_cast<int>(pixels.bytesPerLine()));
        engine->SetSourceResolution(resolutionOf(pixels));
        // Tesseract asks its monitor now and then whether to go on.
        tesseract::ETEXT_DESC monitor;
        monitor.cancel = stopRequested;
        monitor.cancel_this = const_cast<std::atomic<bool>*>(request.stop);
        int status = -1;
        withBoundedTeams([&] { status = engine->Recognize(&monitor); });
        if (status != 0 || stopRequested(monitor.cancel_this, 0)) {
            engine->Clear();
            output.failure = stopRequested(monitor.cancel_this, 0)
                ? QStringLiteral("The text recognition was stopped.")
                : QStringLiteral("The text recogniser could not read the image.");
            release(key, std::move(engine));
            return output;
        }

        std::unique_ptr<tesseract::ResultIterator> line(engine->GetIterator());
        if (line) {
            do {
                if (line->Empty(tesseract::RIL_TEXTLINE))
                    continue;
                std::unique_ptr<char, TextFree> utf8(line->GetUTF8Text(tesseract::RIL_TEXTLINE));
                const QString text = utf8 ? text::trimmedWhitespaceAndNewlines(QString::fromUtf8(utf8.get())) : QString();
                if (text.isEmpty())
                    continue;
                const float confidence = std::clamp(line->Confidence(tesseract::RIL_TEXTLINE) / 100.0f, 0.0f, 1.0f);
                output.observations.push_back(TextObservation { TextCandidate { text, confidence } });
            } while (line->Next(tesseract::RIL_TEXTLINE));
        }
        line.reset();
        engine->Clear();
        release(key, std::move(engine));
        return output;
    }

private:
    static int resolutionOf(const QImage& image)
    {
        // Photos and screenshots often carry no resolution, or a meaningless one; Tesseract's
        // text size guesses work best when told the usual scan resolution then.
        const int dpi = static_cast<int>(image.dotsPerMeterX() * 0.0254 + 0.5);
        return dpi >= 70 && dpi <= 1200 ? dpi : 300;
    }

    Engine acquire(const EngineKey& key, QString* failure)
    {
        {
            std::lock_guard lock(m_mutex);
            auto& idle = m_idle[key];
            if (!idle.empty()) {
                Engine engine = std::move(idle.back());
                idle.pop_back();
                return engine;
            }
        }
        Engine engine(new tesseract::TessBaseAPI);
        std::vector<std::string> names { "debug_file" };
        std::vector<std::string> values { "/dev/null" };
        if (!std::get<2>(key)) {
            names.insert(names.end(), { "load_system_dawg", "load_freq_dawg" });
            values.insert(values.end(), { "0", "0" });
        }
        const int status = engine->Init(nullptr, std::get<0>(key).c_str(),
                                        static_cast<tesseract::OcrEngineMode>(std::get<1>(key)), nullptr, 0,
                                        &names, &values, false);
        if (status != 0) {
            *failure = QStringLiteral("The text recognition data for \"%1\" is not installed.")
                           .arg(QString::fromStdString(std::get<0>(key)));
            return nullptr;
        }
        return engine;
    }

    void release(const EngineKey& key, Engine engine)
    {
        std::lock_guard lock(m_mutex);
        auto& idle = m_idle[key];
        // One engine per worker that may run at once is all that is ever reused.
        if (idle.size() < 2)
            idle.push_back(std::move(engine));
    }

    std::mutex m_mutex;
    std::map<EngineKey, std::vector<Engine>> m_idle; // guarded by m_mutex
};

std::shared_ptr<TextRecognizer> makeRecognizer()
{
    return std::make_shared<TesseractTextRecognizer>();
}

} // namespace

} // namespace pellora

extern "C" __attribute__((visibility("default"))) const pellora::TextRecognizerModule* pellora_text_recognizer_module()
{
    static const pellora::TextRecognizerModule module{pellora::makeRecognizer};
    return &module;
}
