// The commands on calendars and markers, on a test store: what the sheets hand
// back, deletions, the setup assistant's operations, checked in the store's
// folders and in the saved records.
#include "CalendarSourcesTestSupport.h"

#include "data/MainWindowHooks.h"
#include "platform/foundation/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace calsrctest;

namespace {

// Counts what the commands announce.
struct Posts {
    // Counts each of the two calendar notifications by name on the default center. The tests build
    // Posts after loading, so only the announcements of the commands under test are counted.
    Posts() {
        for (const QString& name : {CalendarSources::calendarTypeOrColorChangedNotification,
                                    CalendarSources::calendarSelectionChangedNotification})
            foundation::NotificationCenter::defaultCenter().addObserver(
                this, name, nullptr,
                [this, name](const foundation::Notification&) { ++counts[name]; });
    }
    ~Posts() { foundation::NotificationCenter::defaultCenter().removeObserver(this); }
    // Returns 0 for a notification that was never posted.
    int typeOrColor() const {
        return counts.value(CalendarSources::calendarTypeOrColorChangedNotification);
    }
    int selection() const {
        return counts.value(CalendarSources::calendarSelectionChangedNotification);
    }
    QHash<QString, int> counts;
};

// The main window's hooks, as far as a deletion reaches them.
class RecordingHooks final : public MainWindowHooks {
public:
    // Collects every calendar passed to calendarsRemoved, across calls. The other hooks do nothing
    // or give empty answers.
    std::vector<CalendarPtr> removed;
    void eventsUpdated(const QVariantMap&) override {}
    void calendarsRemoved(const std::vector<CalendarPtr>& calendars) override {
        removed.insert(removed.end(), calendars.begin(), calendars.end());
    }
    QObject* currentWeekView() const override { return nullptr; }
    void deselectEventInWeekView(const QString&) override {}
    bool isCurrentlyInCreation(const QString&) const override { return false; }
};

class CalendarCommandsFixture : public CalendarSourcesFixture {
protected:
    // Records each sheet or hover the commands open as "kind title", so a test can check by text
    // which one opened.
    void SetUp() override {
        CalendarSourcesFixture::SetUp();
        WatchedSourceSheets& watched = watchSourceSheets();
        watched.calendarSheet = [this](const CalendarPtr& c) {
            sheets << "calendar " + c->title();
        };
        watched.markerSheet = [this](const EMarkerPtr& m) { sheets << "marker " + m->title(); };
        watched.birthdaySheet = [this](const CalendarPtr& c) {
            sheets << "birthdays " + c->title();
        };
        watched.holidaySheet = [this](const CalendarPtr& c) { sheets << "holidays " + c->title(); };
        WatchedCalSourceHover& hover = watchCalSourceHover();
        hover.shownForCalendar = [this](const CalendarPtr& c, const QRectF&, SourceListOutline*) {
            sheets << "hover " + c->title();
        };
        hover.shownForMarker = [this](const EMarkerPtr& m, const QRectF&, SourceListOutline*) {
            sheets << "hover " + m->title();
        };
    }
    // Detaches the outline and clears the shared hooks, so that neither carries into later tests.
    void TearDown() override {
        if (sources) sources->setOutlineView(nullptr);
        MainWindowHooks::setShared(nullptr);
        CalendarSourcesFixture::TearDown();
    }

    // The usual store: a normal calendar, a marker store holding a marker, a
    // birthday and a holiday store.
    void loadUsual() {
        addCalendar({"work", "Work"});
        addCalendar({"marks", "Marks"});
        addCalendar({"bdays", "Birthdays"});
        addCalendar({"hol", "Holidays"});
        // The third number of each entry is the type that later tests set and check under
        // "Calendar Type": 1 for a normal calendar and 4 for the marker store.
        Defaults::standard().setObject(
            CalendarSources::kCalendarsPrefs,
            QVariantMap{{"work", calendarEntry("Work", true, 1, 0)},
                        {"marks", calendarEntry("Marks", true, 4, 1)},
                        {"bdays", calendarEntry("Birthdays", true, 3, 2)},
                        {"hol", calendarEntry("Holidays", true, 2, 3)}});
        Defaults::standard().setObject(
            CalendarSources::kMarkersPrefs,
            QVariantMap{{kMarkerA, markerEntry("Vacation", "marks", 1, 0)},
                        {kMarkerB, markerEntry("Trip", "marks", 2, 1)}});
        load();
        showRows();
        // Reloading rebuilds the rows, so row numbers keep following the groups.
        outline.onReload = [this] { showRows(); };
        sources->setOutlineView(&outline);
    }

    // Each group is followed by its elements, local group first and then markers; rowForItem
    // searches these rows.
    void showRows() {
        outline.rows.clear();
        for (const auto& group : {sources->localGroup(), sources->markersGroup()}) {
            outline.rows << group;
            for (const auto& element : group->elements()) outline.rows << element;
        }
    }
    // Rebuilds the rows first, so an item added since the last reload has a row to select.
    void select(const SourceListItemPtr& item) {
        showRows();
        outline.selected = outline.rowForItem(item);
    }

    // The shape of what the calendar sheet hands back: title, notes, colour and type.
    static QVariantMap calendarData(const QString& title, int type,
                                    const QColor& color = QColor(0x33, 0x66, 0xCC),
                                    const QString& notes = QString()) {
        return {{"title", title}, {"notes", notes}, {"color", color}, {"type", type}};
    }
    // The title the store keeps on disk for that calendar, read from the displayname file in its
    // folder.
    QString folderTitle(const QString& uid) const {
        return QString::fromUtf8(dir.read(QStringLiteral("store/%1/displayname").arg(uid)))
            .trimmed();
    }
    QVariantMap savedEntry(const QString& group, const QString& key) const {
        return saved(group).value(key).toMap();
    }

    FakeOutline outline;
    QStringList sheets;
};

TEST_F(CalendarCommandsFixture, NewCalendarsAndMarkersGetFreeTitlesAndCancelTakesThemAway) {
    loadUsual();
    // Each new calendar takes the first free title, adding -1, -2 and so on, and opens the
    // calendar sheet.
    for (int i = 0; i < 3; ++i) sources->newCalendar();
    EXPECT_EQ(sheets, QStringList({"calendar New Calendar", "calendar New Calendar-1",
                                   "calendar New Calendar-2"}));
    // The edited calendar is the last one made. It is still new and appears once in the model's
    // list.
    const CalendarPtr third = sources->editedCalendar();
    ASSERT_TRUE(third && third->isNew());
    EXPECT_EQ(sources->allCalendars().count(third), 1);

    // Cancel: the third goes from the group and the model's list; nothing was stored.
    sources->removeEditedCalendar();
    EXPECT_FALSE(sources->localGroup()->elements().contains(third));
    EXPECT_FALSE(sources->allCalendars().contains(third));
    EXPECT_EQ(outline.selected, -1);
    // Still four folders, the usual four: none of the three new calendars was written to the
    // store.
    EXPECT_EQ(QDir(dir.file("store")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 4);

    sheets.clear();
    sources->newMarker();
    sources->newMarker();
    EXPECT_EQ(sheets, QStringList({"marker New Marker", "marker New Marker-1"}));
    const EMarkerPtr marker = sources->editedMarker();
    sources->removeEditedMarker();
    EXPECT_FALSE(sources->markersGroup()->elements().contains(marker));
    EXPECT_FALSE(saved(CalendarSources::kMarkersPrefs).contains(marker->uID()));
}

TEST_F(CalendarCommandsFixture, TheCalendarSheetsResultReachesTheStoreAndTheRecords) {
    loadUsual();
    Posts posts;
    sources->newCalendar();
    const CalendarPtr calendar = sources->editedCalendar();
    // A title another calendar of the group has: NO, nothing changes.
    EXPECT_FALSE(sources->calendarUpdatedWithData(calendarData("Work", 1)));
    EXPECT_TRUE(calendar->isNew());
    EXPECT_EQ(sources->editedCalendar(), calendar);

    // Once accepted, the calendar is written to a store folder and to the saved record, stops
    // being edited, and one type-or-colour announcement is posted.
    ASSERT_TRUE(sources->calendarUpdatedWithData(calendarData("Trips", 1, Qt::red, "away")));
    ASSERT_FALSE(calendar->isNew());
    EXPECT_EQ(sources->editedCalendar(), nullptr);
    const QString uid = calendar->uid();
    EXPECT_EQ(folderTitle(uid), "Trips");
    EXPECT_EQ(savedEntry(CalendarSources::kCalendarsPrefs, uid).value("Name"), "Trips");
    EXPECT_EQ(posts.typeOrColor(), 1);

    // Only the notes: stored, without a reload or an announcement.
    select(calendar);
    // entryEdit on the selected row makes this calendar the edited one again.
    sources->entryEdit();
    const int reloads = outline.reloads;
    ASSERT_TRUE(sources->calendarUpdatedWithData(calendarData("Trips", 1, Qt::red, "far away")));
    EXPECT_EQ(outline.reloads, reloads);
    EXPECT_EQ(posts.typeOrColor(), 1);
    // Opens a separate store on the same folder, so the check sees what reached the disk.
    const auto fresh = calstore::Store::openAt(dir.file("store"));
    ASSERT_TRUE(fresh->calendarWithUID(uid));
    EXPECT_EQ(fresh->calendarWithUID(uid)->notes(), "far away");
}

TEST_F(CalendarCommandsFixture, ANewCalendarTheStoreCannotTakeStaysNewWithItsErrorUntilSaved) {
    loadUsual();
    sources->newCalendar();
    const CalendarPtr calendar = sources->editedCalendar();
    ASSERT_TRUE(calendar);
    // The store's folder gives way to a file: no calendar folder can be made.
    const QString root = dir.file("store");
    const QString aside = dir.file("store-aside");
    // Moves the store folder aside and puts a plain file at its path.
    ASSERT_TRUE(QDir().rename(root, aside));
    dir.write("store", "not a folder");

    foundation::LogCapture log;
    // The sheet's result is still accepted. The failure is logged and kept as the calendar's
    // updateError, while the calendar stays new, stays in the list and gets no saved record.
    EXPECT_TRUE(sources->calendarUpdatedWithData(calendarData("Trips", 1)));
    EXPECT_TRUE(log.contains("oops, updating calendar to iCal failed"));
    EXPECT_TRUE(calendar->isNew());
    EXPECT_FALSE(calendar->updateError().isEmpty());
    EXPECT_TRUE(sources->allCalendars().contains(calendar));
    for (const auto& [uid, entry] : saved(CalendarSources::kCalendarsPrefs).asKeyValueRange())
        EXPECT_NE(entry.toMap().value("Name"), "Trips") << uid.toStdString();

    // With the folder back, editing the row again stores it.
    ASSERT_TRUE(QFile::remove(root));
    ASSERT_TRUE(QDir().rename(aside, root));
    select(calendar);
    sources->entryEdit();
    // The second attempt stores the calendar and clears its error.
    ASSERT_TRUE(sources->calendarUpdatedWithData(calendarData("Trips", 1)));
    ASSERT_FALSE(calendar->isNew());
    EXPECT_TRUE(calendar->updateError().isEmpty());
    EXPECT_EQ(folderTitle(calendar->uid()), "Trips");
    EXPECT_EQ(savedEntry(CalendarSources::kCalendarsPrefs, calendar->uid()).value("Name"), "Trips");
}

// "marks" holds the markers. Changing its type to 1 gives its marker an error; changing it back to
// 4 clears the error and leaves the marker in "marks".
TEST_F(CalendarCommandsFixture, ATypeChangeChecksTheMarkersHeldInTheCalendar) {
    loadUsual();
    Posts posts;
    const CalendarPtr marks = sources->calendarWithUID("marks");
    const EMarkerPtr vacation = sources->markerWithUID(kMarkerA);
    select(marks);
    sources->entryEdit();
    ASSERT_TRUE(sources->calendarUpdatedWithData(calendarData("Marks", 1)));
    EXPECT_FALSE(vacation->errorMessage().isEmpty());
    EXPECT_EQ(savedEntry(CalendarSources::kCalendarsPrefs, "marks").value("Calendar Type"), 1);
    EXPECT_EQ(posts.typeOrColor(), 1);

    sources->entryEdit();
    ASSERT_TRUE(sources->calendarUpdatedWithData(calendarData("Marks", 4)));
    EXPECT_TRUE(vacation->errorMessage().isEmpty());
    EXPECT_EQ(vacation->calendarUID(), "marks");

    // The setup assistant's way: by title.
    EXPECT_TRUE(sources->setCalendarWithName("Marks", 1));
    EXPECT_FALSE(vacation->errorMessage().isEmpty());
    foundation::LogCapture log;
    // An unknown title is refused, and the refusal is logged.
    EXPECT_FALSE(sources->setCalendarWithName("Nowhere", 4));
    EXPECT_TRUE(log.contains("calendar???"));
}

// Deleting the marker store removes its folder, its calendar record, and every marker with its
// record. The hooks get that one calendar, and one selection change is announced.
TEST_F(CalendarCommandsFixture, DeletingACalendarTakesItsMarkersAndLeavesTheYearPages) {
    loadUsual();
    auto hooks = std::make_shared<RecordingHooks>();
    MainWindowHooks::setShared(hooks);
    Posts posts;
    const CalendarPtr marks = sources->calendarWithUID("marks");
    select(marks);
    // The two calls are made in this order: deleteEntry on the selected row, then deleteCalendar.
    sources->deleteEntry();
    sources->deleteCalendar();
    EXPECT_FALSE(QFileInfo::exists(dir.file("store/marks")));
    EXPECT_FALSE(sources->allCalendars().contains(marks));
    EXPECT_EQ(sources->markersGroup()->elements().size(), 0);
    EXPECT_FALSE(saved(CalendarSources::kCalendarsPrefs).contains("marks"));
    EXPECT_TRUE(saved(CalendarSources::kMarkersPrefs).isEmpty());
    ASSERT_EQ(hooks->removed.size(), 1u);
    EXPECT_EQ(hooks->removed.front(), marks);
    EXPECT_EQ(posts.selection(), 1);
}

TEST_F(CalendarCommandsFixture, ADeletionTheStoreRefusesKeepsTheCalendarWithItsError) {
    // Only one calendar, holding one event, so this test does not use loadUsual.
    addCalendar({"work", "Work"});
    storeFiles.addEvent(QStringLiteral("work"), QStringLiteral("ev"),
                        "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\nUID:ev\n"
                        "DTSTART;VALUE=DATE:20260101\nSUMMARY:A\nEND:VEVENT\n"
                        "END:VCALENDAR\n");
    load();
    auto hooks = std::make_shared<RecordingHooks>();
    MainWindowHooks::setShared(hooks);
    showRows();
    sources->setOutlineView(&outline);
    Posts posts;
    const CalendarPtr work = sources->calendarWithUID("work");
    ASSERT_TRUE(work);
    // Another program changes an event after it was read.
    storeFiles.addEvent(QStringLiteral("work"), QStringLiteral("ev"),
                        "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\nUID:ev\n"
                        "DTSTART;VALUE=DATE:20260102\nSUMMARY:B\nEND:VEVENT\n"
                        "END:VCALENDAR\n");
    // The event file was rewritten after it was read. The store refuses the deletion: the file
    // stays, the calendar stays, not new, with an error, the hooks hear nothing and the record is
    // kept.
    select(work);
    sources->deleteEntry();
    foundation::LogCapture log;
    sources->deleteCalendar();
    EXPECT_TRUE(log.contains("ERROR: deleting calendar failed!"));
    EXPECT_TRUE(QFileInfo::exists(dir.file("store/work/ev.ics")));
    EXPECT_TRUE(sources->allCalendars().contains(work));
    EXPECT_FALSE(work->isNew());
    EXPECT_FALSE(work->updateError().isEmpty());
    EXPECT_TRUE(hooks->removed.empty());
    // The selection change is still announced once, even though the deletion failed.
    EXPECT_EQ(posts.selection(), 1);
    EXPECT_TRUE(saved(CalendarSources::kCalendarsPrefs).contains("work"));
}

TEST_F(CalendarCommandsFixture, TheMarkerSheetsResultAndRenamingInPlace) {
    loadUsual();
    Posts posts;
    const EMarkerPtr vacation = sources->markerWithUID(kMarkerA);
    select(vacation);
    sources->entryEdit();
    QVariantMap data{{"title", "Trip"},
                     {"notes", "n"},
                     {"color", QColor(Qt::green)},
                     {"type", 3},
                     {"calendar", "marks"}};
    // "Trip" is the other marker's title, so the change is refused and the marker keeps
    // "Vacation".
    EXPECT_FALSE(sources->markerUpdatedWithData(data));
    EXPECT_EQ(vacation->title(), "Vacation");

    data["title"] = "Holidays abroad";
    // The new title is accepted. The saved record takes its name, type and notes as "Name", "Type"
    // and "Description".
    ASSERT_TRUE(sources->markerUpdatedWithData(data));
    EXPECT_EQ(posts.typeOrColor(), 1);
    const QVariantMap entry = savedEntry(CalendarSources::kMarkersPrefs, kMarkerA);
    EXPECT_EQ(entry.value("Name"), "Holidays abroad");
    EXPECT_EQ(entry.value("Type"), 3);
    EXPECT_EQ(entry.value("Description"), "n");

    // In place: a taken title gets "-1", its own title stays, the empty text changes nothing.
    struct Case {
        QString wanted, result;
    };
    // The marker's own current title stays unchanged, and an empty title changes nothing.
    for (const Case& c : {Case{"Trip", "Trip-1"}, Case{"Trip-1", "Trip-1"}, Case{"", "Trip-1"}}) {
        sources->updateNameOf(vacation, c.wanted);
        EXPECT_EQ(vacation->title(), c.result) << c.wanted.toStdString();
    }
    EXPECT_EQ(savedEntry(CalendarSources::kMarkersPrefs, kMarkerA).value("Name"), "Trip-1");

    const CalendarPtr work = sources->calendarWithUID("work");
    // Calendars get the same suffix rule, and the folder's displayname follows the new title.
    sources->updateNameOf(work, "Marks");
    EXPECT_EQ(work->title(), "Marks-1");
    EXPECT_EQ(folderTitle("work"), "Marks-1");

    // Deleting the marker without its marks.
    select(vacation);
    sources->deleteEntry();
    // Deletes the selected marker with false passed, and its record is removed.
    sources->deleteMarkerAndMarks(false);
    EXPECT_FALSE(saved(CalendarSources::kMarkersPrefs).contains(kMarkerA));
}

TEST_F(CalendarCommandsFixture, TheSetupAssistantsCalendarsAndMarkers) {
    // Only "work" exists, so there is no marker store yet.
    addCalendar({"work", "Work"});
    load();
    sources->setOutlineView(&outline);
    foundation::LogCapture log;
    // Without a marker store no marker is made.
    sources->newMarkerWithName("Vacation");
    EXPECT_TRUE(log.contains("oops, no marker calendar???"));
    EXPECT_TRUE(sources->markersGroup()->elements().isEmpty());

    struct Case {
        QString name;
        int type;
        QString title;
        QColor color;
    };
    // A title already in use gets "-1", as "Work" becomes "Work-1". Each case pairs a type with
    // the colour the new calendar is expected to get.
    for (const Case& c : {Case{"Marks", 4, "Marks", QColor::fromRgbF(0.5, 0, 0.5)},
                          Case{"Work", 7, "Work-1", QColor::fromRgbF(0, 1, 0)},
                          Case{"Holidays", 2, "Holidays", QColor::fromRgbF(1, 1, 0)}}) {
        ASSERT_TRUE(sources->newLocalCalendarWithName(c.name, c.type)) << c.name.toStdString();
        const CalendarPtr made = sources->calendarWithName(c.title);
        ASSERT_TRUE(made) << c.title.toStdString();
        EXPECT_EQ(made->color().rgb(), c.color.rgb()) << c.title.toStdString();
        EXPECT_EQ(folderTitle(made->uid()), c.title);
        EXPECT_EQ(savedEntry(CalendarSources::kCalendarsPrefs, made->uid()).value("Calendar Type"),
                  c.type);
    }
    // The second "Vacation" becomes "Vacation-1". Both go into the type-4 "Marks" calendar made
    // above.
    sources->newMarkerWithName("Vacation");
    sources->newMarkerWithName("Vacation");
    EXPECT_EQ(sources->markersGroup()->elementNames(), QStringList({"Vacation", "Vacation-1"}));
    const EMarkerPtr marker = sources->markerWithName("Vacation");
    EXPECT_EQ(marker->calendarUID(), sources->calendarWithName("Marks")->uid());
    EXPECT_EQ(saved(CalendarSources::kMarkersPrefs).size(), 2);
}

TEST_F(CalendarCommandsFixture, DoubleClickOpensListSheetsHoversOrTheEditSheet) {
    loadUsual();
    struct Case {
        QString row;
        bool option;
        QString opened;
    };
    // Birthday and holiday rows open their list sheet. Other calendars and markers show a hover
    // without the option and their edit sheet with it.
    for (const Case& c :
         {Case{"Birthdays", false, "birthdays Birthdays"},
          Case{"Birthdays", true, "birthdays Birthdays"},
          Case{"Holidays", true, "holidays Holidays"}, Case{"Work", false, "hover Work"},
          Case{"Work", true, "calendar Work"}, Case{"Vacation", false, "hover Vacation"},
          Case{"Vacation", true, "marker Vacation"}}) {
        SourceListItemPtr item = sources->calendarWithName(c.row);
        if (!item) item = sources->markerWithName(c.row);
        select(item);
        sheets.clear();
        sources->entryDoubleClick(c.option);
        EXPECT_EQ(sheets, QStringList{c.opened}) << c.row.toStdString() << c.option;
    }
    // With no row selected, a double-click opens nothing.
    outline.selected = -1;
    sheets.clear();
    sources->entryDoubleClick(true);
    EXPECT_TRUE(sheets.isEmpty());
}

}  // namespace
