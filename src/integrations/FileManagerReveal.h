#pragma once

#include <QString>

namespace pellora {

// Opens the desktop's file manager on the file's folder with the file selected (the freedesktop
// FileManager1 interface); where no file manager answers it, opens the folder itself.
void revealInFileManager(const QString& filePath);

} // namespace pellora
