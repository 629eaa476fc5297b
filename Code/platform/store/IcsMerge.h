#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace calstore::detail {

// Three-way merge of one iCalendar file, property by property: `ours` changed
// `base` one way, `theirs` (another program's version) another. Each
// component is known by its kind, UID and RECURRENCE-ID, each of its
// properties by name (all lines of a name together, the alarms as one); a
// property only one side changed takes that side's lines, one both changed
// alike is taken as it is. The answer is `theirs` with our changes written
// into it, every line of theirs otherwise kept byte for byte; none when both
// changed the same property (its words for the user in `clashes`) or when the
// files cannot be matched component for component.
std::optional<QByteArray> mergeIcs(const QByteArray& base, const QByteArray& ours,
                                   const QByteArray& theirs, QStringList* clashes);

// The program a version of a file names as its maker (its PRODID), for the
// user; empty when it names none.
QString producerOf(const QByteArray& text);

}  // namespace calstore::detail
