// The printed week, as the main window's Print command writes it into a PDF:
// drawn as shapes and real text (no picture of the screen), with a heading
// naming the week's days, the hour labels and the events' titles, and
// without what only the screen shows (the grey-out of the past).

#include "weekview/WeekViewWindowWorld.h"

#include "platform/kit/PrintInfo.h"
#include "weekview/WeekViewPrint.h"

#include <QImage>
#include <QProcess>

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
