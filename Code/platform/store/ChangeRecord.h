#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace calstore {

// One file (or calendar folder) of the store as an action found and left it:
// its bytes before and after, none where it was not there. A folder is only
// there or not; its bytes are empty.
struct RecordedFile {
    QString path;
    bool folder = false;
    std::optional<QByteArray> before;
    std::optional<QByteArray> after;
};

// What one action of the user did to the store's files, in the order it did
// it: the store notes every file it writes, makes or removes while a
// RecordingScope for the record is open on the writing thread. An action that
// runs on several threads (a job started by a click) opens a scope for the
// same record on each of them. Any thread.
class ChangeRecord final {
public:
    // A file written more than once keeps its first "before" and its last
    // "after", at the place of its first write.
    void note(const QString& path, std::optional<QByteArray> before,
              std::optional<QByteArray> after, bool folder = false);
    std::vector<RecordedFile> files() const;
    bool isEmpty() const;
    // The bytes the record keeps.
    qint64 byteSize() const;

private:
    mutable std::mutex mutex_;
    std::vector<RecordedFile> files_;
    QHash<QString, size_t> index_;
    qint64 bytes_ = 0;
};

using ChangeRecordPtr = std::shared_ptr<ChangeRecord>;

// Makes the store's writes on this thread go into `record` while it lives;
// scopes nest, the innermost wins. A null record records nothing.
class RecordingScope final {
public:
    explicit RecordingScope(ChangeRecordPtr record);
    ~RecordingScope();
    RecordingScope(const RecordingScope&) = delete;
    RecordingScope& operator=(const RecordingScope&) = delete;

    // The record of this thread's innermost scope; none outside every scope.
    static ChangeRecordPtr current();

private:
    ChangeRecordPtr previous_;
};

// Which way a record's files are put back: to what they were before the
// action (undo), or to what the action made of them (redo).
enum class RestoreDirection { Undo, Redo };

// What putting a record's files back did, or would do: the parts refused (in
// words for the user, one a file) and how many files were merged with what
// another program changed since.
struct RestoreOutcome {
    QStringList refused;
    int merged = 0;
    int changed = 0;  // files written, made or removed
};

// The title (SUMMARY) of the first event or task of an iCalendar text, for
// naming what a record changed; empty when none.
QString titleInIcs(const QByteArray& text);

}  // namespace calstore
