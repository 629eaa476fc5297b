// The Sources pane's calendar accounts: the sheet that finds a new or changed
// account's calendars and keeps it, and the question before one is removed.

#include "data/CalendarSources.h"
#include "platform/foundation/Localized.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/ProgressIndicator.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/TableView.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "platform/store/Store.h"
#include "prefs/PrefSources.h"
#include "shell/AppDelegate.h"

using foundation::localized;

namespace {

// The update intervals, in minutes, that the sheet's interval pop-up is set from; intervalIndex
// turns an account's interval into a pop-up index through this table.
constexpr int kMinutes[] = {1, 5, 15, 30};

// Searches kMinutes in order and returns the first match. For example, 15 gives 2 and 1 gives 0.
// Any interval not in the table, such as 60, gives 4, which is one past the table's last index.
int intervalIndex(int minutes) {
    for (int i = 0; i < 4; ++i)
        if (kMinutes[i] == minutes) return i;
    return 4;
}

}  // namespace

// Returns an empty string in four cases: the source list is not loaded, the row is out of range
// (for example -1 when nothing is selected), the group is null, or the group's uid is not one of
// AccountCenter's accounts. Rows for local calendars and store accounts are rejected by that last
// test unless their uid happens to be an account ID.
QString PrefSources::accountOfRow(int row) const {
    if (!calSources_ || row < 0 || row >= calSources_->size()) return {};
    const MyStoreGroupPtr group = calSources_->at(row);
    return group && AccountCenter::shared()->isAccount(group->uid()) ? group->uid() : QString();
}

// Builds on the plain server-check sheet and then switches it to Add, or to Edit when an account
// is given. It also clears what an earlier sheet left behind: the certificate agreed to, the
// calendars found and the field signature they were found for. Because of this, the first OK on
// the new sheet always looks for calendars before anything is kept.
void PrefSources::openAccountSheet(const std::optional<calsync::Account>& account) {
    openConfigSheetForNewSource();
    sheetMode_ = account ? SheetMode::Edit : SheetMode::Add;
    editedAccount_ = account ? account->id : QString();
    sheetTrust_.clear();
    found_.reset();
    foundFor_.clear();
    gui_confIntro->setStringValue(localized(
        QStringLiteral("prefPaneCalSourceSheetIntroAccount"),
        QStringLiteral("Zolt finds the account's calendars from the server and the user name, "
                       "and keeps them in step with the server.")));
    gui_confCalendars->setStringValue(QString());
    gui_confCalendars->setHidden(false);
    // In Edit mode an empty password field stands for the stored password. accountOK passes no
    // password at all when the field is empty in Edit mode, so the placeholder says the password
    // is unchanged.
    gui_confPassword->setPlaceholderString(
        account ? localized(QStringLiteral("prefPaneCalSourceConfPasswordKept"),
                            QStringLiteral("unchanged"))
                : QString());
    if (account) {
        const QUrl& url = account->url;
        const bool ssl = url.scheme() == QLatin1String("https");
        gui_confDescription->setStringValue(account->description);
        gui_confServer->setStringValue(url.host());
        gui_confPath->setStringValue(url.path());
        gui_confPort->setStringValue(QString::number(url.port(ssl ? 443 : 80)));
        gui_confSSL->setState(ssl ? kit::Button::On : kit::Button::Off);
        gui_confUser->setStringValue(account->user);
        gui_confUpdate->selectItemAtIndex(intervalIndex(account->intervalMinutes));
    } else {
        // A new account starts as https on port 443.
        gui_confSSL->setState(kit::Button::On);
        gui_confPort->setStringValue(QStringLiteral("443"));
    }
    // Runs the text-change handler as if the server field had been typed in, so whatever that
    // handler derives from the fields follows the values just filled in.
    controlTextDidChange(gui_confServer);
}

// Does nothing for an unknown account ID. It also does nothing when the config sheet is already
// attached to a window.
void PrefSources::askPasswordForAccount(const QString& accountId, const QString& why) {
    const std::optional<calsync::Account> account = AccountCenter::shared()->account(accountId);
    if (!account) return;
    // A sheet up already (the user is at it) is not taken away.
    if (gui_configSheet && kit::Sheet::sheetParent(gui_configSheet)) return;
    // Opens the sheet in Edit mode, filled from the stored account. The password field is empty,
    // and the warning notice asks for the password to be typed again.
    openAccountSheet(account);
    setNotice(localized(QStringLiteral("prefPaneCalSourcePasswordRefused"),
                        QStringLiteral("The server refused the password (%1). Type it again."))
                  .arg(why),
              true);
    if (kit::Window* sheet = gui_configSheet) sheet->makeFirstResponder(gui_confPassword);
}

// In Edit mode it starts from the stored account, so the ID and any stored fields such as the
// trusted certificate carry over. When no stored account is found (editedAccount_ is empty in Add
// mode), a new ID is made on each call.
calsync::Account PrefSources::accountFromSheet() {
    calsync::Account account;
    if (const auto edited = AccountCenter::shared()->account(editedAccount_)) account = *edited;
    if (account.id.isEmpty()) account.id = calsync::AccountList::newId();
    const CalDAVConf conf = currentConfig();
    QString server = conf.server().trimmed();
    QUrl url;
    if (server.contains(QStringLiteral("://"))) {
        // A whole URL typed as the server: its own scheme, port and path.
        url = QUrl(server);
    } else {
        url.setScheme(conf.usesSSL() ? QStringLiteral("https") : QStringLiteral("http"));
        url.setHost(server);
        if (conf.port() != (conf.usesSSL() ? 443 : 80)) url.setPort(conf.port());
        QString path = conf.path().trimmed();
        // A path without a leading slash gets one. For example, "dav" becomes "/dav", and an empty
        // path becomes "/".
        if (!path.startsWith(QLatin1Char('/'))) path.prepend(QLatin1Char('/'));
        url.setPath(path);
    }
    account.url = url;
    account.user = conf.user().trimmed();
    account.description = gui_confDescription->stringValue().trimmed();
    account.intervalMinutes = conf.updateFrequ();
    // A certificate agreed to in this sheet replaces the stored one. Otherwise the edited
    // account's stored certificate stays, or there is none for a new account.
    if (!sheetTrust_.isEmpty()) account.trustedCertificateSha256 = sheetTrust_;
    return account;
}

// Joins the built URL, the user and the typed password with newlines. accountOK compares this with
// foundFor_, so a change to the server, port, path, SSL, user or password sends OK back to finding
// calendars. A change to the description or the interval does not.
QString PrefSources::fieldsSignature() {
    const calsync::Account a = accountFromSheet();
    return a.url.toString() + QLatin1Char('\n') + a.user + QLatin1Char('\n') +
           gui_confPassword->stringValue();
}

QString PrefSources::calendarListText(const AccountCenter::Found& found) {
    QStringList lines;
    for (qsizetype i = 0; i < found.discovery.calendars.size(); ++i) {
        const calsync::RemoteCalendar& c = found.discovery.calendars[i];
        QString line = QStringLiteral("\u2022 ") + c.displayName;
        if (!c.holdsEvents())
            line += QStringLiteral(" ") + localized(QStringLiteral("prefPaneCalSourceTasksOnly"),
                                                    QStringLiteral("(tasks only: not synced)"));
        else if (found.leftToVdirsyncer.value(i))
            line += QStringLiteral(" ") +
                    localized(QStringLiteral("prefPaneCalSourceVdirsyncer"),
                              QStringLiteral("(synced by vdirsyncer already: not offered again)"));
        lines << line;
    }
    if (lines.isEmpty())
        lines << localized(QStringLiteral("prefPaneCalSourceNoCalendars"),
                           QStringLiteral("The account has no calendars yet."));
    return lines.join(QLatin1Char('\n'));
}

// OK finds the calendars for the fields as they are; pressed again on the
// same fields it keeps the account.
void PrefSources::accountOK() {
    // Presses that arrive while a find or save is under way are ignored.
    if (connectorIsRunning_) return;
    // An empty port field counts as a port here. When the port is valid, the failure must be the
    // empty server, so the server-name notice is shown; otherwise the port notice is shown. For
    // example, port "70000" with an empty server shows the port notice.
    if (!portFromText(gui_confPort->stringValue()) ||
        gui_confServer->stringValue().trimmed().isEmpty()) {
        setNotice(localized(portFromText(gui_confPort->stringValue())
                                ? QStringLiteral("prefPaneCalSourceFailedServerName")
                                : QStringLiteral("prefPaneCalSourceFailedPort"),
                            QStringLiteral("?")),
                  true);
        return;
    }
    const calsync::Account account = accountFromSheet();
    if (!account.url.isValid() || account.url.host().isEmpty() ||
        (account.url.scheme() != QLatin1String("https") &&
         account.url.scheme() != QLatin1String("http"))) {
        setNotice(
            localized(QStringLiteral("prefPaneCalSourceFailedServerName"), QStringLiteral("?")),
            true);
        return;
    }
    const QString password = gui_confPassword->stringValue();
    // In Add mode the password is always passed, even when it is empty. In Edit mode an empty
    // field passes nullopt, which stands for the stored password.
    const bool passwordTyped = !password.isEmpty() || sheetMode_ == SheetMode::Add;
    connectorIsRunning_ = true;
    // A fresh context replaces the previous one. The callbacks below are tied to it, and dropCheck
    // in them releases it.
    checkContext_ = std::make_unique<QObject>();
    QObject* check = checkContext_.get();
    gui_confOK->setEnabled(false);
    gui_confProgress->setHidden(false);
    gui_confProgress->startAnimation();
    const QString signature = fieldsSignature();
    // A second OK on unchanged fields, after calendars were found for them, keeps the account. Any
    // other OK looks for calendars.
    if (found_ && foundFor_ == signature) {
        setNotice(localized(QStringLiteral("prefPaneCalSourceSaving"),
                            QStringLiteral("Keeping the account\u2026")),
                  false);
        // An empty reason from the save means success. On success the sheet closes and the rows
        // reload with the kept account selected. A non-empty reason stays in the sheet as a
        // warning.
        AccountCenter::shared()->saveAccount(
            account, passwordTyped ? std::optional<QString>(password) : std::nullopt, check,
            [this, id = account.id](const QString& why) {
                dropCheck();
                connectorIsRunning_ = false;
                stopProgress();
                gui_confOK->setEnabled(true);
                if (!why.isEmpty()) return setNotice(why, true);
                setNotice(QString(), false);
                endConfigSheet();
                reloadRows(id);
                // A renamed account's group takes its new title at once.
                AppDelegate* app = AppDelegate::obj();
                if (app && app->calendarSources) app->calendarSources->retitleAccountGroups();
            });
        return;
    }
    setNotice(localized(QStringLiteral("prefPaneCalSourceFinding"),
                        QStringLiteral("Looking for the account's calendars\u2026")),
              false);
    gui_confCalendars->setStringValue(QString());
    // The signature is taken before the search starts. If the fields change while it runs, the
    // calendars found stay tied to the old fields, and the next OK searches again.
    AccountCenter::shared()->findCalendars(
        account.url, account.user, passwordTyped ? std::optional<QString>(password) : std::nullopt,
        account.id, account.trustedCertificateSha256, check,
        [this, signature](const AccountCenter::Found& found) { accountFound(found, signature); });
}

void PrefSources::accountFound(const AccountCenter::Found& found, const QString& forFields) {
    // Clears the running state first, on failure as well as on success, so that OK works again.
    dropCheck();
    connectorIsRunning_ = false;
    stopProgress();
    gui_confOK->setEnabled(true);
    if (!found.discovery.ok) {
        // After a failure, the next OK always searches again rather than keeping the account.
        found_.reset();
        QString why = found.discovery.error;
        const QByteArray& certificate = found.discovery.certificateSha256;
        // Only a TLS failure that came with a certificate hash leads to the fingerprint notice and
        // the trust question. Other failures show the server's error as it is.
        const bool untrusted =
            found.discovery.failure == calsync::DavResponse::Failure::Tls && !certificate.isEmpty();
        if (untrusted)
            why = localized(QStringLiteral("prefPaneCalSourceUntrusted"),
                            QStringLiteral("The server's certificate is not trusted by this "
                                           "system (SHA-256 %1): %2"))
                      .arg(calsync::fingerprintText(certificate), found.discovery.error);
        setNotice(why, true);
        // Asked once per certificate the sheet meets; a certificate agreed to
        // that still fails is not asked about again.
        if (untrusted && certificate != sheetTrust_)
            askTrustInSheet(certificate, found.discovery.error);
        return;
    }
    // Remembers what was found together with the fields it was found for. An OK with the same
    // signature then keeps the account.
    found_ = found;
    foundFor_ = forFields;
    gui_confCalendars->setStringValue(calendarListText(found));
    setNotice(localized(QStringLiteral("prefPaneCalSourceFound"),
                        QStringLiteral("Click OK to keep the account with these calendars.")),
              false);
}

std::unique_ptr<kit::Alert> PrefSources::makeTrustQuestion(const QString& message,
                                                           const QByteArray& sha256,
                                                           const QString& why) {
    // The caller owns the alert. Trust is the first button, so FirstButtonReturn means the user
    // agreed.
    auto alert = std::make_unique<kit::Alert>();
    alert->setMessageText(message);
    alert->setInformativeText(
        localized(QStringLiteral("prefPaneCalSourceTrustInformative"),
                  QStringLiteral("Its SHA-256 fingerprint is\n%1\n(%2)\nTrust it for this account "
                                 "only if it is your server's. Zolt never falls back to an "
                                 "unencrypted connection."))
            .arg(calsync::fingerprintText(sha256), why));
    alert->addButtonWithTitle(
        localized(QStringLiteral("prefPaneCalSourceTrustButton"), QStringLiteral("Trust")));
    alert->addButtonWithTitle(
        localized(QStringLiteral("prefPaneCalSourceConfCancel"), QStringLiteral("Cancel")));
    return alert;
}

// In the sheet: agreed to, the certificate goes with the account kept there,
// and the calendars are looked for again with it.
void PrefSources::askTrustInSheet(const QByteArray& sha256, const QString& why) {
    // Nothing is asked when there is no sheet, or when a trust question is already up.
    kit::Window* sheet = gui_configSheet;
    if (!sheet || trustQuestion_) return;
    trustQuestion_ = makeTrustQuestion(
        localized(QStringLiteral("prefPaneCalSourceTrustQuestion"),
                  QStringLiteral("The server's certificate is not trusted by this system. Trust "
                                 "it for this account?")),
        sha256, why);
    const bool up = trustQuestion_->beginSheetModalForWindow(sheet, [this, sha256](int answer) {
        // The alert is handed to deleteLater rather than destroyed inside its own completion.
        // trustQuestion_ becomes null, so a later question can be asked.
        trustQuestion_.release()->deleteLater();
        // The answer counts only when it is Trust and the account sheet is still attached.
        if (answer != kit::Alert::FirstButtonReturn || !gui_configSheet ||
            !kit::Sheet::sheetParent(gui_configSheet))
            return;
        sheetTrust_ = sha256;
        // found_ was cleared by the failure, so this OK looks for calendars again, this time with
        // the agreed certificate in the account.
        accountOK();
    });
    // If the alert could not be shown, it is dropped at once so that it does not block later
    // questions.
    if (!up) trustQuestion_.reset();
}

bool PrefSources::askTrustForAccount(const QString& accountId, const QByteArray& sha256,
                                     const QString& why) {
    const std::optional<calsync::Account> account = AccountCenter::shared()->account(accountId);
    kit::Window* window = prefView() ? prefView()->window() : nullptr;
    // Returns false for an unknown account, for a pane without a window, while another trust
    // question is up, or when any sheet is attached to the window.
    if (!account || !window || trustQuestion_ || kit::Sheet::attachedSheet(window)) return false;
    // Selects the account's row, so the question is asked with that account shown.
    reloadRows(accountId);
    trustQuestion_ = makeTrustQuestion(
        localized(QStringLiteral("prefPaneCalSourceTrustAccountQuestion"),
                  QStringLiteral("The certificate of the server of \"%1\" is not trusted by this "
                                 "system. Trust it for this account?"))
            .arg(account->description),
        sha256, why);
    const bool up =
        trustQuestion_->beginSheetModalForWindow(window, [this, accountId, sha256](int answer) {
            trustQuestion_.release()->deleteLater();
            if (answer != kit::Alert::FirstButtonReturn) return;
            // The account is read again, because it may have changed or been removed while the
            // question was up.
            std::optional<calsync::Account> trusted = AccountCenter::shared()->account(accountId);
            if (!trusted) return;
            trusted->trustedCertificateSha256 = sha256;
            // Kept with the account, which then syncs.
            AccountCenter::shared()->saveAccount(*trusted, std::nullopt, this,
                                                 [this, accountId](const QString& failed) {
                                                     if (!failed.isEmpty()) showPaneNotice(failed);
                                                     reloadRows(accountId);
                                                 });
        });
    if (!up) trustQuestion_.reset();
    return up;
}

void PrefSources::askToRemoveAccount(const QString& accountId) {
    const std::optional<calsync::Account> account = AccountCenter::shared()->account(accountId);
    kit::Window* window = prefView() ? prefView()->window() : nullptr;
    if (!account || !window) return;
    // Remove is the first button, so only FirstButtonReturn removes the account.
    removeQuestion_ = std::make_unique<kit::Alert>();
    removeQuestion_->setMessageText(localized(QStringLiteral("prefPaneCalSourceRemoveQuestion"),
                                              QStringLiteral("Remove the account \"%1\"?"))
                                        .arg(account->description));
    removeQuestion_->setInformativeText(
        localized(QStringLiteral("prefPaneCalSourceRemoveInformative"),
                  QStringLiteral("Its calendars are taken out of Zolt. Nothing is deleted on "
                                 "the server.")));
    removeQuestion_->addButtonWithTitle(
        localized(QStringLiteral("prefPaneCalSourceRemoveButton"), QStringLiteral("Remove")));
    removeQuestion_->addButtonWithTitle(
        localized(QStringLiteral("prefPaneCalSourceConfCancel"), QStringLiteral("Cancel")));
    removeQuestion_->beginSheetModalForWindow(window, [this, accountId](int answer) {
        removeQuestion_.release()->deleteLater();
        if (answer != kit::Alert::FirstButtonReturn) return;
        QString why;
        QStringList removed;
        // removed receives the IDs of the records taken out. why receives the reason when the
        // removal fails.
        const bool done = AccountCenter::shared()->removeAccount(accountId, &removed, &why);
        // The store tells no one of its own removals: the source list and the
        // pages learn of them as of another program's.
        AppDelegate* app = AppDelegate::obj();
        // Runs only when something was actually removed.
        if (app && app->calendarSources && !removed.isEmpty())
            app->calendarSources->iCalCalendarChanges(
                {calstore::Store::calendarsChangedExternallyNotification,
                 nullptr,
                 {{calstore::Store::insertedRecordsKey, QStringList()},
                  {calstore::Store::updatedRecordsKey, QStringList()},
                  {calstore::Store::deletedRecordsKey, removed}}});
        // A failure without a reason gets the generic text.
        if (!done)
            showPaneNotice(why.isEmpty()
                               ? localized(QStringLiteral("prefPaneCalSourceRemoveFailed"),
                                           QStringLiteral("The account could not be "
                                                          "removed."))
                               : why);
        // Reloads with no account to select, so the selection is cleared.
        reloadRows();
    });
}

// Shows the pane's notice with its icon. Nothing in this file hides them again.
void PrefSources::showPaneNotice(const QString& text) {
    gui_notice->setStringValue(text);
    gui_notice->setHidden(false);
    gui_noticeIcon->setHidden(false);
}

// Drops the cached list, so getConfiguredCalSources reads the sources again.
void PrefSources::reloadRows(const QString& selectAccount) {
    calSources_.reset();
    getConfiguredCalSources();
    gui_sourcesList->reloadData();
    int row = -1;
    // Selects the row whose uid matches; with duplicates the last match wins. An empty
    // selectAccount matches nothing, so the selection is cleared.
    for (int i = 0; calSources_ && i < calSources_->size(); ++i)
        if (!selectAccount.isEmpty() && calSources_->at(i)->uid() == selectAccount) row = i;
    if (row >= 0)
        gui_sourcesList->selectRow(row);
    else
        gui_sourcesList->deselectAll();
    // Runs the selection handler itself, whether or not the table reported a change.
    tableViewSelectionDidChange(gui_sourcesList);
}
