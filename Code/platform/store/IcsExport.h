#pragma once

#include "platform/store/Event.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace calstore {

class Store;

// Writes events out as one .ics file: one VCALENDAR with our PRODID and
// VERSION:2.0, each time zone definition the events use once, then each
// event series exactly as its file holds it (every line kept), with CRLF line
// ends and lines folded at 75 octets.
class IcsExport final {
public:
    // The event series of the calendars (by UID), in the calendars' order.
    // Answers false with the reason when a file cannot be read.
    static bool calendarsText(const Store& store, const QStringList& calendarUids, QByteArray* text,
                              QString* error = nullptr);
    // The series the events (occurrences) belong to, each once.
    static bool eventsText(const Store& store, const QList<EventPtr>& events, QByteArray* text,
                           QString* error = nullptr);
    // The text of these series files as one file.
    static bool filesText(const QStringList& paths, QByteArray* text, QString* error = nullptr);
    // How many events (series) the text holds.
    static int eventCount(const QByteArray& text);
    // Writes an export's text to `path` atomically; refused, with the reason,
    // where the file would land in the store (a calendar folder, or an
    // event's file through a link): an export is never one of its files.
    static bool writeFile(const Store& store, const QString& path, const QByteArray& text,
                          QString* error = nullptr);
};

}  // namespace calstore
