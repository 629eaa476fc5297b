/*
 * Builds attendees and compares lists of them field by field through the virtual accessors, so a
 * subclass supplying its own values is compared by those values.
 */
#include "platform/store/Attendee.h"

namespace calstore {

Attendee::Attendee(QUrl address, QString commonName, QString status, QString role)
    : address_(std::move(address)),
      commonName_(std::move(commonName)),
      status_(std::move(status)),
      role_(std::move(role)) {}

Attendee::~Attendee() = default;

bool sameAttendees(const QList<AttendeePtr>& a, const QList<AttendeePtr>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // The same pointer, including both null, matches without further checks.
        if (a[i] == b[i]) continue;
        if (!a[i] || !b[i]) return false;
        if (a[i]->address() != b[i]->address() || a[i]->commonName() != b[i]->commonName() ||
            a[i]->status() != b[i]->status() || a[i]->role() != b[i]->role())
            return false;
    }
    return true;
}

}  // namespace calstore
