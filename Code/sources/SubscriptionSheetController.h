#pragma once

#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/ColorWell.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/ProgressIndicator.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "platform/kit/WindowController.h"
#include "platform/sync/Subscription.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace calsync {
class SubscriptionScheduler;
}

// Published calendars from the window: the sheet that subscribes to one by its
// address (it fetches the address off the main thread and shows the
// calendar's name, colour and number of events before anything is kept, and
// asks for the refresh interval and whether the calendar's alarms remind),
// the same sheet for a subscription's settings later, the question before one
// is removed, and a refresh on demand. There is one controller
// (sharedWinController). Main thread only.
class SubscriptionSheetController final : public kit::WindowController {
    Q_OBJECT

public:
    // The interval that stands for refreshing only on demand, as for accounts.
    static constexpr int kManualMinutes = 65000;

    static SubscriptionSheetController* sharedWinController();
    // Drops the controller; the next sharedWinController makes a new one (tests).
    static void resetSharedWinController();

    // The window's scheduled refreshes, which also run those asked for here
    // (set by the application while they run; without it a refresh asked for
    // runs on a thread of its own).
    static void setScheduler(calsync::SubscriptionScheduler* scheduler);

    // Posted on the main thread when a subscription may have changed: a
    // refresh started or ended, its settings were kept, one was added or
    // removed. Rows that show subscriptions read them again.
    static inline const QString subscriptionsChangedNotification =
        QStringLiteral("Subscriptions Changed");

    // The subscriptions of the store the window shows, as the list holds them now.
    static QList<calsync::Subscription> subscriptionsOfStore();
    // The subscription whose store calendar has the UID, as the list holds it now.
    static std::optional<calsync::Subscription> subscriptionOfCalendar(const QString& calendarUid);
    // Its last refresh and how it went, in words, with the reason of a failure
    // (refreshing while a refresh of it runs).
    static QString statusText(const calsync::Subscription& subscription);
    // Refreshes it now (unless a refresh of it is under way).
    static void refreshNow(const QString& id);
    // Whether the calendar's alarms remind: kept in the subscription (its
    // events are written with their alarms) and in the calendar's settings.
    // The calendar is fetched whole again to take in or leave out its alarms.
    static bool setAlarms(const QString& id, bool on, QString* why);

    SubscriptionSheetController();
    ~SubscriptionSheetController() override;

    // "Subscribe to Calendar…": the sheet on the window for a new address.
    void subscribeOnWindow(kit::Window* host);
    // The sheet for the subscription's interval and alarms, with how its
    // last refresh went.
    void editOnWindow(const QString& id, kit::Window* host);
    // Asks on the window, then takes the calendar out of the store and the
    // subscription out of the list (subscriptionsChangedNotification tells
    // when it is done).
    void askToRemoveOnWindow(const QString& id, kit::Window* host);

    Q_INVOKABLE void okPressed(QObject* sender = nullptr);
    Q_INVOKABLE void cancelPressed(QObject* sender = nullptr);
    // The address was edited: what was fetched for the old one no longer holds.
    Q_INVOKABLE void controlTextDidChange(QObject* sender = nullptr);

    // -- The sheet and its controls, exposed for tests.
    bool isSheetUp() const;
    bool isBusy() const { return busy_; }
    kit::TextField* addressField() const { return gui_address; }
    kit::TextField* nameLabel() const { return gui_name; }
    kit::ColorWell* colorWell() const { return gui_color; }
    kit::TextField* countLabel() const { return gui_count; }
    kit::TextField* noticeLabel() const { return gui_notice; }
    kit::PopUpButton* intervalPopUp() const { return gui_interval; }
    kit::Button* alarmsBox() const { return gui_alarms; }
    kit::Button* okButton() const { return gui_ok; }
    kit::Button* cancelButton() const { return gui_cancel; }
    // The question before a removal while it is up; none otherwise.
    kit::Alert* removeQuestion() const { return removeQuestion_.get(); }

protected:
    kit::Window* loadWindow() override;

private:
    struct Preview {
        QString address;  // as typed, when it was fetched
        QUrl url;
        QString name;
        QString color;
        int events = 0;
    };
    void openSheet(kit::Window* host);
    void fetch(const QString& typed);
    void showPreview(const Preview& preview);
    void subscribe();
    void saveSettings();
    void setNotice(const QString& text, bool failure);
    void setWorking(bool working);
    int chosenInterval() const;
    // Says in the window why the subscription could not be removed.
    void showRemoveFailure(kit::Window* window, const QString& name, const QString& why);

    QPointer<kit::Window> host_;
    QPointer<kit::Window> gui_theSheet;
    QPointer<kit::TextField> gui_headline;
    QPointer<kit::TextField> gui_address;
    QPointer<kit::TextField> gui_name;
    QPointer<kit::ColorWell> gui_color;
    QPointer<kit::TextField> gui_count;
    QPointer<kit::PopUpButton> gui_interval;
    QPointer<kit::Button> gui_alarms;
    QPointer<kit::TextField> gui_notice;
    QPointer<kit::ProgressIndicator> gui_progress;
    QPointer<kit::Button> gui_ok;
    QPointer<kit::Button> gui_cancel;
    std::unique_ptr<kit::Alert> removeQuestion_;
    std::optional<Preview> preview_;
    QString editedId_;  // the subscription whose settings the sheet shows
    // Each fetch's number: an answer for an address no longer in the field is
    // left alone.
    int fetchNumber_ = 0;
    bool busy_ = false;
};
