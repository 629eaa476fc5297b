/*
 * Keeps what one action did to the store's files under a per-record mutex, and tracks per thread
 * which record writes go to. A RecordingScope swaps its record into a thread-local slot and puts
 * the previous one back when it ends, so nested scopes must close in reverse order.
 */
#include "platform/store/ChangeRecord.h"

#include <utility>

namespace calstore {

namespace {

// The record of the innermost scope open on this thread.
thread_local ChangeRecordPtr currentRecord;

qint64 sizeOf(const std::optional<QByteArray>& bytes) {
    return bytes ? bytes->size() : 0;
}

}  // namespace

void ChangeRecord::note(const QString& path, std::optional<QByteArray> before,
                        std::optional<QByteArray> after, bool folder) {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto at = index_.constFind(path);
    if (at != index_.constEnd()) {
        RecordedFile& file = files_[*at];
        // A repeated write replaces only the after bytes, so the size moves by their difference:
        // 10 old bytes replaced by 4 lowers bytes_ by 6.
        bytes_ += sizeOf(after) - sizeOf(file.after);
        file.after = std::move(after);
        return;
    }
    bytes_ += sizeOf(before) + sizeOf(after) + path.size();
    // files_.size() before the push is the index the new entry gets.
    index_.insert(path, files_.size());
    files_.push_back(RecordedFile{path, folder, std::move(before), std::move(after)});
}

std::vector<RecordedFile> ChangeRecord::files() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return files_;
}

bool ChangeRecord::isEmpty() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return files_.empty();
}

qint64 ChangeRecord::byteSize() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return bytes_;
}

RecordingScope::RecordingScope(ChangeRecordPtr record)
    : previous_(std::exchange(currentRecord, std::move(record))) {}

RecordingScope::~RecordingScope() {
    currentRecord = std::move(previous_);
}

ChangeRecordPtr RecordingScope::current() {
    return currentRecord;
}

}  // namespace calstore
