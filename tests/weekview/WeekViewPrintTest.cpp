// The printed week, as the main window's Print command writes it into a PDF:
// drawn as shapes and real text (no picture of the screen), with a heading
// naming the week's days, the hour labels and the events' titles, and
// without what only the screen shows (the grey-out of the past).

#include "weekview/WeekViewWindowWorld.h"

#include "data/PrefGroups.h"
#include "data/PrefKeys.h"
#include "platform/foundation/Defaults.h"
#include "platform/kit/PrintInfo.h"
#include "weekview/WeekViewPrint.h"

#include <QImage>
#include <QLocale>
#include <QMultiMap>
#include <QProcess>
#include <QRegularExpression>

#include <array>
#include <cmath>

#include <optional>

namespace {

// What a poppler tool prints for a file; none when it fails.
std::optional<QString> run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

class WeekViewPrintFixture : public wvwindow::WindowWorldFixture {
protected:
    void SetUp() override {
        WindowWorldFixture::SetUp();
        if (HasFatalFailure()) return;
        // The week prints what its columns hold: they take the page's events
        // on the main thread after the page's load, two calls later.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                for (const WeekdayView* column : week->viewSet())
                    if (column->events().size() < 2) return false;
                const WeekdayView* today = todaysColumn();
                return !today || today->events().size() >= eventsToday();
            },
            30))
            << "the shown week never holds the stored events";
    }
    // The timed events stored on today's date.
    virtual std::size_t eventsToday() const { return 2; }

    void prepareStore() override {
        WindowWorldFixture::prepareStore();
        const auto store = calstore::Store::openAt(dir.file(QStringLiteral("store")));
        ASSERT_TRUE(store);
        const QDate today = QDate::currentDate();
        auto save = [&](const QString& title, const QDate& day, const QTime& from,
                        const QTime& to) {
            auto event = calstore::Event::event();
            event->setTitle(title);
            event->setStartDate(QDateTime(day, from));
            event->setEndDate(QDateTime(day, to));
            event->setCalendar(store->calendarWithUID(QStringLiteral("work")));
            QString error;
            ASSERT_TRUE(store->saveEvent(event, calstore::Span::ThisEvent, &error))
                << error.toStdString();
        };
        // Every day of the weeks around today has two events: the week shown
        // has some in the past and some to come.
        for (int d = -7; d <= 7; ++d) {
            save(QStringLiteral("Budget review"), today.addDays(d), {9, 0}, {10, 30});
            save(QStringLiteral("Dentist"), today.addDays(d), {14, 0}, {15, 0});
        }
    }

    // A calendar of birthdays with one, today and every year, named `name`.
    void addBirthdayToday(const QString& uid, const QString& name) {
        const QDate today = QDate::currentDate();
        storeFiles.add(
            {QStringLiteral("birthdays"), QStringLiteral("Birthdays"), QStringLiteral("birthday")});
        storeFiles.addEvent(
            QStringLiteral("birthdays"), uid,
            testsupport::eventFile(uid, {QStringLiteral("SUMMARY:") + name,
                                         QStringLiteral("DTSTART;VALUE=DATE:") +
                                             today.toString(QStringLiteral("yyyyMMdd")),
                                         QStringLiteral("DTEND;VALUE=DATE:") +
                                             today.addDays(1).toString(QStringLiteral("yyyyMMdd")),
                                         QStringLiteral("RRULE:FREQ=YEARLY")}));
    }

    // The week printed into a PDF through the main window's Print command.
    QString printWeek() {
        const kit::PrintInfo saved = kit::PrintInfo::shared();
        const QString pdf = dir.file(QStringLiteral("week.pdf"));
        kit::PrintInfo info;
        info.setJobDisposition(kit::PrintInfo::Disposition::Save);
        info.setSavePath(pdf);
        kit::PrintInfo::setShared(info);
        controller->menuCommandPrint(nullptr);
        kit::PrintInfo::setShared(saved);
        return pdf;
    }
};

}  // namespace

TEST_F(WeekViewPrintFixture, ThePrintedWeekIsTextWithItsHeadingHoursAndTitles) {
    ASSERT_EQ(week->viewSet().size(), 7u);
    const MyDatePtr first = week->viewSet().front()->date();
    const MyDatePtr last = week->viewSet().back()->date();
    ASSERT_TRUE(first && last);
    const QString pdf = printWeek();
    ASSERT_TRUE(QFile::exists(pdf));

    // A picture of the page, for a look.
    const QString png = dir.file(QStringLiteral("week"));
    ASSERT_TRUE(run(QStringLiteral("pdftoppm"),
                    {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"),
                     QStringLiteral("-singlefile"), pdf, png}));
    const QImage page(png + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    testsupport::saveForInspection(page, QStringLiteral("week-printed"));

    // Text, not a picture of it.
    const QString images =
        run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).value_or(QString());
    EXPECT_EQ(images.split(u'\n', Qt::SkipEmptyParts).size(), 2) << images.toStdString();
    const QString text =
        run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).value_or(QString());
    const QString words = text.simplified();
    EXPECT_TRUE(words.contains(WeekViewPrint::headingText(first, last).simplified()))
        << "heading " << WeekViewPrint::headingText(first, last).toStdString() << " in "
        << words.toStdString();
    EXPECT_GE(words.count(QStringLiteral("Budget review")), 7) << words.toStdString();
    EXPECT_GE(words.count(QStringLiteral("Dentist")), 7) << words.toStdString();
    // The hours the page shows, each labelled.
    for (const char* hour : {"8:00", "12:00", "16:00", "18:00"})
        EXPECT_TRUE(words.contains(QLatin1String(hour))) << hour;
}

// Paper cannot be hovered: the day that holds many things prints all of them.
class WeekViewPrintFullDayFixture : public WeekViewPrintFixture {
protected:
    void prepareStore() override {
        WeekViewPrintFixture::prepareStore();
        const QDate today = QDate::currentDate();
        addBirthdayToday(QStringLiteral("grace"), QStringLiteral("Ada Lee"));
        const auto store = calstore::Store::openAt(dir.file(QStringLiteral("store")));
        ASSERT_TRUE(store);
        auto save = [&](const QString& title, const QDateTime& from, const QDateTime& to,
                        bool allDay) {
            auto event = calstore::Event::event();
            event->setTitle(title);
            event->setStartDate(from);
            event->setEndDate(to);
            event->setIsAllDay(allDay);
            event->setCalendar(store->calendarWithUID(QStringLiteral("work")));
            QString error;
            ASSERT_TRUE(store->saveEvent(event, calstore::Span::ThisEvent, &error))
                << error.toStdString();
        };
        for (const char* title : {"Offsite day", "Kids home", "Conference"})
            save(QString::fromUtf8(title), QDateTime(today, {0, 0}),
                 QDateTime(today.addDays(1), {0, 0}), true);
        save(QStringLiteral("Quick sync"), QDateTime(today, {11, 0}), QDateTime(today, {11, 30}),
             false);
        save(QStringLiteral("Coffee chat"), QDateTime(today, {15, 40}), QDateTime(today, {16, 20}),
             false);
        save(QStringLiteral("Gym"), QDateTime(today, {17, 0}), QDateTime(today, {19, 0}), false);
    }
};

// Every title once, as text (a halo drawn as a copy of the text would be
// found twice): the short events' titles, every full-day entry's whole title
// and the birthday's name. And the grid lies under the boxes: no line runs
// through the two hours' box of "Gym", nor through the low box of "Coffee
// chat" that spans 16:00, one colour translucent over the column.
TEST_F(WeekViewPrintFullDayFixture, EveryTitleIsPrintedOnceOverBoxesThatHideTheGrid) {
    const QString pdf = printWeek();
    ASSERT_TRUE(QFile::exists(pdf));
    // In the order drawn: laid out as read, a copy drawn over the text is
    // taken for one. Ligatures (the "ff" of "Coffee") read as their letters.
    const QString words =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")})
            .value_or(QString())
            .normalized(QString::NormalizationForm_KC)
            .simplified();
    for (const char* title : {"Budget review", "Dentist"})
        EXPECT_EQ(words.count(QString::fromUtf8(title)), 7)
            << title << " in " << words.toStdString();
    for (const char* title :
         {"Quick sync", "Coffee chat", "Gym", "Offsite day", "Kids home", "Conference", "Ada Lee"})
        EXPECT_EQ(words.count(QString::fromUtf8(title)), 1)
            << title << " in " << words.toStdString();

    // The page at two pixels a point, and where its words lie, in points.
    const QString png = dir.file(QStringLiteral("grid"));
    ASSERT_TRUE(run(QStringLiteral("pdftoppm"),
                    {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("144"),
                     QStringLiteral("-singlefile"), pdf, png}));
    const QImage page = QImage(png + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(page.isNull());
    testsupport::saveForInspection(page, QStringLiteral("week-printed-full-day"));
    const QString boxes =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")})
            .value_or(QString());
    const auto wordBox = [&boxes](const QString& word) {
        const QRegularExpression re(
            R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">)re" +
            QRegularExpression::escape(word) + QStringLiteral("</word>"));
        const QRegularExpressionMatch m = re.match(boxes);
        if (!m.hasMatch()) return QRectF();
        const double x0 = m.captured(1).toDouble(), y0 = m.captured(2).toDouble();
        return QRectF(x0, y0, m.captured(3).toDouble() - x0, m.captured(4).toDouble() - y0);
    };
    const QRectF gym = wordBox(QStringLiteral("Gym"));
    const QRectF noon = wordBox(QStringLiteral("12:00")), six = wordBox(QStringLiteral("18:00"));
    const QRectF four = wordBox(QStringLiteral("16:00"));
    ASSERT_FALSE(gym.isEmpty() || noon.isEmpty() || six.isEmpty() || four.isEmpty())
        << boxes.toStdString();
    const double hour = (six.center().y() - noon.center().y()) / 6;
    ASSERT_GT(hour, 5.0);
    // The largest change of colour from one row of pixels (x0 to x1) to the
    // next, rows y0 to y1.
    const auto largestStep = [&page](int x0, int x1, int y0, int y1) {
        const auto rowColor = [&](int y) {
            double r = 0, g = 0, b = 0;
            for (int x = x0; x < x1; ++x) {
                const QColor c = page.pixelColor(x, y);
                r += c.red();
                g += c.green();
                b += c.blue();
            }
            const int n = x1 - x0;
            return std::array<double, 3>{r / n, g / n, b / n};
        };
        double largest = 0;
        for (int y = y0; y < y1; ++y) {
            const auto a = rowColor(y), b = rowColor(y + 1);
            largest = std::max(
                largest, std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]));
        }
        return largest;
    };
    // Right of the title, from its top (a little below the box's) down past
    // the lines of 17:30, 18:00 and 18:30 and not out of the box: the rows'
    // colour changes only with the box's shading.
    const int x0 = int(2 * (gym.right() + 4)), x1 = int(2 * (gym.right() + 24));
    const int y0 = int(2 * gym.top()), y1 = int(2 * (gym.top() + 1.5 * hour));
    EXPECT_LT(largestStep(x0, x1, y0, y1), 12.0)
        << "rows " << y0 << " to " << y1 << " of x " << x0 << " to " << x1;
    // The low box, in the same column, right of its small title and round the
    // line of 16:00 (its label beside it): one colour, a grid line through it
    // shows as a step.
    const int cx0 = int(2 * (gym.left() + 48)), cx1 = int(2 * (gym.left() + 68));
    const int cy0 = int(2 * (four.center().y() - 0.15 * hour));
    const int cy1 = int(2 * (four.center().y() + 0.15 * hour));
    EXPECT_LT(largestStep(cx0, cx1, cy0, cy1), 6.0)
        << "rows " << cy0 << " to " << cy1 << " of x " << cx0 << " to " << cx1;
}

// The past is greyed out on the screen only: a week gone by prints on the
// paper's white (weekends in their colour), not under a grey veil.
TEST_F(WeekViewPrintFixture, ThePastIsNotGreyedOutOnPaper) {
    WeekdayView::setFixedNow(week->viewSet().back()->date()->dateByAddingYearsMonthsDays(0, 0, 1));
    const QString pdf = printWeek();
    WeekdayView::setFixedNow(nullptr);
    const QString png = dir.file(QStringLiteral("past"));
    ASSERT_TRUE(run(QStringLiteral("pdftoppm"),
                    {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"),
                     QStringLiteral("-singlefile"), pdf, png}));
    const QImage page(png + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    testsupport::saveForInspection(page, QStringLiteral("week-printed-past"));
    // The veil turns the columns' white a light grey; lines and texts are
    // little of the page.
    qint64 veiled = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (std::abs(c.red() - c.green()) < 4 && std::abs(c.green() - c.blue()) < 4 &&
                c.red() >= 200 && c.red() <= 235)
                ++veiled;
        }
    EXPECT_LT(double(veiled) / (page.width() * page.height()), 0.1);
}

namespace {

// The page as the main window prints it, with the events of the day that
// makes the titles hard to print: three that overlap, a long title in an
// hour's box and a birthday with a long name.
class WeekViewPrintCrowdedFixture : public WeekViewPrintFixture {
protected:
    void prepareStore() override {
        WeekViewPrintFixture::prepareStore();
        const QDate today = QDate::currentDate();
        addBirthdayToday(QStringLiteral("anna"), QStringLiteral("Annabelle Schneider"));
        const auto store = calstore::Store::openAt(dir.file(QStringLiteral("store")));
        ASSERT_TRUE(store);
        auto save = [&](const QString& title, const QTime& from, const QTime& to) {
            auto event = calstore::Event::event();
            event->setTitle(title);
            event->setStartDate(QDateTime(today, from));
            event->setEndDate(QDateTime(today, to));
            event->setCalendar(store->calendarWithUID(QStringLiteral("work")));
            QString error;
            ASSERT_TRUE(store->saveEvent(event, calstore::Span::ThisEvent, &error))
                << error.toStdString();
        };
        // Beginning more than 20 minutes apart, so that the screen indents
        // them one over the other.
        save(QStringLiteral("Alpha"), {16, 0}, {18, 0});
        save(QStringLiteral("Bravo"), {16, 30}, {18, 0});
        save(QStringLiteral("Charlie"), {17, 0}, {18, 30});
        save(QStringLiteral("Dentist Dr. Weber Praxis Marktplatz"), {7, 0}, {8, 30});
    }
    std::size_t eventsToday() const override { return 6; }

    // The words of the printed page with their boxes, in points.
    QMultiMap<QString, QRectF> wordBoxes(const QString& pdf) {
        const QString boxes =
            run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")})
                .value_or(QString());
        const QRegularExpression re(
            R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
        QMultiMap<QString, QRectF> words;
        for (auto it = re.globalMatch(boxes); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const double x0 = m.captured(1).toDouble(), y0 = m.captured(2).toDouble();
            words.insert(m.captured(5), QRectF(x0, y0, m.captured(3).toDouble() - x0,
                                               m.captured(4).toDouble() - y0));
        }
        return words;
    }
};

}  // namespace

// The week takes the printed part of the page: what is drawn reaches nearly
// from its left to its right edge and from its top to its bottom edge.
TEST_F(WeekViewPrintCrowdedFixture, TheWeekFillsThePrintedPartOfThePage) {
    const QString pdf = printWeek();
    const QString png = dir.file(QStringLiteral("use"));
    ASSERT_TRUE(run(QStringLiteral("pdftoppm"),
                    {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                     QStringLiteral("-singlefile"), pdf, png}));
    const QImage page = QImage(png + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(page.isNull());
    testsupport::saveForInspection(page, QStringLiteral("week-printed-crowded"));
    QRect used;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 235) used |= QRect(x, y, 1, 1);
    kit::PrintInfo info;
    info.setOrientation(kit::PrintInfo::Orientation::Landscape);
    const QRectF printable = info.imageableRect();
    ASSERT_EQ(page.width(), qRound(info.paperSize().width()));
    EXPECT_GE(used.width(), 0.95 * printable.width())
        << used.x() << "+" << used.width() << " of " << printable.width();
    EXPECT_GE(used.height(), 0.95 * printable.height())
        << used.y() << "+" << used.height() << " of " << printable.height();
    // Inside the printed part.
    EXPECT_GE(used.left(), printable.left() - 1);
    EXPECT_LE(used.right(), printable.right() + 1);
}

// Events that overlap lie side by side on paper, each title whole beside the
// others; a long title in a box of an hour and a half goes on over a second line, and a
// birthday's long name is printed whole.
TEST_F(WeekViewPrintCrowdedFixture, OverlappingEventsLieSideBySideAndTitlesAreWhole) {
    const QString pdf = printWeek();
    const QMultiMap<QString, QRectF> words = wordBoxes(pdf);
    const QRectF alpha = words.value(QStringLiteral("Alpha"));
    const QRectF bravo = words.value(QStringLiteral("Bravo"));
    const QRectF charlie = words.value(QStringLiteral("Charlie"));
    ASSERT_FALSE(alpha.isEmpty() || bravo.isEmpty() || charlie.isEmpty())
        << QStringList(words.keys()).join(u' ').toStdString();
    // Side by side: no title's column reaches into another's.
    const auto apart = [](const QRectF& a, const QRectF& b) {
        return a.right() <= b.left() || b.right() <= a.left();
    };
    EXPECT_TRUE(apart(alpha, bravo)) << alpha.x() << " " << bravo.x();
    EXPECT_TRUE(apart(bravo, charlie)) << bravo.x() << " " << charlie.x();
    EXPECT_TRUE(apart(alpha, charlie)) << alpha.x() << " " << charlie.x();

    // Every word of the long title, the later ones on a line below the first.
    const QStringList title = {QStringLiteral("Dentist"), QStringLiteral("Dr."),
                               QStringLiteral("Weber"), QStringLiteral("Praxis"),
                               QStringLiteral("Marktplatz")};
    for (const QString& word : title) EXPECT_TRUE(words.contains(word)) << word.toStdString();
    const QRectF first = words.value(QStringLiteral("Dr."));
    const QRectF last = words.value(title.back());
    EXPECT_GT(last.top(), first.bottom() - 1) << "one line only";

    // The birthday's whole name.
    EXPECT_TRUE(words.contains(QStringLiteral("Schneider")))
        << QStringList(words.keys()).join(u' ').toStdString();
}

namespace {

// The week that crowds the paper: on today, eight full-day entries with long
// titles and five timed events that overlap, the shortest a quarter of an hour.
class WeekViewPrintCrowdedWeekFixture : public WeekViewPrintCrowdedFixture {
protected:
    void prepareStore() override {
        WeekViewPrintFixture::prepareStore();
        const QDate today = QDate::currentDate();
        const auto store = calstore::Store::openAt(dir.file(QStringLiteral("store")));
        ASSERT_TRUE(store);
        auto save = [&](const QString& title, const QDateTime& from, const QDateTime& to,
                        bool allDay) {
            auto event = calstore::Event::event();
            event->setTitle(title);
            event->setStartDate(from);
            event->setEndDate(to);
            event->setIsAllDay(allDay);
            event->setCalendar(store->calendarWithUID(QStringLiteral("work")));
            QString error;
            ASSERT_TRUE(store->saveEvent(event, calstore::Span::ThisEvent, &error))
                << error.toStdString();
        };
        for (const QString& title : fullDayTitles())
            save(title, QDateTime(today, {0, 0}), QDateTime(today.addDays(1), {0, 0}), true);
        const std::pair<QTime, QTime> times[] = {{{10, 0}, {12, 0}},
                                                 {{10, 0}, {11, 30}},
                                                 {{10, 15}, {11, 0}},
                                                 {{10, 30}, {12, 0}},
                                                 {{10, 45}, {11, 0}}};
        const QStringList titles = timedTitles();
        for (qsizetype i = 0; i < titles.size(); ++i)
            save(titles.at(i), QDateTime(today, times[i].first), QDateTime(today, times[i].second),
                 false);
    }
    std::size_t eventsToday() const override { return 7; }

    static QStringList fullDayTitles() {
        QStringList titles;
        for (int i = 1; i <= 8; ++i)
            titles
                << QStringLiteral("Full-day item number %1 of the trade fair in Frankfurt").arg(i);
        return titles;
    }
    static QStringList timedTitles() {
        return {QStringLiteral("Quarterly planning review"), QStringLiteral("Design critique"),
                QStringLiteral("Customer escalation call"), QStringLiteral("Hiring committee"),
                QStringLiteral("Standup")};
    }
};

}  // namespace

// Every title of the crowded day is printed whole, its words never broken
// across lines and no box left with an ellipsis, and the full-day rows take
// the room their titles need and no more.
TEST_F(WeekViewPrintCrowdedWeekFixture, EveryTitleIsWholeAndTheFullDayRowsTakeWhatTheyNeed) {
    const QString pdf = printWeek();
    ASSERT_TRUE(QFile::exists(pdf));
    const QString png = dir.file(QStringLiteral("crowded-week"));
    ASSERT_TRUE(run(QStringLiteral("pdftoppm"),
                    {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("144"),
                     QStringLiteral("-singlefile"), pdf, png}));
    const QImage page = QImage(png + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(page.isNull());
    testsupport::saveForInspection(page, QStringLiteral("week-printed-crowded-week"));

    // In the order drawn, each title's lines one after the other.
    const QString text =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")})
            .value_or(QString())
            .simplified();
    EXPECT_FALSE(text.contains(QChar(0x2026))) << text.toStdString();
    const QMultiMap<QString, QRectF> words = wordBoxes(pdf);
    for (const QString& title : fullDayTitles() + timedTitles()) {
        EXPECT_EQ(text.count(title), 1) << title.toStdString() << " in " << text.toStdString();
        // No word broken across two lines.
        for (const QString& word : title.split(u' '))
            EXPECT_TRUE(words.contains(word))
                << word.toStdString() << " of " << title.toStdString();
    }

    // The rows: from the first title's top to the last title's foot, each row
    // right below the one before, and the hours right below the last.
    QList<QRectF> rows = words.values(QStringLiteral("Full-day"));
    const QList<QRectF> frankfurt = words.values(QStringLiteral("Frankfurt"));
    ASSERT_EQ(rows.size(), 8);
    ASSERT_EQ(frankfurt.size(), 8);
    QList<double> feet;
    for (const QRectF& box : frankfurt) feet << box.bottom();
    std::sort(feet.begin(), feet.end());
    std::sort(rows.begin(), rows.end(),
              [](const QRectF& a, const QRectF& b) { return a.top() < b.top(); });
    for (qsizetype i = 1; i < rows.size(); ++i)
        EXPECT_LT(rows[i].top() - feet[i - 1], 8.0) << "the gap above row " << i;
    // The rows leave the hours from 6:00 to the day's end in sight.
    const QList<QRectF> six = words.values(QStringLiteral("6:00"));
    ASSERT_EQ(six.size(), 1);
    EXPECT_LT(feet.back(), six.front().top()) << "the rows cover the hours";
    EXPECT_TRUE(words.contains(QStringLiteral("23:00"))) << "the evening is cut off";
    // Below the last row: the panel's lower margin, then the hours, whose
    // grid begins at the lowest header.
    const double lastFoot = feet.back();
    const int x = int(2 * (rows.front().left() + 2));
    int panelFoot = int(2 * lastFoot);
    while (panelFoot < page.height() && qGray(page.pixel(x, panelFoot)) < 250) ++panelFoot;
    EXPECT_LT(panelFoot / 2.0 - lastFoot, 16.0) << "the room below the last row";
}

// The heading writes its days in the order the preferences choose, with the
// month's name in the locale's language.
TEST(WeekViewPrintHeading, FollowsTheDateOrderOfThePreferences) {
    auto& defaults = foundation::Defaults::standard();
    const QVariant kept = defaults.objectForKey(PrefGroups::general);
    const QString december = QLocale().standaloneMonthName(12, QLocale::LongFormat);
    const std::pair<bool, QString> cases[] = {
        {true, december + QStringLiteral(" 7, 2026")},
        {false, QStringLiteral("7. ") + december + QStringLiteral(" 2026")},
    };
    for (const auto& [monthFirst, firstDay] : cases) {
        defaults.setObject(PrefGroups::general,
                           QVariantMap{{GeneralPrefs::useUSDateFormat.name(), monthFirst}});
        const QString heading = WeekViewPrint::headingText(
            MyDate::dateWithDayMonthYear(7, 12, 2026), MyDate::dateWithDayMonthYear(13, 12, 2026));
        EXPECT_TRUE(heading.contains(firstDay)) << heading.toStdString();
    }
    if (kept.isValid())
        defaults.setObject(PrefGroups::general, kept);
    else
        defaults.removeObject(PrefGroups::general);
}
