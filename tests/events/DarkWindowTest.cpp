// The main window in the desktop's dark colour scheme: the year page, the
// week and the calendar list are drawn on dark grounds as soon as the scheme
// changes, an event's title stays readable on its calendar's colour, and the
// progress strip's text on the strip.

#include "WeekWindowWorld.h"
#include "platform/kit/ColorScheme.h"
#include "platform/kit/Geometry.h"
#include "platform/kit/TextField.h"
#include "shell/CSUProgressView.h"
#include "support/TestSupport.h"
#include "support/TextContrast.h"
#include "weekview/WDEventsView.h"

#include <QApplication>
#include <QImage>

namespace {

using namespace yvpage;
using testtimes::berlinAt;

class DarkWindowFixture : public eventswindow::WeekWindowWorldFixture {
protected:
    void SetUp() override {
        WeekWindowWorldFixture::SetUp();
        // A timed event of the shown week (today is 15 March 2024).
        meetingUID = storeEvent(work, QStringLiteral("Planning meeting"),
                                berlinAt(2024, 3, 13, 9, 0), berlinAt(2024, 3, 13, 12, 0));
        openWindow([this] { return record(meetingUID) != nullptr; });
    }
    void TearDown() override {
        kit::ColorScheme::setDark(false);
        tearDownWindow({});
    }

    // The lightness of the pixel `inset` points inside the top left corner of
    // a view as the window shows it.
    static int groundLightness(kit::View* view, int inset = 3) {
        const QImage shot = view->grab().toImage();
        const double scale = shot.devicePixelRatio();
        return QColor(shot.pixel(int(inset * scale), int(inset * scale))).lightness();
    }
    // The contrast of the event's title in its box, on its column's hours as
    // the window shows them.
    double titleContrast(const QString& what) {
        const EventDayPtr entry = record(meetingUID);
        WeekdayView* column = nullptr;
        for (WeekdayView* c : week->viewSet())
            for (const EventDayPtr& r : c->events())
                if (r == entry) column = c;
        if (!column || !column->eventsView()) return 0.0;
        WDEventsView* hours = column->eventsView();
        const QImage shot = hours->grab().toImage();
        const double scale = shot.devicePixelRatio();
        const double height = hours->bounds().height();
        // The box's first line of text, just under its top edge (the view's
        // y grows upwards, the picture's downwards).
        const double top = height - (entry->hitY() + entry->hitH());
        const QRect line(int((entry->hitX() + 3) * scale), int((top + 3) * scale),
                         int((entry->hitW() - 6) * scale), int(13 * scale));
        testsupport::saveForInspection(shot, QStringLiteral("dark-window-hours-") + what);
        return testsupport::frontTextContrast(shot, line);
    }

    // The contrast of a label's text with the ground it is drawn on, in a
    // picture of `ground` (a view the label lies in).
    static double labelContrast(kit::View* ground, kit::TextField* label, const QString& what) {
        const double scale = 2.0;
        const QImage shot = ground->renderToImage(scale);
        const QRectF f = label->convertRectToView(label->bounds(), ground);
        // The picture's y grows downwards.
        const QRect area(int(f.x() * scale),
                         int((ground->bounds().height() - kit::maxY(f)) * scale),
                         int(f.width() * scale), int(f.height() * scale));
        testsupport::saveForInspection(shot, QStringLiteral("dark-window-label-") + what);
        return testsupport::textContrast(shot, area);
    }

    QString meetingUID;
};

TEST_F(DarkWindowFixture, TheWindowFollowsTheSchemeAndItsTitlesStayReadable) {
    kit::View* year = controller->currentYearView();
    ASSERT_TRUE(year && week);
    kit::Window* window = controller->window();
    const QColor calendarColor = work->color();
    for (const bool dark : {false, true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        kit::ColorScheme::setDark(dark);
        // The views draw anew: the week's columns take new pictures of their
        // hours, drawn on painter threads.
        ASSERT_TRUE(testsupport::runQueuedCalls());
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return (groundLightness(week) < 80) == dark && (groundLightness(year) < 80) == dark;
        })) << groundLightness(week)
            << " " << groundLightness(year);
        EXPECT_EQ(window->widget()->palette().color(QPalette::Window).lightness() < 128, dark);
        const QString what = dark ? QStringLiteral("dark") : QStringLiteral("light");
        testsupport::saveForInspection(window->widget()->grab().toImage(),
                                       QStringLiteral("dark-window-main-") + what);
        double contrast = 0.0;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            contrast = titleContrast(what);
            return contrast >= 4.5;
        })) << contrast
            << " for " << calendarColor.name().toStdString();
        // The calendar keeps its colour: only the grounds and texts change.
        EXPECT_EQ(work->color(), calendarColor);

        // The progress strip of the source column: its ground and its text
        // follow the scheme, the text readable on it.
        CSUProgressView* strip = controller->progressView();
        ASSERT_TRUE(strip);
        kit::TextField* progressText = nullptr;
        for (kit::View* v : strip->subviews())
            if (auto* field = qobject_cast<kit::TextField*>(v)) progressText = field;
        ASSERT_TRUE(progressText);
        ASSERT_FALSE(progressText->stringValue().isEmpty());
        const QImage stripShot = strip->renderToImage();
        EXPECT_EQ(QColor(stripShot.pixel(1, 1)).lightness() < 80, dark)
            << QColor(stripShot.pixel(1, 1)).name().toStdString();
        EXPECT_GE(labelContrast(strip, progressText, QStringLiteral("progress-") + what), 4.5);
    }
}

}  // namespace
