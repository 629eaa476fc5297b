/*
 * The week view's day columns: the settings they all share and each column's layout and
 * hour-scrolling arithmetic. The shared state lives in the unnamed namespace below: initialize
 * fills the images and text attributes once, cacheWeekDayNames the title names, and
 * updatePreferences the settings and the holiday colour; loadPreferences runs the last two in
 * turn. A column builds its header and hour area in the constructor, and setInnerFrames divides
 * its height between them. When the closed header's cover changes, applyHeaderHeights asks the
 * enclosing WeekView to refit, and the week answers through setHeaderCover. The scrolling methods
 * convert between hours, percentages and the hour area's y, all from hourHeight_ and headerCover_.
 */
#include "weekview/WeekdayView.h"

#include "data/Calendar.h"
#include "data/PrefGroups.h"
#include "data/PrefKeys.h"
#include "data/appPref.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Localized.h"
#include "platform/kit/Color.h"
#include "platform/kit/ColorScheme.h"
#include "platform/kit/Font.h"
#include "platform/kit/Geometry.h"
#include "platform/kit/Image.h"
#include "weekview/WDEventsView.h"
#include "weekview/WDHeaderView.h"
#include "weekview/WeekView.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// The class-wide state of the columns. Written on the main thread by
// initialize and updatePreferences, and by the layout of every column (the
// hour height); read by the columns on the main thread.
std::once_flag WDV_initialized;
// Eight names, indices 0 to 7. They stay empty until cacheWeekDayNames runs, and
// determineCellSpace checks the size before indexing.
QStringList WDV_cachedDayNames;
QStringList WDV_cachedShortDayNames;
QImage WDV_candleImage;
QImage WDV_notesImage;
QImage WDV_markerImage;
kit::TextAttributes WDV_titleBigTextAttribs;
kit::TextAttributes WDV_titleSmallTextAttribs;
kit::TextAttributes WDV_textAttribsEventTitle;
kit::TextAttributes WDV_textAttribsHoliday;
// Set through setSelection; initialize clears it only on its first run.
bool WDV_eventSelected = false;
// The whole week-view group is kept; the flags and colours below are copied out of it by
// updatePreferences.
appPref WDV_prefs;
bool WDV_useCalendarColors = false;
bool WDV_showHolidays = false;
bool WDV_showBirthdays = false;
bool WDV_grayoutUntilToday = false;
bool WDV_useWeekendColor = false;
bool WDV_useBoldLayout = false;
QColor WDV_grayoutColor;
QColor WDV_weekdayBGColor;
QColor WDV_weekendBGColor;
bool WDV_showFulldayMarks = false;
bool WDV_useUSformat = false;
double WDV_workdayStart = 0.0;
double WDV_workdayEnd = 0.0;
QColor WDV_nowColor;
bool WDV_textDoubleStrike = false;

// The holiday title stands out from the weekend background: darker, or, on a
// background too dark for that, more saturated.
QColor holidayColorForWeekendColor(const QColor& weekend) {
    // Alpha is carried over unchanged. Brightness 0.9 becomes 0.7. Brightness 0.1 with saturation
    // 0.5 becomes saturation 0.7 at the same brightness. Brightness 0.1 with saturation 0.9 comes
    // back unchanged.
    const double hue = kit::Color::hueComponent(weekend);
    double saturation = kit::Color::saturationComponent(weekend);
    double brightness = kit::Color::brightnessComponent(weekend);
    if (brightness >= 0.2)
        brightness -= 0.2;
    else if (saturation <= 0.8)
        saturation += 0.2;
    return kit::Color::hsb(hue, saturation, brightness, kit::Color::alphaComponent(weekend));
}

}  // namespace

// -- Class operations --------------------------------------------------------

void WeekdayView::initialize() {
    // call_once makes every later call cheap, so each accessor below can call initialize first and
    // never hand out an empty image or attribute set.
    std::call_once(WDV_initialized, [] {
        WDV_candleImage = kit::Image::named(QStringLiteral("Candle"));
        WDV_notesImage = kit::Image::named(QStringLiteral("Notes"));
        WDV_markerImage = kit::Image::named(QStringLiteral("MiniMarker1"));
        WDV_titleBigTextAttribs =
            kit::TextAttributes(kit::Font::boldSystemFont(11.0), kit::Color::white(0.0, 1.0));
        WDV_titleSmallTextAttribs =
            kit::TextAttributes(kit::Font::systemFont(11.0), kit::Color::white(0.5, 1.0));
        kit::ParagraphStyle eventTitleStyle;
        // A negative spacing packs the wrapped lines of an event title closer together.
        eventTitleStyle.lineSpacing = -1.0;
        WDV_textAttribsEventTitle =
            kit::TextAttributes(kit::Font::systemFont(kit::Font::smallSystemFontSize()),
                                kit::Color::white(1.0, 1.0), eventTitleStyle);
        WDV_textAttribsHoliday =
            kit::TextAttributes(kit::Font::boldSystemFont(12.0), kit::Color::white(0.5, 1.0));
        WDV_eventSelected = false;
    });
}

void WeekdayView::cacheWeekDayNames() {
    initialize();
    QStringList names, shortNames;
    // Keys run from "dayText0" to "dayText7", with an empty default for a key that has no text.
    // The lists are built in locals and each cached list is replaced in one assignment.
    for (int i = 0; i < 8; ++i) {
        names.append(foundation::localized(QStringLiteral("dayText%1").arg(i), QString()));
        shortNames.append(
            foundation::localized(QStringLiteral("shortDayText%1").arg(i), QString()));
    }
    WDV_cachedDayNames = names;
    WDV_cachedShortDayNames = shortNames;
}

void WeekdayView::loadPreferences() {
    cacheWeekDayNames();
    updatePreferences();
}

void WeekdayView::updatePreferences() {
    // This must come first. If initialize ran after this method, its first run would reset the
    // holiday attributes and drop the colour set at the end.
    initialize();
    auto& defaults = foundation::Defaults::standard();
    WDV_prefs = appPref::fromMap(defaults.dictionaryForKey(PrefGroups::weekView));
    // Date format, workday hours, the now colour and double-strike come from the general group;
    // every other setting comes from the week-view group.
    appPref general = appPref::fromMap(defaults.dictionaryForKey(PrefGroups::general));
    WDV_useCalendarColors = WDV_prefs.boolForKey(WeekViewPrefs::eventUseCalendarColor);
    WDV_showHolidays = WDV_prefs.boolForKey(WeekViewPrefs::showHolidays);
    WDV_showBirthdays = WDV_prefs.boolForKey(WeekViewPrefs::showBirthdays);
    WDV_grayoutUntilToday = WDV_prefs.boolForKey(WeekViewPrefs::grayoutUntilNow);
    WDV_useWeekendColor = WDV_prefs.boolForKey(WeekViewPrefs::weekendUseColor);
    WDV_useBoldLayout = WDV_prefs.boolForKey(WeekViewPrefs::useBoldLayout);
    WDV_grayoutColor = WDV_prefs.colorForKey(WeekViewPrefs::grayoutColor);
    WDV_weekdayBGColor = WDV_prefs.colorForKey(WeekViewPrefs::weekdayBackgroundColor);
    WDV_weekendBGColor = WDV_prefs.colorForKey(WeekViewPrefs::weekendBackgroundColor);
    WDV_showFulldayMarks = WDV_prefs.boolForKey(WeekViewPrefs::showMarksAsFulldayEvents);
    WDV_useUSformat = general.boolForKey(GeneralPrefs::useUSDateFormat);
    WDV_workdayStart = general.floatForKey(GeneralPrefs::workdayStartsAt);
    WDV_workdayEnd = general.floatForKey(GeneralPrefs::workdayEndsAt);
    WDV_nowColor = general.colorForKey(GeneralPrefs::currentDayBackgroundColorBot);
    WDV_textDoubleStrike = general.boolForKey(GeneralPrefs::antialiaseTextDoublestrike);
    // Derived from the stored weekend colour, not the shaded one; textAttribsHoliday shades the
    // result on every read.
    WDV_textAttribsHoliday.color = holidayColorForWeekendColor(WDV_weekendBGColor);
}

void WeekdayView::setSelection(bool selected) {
    WDV_eventSelected = selected;
}

bool WeekdayView::eventSelected() {
    return WDV_eventSelected;
}

bool WeekdayView::showFulldayMarks() {
    return WDV_showFulldayMarks;
}
bool WeekdayView::useCalendarColors() {
    return WDV_useCalendarColors;
}
bool WeekdayView::showHolidays() {
    return WDV_showHolidays;
}
bool WeekdayView::showBirthdays() {
    return WDV_showBirthdays;
}
bool WeekdayView::grayoutUntilToday() {
    return WDV_grayoutUntilToday;
}
bool WeekdayView::useWeekendColor() {
    return WDV_useWeekendColor;
}
bool WeekdayView::useBoldLayout() {
    return WDV_useBoldLayout;
}
bool WeekdayView::useUSformat() {
    return WDV_useUSformat;
}
bool WeekdayView::textDoubleStrike() {
    return WDV_textDoubleStrike;
}
QColor WeekdayView::grayoutColor() {
    return WDV_grayoutColor;
}
// The grounds and titles are light-set colours, shown in the current scheme.
QColor WeekdayView::weekdayBGColor() {
    // Shading happens on each read, so a switch of colour scheme shows without re-reading the
    // preferences.
    return kit::ColorScheme::shade(WDV_weekdayBGColor);
}
QColor WeekdayView::weekendBGColor() {
    return kit::ColorScheme::shade(WDV_weekendBGColor);
}
QColor WeekdayView::nowColor() {
    return WDV_nowColor;
}
double WeekdayView::workdayStart() {
    return WDV_workdayStart;
}
double WeekdayView::workdayEnd() {
    return WDV_workdayEnd;
}
QStringList WeekdayView::cachedDayNames() {
    return WDV_cachedDayNames;
}
QStringList WeekdayView::cachedShortDayNames() {
    return WDV_cachedShortDayNames;
}
kit::TextAttributes WeekdayView::titleBigTextAttribs() {
    initialize();
    // The shade is applied to a copy, so the stored attributes keep the light colour.
    kit::TextAttributes attributes = WDV_titleBigTextAttribs;
    attributes.color = kit::ColorScheme::shade(attributes.color);
    return attributes;
}
kit::TextAttributes WeekdayView::titleSmallTextAttribs() {
    initialize();
    kit::TextAttributes attributes = WDV_titleSmallTextAttribs;
    attributes.color = kit::ColorScheme::shade(attributes.color);
    return attributes;
}
kit::TextAttributes WeekdayView::textAttribsEventTitle() {
    initialize();
    // Returned as stored, without shading.
    return WDV_textAttribsEventTitle;
}
kit::TextAttributes WeekdayView::textAttribsHoliday() {
    initialize();
    kit::TextAttributes attributes = WDV_textAttribsHoliday;
    attributes.color = kit::ColorScheme::shade(attributes.color);
    return attributes;
}
QImage WeekdayView::candleImage() {
    initialize();
    return WDV_candleImage;
}
QImage WeekdayView::notesImage() {
    initialize();
    return WDV_notesImage;
}
QImage WeekdayView::markerImage() {
    initialize();
    return WDV_markerImage;
}

WeekdayView::HeaderHeights WeekdayView::headerHeightsFor(double columnHeight, int fulldayCount) {
    // A negative count counts as zero.
    const int n = std::max(0, fulldayCount);
    const double panel = n > 0 ? kFulldayPanelExtra : 0.0;
    const double needed = n * kFulldayRowHeight + kTitleHeight + panel;
    // Rows below the title, counted in single precision; a column too low for
    // a single row has none rather than a negative count.
    const float rows = std::max(
        0.0f, std::floor(float(columnHeight - 15.0 - kTitleHeight) / float(kFulldayRowHeight)));
    // This always includes the panel margins. With no entries, expanded is therefore just the
    // 26-point title, since needed is smaller.
    const double largest = rows * kFulldayRowHeight + kTitleHeight + kFulldayPanelExtra;
    HeaderHeights h;
    h.collapsed = (n > 0 ? kFulldayRowHeight : 0.0) + kTitleHeight + panel;
    h.expanded = std::min(needed, largest);
    // This counts the rows the column has room for, whether or not there are that many entries.
    h.canDisplay = int(rows);
    h.hasMoreThanCanDisplay = needed > largest;
    return h;
}

WeekdayView::HeaderHeights WeekdayView::headerHeights(double columnHeight) const {
    if (!printed_) return headerHeightsFor(columnHeight, int(fdevents_.size()));
    // Paper lists every row, each as high as its text needs, and no more.
    const std::vector<double> rows = printedRowHeights(printedRowSize());
    double needed = kTitleHeight;
    for (double row : rows) needed += row;
    // The panel margins are added only when there is at least one row.
    if (!rows.empty()) needed += kFulldayPanelExtra;
    HeaderHeights h;
    h.collapsed = h.expanded = needed;
    h.canDisplay = int(rows.size());
    return h;
}

std::vector<double> WeekdayView::printedRowHeights(double size) const {
    std::vector<double> heights;
    const double row = printedRowWidth();
    for (const EventDayPtr& entry : fdevents_) {
        // A null record, or a record without an event, gets a row measured for an empty title.
        const QString title = entry && entry->event() ? entry->event()->title() : QString();
        heights.push_back(
            printedRowHeight(title, entry && entry->isMark() ? row - kRowGlyphRoom : row, size));
    }
    // Birthday rows follow the full-day rows, in the order shownBirthdayNames gives.
    for (const QString& name : shownBirthdayNames())
        heights.push_back(printedRowHeight(name, row - kRowGlyphRoom, size));
    return heights;
}

double WeekdayView::printedRowWidth() const {
    // Twenty points narrower than the column, matching the 10-point insets of the rows that
    // visibleRectForEvent returns.
    return kit::width(frame()) - 20;
}

// -- Construction and geometry -----------------------------------------------

WeekdayView::WeekdayView(const QRectF& frame) : kit::View(frame) {
    initialize();
    headerView_ = WDHeaderView::initWithFrameAndParent(
        kit::makeRect(0, kit::height(frame) - kTitleHeight, kit::width(frame), kTitleHeight), this);
    eventsView_ = WDEventsView::initWithFrameAndParent(
        kit::makeRect(0, 0, kit::width(frame), 24 * kDefaultHourHeight), this);
    addSubview(headerView_);
    // The header covers the top of the hours.
    addSubview(eventsView_, Ordering::Below, headerView_);
    // Both subviews exist now, so the guard in setInnerFrames passes and the real hour height and
    // header heights are set.
    setInnerFrames(frame);
}

void WeekdayView::setYVCell(const YearViewCellPtr& cell) {
    takeCell(cell);
    // A column left without a day shows no events rather than the last day's.
    eventlistChanged();
}

void WeekdayView::takeCell(const YearViewCellPtr& cell) {
    // The header hears of a new day only when the cell actually differs, and only once it exists.
    if (cell != yvcell_ && headerView_) headerView_->dayChanged();
    yvcell_ = cell;
}

void WeekdayView::setFrame(const QRectF& frame) {
    kit::View::setFrame(frame);
    // The width check runs after the base class has applied the new frame, so bounds already holds
    // the new width.
    determineCellSpace();
    setInnerFrames(frame);
}

void WeekdayView::setInnerFrames(const QRectF& frame) {
    if (!headerView_ || !eventsView_) return;
    const double height = kit::height(frame);
    hourHeight_ = kDefaultHourHeight;
    double eventsHeight = 24 * kDefaultHourHeight;
    // Example, printed with a least hour height of 20: height 800 and cover 25 give room 775, so
    // the hour is max(20, floor(32.3)) = 32 points and the area is 768 points. On screen, with a
    // least height of 50, the same column keeps 50-point hours, 1200 points in all, and scrolls.
    const double room = height - headerCover_;
    // Taller columns get whole-point hours that fill them; lower ones that
    // may have lower hours get whole-point hours that fit.
    if (room > eventsHeight) {
        // The result is rounded to the nearest whole point, so the area can end up a little taller
        // than the room: room 1213 gives 51-point hours, 1224 points in all.
        hourHeight_ = std::floor(room / 24.0 + 0.5);
        eventsHeight = hourHeight_ * 24;
    } else if (leastHourHeight_ < kDefaultHourHeight) {
        hourHeight_ = std::max(leastHourHeight_, std::floor(room / 24.0));
        eventsHeight = hourHeight_ * 24;
    }
    // This may lead the week view to refit the hours of every column.
    applyHeaderHeights(height);
    // Read before the resize, so that the hour area keeps its vertical place.
    const double y = kit::minY(eventsView_->frame());
    eventsView_->setFrame(kit::makeRect(0, 0, kit::width(frame), eventsHeight));
    // Where the hours stand is the week view's to say; until it does they keep
    // their place.
    setEventsViewYpos(y);
}

WeekView* WeekdayView::enclosingWeek() const {
    // Null when the superview is not a WeekView.
    return qobject_cast<WeekView*>(superview());
}

void WeekdayView::applyHeaderHeights(double columnHeight) {
    const HeaderHeights h = headerHeights(columnHeight);
    headerView_->setCollapsedHeight(h.collapsed);
    headerView_->setExpandedHeight(h.expanded);
    headerView_->setHasMoreThanCanDisplay(h.hasMoreThanCanDisplay);
    headerView_->setCanDisplay(h.canDisplay);
    // Entries that came or went change what the header hides: the week
    // lays its hours out below the tallest header again.
    const double cover = coverOfCollapsedHeader(h.collapsed);
    // Only a changed cover triggers the week-wide refit, so repeated layouts with an unchanged
    // header cost nothing more.
    if (cover == ownCover_) return;
    ownCover_ = cover;
    if (WeekView* week = enclosingWeek()) week->fitHoursBelowHeaders();
}

double WeekdayView::coverOfCollapsedHeader(double collapsed) {
    // The header's lowest line lies on the first point of the hours.
    return collapsed - (kTitleHeight - kHeaderCover);
}

double WeekdayView::ownHeaderCover() const {
    return coverOfCollapsedHeader(headerHeights(kit::height(frame())).collapsed);
}

bool WeekdayView::setHeaderCover(double cover) {
    // An equal value returns false without a new layout.
    if (cover == headerCover_) return false;
    headerCover_ = cover;
    setInnerFrames(frame());
    return true;
}

void WeekdayView::setPositionInView(int position) {
    cellPosition_ = position;
    eventsView_->setPositionInView(position);
}

void WeekdayView::determineCellSpace() {
    double widest = 0.0;
    // Only the names at indices 3 and 4 are measured in the big title font. If the names are not
    // cached yet, widest stays 0, and only a column under 4 points wide goes narrow.
    for (int i : {3, 4})
        if (i < WDV_cachedDayNames.size())
            widest =
                std::max(widest, titleBigTextAttribs().sizeOfString(WDV_cachedDayNames[i]).width());
    useNarrowText_ = kit::width(bounds()) - 4 < widest;
}

// -- The day ------------------------------------------------------------------

MyDatePtr WeekdayView::date() const {
    // Without a cell, the date is null and day, month and year answer 0.
    return yvcell_ ? yvcell_->cellDate() : nullptr;
}

int WeekdayView::day() const {
    const MyDatePtr d = date();
    return d ? d->dayNum() : 0;
}

int WeekdayView::month() const {
    const MyDatePtr d = date();
    return d ? d->monthNum() : 0;
}

int WeekdayView::year() const {
    const MyDatePtr d = date();
    return d ? d->yearNum() : 0;
}

void WeekdayView::setPrinted(bool printed) {
    if (printed == printed_) return;
    printed_ = printed;
    // Printed and on-screen columns measure the header differently, so its heights are applied
    // again.
    applyHeaderHeights(kit::height(frame()));
}

QStringList WeekdayView::shownBirthdayNames() const {
    QStringList names;
    // Empty when there is no day or birthdays are hidden.
    if (!yvcell_ || !showBirthdays()) return names;
    for (const EventDayPtr& record : *yvcell_->events()) {
        const auto calendar = record ? record->calendar() : nullptr;
        // Only records of selected birthday calendars that carry an event contribute a name.
        if (calendar && calendar->calendarType() == Calendar::kTypeBirthday &&
            calendar->isSelected() && record->event())
            names.append(record->event()->title());
    }
    return names;
}

QColor WeekdayView::groundColor() const {
    const MyDatePtr d = date();
    if (!d) return weekdayBGColor();
    const int weekday = d->weekdayNum();
    // Weekday numbers 0 and 6 count as the weekend. With holidays shown, a day with a holiday
    // entry also gets the weekend ground.
    const bool weekend = (useWeekendColor() && (weekday == 0 || weekday == 6)) ||
                         (showHolidays() && yvcell_ && yvcell_->dayHasHolidayEntry2());
    return weekend ? weekendBGColor() : weekdayBGColor();
}

QString WeekdayView::birthdaysText() const {
    return yvcell_ ? yvcell_->birthdaysText() : QString();
}

QString WeekdayView::notesText() const {
    return yvcell_ ? yvcell_->notesText() : QString();
}

bool WeekdayView::hasNotes2() const {
    return yvcell_ && yvcell_->hasNotes2();
}

// -- Hour scrolling -------------------------------------------------------------

double WeekdayView::visibleHours() const {
    // Example: a column 800 high with cover 25 and 50-point hours shows 15.5 hours, so lastTopHour
    // is 8.5.
    return (kit::height(frame()) - headerCover_) / hourHeight_;
}

// The last hour that can stand at the top; 0 or less when all hours fit.
double WeekdayView::lastTopHour() const {
    return 24.0 - visibleHours();
}

bool WeekdayView::hourIsVisible(double hour) const {
    // The hour's line, measured from the column's bottom. It counts as visible only when it lies
    // at least one hour height above the bottom and not under the header.
    const double y = (24.0 - hour) * hourHeight_ + kit::minY(eventsView_->frame());
    return y >= hourHeight_ && y <= kit::height(frame()) - headerCover_;
}

double WeekdayView::scrollPercentForHour(double hour) const {
    const double last = lastTopHour();
    if (last <= 0) return 0.0;
    // With lastTopHour 8.5, hour 4.25 gives 0.5, and any hour past 8.5 gives 1.
    return hour > last ? 1.0 : hour / last;
}

double WeekdayView::maxScrollPercentForHour(double hour) const {
    // The top hour that puts `hour` at the bottom. For hour 20 with 15.5 visible, that is 4.5,
    // which gives about 0.53.
    return scrollPercentForHour(std::max(0.0, hour - visibleHours()));
}

double WeekdayView::hourForScrollPercent(double percent) const {
    const double last = lastTopHour();
    return last <= 0 ? 0.0 : percent * last;
}

double WeekdayView::yPosForScrollPercent(double percent) const {
    if (lastTopHour() <= 0) percent = 0.0;
    // This is negative when the hours are taller than the room: 800 − 25 − 1200 = −425. Percentage
    // 0 places the area at −425, with hour 0 just under the header; percentage 1 places it at 0,
    // with the day's end at the bottom.
    const double room = kit::height(frame()) - headerCover_ - kit::height(eventsView_->frame());
    return std::floor((1.0 - percent) * room);
}

double WeekdayView::scrollDiffForHalfHour() const {
    const double last = lastTopHour();
    // With lastTopHour 8.5, half an hour is about 0.059.
    return last <= 0 ? 0.0 : 0.5 / last;
}

void WeekdayView::setEventsViewYpos(double y) {
    const QRectF f = eventsView_->frame();
    // Only the vertical place changes; the size is kept and x returns to 0.
    eventsView_->setFrame(kit::makeRect(0, y, kit::width(f), kit::height(f)));
}

QRectF WeekdayView::visibleRectForEvent(const EventDayPtr& event) const {
    if (!event) return QRectF();
    if (event->fulldayEvent()) {
        const int n = int(fdevents_.size());
        const auto found = std::find(fdevents_.begin(), fdevents_.end(), event);
        if (n < 1 || found == fdevents_.end()) return QRectF();
        // The first entry has the top row.
        int row = n - 1 - int(found - fdevents_.begin());
        if (headerView_->hasMoreThanCanDisplay())
            // The rows that do not fit are summed up in the lowest row.
            row = std::max(0, row + headerView_->canDisplay() - n);
        // The rows start 7 points above the header's bottom, inset 10 points at each side.
        return kit::makeRect(10, 7 + row * kFulldayRowHeight, kit::width(headerView_->frame()) - 20,
                             kFulldayRowHeight);
    }
    double y = event->hitY(), h = event->hitH();
    QRectF visible = eventsView_->visibleRect();
    // The top title height of the visible part lies under the header and is not counted.
    visible.setHeight(std::max(0.0, kit::height(visible) - kTitleHeight));
    const double visibleBottom = kit::minY(visible);
    const double visibleTop = kit::maxY(visible);
    // Example: visible 100 to 500. A box at 80 that is 60 high becomes 100 with height 40. A box
    // at 480 that is 60 high keeps height 40. A box at 600 ends up with height 0 at 500.
    if (visibleBottom > y) {
        h = std::max(0.0, h - (visibleBottom - y));
        y = visibleBottom;
    }
    if (y + h > visibleTop) {
        h -= y + h - visibleTop;
        if (h < 0) {
            h = 0;
            y = visibleTop;
        }
    }
    // The hit box's x and width are kept; only the vertical extent is cut.
    return kit::makeRect(event->hitX(), y, event->hitW(), h);
}
