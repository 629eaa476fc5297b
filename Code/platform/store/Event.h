#pragma once

#include "platform/store/Alarm.h"
#include "platform/store/Attendee.h"
#include "platform/store/Calendar.h"
#include "platform/store/EventDetails.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/RecurrenceRule.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>

namespace calstore {

namespace detail {
struct Series;
class EventAccess;
struct StoreWriter;

class QuarterHourGrid;
// The date-time of a quarter hour of `grid` (see ZoneInstants.h).
const QDateTime& quarterHourDateTime(QuarterHourGrid* grid, qint64 utcSecs);

// A date-time an event holds in the room of a pointer: either one shared with
// other events, which something else keeps alive (see EventAccess), or one
// of its own, copied with the event, or a quarter hour of a grid the event's
// common part keeps alive, made only when first asked for (the event keeps
// its milliseconds beside). Null until set.
class HeldDateTime final {
public:
    HeldDateTime() = default;
    HeldDateTime(const HeldDateTime& o) : bits_(o.owned() ? own(*o.ptr()) : o.bits_) {}
    HeldDateTime(HeldDateTime&& o) noexcept : bits_(std::exchange(o.bits_, 0)) {}
    HeldDateTime& operator=(const HeldDateTime& o) {
        if (this != &o) {
            HeldDateTime copy(o);
            std::swap(bits_, copy.bits_);
        }
        return *this;
    }
    HeldDateTime& operator=(HeldDateTime&& o) noexcept {
        std::swap(bits_, o.bits_);
        return *this;
    }
    ~HeldDateTime() {
        if (owned()) delete ptr();
    }

    // `msecs`: the milliseconds since the epoch of the date-time held (read
    // only for a quarter hour of a grid).
    const QDateTime& get(qint64 msecs) const {
        static const QDateTime none;
        if (bits_ == 0) return none;
        if ((bits_ & kOnGrid) != 0)
            return quarterHourDateTime(reinterpret_cast<QuarterHourGrid*>(bits_ & ~kTags),
                                       msecs / 1000);
        return *ptr();
    }
    // Its own copy of `value` (which may be the one it holds).
    void set(const QDateTime& value) {
        HeldDateTime made;
        made.bits_ = own(value);
        std::swap(bits_, made.bits_);
    }
    // `shared`, which outlives every event holding it.
    void share(const QDateTime* shared) {
        HeldDateTime made;
        made.bits_ = reinterpret_cast<quintptr>(shared);
        std::swap(bits_, made.bits_);
    }
    // A quarter hour of `grid`, which outlives every event holding it.
    void shareOnGrid(QuarterHourGrid* grid) {
        HeldDateTime made;
        made.bits_ = reinterpret_cast<quintptr>(grid) | kOnGrid;
        std::swap(bits_, made.bits_);
    }

private:
    static constexpr quintptr kOwned = 1;
    static constexpr quintptr kOnGrid = 2;
    static constexpr quintptr kTags = kOwned | kOnGrid;
    static quintptr own(const QDateTime& value) {
        return reinterpret_cast<quintptr>(new QDateTime(value)) | kOwned;
    }
    bool owned() const { return (bits_ & kOwned) != 0; }
    QDateTime* ptr() const { return reinterpret_cast<QDateTime*>(bits_ & ~kTags); }

    // The date-time's (or the grid's) address; the low bits tell which it is.
    quintptr bits_ = 0;
};
}  // namespace detail

// One event as the store hands it out: a copy, so changing it changes nothing
// until it is saved. Every occurrence of a repeating event is an event of its
// own with the series' UID, its own start and end, and its occurrence date (the
// start the rule gave it, which an occurrence moved on its own no longer has).
//
// All-day events start at 00:00 of their first day and end at 23:59:59 of their
// last day, in the store's time zone.
//
// An event is a plain value without a lock: one thread changes it at a time.
class Event final {
public:
    Event() = default;
    // A new event, not in the store yet, with a fresh UID.
    static std::shared_ptr<Event> event();

    const QString& uid() const { return common().uid; }
    const CalendarPtr& calendar() const { return common().calendar; }
    const QString& title() const { return details().title; }
    const QString& location() const { return details().location; }
    const QString& notes() const { return details().notes; }
    const QUrl& url() const { return details().url; }
    const QDateTime& startDate() const { return start_.get(startMSecs_); }
    const QDateTime& endDate() const { return end_.get(endMSecs_); }
    // What the start and end date-times answer to isValid() and
    // toMSecsSinceEpoch(), kept with them, so that a walk over many events
    // reads the events alone.
    bool hasValidStart() const { return startValid_; }
    bool hasValidEnd() const { return endValid_; }
    qint64 startMSecs() const { return startMSecs_; }
    qint64 endMSecs() const { return endMSecs_; }
    bool isAllDay() const { return allDay_; }
    // When the event was last changed (LAST-MODIFIED, else DTSTAMP); invalid when unknown.
    const QDateTime& dateStamp() const { return details().stamp; }
    bool hasAlarm() const { return !details().alarms.isEmpty(); }
    // Called off (STATUS:CANCELLED), the event or this occurrence alone.
    bool isCancelled() const { return details().cancelled; }
    // The alarms in the order the file holds them; new ones (index -1) last.
    const Alarms& alarms() const { return details().alarms; }
    const QList<AttendeePtr>& attendees() const { return details().attendees; }
    const std::optional<RecurrenceRule>& recurrenceRule() const { return common().rule.get(); }
    // Whether the event repeats: it has a rule, or its series has rules or
    // extra dates.
    bool isRecurring() const;
    // The start the occurrence has in its series (for a single event: its start).
    const QDateTime& occurrence() const {
        return occurrenceIsStart_ ? startDate() : common().occurrence;
    }
    // An occurrence that was changed apart from its series.
    bool isDetached() const { return detached_; }

    void setCalendar(const CalendarPtr& calendar) { editCommon().calendar = calendar; }
    void setTitle(const QString& title) { editCommon().details.edit().title = title; }
    void setLocation(const QString& location) { editCommon().details.edit().location = location; }
    void setNotes(const QString& notes) { editCommon().details.edit().notes = notes; }
    void setUrl(const QUrl& url) { editCommon().details.edit().url = url; }
    void setStartDate(const QDateTime& date) {
        // The occurrence stays the start the event was read with.
        if (occurrenceIsStart_) {
            editCommon().occurrence = startDate();
            occurrenceIsStart_ = false;
        }
        start_.set(date);
        startValid_ = date.isValid();
        startMSecs_ = date.toMSecsSinceEpoch();
    }
    void setEndDate(const QDateTime& date) {
        end_.set(date);
        endValid_ = date.isValid();
        endMSecs_ = date.toMSecsSinceEpoch();
    }
    void setIsAllDay(bool allDay) { allDay_ = allDay; }
    void setAttendees(const QList<AttendeePtr>& attendees) {
        editCommon().details.edit().attendees = attendees;
    }
    // A save writes the alarms that differ from those the event was read with
    // and leaves the others as they were written.
    void setAlarms(const Alarms& alarms) { editCommon().details.edit().alarms = alarms; }
    void setRecurrenceRule(const std::optional<RecurrenceRule>& rule) {
        editCommon().rule.edit() = rule;
    }

    // For the store's managed-object layer: the component of the store this
    // event stands for (the series, or its changed occurrence); null for an
    // event that is not in the store.
    ManagedObjectID managedObjectID() const;

private:
    friend class detail::EventAccess;
    friend struct detail::StoreWriter;

    const detail::EventCommon& common() const;
    // This event's own common part to change, copied first while others share it.
    detail::EventCommon& editCommon();
    const detail::Details& details() const { return common().details.get(); }
    // The series the event was read from; none for an event made here.
    const std::shared_ptr<const detail::Series>& series() const { return common().series; }

    // The UID, calendar, texts and rule: shared by the events a query made of
    // one series' component until one of them is changed.
    std::shared_ptr<detail::EventCommon> common_;
    // The start and end: the event's own, or (for the events a query made)
    // date-times the common part keeps alive, which the events of every
    // thread share without copying them (a copy of a date-time in a zone
    // counts its holders in memory all threads write to), most of them
    // quarter hours of the grid made when first asked for.
    detail::HeldDateTime start_;
    detail::HeldDateTime end_;
    qint64 startMSecs_ = 0;
    qint64 endMSecs_ = 0;
    bool startValid_ = false;
    bool endValid_ = false;
    bool allDay_ = false;
    bool detached_ = false;
    // The occurrence is the start, as it is for all but the moved occurrences
    // (which keep theirs in a common part of their own).
    bool occurrenceIsStart_ = false;
};

using EventPtr = std::shared_ptr<Event>;

}  // namespace calstore
