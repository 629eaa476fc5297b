// The alarm pane: the event's alarms in words, each in a pop-up that offers the
// usual lengths and a custom one, with a Remove button per alarm and an Add
// button under them.
#include "events/EventConfigController.h"

#include "data/AlarmText.h"
#include "platform/foundation/Localized.h"
#include "platform/kit/Button.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TextField.h"
#include "shell/CollapsablePanel.h"
#include "shell/CollapsablePanelHead.h"

#include <array>

using calstore::Alarm;

namespace {

// Looks up the localized text for a Latin-1 key; each label and title in this pane goes through
// it.
QString text(const char* key) {
    return foundation::localized(QString::fromLatin1(key));
}

// A plain display alarm at one of the offered lengths before the start: the
// pop-up selects that length. Anything else shows its own words.
int presetIndex(const Alarm& a, bool allDay) {
    // Only a relative, non-repeating display alarm, measured from the start and free of problems,
    // can match an offered length. Anything else gets -1.
    if (a.kind != Alarm::Kind::Relative || a.relatedToEnd || a.repeat != 0 ||
        a.problem != Alarm::Problem::None || a.action != QLatin1String("DISPLAY"))
        return -1;
    // indexOf gives -1 when the offset is not among the offered lengths, so an unoffered length
    // also shows its own words. For example, an offset equal to presets[2] gives 2.
    return int(AlarmText::presetOffsets(allDay).indexOf(a.offset()));
}

// Seconds in one minute, hour, day and week. The index matches the item order of the unit pop-up
// built from kUnitKeys.
constexpr std::array<qint64, 4> kUnitSeconds = {60, 3600, 86400, 7 * 86400};
constexpr std::array<const char*, 4> kUnitKeys = {"alarmUnitMinutes", "alarmUnitHours",
                                                  "alarmUnitDays", "alarmUnitWeeks"};
// The order carries meaning. An even index is before (negative offset) and an odd one is after.
// Indexes 2 and 3 are measured from the end. alpChoose and alpSetCustom both rely on this.
constexpr std::array<const char*, 4> kDirectionKeys = {"alarmBeforeStart", "alarmAfterStartWord",
                                                       "alarmBeforeEndWord", "alarmAfterEndWord"};
// The largest custom amount: some nineteen years in minutes, hours, days or weeks.
constexpr qint64 kMaxAmount = 9999;

}  // namespace

// The pane edits a working copy, alarms_, and starts with no custom row open. With no event, the
// copy is empty. shownAlarms_ keeps the list as it was at setup.
void EventConfigController::setupAlarmPane() {
    alarms_ = _event ? _event->alarms() : calstore::Alarms();
    shownAlarms_ = alarms_;
    customRow_ = -1;
    alpLayout();
}

// The icon shows only while the working list holds at least one alarm. placeRecurrenceIcon then
// runs after it.
void EventConfigController::placeAlarmIcon() {
    if (!gui_alarmIcon) return;
    gui_alarmIcon->setHidden(alarms_.isEmpty());
    placeRecurrenceIcon();
}

// The collapsed summary joins each alarm's words with ", " and cuts them to the summary length.
void EventConfigController::alpUpdatePaneText() {
    if (!gui_alarmPane) return;
    QStringList words;
    for (const Alarm& a : alarms_)
        words << AlarmText::words(a, eventIsFullday, texts_.englishOrder());
    gui_alarmPane->setDataForCollapsedState(summaryText(words.join(QStringLiteral(", "))));
}

void EventConfigController::alpLayout() {
    if (!gui_alarmPane || !gui_alarmPane->contentView()) return;
    kit::View* content = gui_alarmPane->contentView();
    // The rows are made anew for the alarms; the old ones may be sending the
    // action that changed them, so they go once it has returned.
    for (kit::PopUpButton* p : std::as_const(gui_alpChoices)) {
        p->removeFromSuperview();
        p->deleteLater();
    }
    for (kit::Button* b : std::as_const(gui_alpRemoves)) {
        b->removeFromSuperview();
        b->deleteLater();
    }
    gui_alpChoices.clear();
    gui_alpRemoves.clear();
    // A custom row index past the end of the list, for example after alarms were replaced, closes
    // the custom row.
    if (customRow_ >= alarms_.size()) customRow_ = -1;
    const bool custom = customRow_ >= 0;
    // The content height follows the rows. For example, two alarms with the custom row open need 2
    // * kAlarmRowHeight + 32 + 30.
    const double wanted = double(alarms_.size()) * kAlarmRowHeight + 32 + (custom ? 30 : 0);
    // The pane is resized by the difference, so laying out again with the same rows does not move
    // it.
    changePaneContentBy(gui_alarmPane, wanted - content->frame().height());
    // The first row sits 4 points plus its own 24-point height below the content's top edge. Each
    // later row is kAlarmRowHeight lower, as y decreases.
    double y = content->frame().height() - 4 - 24;

    const bool allDay = eventIsFullday;
    const bool monthFirst = texts_.englishOrder();
    const QList<qint64> presets = AlarmText::presetOffsets(allDay);
    for (int row = 0; row < alarms_.size(); ++row) {
        const Alarm& a = alarms_[row];
        auto* choice = new kit::PopUpButton(QRectF(10, y, 340, 24));
        const int preset = presetIndex(a, allDay);
        // An alarm that matches no offered length gets its own words as the first item, with tag
        // kAlarmOwnTag, so the pop-up can show it as selected.
        if (preset < 0) {
            choice->addItemWithTitle(AlarmText::words(a, allDay, monthFirst))->setTag(kAlarmOwnTag);
            choice->addSeparator();
        }
        // Offered lengths are tagged with their index into presets, and alpChoose turns that tag
        // back into presets[tag].
        for (int i = 0; i < presets.size(); ++i)
            choice
                ->addItemWithTitle(
                    AlarmText::words(Alarm::relativeToStart(presets[i]), allDay, monthFirst))
                ->setTag(i);
        choice->addSeparator();
        // The Custom item has its own tag, which alpChoose tells apart from the preset indexes.
        choice->addItemWithTitle(text("alarmCustom"))->setTag(kAlarmCustomTag);
        choice->selectItemWithTag(preset < 0 ? kAlarmOwnTag : preset);
        // Long words are cut at the pop-up's edge; the whole of them shows on hovering.
        choice->setToolTip(AlarmText::words(a, allDay, monthFirst));
        // The pop-up's own tag is the row, which is how alpChoose finds the alarm to change. The
        // Remove button uses the same scheme.
        choice->setTag(row);
        choice->setAccessibleName(text("eceAlarmPane"));
        choice->setTarget(this);
        choice->setAction("alpChoose");
        content->addSubview(choice);
        gui_alpChoices << choice;

        auto* remove = new kit::Button(QRectF(360, y, 90, 24));
        remove->setTitle(text("alarmRemove"));
        remove->setTag(row);
        remove->setTarget(this);
        remove->setAction("alpRemove");
        content->addSubview(remove);
        gui_alpRemoves << remove;
        y -= kAlarmRowHeight;
    }

    // The custom controls are built only once and kept across layouts. Later layouts only hide
    // them or move them.
    if (!gui_alpCustomAmount) {
        gui_alpCustomAmount = new kit::TextField(QRectF(10, 0, 60, 22));
        gui_alpCustomAmount->setAccessibleName(text("alarmCustom"));
        gui_alpCustomUnit = new kit::PopUpButton(QRectF(76, 0, 110, 24));
        for (const char* key : kUnitKeys) gui_alpCustomUnit->addItemWithTitle(text(key));
        gui_alpCustomDirection = new kit::PopUpButton(QRectF(192, 0, 170, 24));
        for (const char* key : kDirectionKeys) gui_alpCustomDirection->addItemWithTitle(text(key));
        gui_alpCustomSet = new kit::Button(QRectF(368, 0, 82, 24));
        gui_alpCustomSet->setTitle(text("alarmSetCustom"));
        gui_alpCustomSet->setTarget(this);
        gui_alpCustomSet->setAction("alpSetCustom");
        for (kit::View* v : std::initializer_list<kit::View*>{
                 gui_alpCustomAmount, gui_alpCustomUnit, gui_alpCustomDirection, gui_alpCustomSet})
            content->addSubview(v);
    }
    // While a custom row is open, the controls sit on the line below the last alarm row, and the
    // Add button moves down 30 points.
    for (kit::View* v : std::initializer_list<kit::View*>{
             gui_alpCustomAmount, gui_alpCustomUnit, gui_alpCustomDirection, gui_alpCustomSet}) {
        v->setHidden(!custom);
        if (custom) {
            QRectF f = v->frame();
            f.moveTop(y);
            v->setFrame(f);
        }
    }
    if (custom) y -= 30;

    // The Add button is also built once, and each layout places it under everything else.
    if (!gui_alpAdd) {
        gui_alpAdd = new kit::Button(QRectF(10, 0, 120, 24));
        gui_alpAdd->setTitle(text("alarmAdd"));
        gui_alpAdd->setTarget(this);
        gui_alpAdd->setAction("alpAdd");
        content->addSubview(gui_alpAdd);
    }
    gui_alpAdd->setFrame(QRectF(10, y, 120, 24));
    placeAlarmIcon();
    alpUpdatePaneText();
}

// Rejects senders that are not pop-ups of the current layout, along with rows outside the list.
void EventConfigController::alpChoose(QObject* sender) {
    auto* choice = qobject_cast<kit::PopUpButton*>(sender);
    if (!choice || !gui_alpChoices.contains(choice)) return;
    const int row = choice->tag();
    if (row < 0 || row >= alarms_.size()) return;
    const int tag = choice->selectedTag();
    // Picking the alarm's own words changes nothing.
    if (tag == kAlarmOwnTag) return;
    if (tag == kAlarmCustomTag) {
        // The custom row starts from the alarm's length where it has one.
        const Alarm& a = alarms_[row];
        // With no usable length to start from, the custom row offers 15 minutes before the start.
        qint64 amount = 15, unit = 0, direction = 0;
        if (a.kind == Alarm::Kind::Relative && a.offset() != 0) {
            const qint64 length = std::abs(a.offset());
            // Picks the largest unit that divides the length evenly. For example, 7200 seconds:
            // weeks and days leave a remainder, hours divide it, so the result is 2 hours.
            for (int u = int(kUnitSeconds.size()) - 1; u >= 0; --u)
                if (length % kUnitSeconds[size_t(u)] == 0) {
                    unit = u;
                    break;
                }
            amount = length / kUnitSeconds[size_t(unit)];
            // Indexes into kDirectionKeys. For example, an offset of -7200 from the start gives 0
            // (before the start), and a positive offset from the end gives 3.
            direction = (a.relatedToEnd ? 2 : 0) + (a.offset() > 0 ? 1 : 0);
        }
        customRow_ = row;
        // The layout runs first so that the custom fields exist and are shown before they are
        // filled.
        alpLayout();
        gui_alpCustomAmount->setStringValue(QString::number(amount));
        gui_alpCustomUnit->selectItemAtIndex(int(unit));
        gui_alpCustomDirection->selectItemAtIndex(int(direction));
        return;
    }
    const QList<qint64> presets = AlarmText::presetOffsets(eventIsFullday);
    if (tag < 0 || tag >= presets.size()) return;
    const Alarm preset = Alarm::relativeToStart(presets[tag]);
    // Only the timing changes. The action, repeat and other fields of the alarm stay as they were,
    // and the absolute time is cleared.
    Alarm& a = alarms_[row];
    a.kind = Alarm::Kind::Relative;
    a.days = preset.days;
    a.seconds = preset.seconds;
    a.relatedToEnd = false;
    a.at = QDateTime();
    customRow_ = -1;
    alpLayout();
}

// Rows after the removed one shift down, so an open custom row follows its alarm. For example,
// custom row 3 becomes 2 when row 1 is removed. If its own alarm is removed, the custom row
// closes.
void EventConfigController::alpRemove(QObject* sender) {
    auto* remove = qobject_cast<kit::Button*>(sender);
    if (!remove || !gui_alpRemoves.contains(remove)) return;
    const int row = remove->tag();
    if (row < 0 || row >= alarms_.size()) return;
    alarms_.removeAt(row);
    if (customRow_ == row)
        customRow_ = -1;
    else if (customRow_ > row)
        --customRow_;
    alpLayout();
}

// The full-day offset is 54000 seconds before the day's midnight, which is 09:00 the day before.
void EventConfigController::alpAdd(QObject*) {
    // A new alarm starts at the usual length: 15 minutes before a timed
    // event, the day before at 09:00 for a full-day one.
    alarms_ << Alarm::relativeToStart(eventIsFullday ? -15 * 3600 : -15 * 60);
    alpLayout();
}

// Applies the custom row to its alarm. It does nothing unless a valid custom row is open and its
// fields exist.
void EventConfigController::alpSetCustom(QObject*) {
    if (customRow_ < 0 || customRow_ >= alarms_.size() || !gui_alpCustomAmount) return;
    bool ok = false;
    // Accepts a whole number from 0 to kMaxAmount after trimming. Anything else, or an
    // out-of-range unit or direction, only shows a warning and leaves the row open.
    const qint64 amount = gui_alpCustomAmount->stringValue().trimmed().toLongLong(&ok);
    const int unit = gui_alpCustomUnit->indexOfSelectedItem();
    const int direction = gui_alpCustomDirection->indexOfSelectedItem();
    if (!ok || amount < 0 || amount > kMaxAmount || unit < 0 || unit >= int(kUnitSeconds.size()) ||
        direction < 0 || direction >= int(kDirectionKeys.size())) {
        showWarning(text("alarmCustomInvalid"));
        return;
    }
    // Even direction indexes mean before, so the offset is negative.
    const qint64 sign = direction % 2 == 0 ? -1 : 1;
    Alarm& a = alarms_[customRow_];
    a.kind = Alarm::Kind::Relative;
    a.at = QDateTime();
    a.relatedToEnd = direction >= 2;
    // Days and weeks are days on the calendar, which follow the clock across
    // a change of it; minutes and hours are exact.
    if (unit >= 2) {
        // For example, 2 weeks before the end gives days = -14 and seconds = 0.
        a.days = sign * amount * (unit == 3 ? 7 : 1);
        a.seconds = 0;
    } else {
        // For example, 90 minutes after the start is 5400 seconds. relativeToStart splits it into
        // the days and seconds stored on the alarm.
        const Alarm split = Alarm::relativeToStart(sign * amount * kUnitSeconds[size_t(unit)]);
        a.days = split.days;
        a.seconds = split.seconds;
    }
    customRow_ = -1;
    alpLayout();
}
