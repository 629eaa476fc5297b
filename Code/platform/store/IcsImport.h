#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

namespace calstore {

class Store;
namespace detail {
struct Series;
}

// One event of a file to import: the VEVENTs of one UID (a series with its
// changed occurrences, or changed occurrences alone) as the file of its own it
// becomes in a calendar, with the VTIMEZONEs they use and every line of theirs
// kept as it was.
struct ImportEvent {
    QString file;  // the file it came from, as given
    QString uid;
    bool uidMade = false;  // the file gave none: derived from the event's content
    QString title;
    QDateTime start;  // for showing; invalid when it cannot be told
    bool allDay = false;
    int sequence = 0;
    bool cancellation = false;   // the file is an organiser's cancellation (METHOD:CANCEL)
    bool overridesOnly = false;  // only changed occurrences (RECURRENCE-ID), no series
    QByteArray text;             // the calendar file as it is written
    QString problem;             // why it cannot be imported, in words after its title
    // The event as the store reads `text`, from the check of the file, so that
    // the import need not read it again; none for a cancellation or a problem.
    std::shared_ptr<const detail::Series> series;
};

// What one file to import holds.
struct ImportFile {
    QString path;
    // Why none of it can be imported, in words that follow the file's name ("is
    // not an iCalendar file"); empty when events can be.
    QString problem;
    // What is broken in a file whose other events can be imported (a cut-off
    // end, a broken line outside the events), in words that follow the file's name.
    QStringList damage;
    // What the user should know of what is imported (a time zone named but
    // not defined, whose definition the system gave), in words that follow
    // the file's name.
    QStringList notes;
    QList<ImportEvent> events;

    int goodEvents() const;
    // Whether only some of it can be imported: the user is asked before.
    bool partlyBroken() const;
    // The reasons why each event (or part) that cannot be imported is not,
    // each naming the file: "FILE: "TITLE" has …".
    QStringList reasons() const;
    // The notes, each naming the file.
    QStringList notesNamingFile() const;
};

// What an event whose UID is in the calendar already does.
enum class OnDuplicate : int {
    Skip = 0,     // it stays as it is (so importing a file again adds nothing)
    Replace = 1,  // the imported one takes its place, in its file
    NewUid = 2,   // the imported one comes in beside it under a new UID
};

// What an organiser's cancellation does to the event it names.
enum class OnCancel : int {
    MarkCancelled = 0,  // STATUS:CANCELLED
    Remove = 1,
};

// What an import did. Nothing at all is written when it failed or was cancelled.
struct ImportResult {
    int imported = 0;         // new in the calendar
    int updated = 0;          // a newer version (higher SEQUENCE) or a changed occurrence merged in
    int replaced = 0;         // in place of one with the same UID (OnDuplicate::Replace)
    int alreadyThere = 0;     // their UID was there, left as it was
    int cancelled = 0;        // marked cancelled or removed by a cancellation
    QStringList notImported;  // each with the file and the reason
    // The UIDs of the series made, changed and removed, for the views.
    QStringList insertedUids, changedUids, deletedUids;
    bool wasCancelled = false;
    QString error;  // why nothing was written; empty on success

    bool succeeded() const { return error.isEmpty() && !wasCancelled; }
};

// Reads .ics files for an import: checks them (regular files, iCalendar,
// UTF-8, complete, within the size, line length, nesting and count a calendar
// file may have, the zones they name
// defined by them or known to the system) and splits them into the events they hold.
// Store::importEvents writes them.
class IcsImport final {
public:
    // Larger files and files with more events are refused whole.
    static constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;
    static constexpr int kMaxEvents = 50000;

    // Reads the file; `cancel`, when set meanwhile, stops it (the answer is then
    // incomplete and must not be imported).
    static ImportFile readFile(const QString& path, const std::atomic<bool>* cancel = nullptr);
    // The same for text in hand; `path` names it in the messages.
    static ImportFile readText(const QByteArray& text, const QString& path,
                               const std::atomic<bool>* cancel = nullptr);
    // Text of a file as a message shows it: its first line, cut to a line's
    // length (an ellipsis tells it was cut).
    static QString shortened(const QString& text);
    // An event's title as a message quotes it, shortened; "An untitled
    // event" without one.
    static QString quotedTitle(const QString& title);
    // The importable events of the files, in file order.
    static QList<ImportEvent> importable(const QList<ImportFile>& files);
    // How many of them have a UID the calendar holds already.
    static int alreadyIn(const Store& store, const QString& calendarUid,
                         const QList<ImportEvent>& events);
    // An event's text with every VEVENT under `uid` (a series with its changed
    // occurrences stays one series); every other line as it was.
    static QByteArray withUid(const QByteArray& text, const QString& uid);

private:
    // readText of a text whose lines were measured as it was read.
    static ImportFile readMeasured(const QByteArray& text, const QString& path,
                                   const std::atomic<bool>* cancel);
};

}  // namespace calstore
