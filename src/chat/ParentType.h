#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace pellora {

// The kind of record a cited passage comes from. The chat makes note sources only; transcript
// sources are accepted when stored ones are read back.
enum class ParentType { note, transcript };

// "NOTE" or "TRANSCRIPT": the stored and written form.
QString rawValue(ParentType type);

// Exact, case-sensitive match of the whole string; anything else gives no case.
std::optional<ParentType> parentTypeFromRawValue(QStringView raw);

} // namespace pellora
