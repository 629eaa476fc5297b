#pragma once

// What the event editor's tests share: a temporary store with the model read
// from it (the loader tests' fixture), English texts, instant animations, and
// editors made through the registry that are dropped again after each test.

#include "data/PrefGroups.h"
#include "data/PrefKeys.h"
#include "data/WritersTestSupport.h"
#include "data/YearViewEventLoaderTestSupport.h"
#include "events/EventConfigController.h"
#include "platform/foundation/Defaults.h"
#include "platform/kit/Animation.h"
#include "support/TestTimes.h"

#include <QCoreApplication>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace editortest {

using testtimes::berlinAt;

class EventConfigControllerFixture : public loadertest::LoaderFixture {
protected:
    void SetUp() override {
        LoaderFixture::SetUp();
        kit::Animation::setInstantForTesting(true);
        foundation::Defaults::standard().setObject(QStringLiteral("AppleLanguages"),
                                                   QVariantList{QStringLiteral("en")});
        // Dates month first, as the texts the tests compare are written.
        QVariantMap general =
            foundation::Defaults::standard().dictionaryForKey(PrefGroups::general);
        general.insert(GeneralPrefs::useUSDateFormat.name(), true);
        foundation::Defaults::standard().setObject(PrefGroups::general, general);
    }
    void TearDown() override {
        for (const QString& uid : made) {
            if (EventConfigController* editor =
                    EventConfigController::registeredControllerForUID(uid)) {
                editor->eventWasSaved();  // nothing of the store is undone here
                editor->closeWindow();
                delete editor;
            }
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        kit::Animation::setInstantForTesting(false);
        LoaderFixture::TearDown();
    }
    // An event in memory, not in the store.
    calstore::EventPtr memoryEvent(const QString& title = QStringLiteral("Meeting")) {
        auto event = calstore::Event::event();
        event->setTitle(title);
        event->setStartDate(berlinAt(2011, 6, 13, 9, 5));
        event->setEndDate(berlinAt(2011, 6, 13, 10, 0));
        return event;
    }
    EventConfigController* editorFor(const calstore::EventPtr& event) {
        EventConfigController* editor = EventConfigController::controllerForEvent(event);
        if (editor) made << editor->eventUID();
        return editor;
    }
    calstore::EventPtr stored(const QString& uid) const {
        const auto events = eventsWithUID(uid);
        return events.isEmpty() ? nullptr : events.first();
    }
    QStringList made;
};

}  // namespace editortest
