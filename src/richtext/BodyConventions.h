#pragma once

#include <QString>

namespace pellora {

// Characters and measures every note body follows. Lists are plain characters at the start of
// a paragraph; indents move in fixed steps; images are attachment characters of limited width.
inline constexpr char16_t kBulletCharacter = u'\u2022';
inline constexpr char16_t kOpenCheckboxCharacter = u'\u2610';
inline constexpr char16_t kDoneCheckboxCharacter = u'\u2611';
inline constexpr char16_t kAttachmentCharacter = u'\uFFFC';

inline QString bulletMarker() { return QStringLiteral("\u2022 "); }
inline QString openCheckboxMarker() { return QStringLiteral("\u2610 "); }
inline QString doneCheckboxMarker() { return QStringLiteral("\u2611 "); }
inline QString numberedMarker(qint64 number) { return QString::number(number) + QStringLiteral(". "); }

// Head indent and first-line head indent move together in this step, never below 0.
inline constexpr double kIndentStep = 24.0;
// An image is shown at most this wide.
inline constexpr double kMaxImageWidth = 500.0;

inline QString pngImageFileName() { return QStringLiteral("image.png"); }
inline QString jpegImageFileName() { return QStringLiteral("image.jpg"); }
inline QString tiffImageFileName() { return QStringLiteral("image.tiff"); }

} // namespace pellora
