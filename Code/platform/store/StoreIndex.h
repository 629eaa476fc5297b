#pragma once

#include "platform/store/StoreSnapshot.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>

namespace calstore::detail {

// The store's index: what reading each calendar file gave (its series or task
// and what the reading warned of), kept in a file of the cache folder so that
// a start parses only the files that are new or changed since. Each entry
// carries its file's identity on disk (device, inode, size, modification and
// change times to the nanosecond), and a start takes an entry only while its
// file, at the same path, still has that identity; every other file is read
// as ever. The files stay the truth: an index that is missing, cut short,
// damaged, of another format, made by another build of the program or for
// another store is not used at all (and is made anew), never trusted in part.
//
// The file is the user's alone (0600), named after the store's identity (see
// StoreIdentity), and our own format, read in one go: a header (magic, format
// version, the payload's length and checksum), then the payload: the build
// that wrote it, the store's root, the time zones the entries name, and each
// calendar folder with the offsets of its entries (so that they are decoded
// on all cores) and the entries.
class StoreIndex final {
public:
    // The index of each calendar folder, by the folder's path: folders made
    // from the index (fromIndex), holding the series, tasks and notes it had.
    using Folders = QHash<QString, std::shared_ptr<const CalendarFolder>>;

    static constexpr quint32 kFormatVersion = 3;
    // Where the format version lies in the file (tests).
    static constexpr int kVersionOffset = 8;
    static constexpr int kHeaderSize = 32;

    // $XDG_CACHE_HOME/zolt/index (~/.cache/zolt/index): one file per store,
    // named after a hash of its root's path, so that two stores never share one.
    static QString pathFor(const QString& root);

    // The index of the store at `root`; empty when there is none or it cannot
    // be trusted.
    static Folders load(const QString& root);
    // The same from the bytes of an index file; NO (and nothing) when they are
    // not a sound index of `root` written by this build.
    static bool decode(const QByteArray& bytes, const QString& root, Folders* folders);
    // The bytes of the index of `snapshot`; empty when `stop` answered YES on
    // the way. Files whose stamp was taken too soon after their last change
    // are left out (see kSettledNsecs), and so are entries the format cannot
    // give back exactly.
    static QByteArray encode(const StoreSnapshot& snapshot, const std::function<bool()>& stop = {});
    // Writes the index of `snapshot` atomically, in place of the old one; NO
    // when stopped or the cache folder cannot be written (logged).
    static bool write(const StoreSnapshot& snapshot, const std::function<bool()>& stop = {});
    // Whether `snapshot` holds just what `folders` gave: each of its series
    // and tasks taken from them, and none of theirs left out. When not, the
    // index is worth writing again.
    static bool matches(const StoreSnapshot& snapshot, const Folders& folders);

    // A file changed less than this before its stamp was taken may change
    // again within the same tick of the file system's clock and keep its
    // identity: it is left out of the index until a later stamp vouches for it.
    static constexpr qint64 kSettledNsecs = 2000000000;
    // Whether `stamp` was taken long enough after its file's last change to
    // vouch for the bytes read then: while the file keeps that identity, it
    // holds those bytes. Whoever keeps stamps of files to skip reading them
    // again asks this.
    static bool isSettled(const FileStamp& stamp);
    // A 64-bit checksum of `size` bytes, quick enough to check a large file
    // on every start; it finds damage, not forgery. The same on every
    // machine and build (files that keep it are read elsewhere too).
    static quint64 checksum(const char* data, size_t size);
    // Tests: another such margin (a negative one restores the default).
    static void setSettledNsecsForTesting(qint64 nsecs);
    // Tests: how old a temporary file of a cut-off write must be before the
    // next write of an index removes it (a negative one restores the default).
    static void setStaleTemporarySecondsForTesting(qint64 seconds);
    // Tests: gives an index whose payload was changed the header that
    // vouches for it (length and checksum), as if the writer had written it.
    static void resealForTesting(QByteArray& bytes);
};

}  // namespace calstore::detail
