#pragma once

namespace pellora {

// True when the process runs under the test harness: the environment variable
// "XCTestConfigurationFilePath" is present (an empty value counts). Read once.
bool isRunningUnderTestHarness();

} // namespace pellora
