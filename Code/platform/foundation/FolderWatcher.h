#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>

#include <mutex>

class QSocketNotifier;

namespace foundation {

// Watches folders for changes of what they hold: entries added, removed,
// renamed or given new attributes, and files written in place (a file opened
// for writing and closed again, as `cat > file` and editors that do not
// rename leave it). Reports on the thread the watcher lives on, which needs an
// event loop. Linux only (inotify). Folders may be added from any thread: a
// reader on another thread can have a folder watched before it looks at it,
// so that whatever changes after its look is told.
class FolderWatcher final : public QObject {
    Q_OBJECT

public:
    explicit FolderWatcher(QObject* parent = nullptr);
    ~FolderWatcher() override;

    // The folders watched, as they were added.
    QStringList folders() const;
    // Folders that cannot be watched (missing, not folders) are left out.
    void addFolders(const QStringList& paths);
    // One folder; answers whether it is watched now.
    bool addFolder(const QString& path);
    void removeFolders(const QStringList& paths);

signals:
    // Something in `folder` changed; a burst of changes gives a signal each.
    void folderChanged(const QString& folder);

private:
    void readEvents();

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    mutable std::mutex mutex_;     // guards watchOf_
    QHash<QString, int> watchOf_;  // folder -> its watch descriptor
};

}  // namespace foundation
