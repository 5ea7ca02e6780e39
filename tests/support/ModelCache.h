#pragma once

#include <QString>

#include <functional>

namespace pellora::test {

// A generated model kept beside the dependency cache (it outlives build folders), or in the
// user's cache folder when that one is read-only: the path of `fileName` there, written by
// `write` on first use. The writer must create the file by rename only, so an existing file is
// complete. Returns an empty string when no folder takes it.
QString cachedModelPath(const QString& fileName, const std::function<bool(const QString& path)>& write);

} // namespace pellora::test
