#pragma once

#include "data/AccountCenter.h"
#include "data/MyStoreGroup.h"
#include "platform/kit/TableView.h"
#include "prefs/CalDAVConf.h"
#include "prefs/LxPrefPaneProtocol.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CalSourceInfoView;
namespace kit {
class Alert;
class Button;
class ImageView;
class PopUpButton;
class ProgressIndicator;
class ScrollView;
class TextField;
class Window;
}  // namespace kit

// The "Sources" pane: the local calendars, every account of the calendar
// store with a server, every calendar account Zolt syncs and every published
// calendar it is subscribed to, one row each, and the selected source's kind,
// owner, server and calendar home or address (with an account's sync state,
// or a subscription's last refresh and any error with its reason) in an
// information area. The add button opens the account sheet for a new account,
// which finds the account's calendars from server and user and keeps the
// account; edit and remove work on Zolt's own accounts and on subscriptions
// (through the subscription's own settings sheet and removal question; other
// sources only get a notice). The sheet can also just check a
// server without keeping anything. The one pane whose window grows, and only
// downwards. Main thread only.
class PrefSources final : public LxPrefPaneProtocol,
                          public kit::TableViewDataSource,
                          public kit::TableViewDelegate {
    Q_OBJECT
public:
    using GroupSource = std::function<std::optional<QList<MyStoreGroupPtr>>()>;

    PrefSources();
    ~PrefSources() override;
    static std::vector<std::shared_ptr<LxPrefPaneProtocol>> preferencePanes();
    // Where the account rows come from (the store's groups unless set).
    static void setGroupSourceForTesting(GroupSource source);

    void activated() override;

    void addSource(QObject* sender);
    void removeSource(QObject* sender);
    void editSource(QObject* sender);

    // The kind of a row: image name, localised kind text and image.
    static QString imgFileNameForGroup(const MyStoreGroupPtr& group);
    static QString typeStringForGroup(const MyStoreGroupPtr& group);
    static QImage imageForGroup(const MyStoreGroupPtr& group);
    static QString serverForGroup(const MyStoreGroupPtr& group);
    static QString configNoticeForLocal(bool local);

    // The account sheet: a server check only, or a new or changed account.
    enum class SheetMode { Check, Add, Edit };
    SheetMode sheetMode() const { return sheetMode_; }
    void openConfigSheetForNewSource();
    void openAccountSheet(const std::optional<calsync::Account>& account);
    // The account sheet for an account whose password the server refused.
    void askPasswordForAccount(const QString& accountId, const QString& why);
    // The question whether to trust a certificate the system does not trust
    // for an account whose sync met it; answers whether the question is up
    // (not while the window has a sheet up already).
    bool askTrustForAccount(const QString& accountId, const QByteArray& sha256, const QString& why);
    // The trust question's alert while it is up (the sheet's or the pane's).
    kit::Alert* trustQuestion() const { return trustQuestion_.get(); }
    // The account a row shows (empty: none of Zolt's accounts).
    QString accountOfRow(int row) const;
    // The subscription a row shows, by its ID (empty: none).
    QString subscriptionOfRow(int row) const;
    // The sheet's account as its fields say (ID and trust of the one edited).
    calsync::Account accountFromSheet();
    // The calendars found, one line each, tasks-only and vdirsyncer's marked.
    static QString calendarListText(const AccountCenter::Found& found);
    // The remove question's alert while it is up.
    kit::Alert* removeQuestion() const { return removeQuestion_.get(); }
    Q_INVOKABLE void controlTextDidChange(QObject* sender);
    void sslToggled(QObject* sender);
    void confOK(QObject* sender);
    void confCancel(QObject* sender);
    bool validateConfig();
    // The sheet's configuration. Only an empty port field stands for the
    // scheme's port (80 or 443, written into the field); a text that is no
    // port (see portFromText) gives 0 and stays as typed.
    CalDAVConf currentConfig();
    // The port a field's text names: 0 for an empty text, nullopt for a text
    // that is not a whole number from 1 to 65535.
    static std::optional<int> portFromText(const QString& text);
    void connectionValidationCompleted(const QString& message);
    bool connectorIsRunning() const { return connectorIsRunning_; }
    const std::optional<QList<MyStoreGroupPtr>>& calSources() const { return calSources_; }

    // kit::TableViewDataSource / kit::TableViewDelegate
    int numberOfRowsInTableView(kit::TableView* table) override;
    QVariant tableViewObjectValueForTableColumnRow(kit::TableView* table, kit::TableColumn* column,
                                                   int row) override;
    bool tableViewShouldEditTableColumnRow(kit::TableView*, kit::TableColumn*, int) override {
        return false;
    }
    void tableViewSelectionDidChange(kit::TableView* table) override;

    QPointer<kit::ScrollView> gui_sourcesScrollView;
    QPointer<kit::TableView> gui_sourcesList;
    QPointer<kit::Button> gui_addSource, gui_removeSource, gui_editSource, gui_checkServer;
    QPointer<kit::TextField> gui_notice;
    QPointer<kit::ImageView> gui_noticeIcon;
    QPointer<CalSourceInfoView> gui_infoView;
    QPointer<kit::ImageView> gui_sourceIcon;
    QPointer<kit::TextField> gui_typeLabel, gui_userLabel, gui_serverLabel, gui_urlLabel;
    QPointer<kit::TextField> gui_typeStr, gui_userStr, gui_serverStr, gui_urlStr;
    QPointer<kit::TextField> gui_configuredLabel;

    QPointer<kit::Window> gui_configSheet;
    QPointer<kit::TextField> gui_confDescription, gui_confServer, gui_confPath, gui_confPort,
        gui_confUser, gui_confPassword;
    QPointer<kit::Button> gui_confActive, gui_confSSL;
    QPointer<kit::PopUpButton> gui_confUpdate;
    QPointer<kit::ProgressIndicator> gui_confProgress;
    QPointer<kit::ImageView> gui_confWarningIcon;
    QPointer<kit::TextField> gui_confNotice;
    QPointer<kit::Button> gui_confCancel, gui_confOK;
    QPointer<kit::TextField> gui_confCalendars, gui_confIntro;

protected:
    kit::View* makePaneView() override;
    void fillControls() override;
    void writeBack() override;

private:
    void notSupported(kit::Button* button);
    void getConfiguredCalSources();
    void makeConfigSheet();
    void showConfigSheet();
    void endConfigSheet();
    void stopProgress();
    void showFailure(const QString& key);
    void dropCheck();
    void setNotice(const QString& text, bool warning);
    void accountOK();
    void accountFound(const AccountCenter::Found& found, const QString& forFields);
    QString fieldsSignature();
    void askToRemoveAccount(const QString& accountId);
    void askTrustInSheet(const QByteArray& sha256, const QString& why);
    std::unique_ptr<kit::Alert> makeTrustQuestion(const QString& message, const QByteArray& sha256,
                                                  const QString& why);
    void reloadRows(const QString& selectAccount = QString());
    void showPaneNotice(const QString& text);

    bool gotEditNotSupportedMessage = false;
    bool connectorIsRunning_ = false;
    std::optional<QList<MyStoreGroupPtr>> calSources_;
    std::optional<CalDAVConf> activeConf;
    // Stands for the check under way: a probe answer for an older check finds
    // it gone and is dropped.
    std::unique_ptr<QObject> checkContext_;
    SheetMode sheetMode_ = SheetMode::Check;
    QString editedAccount_;
    // The calendars found for the sheet's fields as they were then.
    std::optional<AccountCenter::Found> found_;
    QString foundFor_;
    std::unique_ptr<kit::Alert> removeQuestion_;
    std::unique_ptr<kit::Alert> trustQuestion_;
    // The certificate the user agreed to in the sheet, for the account kept there.
    QByteArray sheetTrust_;
    QObject* statusObserverOwner_ = nullptr;
    // The IDs of the rows that stand for subscriptions.
    QSet<QString> subscriptionRows_;
};
