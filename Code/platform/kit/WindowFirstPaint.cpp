#include "platform/kit/WindowFirstPaint.h"

#include "platform/foundation/Threads.h"

#include <QBackingStore>
#include <QEvent>
#include <QImage>
#include <QPlatformSurfaceEvent>
#include <QResizeEvent>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

#include <unistd.h>

namespace kit {

struct FirstPaintPreparation::Pages {
    // The word written in each page: the image's first, then the first of
    // every page that follows.
    std::uintptr_t begin = 0;
    std::uintptr_t firstPage = 0;
    std::uintptr_t pageSize = 0;
    size_t count = 0;
    std::atomic<bool> stop{false};
    std::atomic<size_t> taken{0};
    std::atomic<bool> finished{false};
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;  // under the mutex

    std::uint32_t* word(size_t page) const {
        const std::uintptr_t at = page == 0 ? begin : firstPage + page * pageSize;
        return reinterpret_cast<std::uint32_t*>(at);
    }
};

namespace {

struct Hold {
    std::atomic<bool> held{false};
    std::mutex mutex;
    std::condition_variable changed;
};

Hold& hold() {
    static Hold h;
    return h;
}

// Waits while tests hold the threads, until `pages` is stopped.
void waitWhileHeld(const std::atomic<bool>& stop) {
    Hold& h = hold();
    if (!h.held.load(std::memory_order_relaxed)) return;
    std::unique_lock<std::mutex> lock(h.mutex);
    h.changed.wait(lock, [&h, &stop] { return !h.held || stop.load(); });
}

}  // namespace

FirstPaintPreparation::FirstPaintPreparation(QWidget* window) : QObject(window), window_(window) {
    window_->installEventFilter(this);
}

FirstPaintPreparation::~FirstPaintPreparation() {
    stop();
}

bool FirstPaintPreparation::prepare(const QSize& size) {
    if (window_->isVisible()) return false;
    // Prepared at this size already.
    if (pages_ && !pages_->stop && size == preparedSize_ && window_->backingStore() &&
        window_->backingStore()->size() == size)
        return true;
    stop();
    if (size.isEmpty()) return false;
    window_->winId();  // the native window, hidden, and with it the store
    QBackingStore* store = window_->backingStore();
    QWindow* handle = window_->windowHandle();
    if (!store || !handle) return false;
    handle->removeEventFilter(this);
    handle->installEventFilter(this);
    store->resize(size);  // as the first paint at this size would
    preparedSize_ = size;
    const auto* image = dynamic_cast<const QImage*>(store->paintDevice());
    if (!image || image->isNull() || image->sizeInBytes() < qsizetype(sizeof(std::uint32_t)))
        return false;
    auto pages = std::make_shared<Pages>();
    pages->pageSize = std::uintptr_t(sysconf(_SC_PAGESIZE));
    pages->begin = reinterpret_cast<std::uintptr_t>(image->constBits());
    const std::uintptr_t end = pages->begin + std::uintptr_t(image->sizeInBytes());
    pages->firstPage = pages->begin & ~(pages->pageSize - 1);
    pages->count = (end - pages->firstPage + pages->pageSize - 1) / pages->pageSize;
    pages_ = pages;
    // A kept thread: the pictures' jobs that follow take it and its heap over.
    foundation::startKeptThread([pages] { takeIn(pages); });
    return true;
}

void FirstPaintPreparation::stop() {
    const std::shared_ptr<Pages> pages = std::exchange(pages_, nullptr);
    if (!pages) return;
    pages->stop = true;
    {
        Hold& h = hold();
        const std::lock_guard<std::mutex> guard(h.mutex);
    }
    hold().changed.notify_all();
    std::unique_lock<std::mutex> lock(pages->mutex);
    pages->ended.wait(lock, [&pages] { return pages->done; });
    // Kept for the counts tests read.
    pages_ = pages;
}

bool FirstPaintPreparation::running() const {
    return pages_ && !pages_->stop && !pages_->finished;
}

size_t FirstPaintPreparation::pages() const {
    return pages_ ? pages_->count : 0;
}

size_t FirstPaintPreparation::pagesTakenIn() const {
    return pages_ ? pages_->taken.load() : 0;
}

void FirstPaintPreparation::holdForTesting(bool held) {
    Hold& h = hold();
    {
        const std::lock_guard<std::mutex> guard(h.mutex);
        h.held = held;
    }
    h.changed.notify_all();
}

bool FirstPaintPreparation::eventFilter(QObject* watched, QEvent* event) {
    if (!running()) return false;
    switch (event->type()) {
        case QEvent::PlatformSurface:
            // The native window goes, and the store with it.
            if (static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
                stop();
            break;
        case QEvent::ScreenChangeInternal:
        case QEvent::WinIdChange:
            stop();
            break;
        case QEvent::Resize:
            // The native window's resize comes before the widget takes the
            // size; the widget's before the paint that follows it.
            if (window_->backingStore() &&
                window_->backingStore()->size() == static_cast<QResizeEvent*>(event)->size())
                break;
            stop();
            break;
        case QEvent::Expose:
        case QEvent::UpdateRequest:
            // Either may paint at once.
            stopUnlessStoreFits();
            break;
        default:
            break;
    }
    (void)watched;
    return false;
}

void FirstPaintPreparation::stopUnlessStoreFits() {
    const QBackingStore* store = window_->backingStore();
    if (!store || store->size() != window_->size()) stop();
}

void FirstPaintPreparation::takeIn(const std::shared_ptr<Pages>& pages) {
    // From the last page up: a paint that begins meanwhile goes down from the
    // top and meets the thread on the way.
    for (size_t page = pages->count; page-- > 0;) {
        waitWhileHeld(pages->stop);
        if (pages->stop.load(std::memory_order_relaxed)) break;
        std::atomic_ref<std::uint32_t>(*pages->word(page)).fetch_add(0, std::memory_order_relaxed);
        pages->taken.fetch_add(1, std::memory_order_relaxed);
    }
    pages->finished = true;
    const std::lock_guard<std::mutex> guard(pages->mutex);
    pages->done = true;
    pages->ended.notify_all();
}

}  // namespace kit
