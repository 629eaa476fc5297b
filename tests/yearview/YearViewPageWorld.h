#pragma once

// What the year page tests share: a fixed calendar and today, the factory
// settings, a model root read from a small test store (two ordinary calendars,
// a holiday, a birthday and a marker store, three markers), a window holding
// the year pages, the page's services recorded instead of the windows and jobs
// that provide them, and builders for the events of those calendars.

#include "YearPageReference.h"
#include "YearViewTestSupport.h"
#include "data/CalendarSources.h"
#include "data/EMarker.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Threads.h"
#include "platform/kit/DragSession.h"
#include "platform/kit/Event.h"
#include "platform/kit/Graphics.h"
#include "platform/kit/Image.h"
#include "platform/kit/TrackingArea.h"
#include "platform/kit/Window.h"
#include "platform/store/Store.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"
#include "yearview/YearView.h"
#include "yearview/YearViewCell.h"

#include <QCoreApplication>
#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace yvpage {

inline const QString kMarkerShade = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
inline const QString kMarkerDot = QStringLiteral("BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB");
inline const QString kMarkerBar = QStringLiteral("CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC");
// The colours of the test store's two ordinary calendars.
inline const QColor kWorkColor = QColor(0x33, 0x66, 0xCC);
inline const QColor kHomeColor = QColor(0x33, 0xAA, 0x44);

// What the page asked of its services, counted by name.
struct ServiceLog {
    std::mutex mutex;
    std::map<std::string, int> calls;
    YearViewCellPtr lastCell;
    QRectF lastRect;
    QString lastText;
    QImage lastImage;
    QPointF lastPoint;
    std::vector<MyDatePtr> lastDays;
    std::vector<YearView*> populated;  // pages asked to load offscreen, in order
    bool dayPopupOpen = false;
    bool notesHoverOpen = false;
    bool notesPopupOpen = false;
    bool popupTakesScroll = false;

    void note(const std::string& name) {
        std::lock_guard<std::mutex> guard(mutex);
        ++calls[name];
    }
    int count(const std::string& name) {
        std::lock_guard<std::mutex> guard(mutex);
        return calls[name];
    }
};

// A day popup that notes what the page asks of it.
class RecordingDayPopup final : public DayPopupHooks {
public:
    explicit RecordingDayPopup(std::shared_ptr<ServiceLog> log) : log_(std::move(log)) {}
    bool windowOpen() const override { return log_->dayPopupOpen; }
    void showWindowForCellInView(const YearViewCellPtr& cell, YearView*) override {
        log_->note("dayPopupShow");
        log_->lastCell = cell;
        log_->dayPopupOpen = true;
    }
    void closeWindow(YearView*) override {
        log_->note("dayPopupClose");
        log_->dayPopupOpen = false;
    }
    void reloadData() override { log_->note("dayPopupReload"); }
    bool scrollNotify(const kit::Event&) override {
        log_->note("dayPopupScroll");
        return log_->popupTakesScroll;
    }
    void originatingViewMoved() override { log_->note("dayPopupMoved"); }
    void loadPreferences() override { log_->note("dayPopupLoadPrefs"); }
    void updatePreferences() override { log_->note("dayPopupUpdatePrefs"); }
    std::optional<kit::Event> keyPressed(const kit::Event& event) override { return event; }

private:
    std::shared_ptr<ServiceLog> log_;
};

// A notes hover that notes what the page asks of it.
class RecordingNotesHover final : public NotesHoverHooks {
public:
    explicit RecordingNotesHover(std::shared_ptr<ServiceLog> log) : log_(std::move(log)) {}
    bool windowOpen() const override { return log_->notesHoverOpen; }
    void showWindowForCellAtRectInView(const YearViewCellPtr& cell, const QRectF& rect,
                                       kit::View*) override {
        log_->note("notesHoverShow");
        log_->lastCell = cell;
        log_->lastRect = rect;
        log_->notesHoverOpen = true;
    }
    void showWindowForCellAtRectInViewWithString(const YearViewCellPtr&, const QRectF&, kit::View*,
                                                 const QString&) override {}
    void showWindowInEditModeForCellAtRectInViewWithString(const YearViewCellPtr&, const QRectF&,
                                                           kit::View*, const QString&) override {}
    void closeWindow(QObject*) override { log_->note("notesHoverClose"); }
    void closeWindowIfNoHover(QObject*) override {
        log_->note("notesHoverCloseIfNoHover");
        log_->notesHoverOpen = false;
    }
    void triggerRectExited() override {}
    void originatingViewMoved() override {}

private:
    std::shared_ptr<ServiceLog> log_;
};

// A notes popup that notes what the page asks of it.
class RecordingNotesPopup final : public NotesPopupHooks {
public:
    explicit RecordingNotesPopup(std::shared_ptr<ServiceLog> log) : log_(std::move(log)) {}
    bool windowOpen() const override { return log_->notesPopupOpen; }
    void showWindowForCellInViewWithString(const YearViewCellPtr& cell, YearView*,
                                           const QString& text) override {
        log_->note("notesPopupShow");
        log_->lastCell = cell;
        log_->lastText = text;
    }
    void originatingViewMoved() override {}

private:
    std::shared_ptr<ServiceLog> log_;
};

// Loader jobs that note what the page starts.
class RecordingLoaderJobs final : public YearPageJobHooks {
public:
    explicit RecordingLoaderJobs(std::shared_ptr<ServiceLog> log) : log_(std::move(log)) {}
    void startPopulatingView(YearView*) override { log_->note("startPopulatingView"); }
    void startPopulatingOffscreen(YearView* page) override {
        log_->note("startPopulatingOffscreen");
        std::lock_guard<std::mutex> guard(log_->mutex);
        log_->populated.push_back(page);
    }
    void startPopulatingFromCals(const std::vector<CalendarPtr>&, YearView*) override {
        log_->note("startPopulatingFromCals");
    }
    void startRemovingCals(const std::vector<CalendarPtr>&, YearView*) override {
        log_->note("startRemovingCals");
    }
    void startUpdatingEvents(const QVariantMap&, YearView*) override {
        log_->note("startUpdatingEvents");
    }
    void startMarkingDays(const std::vector<MyDatePtr>& days,
                          const std::shared_ptr<EMarker>& marker, YearView*) override {
        log_->note("startMarkingDays");
        log_->lastDays = days;
        log_->lastText = marker ? marker->uID() : QString();
    }
    void startRemovingMarksOfMarker(const std::shared_ptr<EMarker>& marker,
                                    const std::vector<MyDatePtr>& days, YearView*) override {
        log_->note("startRemovingMarksOfMarker");
        log_->lastDays = days;
        log_->lastText = marker ? marker->uID() : QString();
    }
    void startRemovingAllMarksFromDays(const std::vector<MyDatePtr>& days, YearView*) override {
        log_->note("startRemovingAllMarksFromDays");
        log_->lastDays = days;
    }
    void startDeletingEventsFromDays(const std::vector<MyDatePtr>& days,
                                     const YearViewEventLoader::DeletionCalendars& c,
                                     YearView*) override {
        log_->note("startDeletingEventsFromDays");
        log_->lastDays = days;
        log_->lastText = c.all ? QStringLiteral("(all)") : c.uid;
    }
    void startMovingEventsFromDayToDay(const QList<calstore::EventPtr>& events,
                                       const MyDatePtr& from, const MyDatePtr& to, bool copy,
                                       YearView*) override {
        log_->note(copy ? "startCopyingMarks" : "startMovingMarks");
        log_->lastDays = {from, to};
        log_->lastText = QString::number(events.size());
    }

private:
    std::shared_ptr<ServiceLog> log_;
};

// The page's entries and the popups it reaches, each noting into `log`.
inline void installRecording(const std::shared_ptr<ServiceLog>& log) {
    YearPageJobHooks::setShared(std::make_shared<RecordingLoaderJobs>(log));
    DayPopupHooks::setShared(std::make_shared<RecordingDayPopup>(log));
    NotesHoverHooks::setShared(std::make_shared<RecordingNotesHover>(log));
    NotesPopupHooks::setShared(std::make_shared<RecordingNotesPopup>(log));
}

// A calendar, an event's calendar and the events to put into a page.
struct Placed {
    calstore::EventPtr event;
    CalendarPtr calendar;
};

// The world of a year page: settings, model root, services, a window.
// A calendar of a test store: its folder, title, colour and kind.
struct CalendarDef {
    const char* folder;
    const char* title;
    const char* color;
    int type;
};

// Writes one local store folder per calendar under "store" in `dir` and their
// kinds, in this order, into "AppPref Calendars".
inline void writeCalendars(const testsupport::TempDir& dir,
                           std::initializer_list<CalendarDef> defs) {
    const testsupport::StoreBuilder store(dir.file(QStringLiteral("store")));
    QVariantMap calendars;
    int sequence = 0;
    for (const CalendarDef& d : defs) {
        const QString folder = QString::fromLatin1(d.folder);
        store.add({.folder = folder,
                   .title = QString::fromUtf8(d.title),
                   .color = QString::fromLatin1(d.color)});
        calendars.insert(folder,
                         QVariantMap{{QStringLiteral("Selected"), true},
                                     {QStringLiteral("Calendar Type"), d.type},
                                     {QStringLiteral("Sequence"), sequence++},
                                     {QStringLiteral("Name"), QString::fromLatin1(d.title)}});
    }
    foundation::Defaults::standard().setObject(CalendarSources::kCalendarsPrefs, calendars);
}

// The settings of a marker kept in the "markers" store.
inline QVariantMap markerSettings(const QString& name, const QString& color, int type, int seq) {
    return QVariantMap{{QStringLiteral("Name"), name},
                       {QStringLiteral("Selected"), true},
                       {QStringLiteral("Description"), QString()},
                       {QStringLiteral("Color"), color},
                       {QStringLiteral("Type"), type},
                       {QStringLiteral("Calendar"), QStringLiteral("markers")},
                       {QStringLiteral("Sequence"), seq}};
}

class PageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::Defaults::resetStandard(dir.file(QStringLiteral("Defaults.plist")));
        QString error;
        ASSERT_TRUE(testsupport::registerFactoryDefaults(&error)) << error.toStdString();
        writeStore();
        calstore::Store::setDefaultStore(
            calstore::Store::openAt(dir.file(QStringLiteral("store"))));
        delegate = std::make_unique<AppDelegate>();
        delegate->today = MyDate::dateWithDayMonthYear(15, 3, 2024);
        delegate->calendarSources = std::make_shared<CalendarSources>();
        delegate->calendarSources->loadCalendarsFromICal();
        delegate->calendarSources->loadMarkers();
        work = calendar(QStringLiteral("work"));
        home = calendar(QStringLiteral("home"));
        holidays = calendar(QStringLiteral("holidays"));
        birthdays = calendar(QStringLiteral("birthdays"));
        markers = calendar(QStringLiteral("markers"));
        log = std::make_shared<ServiceLog>();
        installRecording(log);
        YearView::setViewsToRedraw(0);
        YearViewCell::loadPreferences();
        YearViewCell::deselectAll();
    }
    void TearDown() override {
        pages.clear();
        window.reset();
        // Pages drawn offscreen on their own threads read the application
        // delegate; as the program does, let them end before it goes.
        foundation::waitForThreads(30);
        YearPageJobHooks::setShared(nullptr);
        DayPopupHooks::setShared(nullptr);
        NotesHoverHooks::setShared(nullptr);
        NotesPopupHooks::setShared(nullptr);
        YearViewCell::deselectAll();
        if (delegate && delegate->calendarSources)
            foundation::NotificationCenter::defaultCenter().removeObserver(
                delegate->calendarSources.get());
        delegate.reset();
        calstore::Store::setDefaultStore(nullptr);
        foundation::Defaults::resetStandard();
    }

    // The test store: one folder per calendar, their kinds in "AppPref Calendars",
    // three markers in "AppPref Markers".
    void writeStore() {
        writeCalendars(dir, {{"work", "Work", "#3366CC", 1},
                             {"home", "Home", "#33AA44", 1},
                             {"holidays", "Holidays", "#CC3333", 2},
                             {"birthdays", "Birthdays", "#CC66CC", 3},
                             {"markers", "Markers", "#888888", 4}});
        auto& defaults = foundation::Defaults::standard();
        defaults.setObject(
            CalendarSources::kMarkersPrefs,
            QVariantMap{{kMarkerShade, markerSettings(QStringLiteral("Vacation"),
                                                      QStringLiteral("90 170 250 0.8"), 4, 0)},
                        {kMarkerDot, markerSettings(QStringLiteral("Gym"),
                                                    QStringLiteral("230 60 60 1.0"), 8, 1)},
                        {kMarkerBar, markerSettings(QStringLiteral("Travel"),
                                                    QStringLiteral("60 170 90 1.0"), 1, 2)}});
    }

    CalendarPtr calendar(const QString& uid) {
        CalendarPtr c = delegate->calendarSources->calendarWithUID(uid);
        EXPECT_TRUE(c) << uid.toStdString();
        return c;
    }

    // Option+Shift press on a day of `from`; the driver moves to a day of `to`
    // and drops there.
    void dragMarks(YearView* from, int day, int month, YearView* to, int toDay, int toMonth) {
        kit::DragSession::setDriverForTesting([&](kit::DragSession& session) {
            session.moveTo(window.get(), dayCenterInWindow(to, 15, 6));
            session.moveTo(window.get(), dayCenterInWindow(to, toDay, toMonth));
            session.drop();
        });
        const QPointF p = dayCenterInWindow(from, day, month);
        window->sendEvent(kit::Event::mouseEvent(
            kit::EventType::LeftMouseDown, p,
            kit::ModifierFlags::Option | kit::ModifierFlags::Shift, 1, window.get()));
        window->sendEvent(kit::Event::mouseEvent(
            kit::EventType::LeftMouseUp, p, kit::ModifierFlags::Option | kit::ModifierFlags::Shift,
            1, window.get()));
    }

    // A page of `year` in a window, `size` points large, shown and laid out.
    YearView* makePage(int year, QSizeF size = QSizeF(1000, 600)) {
        if (!window) {
            window =
                std::make_unique<kit::Window>(QRectF(100, 100, size.width(), size.height() + 23));
            window->orderFront();
            window->makeKeyWindow();
        }
        YearView* page = YearView::initWithYear(year);
        page->setFrame(QRectF(QPointF(0, 23), size));
        page->setIsVisible(true);
        window->contentView()->addSubview(page);
        page->loadPreferences();
        pages.push_back(page);
        return page;
    }

    // A busy 2024: `count` meetings of `hours` hours on days drawn from `seed`,
    // the two ordinary calendars in turn, then the marks' shading from 8 to 19
    // August, with `dotMark` a dotted mark on 3 October, a notes day, a holiday
    // and a birthday.
    std::vector<Placed> busyYear(int count, unsigned seed, int hours, bool dotMark) const {
        std::mt19937 random(seed);
        std::vector<Placed> events;
        const CalendarPtr ordinary[] = {work, home};
        for (int i = 0; i < count; ++i) {
            const int month = int(random() % 12) + 1;
            const int day = int(random() % QDate(2024, month, 1).daysInMonth()) + 1;
            const int hour = 6 + int(random() % 14);
            events.push_back(
                {yvtest::makeEvent(yvtest::berlinAt(2024, month, day, hour),
                                   yvtest::berlinAt(2024, month, day, std::min(hour + hours, 23)),
                                   QStringLiteral("Meeting %1").arg(i)),
                 ordinary[i % 2]});
        }
        for (int day = 8; day <= 19; ++day)
            events.push_back({yvtest::makeAllDay(2024, 8, day, QStringLiteral("Vacation"),
                                                 QStringLiteral("Zolt:") + kMarkerShade),
                              markers});
        if (dotMark)
            events.push_back({yvtest::makeAllDay(2024, 10, 3, QStringLiteral("Gym"),
                                                 QStringLiteral("Zolt:") + kMarkerDot),
                              markers});
        events.push_back(
            {yvtest::makeAllDay(2024, 2, 20, QStringLiteral("Notes"), QStringLiteral("Zolt:Notes"),
                                QStringLiteral("Call back")),
             markers});
        events.push_back({yvtest::makeAllDay(2024, 12, 25, QStringLiteral("Holiday")), holidays});
        events.push_back({yvtest::makeAllDay(2024, 6, 14, QStringLiteral("Birthday")), birthdays});
        return events;
    }

    // Adds each event to every day of its span in the page's year from a thread
    // of its own, as a loader job does, and finishes with the threaded update.
    static void fillFromThread(YearView* page, const std::vector<Placed>& events,
                               bool fullLoading = true) {
        const auto model = page->model();
        std::thread job([model, events, fullLoading] {
            for (const Placed& p : events) {
                MyDatePtr day = MyDate::dateWithNSDate(p.event->startDate())->startOfDay();
                const MyDatePtr end = MyDate::dateWithNSDate(p.event->endDate());
                while (!end->isBefore(day)) {
                    if (day->yearNum() == model->year())
                        model->threadedAddEventFromCalendarForDayInMonthInFullLoading(
                            p.event, p.calendar, day->dayNum(), day->monthNum(), fullLoading);
                    day = day->nextDay();
                }
            }
            model->threadedUpdateView();
        });
        job.join();
    }

    // The bars the ordinary calendars' events among `events` give, reckoned by
    // the test (see YearPageReference.h).
    std::vector<yvref::Bar> barsOf(const std::vector<Placed>& events) const {
        std::vector<yvref::Bar> bars;
        for (const Placed& p : events) {
            if (p.calendar != work && p.calendar != home) continue;
            yvref::addBars(bars, p.event->startDate(), p.event->endDate(), p.event->isAllDay(),
                           p.calendar == work ? kWorkColor : kHomeColor);
        }
        return bars;
    }

    // Checks that `picture`, the page as its window shows it, has the bars of
    // `bars` and no others; it and the expected page are kept under `name`.
    void expectShows(const QImage& picture, YearView* page, const std::vector<yvref::Bar>& bars,
                     const QString& name) const {
        ASSERT_FALSE(picture.isNull());
        testsupport::saveForInspection(picture, name);
        testsupport::saveForInspection(
            yvref::drawExpected(page, page->model()->year(), bars, picture.size()),
            name + QStringLiteral("-expected"));
        const QDate today(delegate->today->yearNum(), delegate->today->monthNum(),
                          delegate->today->dayNum());
        const QStringList wrong = yvref::differences(picture, page, page->model()->year(), bars,
                                                     {kWorkColor, kHomeColor}, today);
        EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " days differ, first:\n"
                                     << wrong.mid(0, 8).join(QLatin1Char('\n')).toStdString();
    }

    // Renders the page as it draws on screen.
    static QImage render(YearView* page) { return page->renderToImage(); }

    // The centre of a day's cell, in window coordinates.
    static QPointF dayCenterInWindow(YearView* page, int day, int month) {
        const YearViewModel::Layout l = page->model()->layout();
        const QPointF inPage(l.dayCellStartX + (month - 0.5) * l.cellWidth,
                             l.dayCellStartY - (day - 0.5) * l.cellHeight);
        return page->convertPointToView(inPage, nullptr);
    }

    void click(YearView* page, int day, int month, unsigned flags = 0, int clicks = 1) {
        const QPointF p = dayCenterInWindow(page, day, month);
        window->sendEvent(
            kit::Event::mouseEvent(kit::EventType::LeftMouseDown, p, flags, clicks, window.get()));
        window->sendEvent(
            kit::Event::mouseEvent(kit::EventType::LeftMouseUp, p, flags, clicks, window.get()));
    }

    void key(int code, const QString& characters = QString(), unsigned flags = 0) {
        window->sendEvent(kit::Event::keyEvent(kit::EventType::KeyDown, code, characters, flags,
                                               false, characters, window.get()));
    }

    // Runs the calls queued for the main thread so far (the jobs' reports and
    // the pages' deferred work).
    static void settle() { ASSERT_TRUE(testsupport::runQueuedCalls()); }

    testsupport::TempDir dir;
    testsupport::StoreBuilder storeFiles{dir.file(QStringLiteral("store"))};
    ScopedUserCalendar calendar_{"Europe/Berlin", 2, 4};
    std::unique_ptr<AppDelegate> delegate;
    std::shared_ptr<ServiceLog> log;
    std::unique_ptr<kit::Window> window;
    std::vector<YearView*> pages;
    CalendarPtr work, home, holidays, birthdays, markers;
};

// The inside of a day's cell (its grid lines left out) in image pixels of a
// page rendered at scale 1.
inline QRect cellPixels(YearView* page, int day, int month) {
    const YearViewModel::Layout l = page->model()->layout();
    const double H = page->bounds().height();
    const double x = l.dayCellStartX + (month - 1) * l.cellWidth;
    const double top = l.dayCellStartY - (day - 1) * l.cellHeight;
    return QRect(int(x), int(H - top), int(l.cellWidth), int(l.cellHeight)).adjusted(2, 2, -2, -2);
}

// Pixels of the rectangle that are not white.
inline int inkIn(const QImage& image, const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (!testsupport::colorNear(testsupport::pixel(image, x, y), Qt::white, 4)) ++n;
    return n;
}

}  // namespace yvpage
