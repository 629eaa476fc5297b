#pragma once

#include <QObject>
#include <QSize>

#include <cstddef>
#include <memory>

class QWidget;

namespace kit {

// A window's first paint fills its whole backing store, fresh memory that the
// painting main thread would take in page by page as it writes (on a virtual
// machine whose host hands a page over at its first write, tens of
// microseconds a page: tens of milliseconds for a large window, during which
// the window answers nothing). A FirstPaintPreparation makes the store at the
// window's size before the window is shown and has another thread write each
// page once meanwhile, adding nothing to what is there, so that the first
// paint finds its pages in.
//
// The store is Qt's: before Qt may make it anew or drop it (a paint at another
// size, the native window going), the other thread is stopped and waited for.
// A paint at the prepared size may begin while the thread still runs: the
// thread's write is a locked add of nothing, which leaves whatever the paint
// wrote before or after it. Main thread only.
class FirstPaintPreparation final : public QObject {
public:
    // For `window`, a top-level widget.
    explicit FirstPaintPreparation(QWidget* window);
    ~FirstPaintPreparation() override;
    FirstPaintPreparation(const FirstPaintPreparation&) = delete;
    FirstPaintPreparation& operator=(const FirstPaintPreparation&) = delete;

    // Makes the window's native window (hidden) and its backing store at
    // `size` and starts taking the store's pages in; nothing new when it is
    // prepared at that size already. A preparation at another size is
    // stopped first. False when there is nothing to prepare (an
    // empty size, a window shown already, a store that is no image).
    bool prepare(const QSize& size);
    // Stops taking pages in and waits until the other thread has; what it took
    // in stays.
    void stop();
    // Whether the other thread still takes pages in.
    bool running() const;
    // The size prepared last (empty before any).
    QSize preparedSize() const { return preparedSize_; }

    // For tests: the pages of the last preparation, and how many of them the
    // other thread has taken in so far.
    size_t pages() const;
    size_t pagesTakenIn() const;
    // For tests: while held, the other thread waits before each page until it
    // is stopped or released.
    static void holdForTesting(bool hold);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pages;
    // The other thread's work: writes each page once, the last first.
    static void takeIn(const std::shared_ptr<Pages>& pages);
    // Stops the other thread when the next paint would make the store anew.
    void stopUnlessStoreFits();

    QWidget* window_;
    QSize preparedSize_;
    std::shared_ptr<Pages> pages_;
};

}  // namespace kit
