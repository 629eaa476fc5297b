// The first start on an empty store: the setup assistant opens by itself, makes
// the marker, holiday and birthday stores and a first marker, and the source
// list shows them; start-up has made a calendar for events, in which New
// Event makes an event at once.
#include "e2e/Fixture.h"
#include "e2e/MainLayout.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace e2e;

namespace {

// Where the assistant keeps its controls, in its own coordinates (y upwards).
const QPointF kNameField(520, 240);
const QPointF kNext(570, 28);
// The bullets of its four steps, from the top; a done step's is green.
QRect bullet(const QRect& sheet, int step) {
    const QPoint centre = inWindow(sheet, 28, 344 - 30 * step);
    return QRect(centre - QPoint(6, 6), QSize(13, 13));
}

// The colours the assistant gives what it makes, as the source list's
// checkboxes show them.
struct Made {
    const char* title;
    int type;  // of the settings file; 0 for the marker
    std::function<bool(QRgb)> color;
};
const Made kMade[] = {
    {"Marks", kMarkerStore,
     [](QRgb c) {
         return qRed(c) > 150 && qBlue(c) > 150 && qGreen(c) < qRed(c) - 40 &&
                std::abs(qRed(c) - qBlue(c)) < 30;
     }},
    {"Holidays", kHolidayStore, layout::isHolidayYellow},
    {"Birthdays", kBirthdayStore, layout::isBirthdayOrange},
    {"Vacation", 0,
     [](QRgb c) {
         return qBlue(c) > 200 && qBlue(c) - qRed(c) >= 80 && std::abs(qRed(c) - qGreen(c)) < 30;
     }},
};

QString readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

class SetupJourney : public JourneyFixture {
protected:
    // The setup assistant of a first start, each of its steps given its name
    // and Next (Done at the last); a step's bullet turns green once it is done.
    void goThroughTheAssistant() {
        const QRect sheet = app->window(QStringLiteral("^Setup Assistant$"));
        ASSERT_TRUE(sheet.isValid()) << "the setup assistant does not open";
        shot(QStringLiteral("assistant"));
        for (int step = 0; step < 4; ++step) {
            desktop.click(inWindow(sheet, kNameField.x(), kNameField.y()));
            desktop.type(QString::fromLatin1(kMade[step].title));
            desktop.click(inWindow(sheet, kNext.x(), kNext.y()));
            if (step == 3) break;
            ASSERT_TRUE(waitForScreen(QStringLiteral("step-%1-done").arg(step + 1),
                                      [&](const QImage& s) {
                                          return countPixels(s, bullet(sheet, step), isGreenish) >=
                                                 20;
                                      }))
                << "step " << step + 1 << " is not done";
        }
        ASSERT_TRUE(app->windowGone(QStringLiteral("^Setup Assistant$")))
            << "the assistant stays open";
    }
};

TEST_F(SetupJourney, FirstStartSetsUpTheStoresAndAMarkerInTheAssistant) {
    ASSERT_NO_FATAL_FAILURE(launchOnEmptyStore());
    ASSERT_NO_FATAL_FAILURE(goThroughTheAssistant());

    // The source list shows the three stores and, below them under MARKERS,
    // the marker.
    QList<QPoint> rows;
    ASSERT_TRUE(waitForScreen(QStringLiteral("sources"), [&](const QImage& s) {
        rows.clear();
        for (const Made& made : kMade) rows << layout::sourceRow(s, made.color);
        return std::none_of(rows.begin(), rows.end(), [](QPoint p) { return p.isNull(); });
    })) << "a store or the marker is missing in the source list";
    for (int i = 0; i < 3; ++i) EXPECT_LT(rows[i].y(), rows[3].y()) << kMade[i].title;

    // The store has a folder for each store, named and coloured; the settings
    // file lists them with their types, and the marker keeps its marks in the
    // marker store.
    ASSERT_NO_FATAL_FAILURE(quit());
    const QVariantMap settings = sandbox.readDefaults();
    const QVariantMap calendars = settings.value(QStringLiteral("AppPref Calendars")).toMap();
    // The three stores, and the calendar for events that start-up made.
    EXPECT_EQ(calendars.size(), 4);
    QString eventCalendar;
    for (auto it = calendars.begin(); it != calendars.end(); ++it)
        if (it.value().toMap().value(QStringLiteral("Calendar Type")).toInt() == kNormal)
            eventCalendar = it.key();
    ASSERT_FALSE(eventCalendar.isEmpty()) << "no calendar for events was made";
    EXPECT_EQ(readFile(sandbox.store() + u'/' + eventCalendar + QStringLiteral("/displayname")),
              QStringLiteral("New Calendar"));
    QString markerStore;
    QStringList expected;
    for (const Made& made : kMade) {
        if (!made.type) continue;
        const QString title = QString::fromLatin1(made.title);
        QString folder;
        for (auto it = calendars.begin(); it != calendars.end(); ++it)
            if (it.value().toMap().value(QStringLiteral("Name")).toString() == title)
                folder = it.key();
        ASSERT_FALSE(folder.isEmpty()) << made.title << " is not in the settings";
        EXPECT_EQ(calendars.value(folder).toMap().value(QStringLiteral("Calendar Type")).toInt(),
                  made.type)
            << made.title;
        EXPECT_EQ(readFile(sandbox.store() + u'/' + folder + QStringLiteral("/displayname")),
                  title);
        for (const char* file : {"color", "displayname", "zolt-calendar.json"})
            expected << QStringLiteral("+%1/%2").arg(folder, QLatin1String(file));
        if (made.type == kMarkerStore) markerStore = folder;
    }
    const QVariantMap markers = settings.value(QStringLiteral("AppPref Markers")).toMap();
    ASSERT_EQ(markers.size(), 1);
    const QVariantMap marker = markers.first().toMap();
    EXPECT_EQ(marker.value(QStringLiteral("Name")).toString(), QStringLiteral("Vacation"));
    EXPECT_EQ(marker.value(QStringLiteral("Calendar")).toString(), markerStore);

    // What the program said is diagnostics only: no line is a bare identifier.
    const QRegularExpression bareUid(
        QStringLiteral("^\\{?[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}\\}?$"));
    for (const QByteArray& line : app->log().split('\n'))
        EXPECT_FALSE(bareUid.match(QString::fromUtf8(line).trimmed()).hasMatch())
            << line.constData();

    // Nothing but the four calendars was written.
    for (const char* file : {"color", "displayname", "zolt-calendar.json"})
        expected << QStringLiteral("+%1/%2").arg(eventCalendar, QLatin1String(file));
    expected.sort();
    EXPECT_EQ(storeChanges(), expected);
}

// A new user's first event: on an empty store, through the setup assistant,
// then New Event (Ctrl+N), a title typed and saved; the event's file is in the
// calendar that start-up made, and holds the title.
TEST_F(SetupJourney, FirstStartThenNewEventMakesAnEventInTheStore) {
    ASSERT_NO_FATAL_FAILURE(launchOnEmptyStore());
    ASSERT_NO_FATAL_FAILURE(goThroughTheAssistant());
    app->focusMainWindow();

    // The calendar for events that start-up made: the one folder with no
    // marks, holidays or birthdays.
    QString folder;
    ASSERT_TRUE(waitFor([&] {
        for (const QString& f :
             QDir(sandbox.store()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            if (readFile(sandbox.store() + u'/' + f + QStringLiteral("/displayname")) ==
                QStringLiteral("New Calendar"))
                folder = f;
        return !folder.isEmpty();
    })) << "start-up made no calendar for events";

    // New Event with its key: the editor opens on the new event, whose file
    // is written at once; the toolbar's labels stay in sight beside it.
    const QRect labels(0, 60, Desktop::kWidth, 20);
    const auto ink = [&](const QImage& s) {
        return countPixels(
            s, labels, [](QRgb c) { return qRed(c) < 140 && qGreen(c) < 140 && qBlue(c) < 140; });
    };
    const int labelInk = ink(shot(QStringLiteral("before-new-event")));
    ASSERT_GT(labelInk, 200) << "no toolbar labels where the layout puts them";
    desktop.key(QStringLiteral("ctrl+n"));
    const QRect editor = app->window(QStringLiteral("^Edit Event$"));
    ASSERT_TRUE(editor.isValid()) << "New Event opens no editor";
    EXPECT_GE(ink(shot(QStringLiteral("editor"))), labelInk * 9 / 10)
        << "the editor hides the toolbar's labels";
    desktop.key(QStringLiteral("ctrl+a"));
    desktop.type(QStringLiteral("First steps"));
    desktop.click(inWindow(editor, 398, 22));  // Save
    ASSERT_TRUE(app->windowGone(QStringLiteral("^Edit Event$"))) << "the editor stays open";

    QMap<QString, QString> events;
    ASSERT_TRUE(waitFor([&] {
        events = storeEvents(sandbox, folder);
        return events.size() == 1 &&
               property(events.first(), QStringLiteral("SUMMARY")) == QStringLiteral("First steps");
    })) << "the event's file is not in the store: "
        << QStringList(events.keys()).join(u' ').toStdString();
    shot(QStringLiteral("saved"));
    const QStringList changes = storeChanges();
    EXPECT_TRUE(changes.contains(QStringLiteral("+") + folder + u'/' + events.firstKey()))
        << changes.join(u' ').toStdString();
    ASSERT_NO_FATAL_FAILURE(quit());
}
