#include <gmock/gmock.h>

#include <QCoreApplication>

// Coroutines resume through Qt's event loop, so the Qt layers' tests run
// inside an application object. Use QCoro::waitFor to await a task.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
