#pragma once

#include "photos/TextRecognizer.h"

#include <memory>

namespace pellora {

// Tesseract's adapter is a module of its own (modules/TesseractTextRecognizer.cpp), opened the
// first time a photo's text is recognised: Tesseract brings some thirty libraries with it, which a
// start would otherwise load and relocate before main(). The module hands over its recogniser
// through this table, which its one exported function returns.
struct TextRecognizerModule {
    std::shared_ptr<TextRecognizer> (*makeRecognizer)();
};

// The module's file name, looked for beside the app's binary (base/AppModule.h), and its exported
// function.
inline constexpr const char* kTextRecognizerModuleFile = "libpellora-tesseract.so";
inline constexpr const char* kTextRecognizerModuleEntry = "pellora_text_recognizer_module";
using TextRecognizerModuleEntry = const TextRecognizerModule* (*)();

} // namespace pellora
