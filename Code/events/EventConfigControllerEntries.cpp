// The editor's plain entry panes (location, attendees, URL, notes): their
// fields, their collapsed summaries, the reading of the attendee entry, what a
// collapsing pane does to the keyboard focus, and showing the event in the
// week view.
#include "events/EventConfigController.h"

#include "data/MyAttendee.h"
#include "data/MyDate.h"
#include "events/EventTexts.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TextView.h"
#include "platform/kit/Window.h"
#include "shell/CollapsablePanel.h"
#include "shell/CollapsablePanelHead.h"
#include "shell/MainWindowCtrl.h"
#include "weekview/WeekView.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

void EventConfigController::setupLocationPane() {
    gui_lpLocation->setStringValue(determineLocationText());
}

void EventConfigController::setupAttendeesPane() {
    shownAttendees_ = determineAttendeesText();
    gui_apAttendees->setStringValue(shownAttendees_);
}

void EventConfigController::setupUrlPane() {
    shownUrl_ = determineUrlText();
    gui_upUrl->setStringValue(shownUrl_);
}

void EventConfigController::setupNotesPane() {
    gui_npNotes->setString(determineNotesText());
}

// Text longer than kSummaryLength keeps its first kSummaryLength characters plus "...". Shorter
// text is returned unchanged.
QString EventConfigController::summaryText(const QString& text) {
    return text.size() > kSummaryLength ? text.left(kSummaryLength) + QStringLiteral("...") : text;
}

void EventConfigController::lpUpdatePaneText() {
    gui_locationPane->setDataForCollapsedState(summaryText(gui_lpLocation->stringValue()));
}

void EventConfigController::apUpdatePaneText() {
    // Items holding a comma keep their quotes, so that the summary names each once.
    QStringList items = attendeeItems(gui_apAttendees->stringValue());
    for (QString& item : items)
        if (item.contains(QLatin1Char(','))) item = QLatin1Char('"') + item + QLatin1Char('"');
    gui_attendeesPane->setDataForCollapsedState(summaryText(items.join(QStringLiteral(", "))));
}

void EventConfigController::upUpdatePaneText() {
    gui_urlPane->setDataForCollapsedState(summaryText(gui_upUrl->stringValue()));
}

QString EventConfigController::notesSummaryText(const QString& notes) {
    // One line fits the pane's header: the first that says something, with an
    // ellipsis when more follows.
    static const QRegularExpression breaks(QStringLiteral(R"(\r\n|[\r\n\x{2028}\x{2029}])"));
    // CRLF comes first in the pattern so that it counts as one break. Blank lines at either end
    // are dropped.
    QStringList lines = notes.split(breaks);
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty()) lines.removeFirst();
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
    if (lines.isEmpty()) return QString();
    const QString first = lines.first().trimmed();
    // A long first line is cut with "...". Otherwise an ellipsis character marks that more lines
    // follow.
    if (first.size() > kSummaryLength) return summaryText(first);
    return lines.size() > 1 ? first + QChar(0x2026) : first;
}

void EventConfigController::npUpdatePaneText() {
    gui_notesPane->setDataForCollapsedState(notesSummaryText(gui_npNotes->string()));
}

void EventConfigController::updateAllPaneTexts() {
    dpUpdatePaneText();
    rpUpdatePaneText();
    lpUpdatePaneText();
    apUpdatePaneText();
    upUpdatePaneText();
    npUpdatePaneText();
    alpUpdatePaneText();
}

QStringList EventConfigController::attendeeItems(const QString& text) {
    // Commas inside double quotes belong to the item; the quotes do not.
    QStringList items;
    QString item;
    bool quoted = false;
    auto finish = [&] {
        const QString trimmed = item.trimmed();
        if (!trimmed.isEmpty()) items << trimmed;
        item.clear();
    };
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char(',') && !quoted)
            finish();
        else
            item += c;
    }
    finish();
    return items;
}

bool EventConfigController::isMailAddress(const QString& item) {
    static const QRegularExpression mail(
        QStringLiteral(R"(^[^@\s,;:"<>()\[\]]+@[^@\s,;:"<>()\[\]]+\.[^@\s,;:"<>()\[\]]+$)"));
    return mail.match(item).hasMatch();
}

QString EventConfigController::attendeeItemText(const calstore::Attendee& attendee) {
    return EventTexts::attendeeText(attendee);
}

QString EventConfigController::attendeesFieldText(const QList<calstore::AttendeePtr>& attendees) {
    QStringList items;
    for (const calstore::AttendeePtr& attendee : attendees)
        if (attendee) items << attendeeItemText(*attendee);
    return items.join(QStringLiteral(", "));
}

// True once the field differs from the text shown at setup.
bool EventConfigController::attendeesChangedByUser() const {
    return gui_apAttendees && gui_apAttendees->stringValue() != shownAttendees_;
}

// Each existing attendee can be matched only once. An item typed twice therefore keeps the old
// attendee for the first copy and makes a new one for the second.
QList<calstore::AttendeePtr> EventConfigController::attendeesList() const {
    std::vector<calstore::AttendeePtr> unclaimed;
    if (_event)
        for (const calstore::AttendeePtr& attendee : _event->attendees())
            if (attendee) unclaimed.push_back(attendee);
    // The first unclaimed attendee that `matches`, taken out of the list.
    auto claim = [&unclaimed](auto matches) -> calstore::AttendeePtr {
        const auto it = std::find_if(unclaimed.begin(), unclaimed.end(),
                                     [&](const auto& a) { return matches(*a); });
        if (it == unclaimed.end()) return nullptr;
        calstore::AttendeePtr found = *it;
        unclaimed.erase(it);
        return found;
    };
    QList<calstore::AttendeePtr> list;
    for (const QString& item : attendeeItems(gui_apAttendees->stringValue())) {
        const bool mail = isMailAddress(item);
        const QUrl mailUrl = mail ? QUrl(QStringLiteral("mailto:") + item) : QUrl();
        // The attendee shown as this item, else the one with this address or name.
        calstore::AttendeePtr known = claim([&](const calstore::Attendee& a) {
            return attendeeItemText(a).remove(QLatin1Char('"')) == item;
        });
        if (!known && mail)
            known = claim([&](const calstore::Attendee& a) {
                // Addresses are compared as mailto URLs, ignoring case.
                return a.address().toString().compare(mailUrl.toString(), Qt::CaseInsensitive) == 0;
            });
        if (!known)
            known = claim([&](const calstore::Attendee& a) {
                return !a.commonName().isEmpty() && a.commonName().trimmed() == item;
            });
        if (!known) {
            // A typed e-mail address is the attendee's address; anything else its name.
            list << (mail ? MyAttendee::initWithNameAndAddress(QString(), mailUrl)
                          : MyAttendee::initWithNameAndAddress(item, QUrl()));
            continue;
        }
        // A matched attendee is rebuilt from its name and address, with its status and role
        // carried over. No other fields are copied.
        const MyAttendeePtr attendee =
            MyAttendee::initWithNameAndAddress(known->commonName(), known->address());
        attendee->setStatus(known->status());
        attendee->setRole(known->role());
        list << attendee;
    }
    return list;
}

// Searches subviews recursively. The view itself does not count as containing the element.
bool EventConfigController::viewContainsElement(const kit::View* view, const QObject* element) {
    if (!view || !element) return false;
    for (const kit::View* subview : view->subviews()) {
        if (subview == element) return true;
        if (viewContainsElement(subview, element)) return true;
    }
    return false;
}

void EventConfigController::collapsablePanelToggled(QObject* sender) {
    // Only the editor's own panes, exactly of the pane class, and only as they collapse.
    if (!sender || sender->metaObject() != &CollapsablePanel::staticMetaObject) return;
    auto* pane = static_cast<CollapsablePanel*>(sender);
    if (!pane->isCollapsed()) return;
    kit::Window* w = window();
    // The focused control is taken before the summary updates.
    const auto* focus = w ? dynamic_cast<const QObject*>(w->firstResponder()) : nullptr;
    if (pane == gui_datePane)
        dpUpdatePaneText();
    else if (pane == gui_recurrencePane)
        rpUpdatePaneText();
    else if (pane == gui_locationPane)
        lpUpdatePaneText();
    else if (pane == gui_attendeesPane)
        apUpdatePaneText();
    else if (pane == gui_urlPane)
        upUpdatePaneText();
    else if (pane == gui_notesPane)
        npUpdatePaneText();
    else if (pane == gui_alarmPane)
        alpUpdatePaneText();
    // The keyboard does not stay in a pane that is no longer shown.
    if (focus && viewContainsElement(pane, focus)) w->makeFirstResponder(gui_title);
}

// Opens the week of the event's start in the main window, if one exists, and highlights the event
// when the current view is a WeekView.
void EventConfigController::findEvent(QObject*) {
    if (!_event) return;
    MainWindowCtrl* main = MainWindowCtrl::existingWinController();
    if (!main) return;
    main->showWeekOfDay(MyDate::dateWithNSDate(_event->startDate()));
    if (auto* week = qobject_cast<WeekView*>(main->currentWeekView()))
        week->highlightCalEvent(_event);
}
