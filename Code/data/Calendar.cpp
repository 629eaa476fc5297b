/*
 * Wraps one store calendar for the source list and the views, and holds the title, colour and
 * notes of a calendar that has no store calendar yet. It also keeps the program's own calendar
 * type, the shown state, a sequence number and two cached images. Getters take lock_ and answer
 * from the store calendar when one is held, otherwise from the pre* fields. Setters that change
 * store values build a fresh copy of the store calendar and swap it in under the lock, so anyone
 * holding the old pointer keeps an unchanged object. Colour and selection changes rebuild the
 * images and then announce an appearance change.
 */
#include "data/Calendar.h"

#include "data/AppearanceStamp.h"
#include "data/ColorCheckbox.h"
#include "data/ModelImages.h"
#include "data/StoreColor.h"
#include "platform/foundation/Localized.h"

#include <QPainter>

namespace {

// The type badges, loaded once.
struct TypeImages {
    // The four badges are loaded by name once, when typeImages() first builds its static, and are
    // shared by every Calendar after that.
    QImage error = ModelImages::named(QStringLiteral("CalTypeError"));
    QImage holiday = ModelImages::named(QStringLiteral("CalTypeHoliday"));
    QImage marker = ModelImages::named(QStringLiteral("CalTypeMarker"));
    QImage birthday = ModelImages::named(QStringLiteral("CalTypeBirthday"));
};

// The function-local static is built on first use, and C++ makes that initialisation thread-safe.
const TypeImages& typeImages() {
    static const TypeImages images;
    return images;
}

}  // namespace

// Both images are built here from preColor (blue by default) and the initial selected state,
// because no store calendar exists yet.
Calendar::Calendar()
    : preTitle(foundation::localized(QStringLiteral("newCalendarDefaultName"),
                                     QStringLiteral("New Calendar"))) {
    createMiniIcon();
    createCheckboxImage();
}

// Delegates to the default constructor, then installs the store calendar and rebuilds both images,
// because the images from the delegated constructor used preColor instead of the store calendar's
// colour.
Calendar::Calendar(const calstore::CalendarPtr& calendar) : Calendar() {
    {
        // The guard sits in its own block, so it ends before the calls below, each of which takes
        // lock_ itself.
        foundation::Guard guard(lock_);
        updateErrMsg = QString();
        sourceStore_ = QString();
        theCalendar = calendar;
    }
    // A store calendar of the birthday type starts as kTypeBirthday and every other one as
    // kTypeNormal, until restored settings change it.
    calendarType_ = isBirthdayCalendar() ? kTypeBirthday : kTypeNormal;
    createMiniIcon();
    createCheckboxImage();
}

bool Calendar::isBirthdayCalendar() const {
    foundation::Guard guard(lock_);
    // False while new, because there is no store calendar to ask.
    return theCalendar && theCalendar->type() == calstore::CalendarTypeBirthday;
}

bool Calendar::isNew() const {
    foundation::Guard guard(lock_);
    return !theCalendar;
}

calstore::CalendarPtr Calendar::calendar() const {
    foundation::Guard guard(lock_);
    return theCalendar;
}

QString Calendar::sourceStore() const {
    foundation::Guard guard(lock_);
    return sourceStore_;
}

QString Calendar::calendarOSType() const {
    foundation::Guard guard(lock_);
    return theCalendar ? theCalendar->type() : QString();
}

QColor Calendar::color() const {
    foundation::Guard guard(lock_);
    return theCalendar ? StoreColor::toQColor(theCalendar->color()) : preColor;
}

QString Calendar::notes() const {
    foundation::Guard guard(lock_);
    return theCalendar ? theCalendar->notes() : preNotes;
}

QString Calendar::title() const {
    foundation::Guard guard(lock_);
    return theCalendar ? theCalendar->title() : preTitle;
}

QString Calendar::uid() const {
    foundation::Guard guard(lock_);
    return theCalendar ? theCalendar->uid() : QStringLiteral("XXX");
}

QString Calendar::updateError() const {
    foundation::Guard guard(lock_);
    return updateErrMsg;
}

QImage Calendar::miniIcon() const {
    foundation::Guard guard(lock_);
    return miniIcon_;
}

QImage Calendar::checkboxImage() const {
    foundation::Guard guard(lock_);
    return checkboxImg;
}

QImage Calendar::calendarTypeImage() const {
    // An update error outranks the type, so a holiday calendar with an error shows the error
    // badge; calendarType_ is atomic and is read without the lock.
    if (!updateError().isEmpty()) return typeImages().error;
    switch (calendarType_) {
        case kTypeHoliday:
            return typeImages().holiday;
        case kTypeMarker:
            return typeImages().marker;
        case kTypeBirthday:
            return typeImages().birthday;
        default:
            return QImage();
    }
}

// Each atomic is read once; for example 3 against 7 gives -1, 7 against 3 gives 1, and equal
// numbers give 0.
int Calendar::compare(const Calendar& other) const {
    const int mine = sequenceNumber_, theirs = other.sequenceNumber_;
    if (mine < theirs) return -1;
    if (mine > theirs) return 1;
    return 0;
}

bool Calendar::canCreateNewEvent() const {
    return selectState_ && takesEvents();
}

bool Calendar::takesEvents() const {
    // Holiday, birthday and marker calendars are refused before the store calendar is asked.
    if (calendarType_ != kTypeNormal) return false;
    // A store calendar that cannot be written to, or that holds tasks, takes
    // no new event whatever its type says.
    const calstore::CalendarPtr store = calendar();
    // A new calendar with no store calendar counts as taking events;
    // CalendarSources::calendarsTakingEvents() also checks isNew() to leave such calendars out.
    return !store || (!store->isReadOnly() && !store->holdsTasks());
}

bool Calendar::isReadOnly() const {
    const calstore::CalendarPtr store = calendar();
    return store && store->isReadOnly();
}

bool Calendar::canDeleteEvents() const {
    return selectState_ && !isReadOnly();
}

// Without a store calendar this does nothing. With one, the copy gets preColor, preTitle and
// preNotes together, overwriting the store's values, and the copy replaces the held pointer.
void Calendar::setNotNew() {
    foundation::Guard guard(lock_);
    if (!theCalendar) return;
    auto changed = std::make_shared<calstore::Calendar>(*theCalendar);
    changed->setColor(StoreColor::fromQColor(preColor));
    changed->setTitle(preTitle);
    changed->setNotes(preNotes);
    theCalendar = changed;
}

void Calendar::setIsDeleted() {
    foundation::Guard guard(lock_);
    // The pre* values are not reset, so the getters fall back to whatever was held before the
    // store calendar arrived.
    theCalendar.reset();
}

// Only the pointer is swapped and the cached images stay as they are; the appearance change is
// signalled after the lock is released.
void Calendar::setCalendar(const calstore::CalendarPtr& calendar) {
    {
        foundation::Guard guard(lock_);
        theCalendar = calendar;
    }
    appearance::changed();
}

void Calendar::setSourceStore(const QString& name) {
    foundation::Guard guard(lock_);
    sourceStore_ = name;
}

void Calendar::setCalendarType(int type) {
    // Birthday store calendars ignore the requested type; for example a restored 4 still leaves
    // kTypeBirthday.
    calendarType_ = isBirthdayCalendar() ? kTypeBirthday : type;
    appearance::changed();
}

void Calendar::setSelected(bool selected) {
    // The checkbox image depends on the selected state, so it is rebuilt before observers are
    // told.
    selectState_ = selected;
    createCheckboxImage();
    appearance::changed();
}

// With a store calendar the colour goes into a fresh copy, otherwise into preColor; either way
// color() then answers the new colour, which the image rebuilds below read.
void Calendar::setColor(const QColor& color) {
    {
        foundation::Guard guard(lock_);
        if (theCalendar) {
            auto changed = std::make_shared<calstore::Calendar>(*theCalendar);
            changed->setColor(StoreColor::fromQColor(color));
            theCalendar = changed;
        } else {
            preColor = color;
        }
    }
    createMiniIcon();
    createCheckboxImage();
    appearance::changed();
}

// Uses the same copy-and-swap as setColor(), but no image depends on notes, so nothing is rebuilt
// or announced.
void Calendar::setNotes(const QString& notes) {
    foundation::Guard guard(lock_);
    if (theCalendar) {
        auto changed = std::make_shared<calstore::Calendar>(*theCalendar);
        changed->setNotes(notes);
        theCalendar = changed;
    } else {
        preNotes = notes;
    }
}

void Calendar::setTitle(const QString& title) {
    foundation::Guard guard(lock_);
    if (theCalendar) {
        auto changed = std::make_shared<calstore::Calendar>(*theCalendar);
        changed->setTitle(title);
        theCalendar = changed;
    } else {
        preTitle = title;
    }
}

void Calendar::setUpdateError(const QString& message) {
    foundation::Guard guard(lock_);
    updateErrMsg = message;
}

QImage Calendar::miniIconWithColor(const QColor& color) {
    // The 12-unit circle at (2, 2) leaves a 2-unit margin on every side of the 16-unit canvas.
    QImage image = ModelImages::emptyImage(QSizeF(16, 16));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // The circle is centred, so flipping the y axis changes nothing.
    painter.drawEllipse(QRectF(2, 2, 12, 12));
    return image;
}

void Calendar::createMiniIcon() {
    // The icon is drawn before the lock is taken, because color() takes lock_ itself; only storing
    // the result is guarded.
    const QImage icon = miniIconWithColor(color());
    foundation::Guard guard(lock_);
    miniIcon_ = icon;
}

void Calendar::createCheckboxImage() {
    // Built outside the lock for the same reason as the mini icon; the selected state is atomic
    // and needs no lock.
    const QImage box = ColorCheckbox::checkboxWithColorAndState(color(), selectState_);
    foundation::Guard guard(lock_);
    checkboxImg = box;
}
