/*
 * Puts a lazy recogniser in front of the one that lives in a separately opened module. Making it
 * only stores the folders to search; the first recognize() opens the module and keeps the
 * recogniser its table makes, and later calls go straight to that one.
 */
#include "photos/TesseractTextRecognizer.h"

#include "photos/TextRecognizerModule.h"

#include "base/AppModule.h"

#include <mutex>

namespace pellora {

namespace {

// Stands for the module's recogniser: opens the module on the first recognition (on the worker
// that asks) and hands every recognition to the recogniser it makes.
class ModuleTextRecognizer final : public TextRecognizer {
public:
    explicit ModuleTextRecognizer(QStringList folders) : m_folders(std::move(folders)) {}

    RecognitionOutput recognize(const QImage& image, const RecognitionRequest& request) override
    {
        // Two workers may arrive together: the second waits here until the first is done, so
        // m_recognizer can be read below without a lock. A module that was not found is not looked
        // for again by this object.
        std::call_once(m_opened, [this] {
            const auto entry = reinterpret_cast<TextRecognizerModuleEntry>(
                AppModule::entry(m_folders, kTextRecognizerModuleFile, kTextRecognizerModuleEntry));
            if (const TextRecognizerModule* module = entry != nullptr ? entry() : nullptr)
                m_recognizer = module->makeRecognizer();
        });
        if (!m_recognizer) {
            RecognitionOutput missing;
            missing.failure = QStringLiteral("Text in photos can't be recognised: the app's part that reads it (%1) "
                                             "is missing. Reinstall Pellora AI.")
                                  .arg(QString::fromLatin1(kTextRecognizerModuleFile));
            return missing;
        }
        // Runs outside the once-block, so two recognitions can overlap.
        return m_recognizer->recognize(image, request);
    }

private:
    const QStringList m_folders;
    std::once_flag m_opened;
    std::shared_ptr<TextRecognizer> m_recognizer; // set once, under m_opened
};

} // namespace

std::shared_ptr<TextRecognizer> makeTesseractTextRecognizer(const QStringList& moduleFolders)
{
    return std::make_shared<ModuleTextRecognizer>(moduleFolders);
}

std::shared_ptr<TextRecognizer> makeTesseractTextRecognizer()
{
    return makeTesseractTextRecognizer(AppModule::places());
}

} // namespace pellora
