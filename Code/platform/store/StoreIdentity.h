#pragma once

#include <QString>

#include <sys/types.h>

namespace calstore {

// Which store a root path names, however it was written: through a link,
// relative, with "..", before or after its folder was made. Everything that
// asks "which store" (its index, the lock of one window per store, the role of
// reminding for it, the places no helper may write) asks it here, so that two
// ways of naming one store never count as two stores.
class StoreIdentity final {
public:
    explicit StoreIdentity(const QString& rootPath);

    // The root as the kernel finds it: every link on the way resolved, also
    // for a folder not made yet.
    QString root() const { return root_; }
    // Whether `path` lies in the store: a file written there (a link at the
    // path followed, as writes follow it) would land in the store's root or in
    // a folder below it. Folders are compared by device and inode too, so that
    // the store seen through a second mount is the same store.
    bool holds(const QString& path) const;
    // Why a file that is not the store's own (an export, a helper's file)
    // must not be written at `path`; empty when it may.
    QString refusalToWrite(const QString& path) const;

private:
    QString root_;
    bool exists_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace calstore
