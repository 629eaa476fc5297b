/*
 * Runs loader jobs in the order they took tickets. takeTurn hands out rising turns, and each of
 * the two stages lets in only the turn it currently holds. A job's order object enters a stage by
 * waiting for that turn, and leaves it by handing the stage to the next turn. The destructor
 * leaves both stages, so every turn passes through each stage, even when its job returns early.
 */
#include "data/YearViewEventLoaderJobOrder.h"
#include "platform/foundation/NeverDestroyed.h"

#include <condition_variable>
#include <mutex>

namespace {

// Lives as long as the process: job threads may still run while it exits.
struct Line {
    std::mutex mutex;
    std::condition_variable changed;
    quint64 nextTurn = 0;
    // Per stage, the turn that may enter it now.
    std::array<quint64, 2> current{0, 0};
};

Line& line() {
    static foundation::NeverDestroyed<Line> state;
    return *state;
}

size_t indexOf(YearViewEventLoaderJobOrder::Stage stage) {
    return size_t(stage);
}

}  // namespace

quint64 YearViewEventLoaderJobOrder::takeTurn() {
    Line& l = line();
    std::lock_guard<std::mutex> lock(l.mutex);
    return l.nextTurn++;
}

YearViewEventLoaderJobOrder::YearViewEventLoaderJobOrder(quint64 turn) : turn_(turn) {}

YearViewEventLoaderJobOrder::~YearViewEventLoaderJobOrder() {
    leave(Stage::Page);
    leave(Stage::Store);
}

void YearViewEventLoaderJobOrder::enter(Stage stage) {
    const size_t i = indexOf(stage);
    if (entered_[i]) return;
    Line& l = line();
    std::unique_lock<std::mutex> lock(l.mutex);
    l.changed.wait(lock, [&] { return l.current[i] == turn_; });
    entered_[i] = true;
}

void YearViewEventLoaderJobOrder::leave(Stage stage) {
    const size_t i = indexOf(stage);
    if (left_[i]) return;
    // A stage that was never entered is still waited for here. Without this, a job that skipped a
    // stage could hand it on before an earlier turn had finished with it.
    enter(stage);
    Line& l = line();
    {
        std::lock_guard<std::mutex> lock(l.mutex);
        // Turns are consecutive, so turn 4 leaving hands the stage to turn 5.
        l.current[i] = turn_ + 1;
        left_[i] = true;
    }
    l.changed.notify_all();
}
