#include "platform/foundation/Log.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <thread>

using namespace foundation;

TEST(Log, CaptureSeesLinesFromAnyThread) {
    LogCapture capture;
    log(QStringLiteral("first line"));
    std::thread([] { log(QStringLiteral("from a job")); }).join();
    EXPECT_EQ(capture.lines(),
              QStringList({QStringLiteral("first line"), QStringLiteral("from a job")}));
}
