#include "photos/TesseractTextRecognizer.h"

#include "base/Text.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace pellora {

QString tesseractLanguages(const QStringList& languageTags)
{
    static const std::map<QString, QString> byTag {
        { QStringLiteral("en"), QStringLiteral("eng") },     { QStringLiteral("de"), QStringLiteral("deu") },
        { QStringLiteral("fr"), QStringLiteral("fra") },     { QStringLiteral("es"), QStringLiteral("spa") },
        { QStringLiteral("it"), QStringLiteral("ita") },     { QStringLiteral("pt"), QStringLiteral("por") },
        { QStringLiteral("nl"), QStringLiteral("nld") },     { QStringLiteral("ru"), QStringLiteral("rus") },
        { QStringLiteral("uk"), QStringLiteral("ukr") },     { QStringLiteral("ja"), QStringLiteral("jpn") },
        { QStringLiteral("ko"), QStringLiteral("kor") },     { QStringLiteral("zh-hans"), QStringLiteral("chi_sim") },
        { QStringLiteral("zh-hant"), QStringLiteral("chi_tra") }, { QStringLiteral("zh"), QStringLiteral("chi_sim") },
    };
    QStringList names;
    for (const QString& tag : languageTags) {
        const QString lower = tag.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
        const QStringList parts = lower.split(QLatin1Char('-'));
        auto found = parts.size() > 1 ? byTag.find(parts[0] + QLatin1Char('-') + parts[1]) : byTag.end();
        if (found == byTag.end())
            found = byTag.find(parts[0]);
        if (found != byTag.end() && !names.contains(found->second))
            names.append(found->second);
    }
    return names.isEmpty() ? QStringLiteral("eng") : names.join(QLatin1Char('+'));
}

namespace {

struct EngineEnd {
    void operator()(tesseract::TessBaseAPI* api) const noexcept
    {
        api->End();
        delete api;
    }
};
using Engine = std::unique_ptr<tesseract::TessBaseAPI, EngineEnd>;

// Tesseract's line recogniser runs its loops on OpenMP threads, a fixed number of them whatever
// else the machine is doing. On a busy machine (or with our two recognitions at once) those
// threads wait for each other and a page takes eight times as long as on one thread. Dynamic
// adjustment lets the OpenMP runtime use only the processors the load leaves free. The setting
// belongs to the calling thread; the runtime is looked up rather than linked, as it comes with
// Tesseract and only when Tesseract was built with it.
void letOpenMPFollowTheLoad()
{
    using SetDynamic = void (*)(int);
    static const auto setDynamic = reinterpret_cast<SetDynamic>(dlsym(RTLD_DEFAULT, "omp_set_dynamic"));
    if (setDynamic)
        setDynamic(1);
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

        letOpenMPFollowTheLoad();
        engine->SetPageSegMode(tesseract::PSM_AUTO);
        engine->SetImage(pixels.constBits(), pixels.width(), pixels.height(), 3,
                         static_cast<int>(pixels.bytesPerLine()));
        engine->SetSourceResolution(resolutionOf(pixels));
        // Tesseract asks its monitor now and then whether to go on.
        tesseract::ETEXT_DESC monitor;
        monitor.cancel = stopRequested;
        monitor.cancel_this = const_cast<std::atomic<bool>*>(request.stop);
        if (engine->Recognize(&monitor) != 0 || stopRequested(monitor.cancel_this, 0)) {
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

} // namespace

std::shared_ptr<TextRecognizer> makeTesseractTextRecognizer()
{
    return std::make_shared<TesseractTextRecognizer>();
}

} // namespace pellora
