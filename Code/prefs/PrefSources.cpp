/*
 * Builds the Sources preferences pane: a table of calendar sources beside an information area,
 * plus a sheet that checks whether a CalDAV server answers with a given account.
 * getConfiguredCalSources fills calSources_ once with a local row, the store's server groups, the
 * accounts and the subscriptions. It keeps that list until writeBack clears it. fillControls loads
 * the rows and resets the buttons, and tableViewSelectionDidChange fills the information area for
 * the selected row and decides whether remove and edit are enabled. In the sheet, confOK starts
 * validateConfig's chain of three asynchronous steps, guarded by checkContext_ and
 * connectorIsRunning_. The chain ends in connectionValidationCompleted or showFailure, and
 * confCancel can abandon it.
 */
#include "prefs/PrefSources.h"

#include "data/CalendarSources.h"
#include "data/MyEventStore.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/MainThreadObserver.h"
#include "platform/foundation/SystemInfo.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/Image.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/ProgressIndicator.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "platform/store/Group.h"
#include "prefs/CalSourceInfoView.h"
#include "sources/SubscriptionSheetController.h"

#include <algorithm>

using foundation::localized;

namespace {

// Group type that marks the synthetic local row; getConfiguredCalSources sets it and isLocal tests
// it, so both must use this one value.
constexpr int kLocalGroupType = 2;
constexpr double kPaneWidth = 560.0;
// The frames in makePaneView derive from this height with y growing upward: the list starts at 84
// and is 390 - 104 = 286 tall, so its top sits at 370, 20 below the pane's top edge.
constexpr double kPaneHeight = 390.0;

// A function-local static, so setGroupSourceForTesting can replace the group list; while it is
// empty, getConfiguredCalSources reads MyEventStore::groups() instead.
PrefSources::GroupSource& groupSource() {
    static PrefSources::GroupSource source;
    return source;
}

// The fallback text of every look-up whose key has no localized string.
QString unknown() {
    return QStringLiteral("unknown");
}

// A null group is never local.
bool isLocal(const MyStoreGroupPtr& group) {
    return group && group->groupType() == kLocalGroupType;
}

// A cloud kind's domain suffix; an empty one matches no address.
bool principalContains(const MyStoreGroupPtr& group, const QString& suffixKey) {
    // The suffix comes from the bundle's info values under the given key; the test on the
    // principal URL's text ignores case.
    const QString suffix = foundation::Bundle::infoValue(suffixKey).toString();
    if (suffix.isEmpty()) return false;
    return group->principalURL().toString().contains(suffix, Qt::CaseInsensitive);
}

// Adds a localized, non-editable label to `in` and returns it so callers can keep or restyle it.
kit::TextField* label(kit::View* in, const QString& key, const QString& fallback,
                      const QRectF& frame) {
    auto* field = kit::TextField::labelWithString(localized(key, fallback), frame);
    in->addSubview(field);
    return field;
}

// The delegate receives the field's text changes; the sheet passes the pane, so
// controlTextDidChange can enable OK.
kit::TextField* editField(kit::View* in, const QRectF& frame, QObject* delegate) {
    auto* field = new kit::TextField(frame);
    field->setDelegate(delegate);
    in->addSubview(field);
    return field;
}

}  // namespace

// The strings are pairs of localization keys and English fallbacks for the pane's name,
// description and tooltip, after two identifiers; the two trailing flags are passed as they stand.
PrefSources::PrefSources()
    : LxPrefPaneProtocol({QStringLiteral("Sources"), QStringLiteral("PrefSources"),
                          QStringLiteral("prefPaneCalSourceName"), QStringLiteral("Sources"),
                          QStringLiteral("prefPaneCalSourceDescription"),
                          QStringLiteral("Calendar Sources"),
                          QStringLiteral("prefPaneCalSourceTooltip"),
                          QStringLiteral("Calendar Sources and Accounts"), false, true}) {}

PrefSources::~PrefSources() {
    // Both observers of makePaneView are registered under this owner object, and it goes before
    // anything else is torn down.
    delete statusObserverOwner_;
    // A server check still under way is stopped with the same configuration it was started with.
    if (connectorIsRunning_ && activeConf)
        CalendarSources::killServerConfigCheck(activeConf->toMap());
    // The table is detached so it no longer calls back into this pane; the check is needed because
    // the view may never have been made.
    if (gui_sourcesList) {
        gui_sourcesList->setDataSource(nullptr);
        gui_sourcesList->setDelegate(nullptr);
    }
    delete gui_configSheet;
}

// Exactly one pane of this kind is offered.
std::vector<std::shared_ptr<LxPrefPaneProtocol>> PrefSources::preferencePanes() {
    return {std::make_shared<PrefSources>()};
}

// Test hook: the given source stands in for the event store's groups until it is replaced again.
void PrefSources::setGroupSourceForTesting(GroupSource source) {
    groupSource() = std::move(source);
}

// -- The pane

kit::View* PrefSources::makePaneView() {
    auto* view = new kit::View(QRectF(0, 0, kPaneWidth, kPaneHeight));
    // Keeps a view's distance to the top edge when the pane grows.
    const unsigned top = kit::View::MinYMargin;

    // Only the list grows with the pane's height; the buttons below it keep their place.
    gui_sourcesScrollView = new kit::ScrollView(QRectF(20, 84, 180, kPaneHeight - 104));
    gui_sourcesScrollView->setHasVerticalScroller(true);
    gui_sourcesScrollView->setAutoresizingMask(kit::View::HeightSizable);
    gui_sourcesList = new kit::TableView(QRectF(0, 0, 180, kPaneHeight - 104));
    // The single column is 176 wide inside a 180-wide view, leaving room for the vertical
    // scroller.
    gui_sourcesList->addTableColumn(QStringLiteral("source"), 176);
    gui_sourcesList->setRowHeight(20);
    gui_sourcesList->setAccessibleName(
        localized(QStringLiteral("prefSourcesListName"), QStringLiteral("Sources")));
    // The pane answers the table's row count, row titles and selection changes below.
    gui_sourcesList->setDataSource(this);
    gui_sourcesList->setDelegate(this);
    gui_sourcesScrollView->setDocumentView(gui_sourcesList);
    view->addSubview(gui_sourcesScrollView);

    // Makes a titled button with a localized title and adds it to the pane.
    auto button = [&](const QString& key, const QString& fallback, const QRectF& frame) {
        auto* b = new kit::Button(frame);
        b->setTitle(localized(key, fallback));
        view->addSubview(b);
        return b;
    };
    gui_addSource =
        button(QStringLiteral("prefPaneCalSourceAdd"), QStringLiteral("+"), QRectF(20, 52, 40, 26));
    gui_addSource->setActionHandler([this](QObject* s) { addSource(s); });
    // The fallback title is the Unicode minus sign, matching the width of "+".
    gui_removeSource = button(QStringLiteral("prefPaneCalSourceRemove"), QStringLiteral("\u2212"),
                              QRectF(62, 52, 40, 26));
    gui_removeSource->setActionHandler([this](QObject* s) { removeSource(s); });
    gui_editSource = button(QStringLiteral("prefPaneCalSourceEdit"), QStringLiteral("Edit"),
                            QRectF(104, 52, 96, 26));
    gui_editSource->setActionHandler([this](QObject* s) { editSource(s); });
    gui_checkServer = button(QStringLiteral("prefPaneCalSourceCheckServer"),
                             QStringLiteral("Check Server\u2026"), QRectF(400, 52, 140, 26));
    // Check Server opens the checking sheet; it does not go through addSource.
    gui_checkServer->setActionHandler([this](QObject*) { openConfigSheetForNewSource(); });

    // The notice icon and text are hidden by fillControls and shown again only by notSupported.
    gui_noticeIcon = new kit::ImageView(QRectF(20, 16, 20, 20));
    gui_noticeIcon->setImage(kit::Image::named(QStringLiteral("EventWarning")));
    view->addSubview(gui_noticeIcon);
    gui_notice = label(view, QStringLiteral("prefPaneCalSourceNotSupported"),
                       QStringLiteral("Adding, removing and editing calendar sources is not "
                                      "supported here; use your calendar server's own tools."),
                       QRectF(46, 8, 494, 36));
    gui_notice->setWraps(true);

    // The information area spans y 150 to 370, level with the list's top, and stays at the top
    // when the pane grows.
    gui_infoView = new CalSourceInfoView(QRectF(212, kPaneHeight - 240, 328, 220));
    gui_infoView->setAutoresizingMask(top);
    view->addSubview(gui_infoView);
    gui_sourceIcon = new kit::ImageView(QRectF(280, 184, 32, 32));
    gui_infoView->addSubview(gui_sourceIcon);
    // Right-aligned labels at x 18 and their values at x 118 inside the information area.
    const double labelX = 18, labelW = 96, valueX = 118, valueW = 205;
    // Creates one label/value pair and hands both fields back through the pointers.
    auto row = [&](double y, const QString& key, const QString& fallback, kit::TextField** lbl,
                   kit::TextField** value) {
        *lbl = label(gui_infoView, key, fallback, QRectF(labelX, y, labelW, 20));
        (*lbl)->setAlignment(kit::TextAlignment::Right);
        *value = label(gui_infoView, QString(), QString(), QRectF(valueX, y, valueW, 20));
    };
    kit::TextField *l = nullptr, *v = nullptr;
    // The rows step down by 24 each: 146, 122, 98, 74.
    row(146, QStringLiteral("prefPaneCalSourceTypeLabel"), QStringLiteral("Type:"), &l, &v);
    gui_typeLabel = l, gui_typeStr = v;
    row(122, QStringLiteral("prefPaneCalSourceUserLabel"), QStringLiteral("User:"), &l, &v);
    gui_userLabel = l, gui_userStr = v;
    row(98, QStringLiteral("prefPaneCalSourceServerLabel"), QStringLiteral("Server:"), &l, &v);
    gui_serverLabel = l, gui_serverStr = v;
    row(74, QStringLiteral("prefPaneCalSourceURLLabel"), QStringLiteral("Calendars:"), &l, &v);
    gui_urlLabel = l, gui_urlStr = v;
    // A wrapping status text under the four rows, filled per selection.
    gui_configuredLabel = label(gui_infoView, QString(), QString(), QRectF(18, 8, 305, 56));
    gui_configuredLabel->setWraps(true);
    // An account's row follows its syncs; the subscriptions' rows follow
    // their refreshes, and go with a removal.
    delete statusObserverOwner_;
    // A fresh owner each time the view is made; both observers below are registered under it.
    statusObserverOwner_ = new QObject;
    foundation::MainThreadObserver::observe(statusObserverOwner_,
                                            AccountCenter::statusChangedNotification, nullptr,
                                            [this](const foundation::Notification&) {
                                                // Re-running the selection handler refreshes the
                                                // status text of the selected row; nothing happens
                                                // before rows are loaded.
                                                if (gui_sourcesList && calSources_)
                                                    tableViewSelectionDidChange(gui_sourcesList);
                                            });
    foundation::MainThreadObserver::observe(
        statusObserverOwner_, SubscriptionSheetController::subscriptionsChangedNotification,
        nullptr, [this](const foundation::Notification&) {
            // The selected row's uid is passed to reloadRows, or an empty string when nothing
            // valid is selected.
            if (!gui_sourcesList || !calSources_) return;
            const int row = gui_sourcesList->selectedRow();
            reloadRows(row >= 0 && row < calSources_->size() ? calSources_->at(row)->uid()
                                                             : QString());
        });
    return view;
}

// Resets the pane each time its controls are filled: notice hidden, the flag cleared, then rows
// loaded and the selection cleared.
void PrefSources::fillControls() {
    gotEditNotSupportedMessage = false;
    gui_notice->setHidden(true);
    gui_noticeIcon->setHidden(true);
    // The buttons are enabled here, but the selection handler at the end disables remove and edit
    // again since nothing is selected, so only add stays enabled.
    for (kit::Button* b : {gui_addSource.data(), gui_removeSource.data(), gui_editSource.data()})
        b->setEnabled(true);
    gui_infoView->setHidden(true);
    // Does nothing while calSources_ already holds rows; only writeBack empties it.
    getConfiguredCalSources();
    gui_sourcesList->reloadData();
    gui_sourcesList->deselectAll();
    tableViewSelectionDidChange(gui_sourcesList);
}

// Gives the list keyboard focus and shows the information area only if a selection has given it a
// title.
void PrefSources::activated() {
    if (!gui_sourcesList) return;
    if (kit::Window* w = gui_sourcesList->window()) w->makeFirstResponder(gui_sourcesList);
    gui_infoView->setHidden(gui_infoView->title().isEmpty());
    gui_infoView->display();
}

void PrefSources::writeBack() {
    // Nothing is stored here; the rows are read afresh the next time.
    calSources_.reset();
}

// Builds the rows in a fixed order: the local row, the store's server groups, each account, then
// each subscription. The result is kept in calSources_ and reused until writeBack resets it.
void PrefSources::getConfiguredCalSources() {
    if (calSources_) return;
    QList<MyStoreGroupPtr> rows;
    const QString localName =
        localized(QStringLiteral("csCalendarGroupNameLocal"), QStringLiteral("Local"));
    // The local row has an empty uid, so accountOfRow and subscriptionOfRow find nothing for it.
    auto local = std::make_shared<MyStoreGroup>(QString(), localName);
    local->setGroupType(kLocalGroupType);
    local->setTitle(localName);
    rows << local;
    // The test source, when set, wins over the event store.
    const auto groups = groupSource() ? groupSource()() : MyEventStore::groups();
    const std::shared_ptr<AccountCenter> center = AccountCenter::shared();
    // Store groups are skipped when null, without a server URL, or when their uid is an account's,
    // since every account gets its own row below.
    if (groups)
        for (const MyStoreGroupPtr& group : *groups)
            if (group && !group->serverURL().isEmpty() && !center->isAccount(group->uid()))
                rows << group;
    // Zolt's own accounts, also before their calendars are in the store.
    // A row of Zolt's own: an account or a subscription, under its id.
    auto serverRow = [](const QString& id, const QString& title, const QString& user,
                        const QUrl& url, bool renameable) {
        // Rows built here are calendar-server groups whose URL's display text, without user info,
        // serves as their calendar home path; `renameable` sets both trailing flags, true for
        // accounts and false for subscriptions.
        auto row = std::make_shared<MyStoreGroup>(id, calstore::GroupTypeCalendarServer);
        row->setTitle(title);
        row->setFullName(user);
        row->setServerURL(url);
        row->setCalDavAttributesUrlHomePushCalPathHomePathRemoteRenameable(
            url, QString(), QString(), url.toDisplayString(QUrl::RemoveUserInfo), renameable,
            renameable);
        return row;
    };
    for (const calsync::Account& a : center->accounts())
        rows << serverRow(a.id, a.description, a.user, a.url, true);
    // The published calendars subscribed to, each under its address.
    subscriptionRows_.clear();
    for (const calsync::Subscription& s : SubscriptionSheetController::subscriptionsOfStore()) {
        subscriptionRows_.insert(s.id);
        rows << serverRow(s.id, s.name, s.user, s.url, false);
    }
    // Assigning calSources_ last makes the early return at the top skip the next call.
    calSources_ = rows;
}

// Shows the notice, disables the pressed button and sets the flag that tableViewSelectionDidChange
// reads for later selections.
void PrefSources::notSupported(kit::Button* button) {
    gui_notice->setHidden(false);
    gui_noticeIcon->setHidden(false);
    button->setEnabled(false);
    gotEditNotSupportedMessage = true;
}

// Opens the account sheet with no account, that is, for a new one.
void PrefSources::addSource(QObject*) {
    openAccountSheet(std::nullopt);
}

// Zolt's own accounts are removed and edited here; other sources belong to
// the tools that made them.
void PrefSources::removeSource(QObject*) {
    // The window is null when the pane has no view; it is passed on as the sheet's parent.
    kit::Window* window = prefView() ? prefView()->window() : nullptr;
    // Subscription rows go first, then account rows; any other row only shows the not-supported
    // notice.
    if (const QString subscription = subscriptionOfRow(gui_sourcesList->selectedRow());
        !subscription.isEmpty())
        return SubscriptionSheetController::sharedWinController()->askToRemoveOnWindow(subscription,
                                                                                       window);
    const QString id = accountOfRow(gui_sourcesList->selectedRow());
    if (id.isEmpty()) return notSupported(gui_removeSource);
    askToRemoveAccount(id);
}

// Same routing as removeSource, but the account is handed to the sheet by its record.
void PrefSources::editSource(QObject*) {
    kit::Window* window = prefView() ? prefView()->window() : nullptr;
    if (const QString subscription = subscriptionOfRow(gui_sourcesList->selectedRow());
        !subscription.isEmpty())
        return SubscriptionSheetController::sharedWinController()->editOnWindow(subscription,
                                                                                window);
    const QString id = accountOfRow(gui_sourcesList->selectedRow());
    if (id.isEmpty()) return notSupported(gui_editSource);
    openAccountSheet(AccountCenter::shared()->account(id));
}

// -- Rows and the information area

int PrefSources::numberOfRowsInTableView(kit::TableView*) {
    // Zero until the rows are loaded.
    return calSources_ ? int(calSources_->size()) : 0;
}

QVariant PrefSources::tableViewObjectValueForTableColumnRow(kit::TableView*, kit::TableColumn*,
                                                            int row) {
    // An empty value for any row outside the loaded list.
    if (!calSources_ || row < 0 || row >= calSources_->size()) return QVariant();
    return calSources_->at(row)->title();
}

// The row's uid if it is one of the subscriptions; an empty string for other rows and for rows out
// of range.
QString PrefSources::subscriptionOfRow(int row) const {
    if (!calSources_ || row < 0 || row >= calSources_->size()) return {};
    const MyStoreGroupPtr group = calSources_->at(row);
    return group && subscriptionRows_.contains(group->uid()) ? group->uid() : QString();
}

// The first match wins: local, then the older cloud domain, then the newer one; every other group
// counts as plain CalDAV.
QString PrefSources::imgFileNameForGroup(const MyStoreGroupPtr& group) {
    if (isLocal(group)) return QStringLiteral("SourceLocal");
    if (group && principalContains(group, QStringLiteral("ZoltOlderCloudCalendarDomain")))
        return QStringLiteral("SourceMobileMe");
    if (group && principalContains(group, QStringLiteral("ZoltCloudCalendarDomain")))
        return QStringLiteral("SourceiCloud");
    return QStringLiteral("SourceCaldav");
}

// Maps each image name to its type key; every key falls back to the "unknown" text.
QString PrefSources::typeStringForGroup(const MyStoreGroupPtr& group) {
    static const QHash<QString, QString> keys = {
        {QStringLiteral("SourceLocal"), QStringLiteral("prefPaneCalSourceTypeLocal")},
        {QStringLiteral("SourceMobileMe"), QStringLiteral("prefPaneCalSourceTypeMobileMe")},
        {QStringLiteral("SourceiCloud"), QStringLiteral("prefPaneCalSourceTypeICloud")},
        {QStringLiteral("SourceCaldav"), QStringLiteral("prefPaneCalSourceTypeCaldav")},
    };
    return localized(
        keys.value(imgFileNameForGroup(group), QStringLiteral("prefPaneCalSourceTypeUnknown")),
        unknown());
}

QImage PrefSources::imageForGroup(const MyStoreGroupPtr& group) {
    return kit::Image::named(imgFileNameForGroup(group));
}

// The host of the principal URL, or the localized "unknown" when the group has no principal URL.
QString PrefSources::serverForGroup(const MyStoreGroupPtr& group) {
    const QUrl principal = group ? group->principalURL() : QUrl();
    if (principal.isEmpty())
        return localized(QStringLiteral("prefPaneCalSourceUnknownServer"), unknown());
    return principal.host();
}

QString PrefSources::configNoticeForLocal(bool local) {
    return localized(local ? QStringLiteral("prefPaneCalSourceConfigLocal")
                           : QStringLiteral("prefPaneCalSourceConfigiCal"),
                     unknown());
}

// Fills the information area and the remove and edit buttons from the selected row. With no valid
// row it clears the title, hides the area and disables both buttons, which also makes activated
// keep the area hidden.
void PrefSources::tableViewSelectionDidChange(kit::TableView* table) {
    const int row = table ? table->selectedRow() : -1;
    if (!calSources_ || row < 0 || row >= calSources_->size()) {
        gui_infoView->setTitle(QString());
        gui_infoView->setHidden(true);
        gui_removeSource->setEnabled(false);
        gui_editSource->setEnabled(false);
        gui_infoView->setNeedsDisplay(true);
        return;
    }
    const MyStoreGroupPtr group = calSources_->at(row);
    const bool local = isLocal(group);
    // The local row shows its type, others their title.
    const QString name = local ? group->type() : group->title();
    QString user, server;
    if (local) {
        user = foundation::SystemInfo::fullUserName();
        QString host = foundation::SystemInfo::localHostName();
        if (host.isEmpty()) host = unknown();
        // For example, host "desk" gives "desk.local"; an empty host gives "unknown.local".
        server = host + QStringLiteral(".local");
    } else {
        user = group->fullName();
        server = serverForGroup(group);
        // For rows built by serverRow this is the address's display text.
        gui_urlStr->setStringValue(group->calendarHomePath());
        const QString account = accountOfRow(row);
        const QString subscription = subscriptionOfRow(row);
        std::optional<calsync::Subscription> subscribed;
        // Looks up the full subscription record by id to get its status.
        for (const calsync::Subscription& s : SubscriptionSheetController::subscriptionsOfStore())
            if (!subscription.isEmpty() && s.id == subscription) subscribed = s;
        // A subscription shows its own status, any other non-account row the general notice, and
        // an account the account center's status.
        gui_configuredLabel->setStringValue(
            subscribed          ? SubscriptionSheetController::statusText(*subscribed)
            : account.isEmpty() ? configNoticeForLocal(false)
                                : AccountCenter::shared()->statusText(account));
    }
    // Subscription rows label their URL "Address:", all others "Calendars:".
    const bool subscriptionRow = !subscriptionOfRow(row).isEmpty();
    gui_urlLabel->setStringValue(
        subscriptionRow
            ? localized(QStringLiteral("prefPaneCalSourceAddressLabel"), QStringLiteral("Address:"))
            : localized(QStringLiteral("prefPaneCalSourceURLLabel"), QStringLiteral("Calendars:")));
    // The local row hides the URL pair and the status text.
    gui_urlLabel->setHidden(local);
    gui_urlStr->setHidden(local);
    gui_configuredLabel->setHidden(local);
    gui_infoView->setTitle(name);
    gui_infoView->setHidden(false);
    gui_sourceIcon->setImage(imageForGroup(group));
    for (kit::TextField* f : {gui_typeLabel.data(), gui_userLabel.data(), gui_serverLabel.data()})
        f->setHidden(false);
    gui_typeStr->setStringValue(subscriptionRow
                                    ? localized(QStringLiteral("prefPaneCalSourceTypeSubscription"),
                                                QStringLiteral("Subscription (published calendar)"))
                                    : typeStringForGroup(group));
    gui_userStr->setStringValue(user);
    gui_serverStr->setStringValue(server);
    // Never editable for the local row. Otherwise editable unless a not-supported notice is
    // showing and the row is neither an account nor a subscription: after the notice, another
    // store group stays disabled while an account is enabled.
    const bool editable =
        !local && (!gotEditNotSupportedMessage || !accountOfRow(row).isEmpty() || subscriptionRow);
    gui_removeSource->setEnabled(editable);
    gui_editSource->setEnabled(editable);
    gui_infoView->setNeedsDisplay(true);
}

// -- The account sheet

void PrefSources::makeConfigSheet() {
    // Built once and reused by later openings.
    if (gui_configSheet) return;
    const double width = 440, height = 480;
    gui_configSheet = new kit::Window(QRectF(0, 0, width, height));
    gui_configSheet->setTitle(localized(QStringLiteral("prefPaneCalSourceSheetTitle"),
                                        QStringLiteral("Calendar Server")));
    kit::View* content = gui_configSheet->contentView();
    // A cursor moving down from 20 below the top. next(h, gap) returns a row's bottom y: the first
    // next(34) gives 480 - 20 - 34 = 426 and leaves y at 420.
    double y = height - 20;
    auto next = [&](double h = 24, double gap = 6) {
        y -= h;
        const double at = y;
        y -= gap;
        return at;
    };
    // A right-aligned 110-wide label at x 20 and an editable field at x 136, both on the next row.
    auto line = [&](const QString& key, const QString& fallback, double fieldWidth) {
        const double at = next();
        auto* l = label(content, key, fallback, QRectF(20, at + 2, 110, 20));
        l->setAlignment(kit::TextAlignment::Right);
        return editField(content, QRectF(136, at, fieldWidth, 24), this);
    };
    gui_confIntro = label(content, QStringLiteral("prefPaneCalSourceSheetIntro"),
                          QStringLiteral("Checks that a calendar server answers with this "
                                         "account. The account is not stored."),
                          QRectF(20, next(34), width - 40, 34));
    gui_confIntro->setWraps(true);
    gui_confDescription = line(QStringLiteral("prefPaneCalSourceConfDescription"),
                               QStringLiteral("Description:"), 280);
    gui_confServer =
        line(QStringLiteral("prefPaneCalSourceConfServer"), QStringLiteral("Server:"), 280);
    gui_confPath = line(QStringLiteral("prefPaneCalSourceConfPath"), QStringLiteral("Path:"), 280);
    gui_confPort = line(QStringLiteral("prefPaneCalSourceConfPort"), QStringLiteral("Port:"), 80);
    // The SSL checkbox sits on the port row, right of the 80-wide port field, which ends at x 216.
    gui_confSSL = new kit::Button(QRectF(230, gui_confPort->frame().y(), 120, 24),
                                  kit::Button::Type::Checkbox);
    gui_confSSL->setTitle(
        localized(QStringLiteral("prefPaneCalSourceConfSSL"), QStringLiteral("Use SSL")));
    gui_confSSL->setActionHandler([this](QObject* s) { sslToggled(s); });
    content->addSubview(gui_confSSL);
    gui_confUser = line(QStringLiteral("prefPaneCalSourceConfUser"), QStringLiteral("User:"), 280);
    gui_confPassword =
        line(QStringLiteral("prefPaneCalSourceConfPassword"), QStringLiteral("Password:"), 280);
    gui_confPassword->setSecure(true);
    // One row shared by the Active checkbox and the update pop-up.
    const double optionsAt = next();
    gui_confActive = new kit::Button(QRectF(136, optionsAt, 90, 24), kit::Button::Type::Checkbox);
    gui_confActive->setTitle(
        localized(QStringLiteral("prefPaneCalSourceConfActive"), QStringLiteral("Active")));
    content->addSubview(gui_confActive);
    gui_confUpdate = new kit::PopUpButton(QRectF(230, optionsAt, 190, 24));
    // Items 0 to 3 match currentConfig's minutes table by index; "Manually" is item 4.
    for (const auto& [key, fallback] :
         {std::pair{QStringLiteral("prefPaneCalSourceUpdate1"), QStringLiteral("Every minute")},
          std::pair{QStringLiteral("prefPaneCalSourceUpdate5"), QStringLiteral("Every 5 minutes")},
          std::pair{QStringLiteral("prefPaneCalSourceUpdate15"),
                    QStringLiteral("Every 15 minutes")},
          std::pair{QStringLiteral("prefPaneCalSourceUpdate30"),
                    QStringLiteral("Every 30 minutes")},
          std::pair{QStringLiteral("prefPaneCalSourceUpdateManually"), QStringLiteral("Manually")}})
        gui_confUpdate->addItemWithTitle(localized(key, fallback));
    content->addSubview(gui_confUpdate);
    // The calendars an account's server holds, once found.
    gui_confCalendars = label(content, QString(), QString(), QRectF(20, 96, width - 40, 112));
    gui_confCalendars->setWraps(true);
    gui_confCalendars->setAccessibleName(
        localized(QStringLiteral("prefPaneCalSourceCalendarsName"), QStringLiteral("Calendars")));

    gui_confWarningIcon = new kit::ImageView(QRectF(20, 58, 20, 20));
    gui_confWarningIcon->setImage(kit::Image::named(QStringLiteral("EventWarning")));
    content->addSubview(gui_confWarningIcon);
    gui_confProgress = new kit::ProgressIndicator(QRectF(20, 62, 60, 12));
    gui_confProgress->setIndeterminate(true);
    content->addSubview(gui_confProgress);
    gui_confNotice = label(content, QString(), QString(), QRectF(46, 52, width - 66, 34));
    gui_confNotice->setWraps(true);

    // Cancel answers Escape and OK answers Return.
    gui_confCancel = new kit::Button(QRectF(width - 220, 14, 96, 28));
    gui_confCancel->setTitle(
        localized(QStringLiteral("prefPaneCalSourceConfCancel"), QStringLiteral("Cancel")));
    gui_confCancel->setKeyEquivalent(QStringLiteral("\x1b"));
    gui_confCancel->setActionHandler([this](QObject* s) { confCancel(s); });
    content->addSubview(gui_confCancel);
    gui_confOK = new kit::Button(QRectF(width - 116, 14, 96, 28));
    gui_confOK->setTitle(
        localized(QStringLiteral("prefPaneCalSourceConfOK"), QStringLiteral("OK")));
    gui_confOK->setKeyEquivalent(QStringLiteral("\r"));
    gui_confOK->setActionHandler([this](QObject* s) { confOK(s); });
    content->addSubview(gui_confOK);
}

// Opens the sheet in Check mode with every field empty, Active on, SSL off and "Every 15 minutes"
// selected; OK stays disabled until a description and a server are typed.
void PrefSources::openConfigSheetForNewSource() {
    makeConfigSheet();
    sheetMode_ = SheetMode::Check;
    editedAccount_.clear();
    gui_confIntro->setStringValue(localized(
        QStringLiteral("prefPaneCalSourceSheetIntro"),
        QStringLiteral("Checks that a calendar server answers with this account. The account is "
                       "not stored.")));
    gui_confCalendars->setHidden(true);
    gui_confPassword->setPlaceholderString(QString());
    for (kit::TextField* f :
         {gui_confDescription.data(), gui_confServer.data(), gui_confPath.data(),
          gui_confPort.data(), gui_confUser.data(), gui_confPassword.data()})
        f->setStringValue(QString());
    gui_confActive->setState(kit::Button::On);
    gui_confSSL->setState(kit::Button::Off);
    gui_confUpdate->selectItemAtIndex(2);
    gui_confProgress->setHidden(true);
    gui_confWarningIcon->setHidden(true);
    gui_confNotice->setHidden(true);
    gui_confCancel->setEnabled(true);
    gui_confOK->setEnabled(false);
    showConfigSheet();
}

void PrefSources::showConfigSheet() {
    // Clearing this flag first lets confOK start a new check.
    connectorIsRunning_ = false;
    kit::Window* window = prefView() ? prefView()->window() : nullptr;
    kit::Sheet::beginSheet(gui_configSheet, window);
}

void PrefSources::endConfigSheet() {
    if (gui_configSheet) kit::Sheet::endSheet(gui_configSheet);
}

// OK needs both a description and a server name.
void PrefSources::controlTextDidChange(QObject*) {
    if (!gui_confOK) return;
    gui_confOK->setEnabled(!gui_confDescription->stringValue().isEmpty() &&
                           !gui_confServer->stringValue().isEmpty());
}

void PrefSources::sslToggled(QObject*) {
    // Overwrites whatever port was typed with the default for the new SSL state.
    gui_confPort->setStringValue(isChecked(gui_confSSL) ? QStringLiteral("443")
                                                        : QStringLiteral("80"));
}

// Reads the sheet into a configuration. A port that does not parse is stored as 0. An empty port
// becomes the default: with SSL checked it becomes 443 and "443" is written back into the field.
CalDAVConf PrefSources::currentConfig() {
    CalDAVConf conf;
    conf.setServer(gui_confServer->stringValue());
    conf.setPath(gui_confPath->stringValue());
    conf.setUser(gui_confUser->stringValue());
    conf.setPassword(gui_confPassword->stringValue());
    conf.setPort(portFromText(gui_confPort->stringValue()).value_or(0));
    conf.setIsActive(isChecked(gui_confActive));
    conf.setUsesSSL(isChecked(gui_confSSL));
    static const int minutes[] = {1, 5, 15, 30};
    const int index = gui_confUpdate->indexOfSelectedItem();
    // Items 0 to 3 give 1, 5, 15 or 30; "Manually" or no selection gives 65000.
    conf.setUpdateFrequ(index >= 0 && index < 4 ? minutes[index] : 65000);
    if (gui_confPort->stringValue().trimmed().isEmpty()) {
        conf.setPort(conf.usesSSL() ? 443 : 80);
        gui_confPort->setStringValue(QString::number(conf.port()));
    }
    return conf;
}

// Empty text gives 0, not an empty result. Otherwise only plain digits from 1 to 65535 pass: "
// 8443 " gives 8443, while "0", "70000", "-1" and "8 0" give no value.
std::optional<int> PrefSources::portFromText(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return 0;
    const bool digits = std::all_of(
        t.begin(), t.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    bool ok = false;
    const int port = digits ? t.toInt(&ok) : 0;
    if (!ok || port < 1 || port > 65535) return std::nullopt;
    return port;
}

void PrefSources::setNotice(const QString& text, bool warning) {
    gui_confNotice->setStringValue(text);
    // Empty text hides the notice; the warning icon follows `warning` on its own.
    gui_confNotice->setHidden(text.isEmpty());
    gui_confWarningIcon->setHidden(!warning);
}

void PrefSources::stopProgress() {
    gui_confProgress->stopAnimation();
    gui_confProgress->setHidden(true);
}

void PrefSources::confOK(QObject*) {
    // Other sheet modes go to the account path; a second OK during a check is ignored.
    if (sheetMode_ != SheetMode::Check) return accountOK();
    if (connectorIsRunning_) return;
    gui_confProgress->setHidden(false);
    gui_confProgress->startAnimation();
    setNotice(localized(QStringLiteral("prefPaneCalSourceValidating"), QStringLiteral("?")), false);
    // True means the asynchronous check has started and OK stays off until it answers; false means
    // validateConfig already set a warning notice synchronously.
    if (validateConfig()) {
        gui_confOK->setEnabled(false);
        return;
    }
    stopProgress();
    gui_confWarningIcon->setHidden(false);
}

// A failed name or connection test: the sheet shows why and takes OK again.
void PrefSources::showFailure(const QString& key) {
    // The context is dropped before the flag is cleared, so no later step of this check gets
    // through current().
    dropCheck();
    connectorIsRunning_ = false;
    stopProgress();
    setNotice(localized(key, QStringLiteral("?")), true);
    gui_confOK->setEnabled(true);
}

// The context of a check may be inside one of its own callbacks: it goes later.
void PrefSources::dropCheck() {
    // The pointer is released at once, so checkContext_ no longer matches any pending callback,
    // while the object itself is deleted only once control returns to the event loop.
    if (QObject* check = checkContext_.release()) check->deleteLater();
}

bool PrefSources::validateConfig() {
    // A port the user did not type is never checked, nor stored.
    if (!portFromText(gui_confPort->stringValue())) {
        setNotice(localized(QStringLiteral("prefPaneCalSourceFailedPort"), QStringLiteral("?")),
                  true);
        return false;
    }
    const CalDAVConf conf = currentConfig();
    // Kept so the later steps, confCancel and the destructor refer to the same configuration; it
    // is set even when the server is empty.
    activeConf = conf.copy();
    if (conf.server().trimmed().isEmpty()) {
        setNotice(
            localized(QStringLiteral("prefPaneCalSourceFailedServerName"), QStringLiteral("?")),
            true);
        return false;
    }
    // The look-up and the connection test answer later; each step goes on only
    // while this check is still the one under way.
    connectorIsRunning_ = true;
    // A new context per check; any later check or dropCheck makes current() false for every
    // callback of this one.
    checkContext_ = std::make_unique<QObject>();
    QObject* check = checkContext_.get();
    auto current = [this, check] { return connectorIsRunning_ && checkContext_.get() == check; };
    // Three steps in sequence: name look-up, reachability, then the configuration check; each
    // failure shows its own message.
    CalendarSources::serverValid(activeConf->toMap(), check, [this, check, current](bool valid) {
        if (!current()) return;
        if (!valid) return showFailure(QStringLiteral("prefPaneCalSourceFailedServerName"));
        QVariantMap map = activeConf->toMap();
        CalendarSources::serverReachable(map, check, [this, check, current](bool reachable) {
            if (!current()) return;
            if (!reachable)
                return showFailure(QStringLiteral("prefPaneCalSourceFailedServerConnection"));
            CalendarSources::serverConfigCheckReplyToSelector(
                activeConf->toMap(), check, [this, current](const QString& message) {
                    if (current()) connectionValidationCompleted(message);
                });
        });
    });
    // The check is under way; its answer arrives through the callbacks.
    return true;
}

// Ends the server check, then closes the sheet on an empty message or shows the message as a
// warning and keeps the sheet open.
void PrefSources::connectionValidationCompleted(const QString& message) {
    if (activeConf) CalendarSources::endServerConfigCheck(activeConf->toMap());
    stopProgress();
    connectorIsRunning_ = false;
    gui_confOK->setEnabled(true);
    if (message.isEmpty()) {
        setNotice(QString(), false);
        endConfigSheet();
    } else {
        setNotice(message, true);
    }
    dropCheck();
}

void PrefSources::confCancel(QObject*) {
    // With no check running, Cancel closes the sheet.
    if (!connectorIsRunning_) return endConfigSheet();
    if (sheetMode_ != SheetMode::Check) {
        // The search or the keeping goes on; its answer is not waited for.
        dropCheck();
        stopProgress();
        setNotice(QString(), false);
        gui_confOK->setEnabled(true);
        connectorIsRunning_ = false;
        return;
    }
    // A running check keeps the sheet open: it is stopped and the sheet reset, and a second Cancel
    // closes it.
    if (activeConf) CalendarSources::killServerConfigCheck(activeConf->toMap());
    dropCheck();
    stopProgress();
    setNotice(QString(), false);
    gui_confOK->setEnabled(true);
    connectorIsRunning_ = false;
}
