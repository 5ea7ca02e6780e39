// Gives a subsystem library that has no sources yet something to archive.
namespace pellora::detail {
[[maybe_unused]] static const int kEmptyTranslationUnit = 0;
}
