// Work handed on after the drawing the window shows first: held while any
// such drawing lives, run in the order it was handed by whoever lets the last
// one go, and at once when none lives.
#include "platform/foundation/Threads.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace foundation;

TEST(DrawingFirst, WorkWaitsForTheLastDrawingAndThenRunsInTheOrderHanded) {
    ASSERT_FALSE(DrawingFirst::held());
    std::vector<std::string> ran;
    auto page = std::make_unique<DrawingFirst>();
    auto other = std::make_unique<DrawingFirst>();
    EXPECT_TRUE(DrawingFirst::held());
    afterDrawingFirst([&ran] { ran.push_back("first"); });
    afterDrawingFirst([&ran] { ran.push_back("second"); });
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(DrawingFirst::waiting(), 2u);
    page.reset();
    EXPECT_TRUE(ran.empty());  // another drawing still lives
    // The last one goes on another thread: the work runs there, before its
    // destructor returns.
    std::thread job([&other] { other.reset(); });
    job.join();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(DrawingFirst::held());
    EXPECT_EQ(DrawingFirst::waiting(), 0u);
}

TEST(DrawingFirst, WorkRunsAtOnceWhenNoDrawingLivesAndAFailingOneStopsNoOther) {
    std::vector<std::string> ran;
    afterDrawingFirst([&ran] { ran.push_back("now"); });
    EXPECT_EQ(ran, std::vector<std::string>{"now"});
    {
        const DrawingFirst drawing;
        afterDrawingFirst([] { throw std::runtime_error("fails"); });
        afterDrawingFirst([&ran] { ran.push_back("after"); });
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "after"}));
}
