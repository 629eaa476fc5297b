#pragma once

// Test stores as the store keeps them on disk: one folder per calendar holding
// its title ("displayname"), its colour ("color"), its attributes
// ("zolt-calendar.json") and one .ics file per event; and the iCalendar texts
// that go into those files.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace testsupport {

// A calendar folder of a test store.
struct StoreCalendar {
    QString folder;
    QString title;                           // none written when empty
    QString type = QStringLiteral("local");  // "local" when empty
    bool tasks = false;                      // holds tasks instead of events
    int order = -1;                          // none written when negative
    QString group = {};  // the account group; the store's default one for the type when empty
    QString color = QStringLiteral("#3366CC");  // none written when empty
};

// Writes the files of a store folder; sub-folders are made as needed. A file
// the chained calls cannot write fails the test.
class StoreBuilder {
public:
    explicit StoreBuilder(const QString& root) : root_(root) {}

    QString path() const { return root_; }
    QString file(const QString& relative) const;

    // A calendar folder with its title and colour, and its attributes: the kind
    // (type and items) and the order and group where given.
    const StoreBuilder& add(const StoreCalendar& calendar) const;
    // A calendar folder with only a title and a colour, either left out when empty.
    const StoreBuilder& addCalendar(const QString& folder, const QString& title,
                                    const QString& color = QString()) const;
    // The calendar's attributes, as the store writes them (indented JSON) ...
    const StoreBuilder& setAttributes(const QString& folder, const QJsonObject& attributes) const;
    // ... or as written by hand.
    const StoreBuilder& setAttributes(const QString& folder, const QByteArray& json) const;
    // "<name>.ics" of the folder with the given text.
    const StoreBuilder& addEvent(const QString& folder, const QString& name,
                                 const QByteArray& text) const;
    // Any file of the folder; false when it could not be written.
    bool write(const QString& folder, const QString& name, const QByteArray& data) const;
    // Any file of the store, its name relative to the store's folder.
    bool write(const QString& relative, const QByteArray& data) const;

    static QJsonObject attributesOf(const StoreCalendar& calendar);

private:
    void mustWrite(const QString& folder, const QString& name, const QByteArray& data) const;

    QString root_;
};

// A VCALENDAR around the given lines (VEVENTs, VTIMEZONEs ...), with CRLF line ends.
QByteArray calendarText(const QStringList& lines);
// One VEVENT with the given UID and property lines.
QStringList vevent(const QString& uid, const QStringList& properties);
// A VCALENDAR holding one VEVENT.
QByteArray eventFile(const QString& uid, const QStringList& properties);

}  // namespace testsupport
