/*
 * Writes test store folders and builds iCalendar text for them. The chained adders write through
 * mustWrite, which resolves the path under root_ via write and writeFile and records a non-fatal
 * test failure naming the path when writing fails, so the rest of a chain still runs. add writes
 * the title and colour files, then the JSON attributes that attributesOf derives. eventFile wraps
 * the single VEVENT from vevent in the VCALENDAR of calendarText.
 */
#include "support/StoreBuilder.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace testsupport {

QString StoreBuilder::file(const QString& relative) const {
    return QDir(root_).filePath(relative);
}

QJsonObject StoreBuilder::attributesOf(const StoreCalendar& calendar) {
    // An empty type becomes "local" and items is "tasks" or "events"; a default StoreCalendar
    // gives {"type": "local", "items": "events"}.
    QJsonObject attributes{
        {QStringLiteral("type"), calendar.type.isEmpty() ? QStringLiteral("local") : calendar.type},
        {QStringLiteral("items"),
         calendar.tasks ? QStringLiteral("tasks") : QStringLiteral("events")}};
    // order -1 or an empty group leaves that key out of the object altogether.
    if (calendar.order >= 0) attributes.insert(QStringLiteral("order"), calendar.order);
    if (!calendar.group.isEmpty()) attributes.insert(QStringLiteral("group"), calendar.group);
    return attributes;
}

const StoreBuilder& StoreBuilder::add(const StoreCalendar& calendar) const {
    addCalendar(calendar.folder, calendar.title, calendar.color);
    return setAttributes(calendar.folder, attributesOf(calendar));
}

const StoreBuilder& StoreBuilder::addCalendar(const QString& folder, const QString& title,
                                              const QString& color) const {
    // An empty title or colour writes no file at all rather than an empty one.
    if (!title.isEmpty()) mustWrite(folder, QStringLiteral("displayname"), title.toUtf8());
    if (!color.isEmpty()) mustWrite(folder, QStringLiteral("color"), color.toUtf8());
    return *this;
}

const StoreBuilder& StoreBuilder::setAttributes(const QString& folder,
                                                const QJsonObject& attributes) const {
    // QJsonDocument::toJson defaults to indented output.
    return setAttributes(folder, QJsonDocument(attributes).toJson());
}

const StoreBuilder& StoreBuilder::setAttributes(const QString& folder,
                                                const QByteArray& json) const {
    mustWrite(folder, QStringLiteral("zolt-calendar.json"), json);
    return *this;
}

const StoreBuilder& StoreBuilder::addEvent(const QString& folder, const QString& name,
                                           const QByteArray& text) const {
    mustWrite(folder, name + QStringLiteral(".ics"), text);
    return *this;
}

void StoreBuilder::mustWrite(const QString& folder, const QString& name,
                             const QByteArray& data) const {
    // ADD_FAILURE marks the test failed but returns, so the caller carries on.
    if (!write(folder, name, data))
        ADD_FAILURE() << "could not write " << file(folder + QLatin1Char('/') + name).toStdString();
}

bool StoreBuilder::write(const QString& folder, const QString& name, const QByteArray& data) const {
    return write(folder + QLatin1Char('/') + name, data);
}

bool StoreBuilder::write(const QString& relative, const QByteArray& data) const {
    return writeFile(file(relative), data);
}

QByteArray calendarText(const QStringList& lines) {
    QStringList all{QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0"),
                    QStringLiteral("PRODID:-//Zolt//Tests//EN")};
    all << lines << QStringLiteral("END:VCALENDAR");
    // The trailing CRLF terminates END:VCALENDAR too, so every line, the last included, ends in
    // CRLF.
    return (all.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

QStringList vevent(const QString& uid, const QStringList& properties) {
    // DTSTAMP is fixed so the same arguments always give the same bytes.
    QStringList lines{QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:") + uid,
                      QStringLiteral("DTSTAMP:20240101T000000Z")};
    lines << properties << QStringLiteral("END:VEVENT");
    return lines;
}

QByteArray eventFile(const QString& uid, const QStringList& properties) {
    return calendarText(vevent(uid, properties));
}

}  // namespace testsupport
