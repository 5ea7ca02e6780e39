// Shared main of every test executable: isolates the process, then runs GoogleTest inside a
// QApplication so that logic with timers, networking or text layout and widget tests all work.
#include "support/TestEnvironment.h"

#include <QApplication>
#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    pellora::test::isolateProcessForTests();
    QApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
