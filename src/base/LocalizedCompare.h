#pragma once

#include <QStringView>

namespace pellora::text {

// Compares by the user's current locale (QLocale()) with letter case ignored: negative, 0 or
// positive. Texts that differ only in case compare equal, so a stable sort keeps their order.
int localizedCaseInsensitiveCompare(QStringView a, QStringView b);

// The same order made total for sorting sets whose order must not vary: texts equal above are
// ordered by their code points ("Apple" before "apple").
bool localizedCaseInsensitiveLess(QStringView a, QStringView b);

} // namespace pellora::text
