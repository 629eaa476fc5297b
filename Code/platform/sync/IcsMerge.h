#pragma once

#include <QByteArray>
#include <QString>

namespace calsync {

// Three-way merge of two versions of one calendar object (an event series
// with its changed occurrences) against the version both came from, one
// property at a time: what only one side changed is taken from that side;
// when both changed the same property differently the server's value stays
// and the merge says there was a conflict, so that the caller keeps the
// user's whole version as a copy. An empty base (both sides made the object
// without the other knowing) makes every difference a conflict.
struct IcsMerge final {
    struct Result {
        QByteArray text;
        bool conflict = false;
    };
    static Result merge(const QByteArray& base, const QByteArray& local, const QByteArray& remote);

    // The UID of the object's first event, task or journal entry; empty when
    // it has none (or the text is no calendar object).
    static QString uidOf(const QByteArray& text);
    // Whether two versions hold the same content, whatever their line folding
    // and the order of their properties.
    static bool sameContent(const QByteArray& a, const QByteArray& b);
    // The user's version kept beside the server's: the same content under
    // `newUid`, marked with the UID it is a copy of so that the window can
    // point it out.
    static QByteArray conflictCopy(const QByteArray& local, const QString& newUid,
                                   const QString& ofUid);
    // The property that marks a conflict copy, its value the original's UID.
    static inline const QByteArray kConflictProperty = "X-ZOLT-CONFLICT-OF";
};

}  // namespace calsync
