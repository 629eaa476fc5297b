#pragma once

#include "platform/store/Event.h"
#include "platform/store/Series.h"
#include "platform/store/SeriesReader.h"
#include "platform/store/Task.h"
#include "platform/store/ZoneInstants.h"

#include <QTimeZone>

#include <unordered_map>

namespace calstore {

namespace detail {

// What the events one query makes share: the instants, and the common part of
// the events of the component made last (a series' occurrences are made one
// after the other), so that a repeating event's occurrences hold one copy of
// their UID, calendar, texts and rule between them.
//
// The events' start and end point to date-times that live as long as the
// events do (see Event): the grid's quarter hours (made when first asked for),
// and the batch's own copy of any other instant. The common parts the batch
// makes hold both.
class EventBatch final {
public:
    explicit EventBatch(const QTimeZone& zone)
        : instants(zone), lasting_(std::make_shared<Lasting>()) {
        lasting_->grid = instants.grid();
    }
    ZoneInstants instants;

    // The grid of the batch's zone, kept alive by the common parts this
    // batch makes.
    QuarterHourGrid* grid() const { return lasting_->grid.get(); }

    // The instant at `utcSecs`, none of the grid's, alive as long as the
    // common parts this batch makes (and every event holding one of them).
    const Instant& lastingBeside(qint64 utcSecs) {
        auto it = lasting_->own.find(utcSecs);
        if (it == lasting_->own.end())
            it = lasting_->own.emplace(utcSecs, instants.beside(utcSecs)).first;
        return it->second;
    }

    const std::shared_ptr<EventCommon>& common(const std::shared_ptr<const Series>& series,
                                               const Component* component,
                                               const CalendarPtr& calendar) {
        if (!common_ || common_->series != series || component_ != component ||
            common_->calendar != calendar) {
            auto made = std::make_shared<EventCommon>();
            made->uid = series->uid;
            made->calendar = calendar;
            // The series is immutable: the events point into it rather than
            // copying what every occurrence of the component has in common.
            made->details =
                SharedValue<Details>(std::shared_ptr<const Details>(series, &component->details));
            if (series->modelRule)
                made->rule = SharedValue<std::optional<RecurrenceRule>>(
                    std::shared_ptr<const std::optional<RecurrenceRule>>(series,
                                                                         &series->modelRule));
            made->series = series;
            made->instants = lasting_;
            common_ = std::move(made);
            component_ = component;
        }
        return common_;
    }

private:
    // What the events' date-times live in: the grid, and the other instants
    // the batch met (nodes of a map stay where they are as it grows).
    struct Lasting {
        std::shared_ptr<QuarterHourGrid> grid;
        std::unordered_map<qint64, Instant> own;
    };
    std::shared_ptr<EventCommon> common_;
    const Component* component_ = nullptr;
    std::shared_ptr<Lasting> lasting_;
};

// Fills the fields of events and tasks that only the store sets.
class EventAccess final {
public:
    // The series an event was read from; none for an event made here.
    static const std::shared_ptr<const Series>& seriesOf(const Event& e) { return e.series(); }

    static EventPtr make(const std::shared_ptr<const Series>& series, const Occurrence& o,
                         const CalendarPtr& calendar, const QTimeZone& zone,
                         const ZoneTable& local) {
        EventBatch batch(zone);
        return make(series, o, calendar, batch, local);
    }

    static EventPtr make(const std::shared_ptr<const Series>& series, const Occurrence& o,
                         const CalendarPtr& calendar, EventBatch& batch, const ZoneTable& local) {
        auto e = std::make_shared<Event>();
        fill(*e, series, o, calendar, batch, local);
        return e;
    }

    // The same into a new event that exists already (a query making many keeps
    // them in blocks).
    static void fill(Event& event, const std::shared_ptr<const Series>& series, const Occurrence& o,
                     const CalendarPtr& calendar, EventBatch& batch, const ZoneTable& local) {
        Event* e = &event;
        e->common_ = batch.common(series, o.component, calendar);
        ZoneInstants& instants = batch.instants;
        e->allDay_ = o.allDay;
        // The date-times are shared, not copied: the common part set above
        // keeps them alive.
        setShared(e->start_, e->startValid_, e->startMSecs_, o.startUtc, batch);
        // All-day events end inside their last day.
        setShared(e->end_, e->endValid_, e->endMSecs_,
                  o.allDay ? local.utcFromWall(local.wallFromUtc(o.endUtc) - 1) : o.endUtc, batch);
        if (o.occurrenceUtc == o.startUtc) {
            e->occurrenceIsStart_ = true;
        } else {
            // Few occurrences are moved from their start: each keeps its own.
            e->common_ = std::make_shared<EventCommon>(*e->common_);
            e->common_->occurrence = instants.at(o.occurrenceUtc).dateTime;
        }
        e->detached_ = o.detached;
    }

private:
    static void setShared(HeldDateTime& held, bool& valid, qint64& msecs, qint64 utcSecs,
                          EventBatch& batch) {
        QuarterHourGrid* grid = batch.grid();
        if (grid->holds(utcSecs)) {
            held.shareOnGrid(grid);
            valid = true;
            msecs = utcSecs * 1000;
            return;
        }
        const Instant& instant = batch.lastingBeside(utcSecs);
        held.share(&instant.dateTime);
        valid = instant.valid;
        msecs = instant.msecs;
    }
};

class TaskAccess final {
public:
    static TaskPtr make(const TaskRecord& r, const CalendarPtr& calendar, const QTimeZone& zone,
                        const ZoneTable& local) {
        auto t = std::make_shared<Task>();
        t->uid_ = r.uid;
        t->calendar_ = calendar;
        t->title_ = r.title;
        t->notes_ = r.notes;
        t->url_ = r.url;
        t->priority_ = r.priority;
        t->stamp_ = r.stamped;
        t->readHash_ = r.stamp.hash;
        if (r.due) t->due_ = QDateTime::fromSecsSinceEpoch(r.due->utc(local), zone);
        if (r.completed)
            t->completed_ = QDateTime::fromSecsSinceEpoch(r.completed->utc(local), zone);
        else if (r.completedStatus)
            t->completed_ =
                r.stamped.isValid() ? r.stamped : QDateTime::fromSecsSinceEpoch(0, zone);
        return t;
    }
};

}  // namespace detail

}  // namespace calstore
