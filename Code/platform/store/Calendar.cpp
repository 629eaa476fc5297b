/*
 * Implements the store's calendar copy: a new calendar gets a fresh upper-case UUID, read-only
 * status is decided from type and folder, titles are cleaned, and the managed object is found by
 * an ID built from the uid.
 */
#include "platform/store/Calendar.h"

#include "platform/store/ManagedObjectContext.h"

#include <QUuid>

namespace calstore {

std::shared_ptr<Calendar> Calendar::calendar() {
    auto c = std::make_shared<Calendar>();
    c->setUid(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    return c;
}

bool Calendar::isReadOnly() const {
    return !folderWritable_ || type_ == CalendarTypeSubscription || type_ == CalendarTypeBirthday;
}

ManagedObjectID Calendar::managedObjectID() const {
    if (uid_.isEmpty()) return {};
    // The uid fills both identifier fields; a calendar without a uid yields an empty ID.
    return ManagedObjectID{ManagedObjectID::Entity::Calendar, uid_, uid_, {}};
}

ManagedObjectPtr Calendar::findManagedObject(
    const std::shared_ptr<ManagedObjectContext>& context) const {
    return context ? context->objectWithID(managedObjectID()) : nullptr;
}

void Calendar::setTitle(const QString& title) {
    QString line = title;
    for (QChar& c : line)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QLatin1Char(' ');
    title_ = line.trimmed();
}

}  // namespace calstore
