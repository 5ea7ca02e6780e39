/*
 * Caches the first lookup, so later changes to the variable go unnoticed.
 */
#include "base/TestHarness.h"

#include <cstdlib>

namespace pellora {

bool isRunningUnderTestHarness()
{
    static const bool underHarness = std::getenv("XCTestConfigurationFilePath") != nullptr;
    return underHarness;
}

} // namespace pellora
