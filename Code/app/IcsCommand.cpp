/*
 * Implements --import and --export on the calendar store at its default root, with no window. Both
 * resolve calendar names with calendarNamed, which prefers a folder name over a title and refuses
 * ambiguous titles; import falls back to defaultCalendar when no name is given. Import reads every
 * file first, imports all importable events in one store call, then prints the reasons, notes and
 * a summary. Export builds the whole text before writing it to a file or to standard output. Usage
 * errors exit 2, other failures 1.
 */
#include "app/IcsCommand.h"

#include "platform/store/IcsExport.h"
#include "platform/store/IcsImport.h"
#include "platform/store/Store.h"

#include <cstdio>

namespace {

// How many of a damaged file's good events the summary names.
constexpr int kNamedEvents = 5;

// Local encoding, flushed at once, as the other commands print.
void print(FILE* to, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}

// Returns nothing, unlike the shared helper; each caller returns 2 itself.
void usage(const QString& text) {
    print(stderr, QStringLiteral("zolt: %1\nTry 'zolt --help'.\n").arg(text));
}

// The calendar a name given on the command line means: its title, else its
// folder's name. Answers none with the reason.
calstore::CalendarPtr calendarNamed(const calstore::Store& store, const QString& name,
                                    QString* why) {
    // A folder-name match returns at once, even after an earlier title match; titles are only
    // collected. E.g. two calendars titled "Work" with no folder of that name give the
    // several-calendars reason, but naming either one's folder finds it.
    QList<calstore::CalendarPtr> byTitle;
    for (const auto& c : store.calendars()) {
        if (c->uid() == name) return c;
        if (c->title() == name) byTitle << c;
    }
    if (byTitle.size() == 1) return byTitle.first();
    *why = byTitle.isEmpty()
               ? QStringLiteral("there is no calendar \"%1\" (a calendar's title or folder name)")
                     .arg(name)
               : QStringLiteral("several calendars are titled \"%1\"; name one by its folder")
                     .arg(name);
    return nullptr;
}

// Takes imported events only if the calendar holds events rather than tasks and is writable.
bool takesEvents(const calstore::Calendar& c) {
    return !c.holdsTasks() && !c.isReadOnly();
}

// The calendar new events go to: the first writable calendar of events, local ones first.
calstore::CalendarPtr defaultCalendar(const calstore::Store& store) {
    // Two passes, so a writable local event calendar wins even when a server calendar comes
    // earlier in the list.
    const auto all = store.calendars();
    for (const auto& c : all)
        if (takesEvents(*c) && c->type() == calstore::CalendarTypeLocal) return c;
    for (const auto& c : all)
        if (takesEvents(*c)) return c;
    return nullptr;
}

}  // namespace

int IcsCommand::importFiles(const QStringList& files, const QString& calendarName,
                            const QString& onDuplicate) {
    if (files.isEmpty()) {
        usage(QStringLiteral("--import needs the .ics files to import"));
        return 2;
    }
    // Empty or "skip" keeps Skip; any word other than the three is a usage error, caught before
    // the store is opened.
    calstore::OnDuplicate choice = calstore::OnDuplicate::Skip;
    if (onDuplicate == QStringLiteral("replace"))
        choice = calstore::OnDuplicate::Replace;
    else if (onDuplicate == QStringLiteral("new"))
        choice = calstore::OnDuplicate::NewUid;
    else if (!onDuplicate.isEmpty() && onDuplicate != QStringLiteral("skip")) {
        usage(
            QStringLiteral("--on-duplicate takes skip, replace or new, not '%1'").arg(onDuplicate));
        return 2;
    }
    const auto store = calstore::Store::openAt(calstore::Store::defaultRootPath());
    QString why;
    calstore::CalendarPtr target;
    if (!calendarName.isEmpty()) {
        target = calendarNamed(*store, calendarName, &why);
        if (!target) {
            usage(why);
            return 2;
        }
    } else {
        target = defaultCalendar(*store);
        if (!target) {
            print(stderr, QStringLiteral("zolt: there is no calendar to import into; make one "
                                         "in the window or name one with --calendar\n"));
            return 1;
        }
    }

    // Every file is read before anything is imported, and each file's reasons are collected in
    // order so they print ahead of the import's own.
    QList<calstore::ImportFile> read;
    QStringList reasons;
    for (const QString& path : files) {
        read << calstore::IcsImport::readFile(path);
        reasons << read.last().reasons();
    }
    // One import call for all files' importable events; a failing call imports nothing.
    const auto result = store->importEvents(target->uid(), calstore::IcsImport::importable(read),
                                            choice, calstore::OnCancel::MarkCancelled);
    reasons << result.notImported;
    for (const QString& reason : reasons) print(stderr, QStringLiteral("zolt: %1\n").arg(reason));
    for (const auto& f : read)
        for (const QString& note : f.notesNamingFile())
            print(stderr, QStringLiteral("zolt: note: %1\n").arg(note));
    if (!result.succeeded()) {
        print(stderr, QStringLiteral("zolt: %1 Nothing was imported.\n").arg(result.error));
        return 1;
    }
    // Counted per file: events read minus good ones, plus one for a file with a problem or damage.
    // E.g. a damaged file with 4 events, 3 of them good, counts 2.
    int notImported = 0;
    for (const auto& f : read) {
        notImported += int(f.events.size()) - f.goodEvents();
        if (!f.problem.isEmpty() || !f.damage.isEmpty()) ++notImported;
    }
    print(stdout, QStringLiteral("Imported into \"%1\": %2 new, %3 updated, %4 replaced, %5 "
                                 "already there, %6 cancelled, %7 not imported\n")
                      .arg(target->title())
                      .arg(result.imported)
                      .arg(result.updated)
                      .arg(result.replaced)
                      .arg(result.alreadyThere)
                      .arg(result.cancelled)
                      .arg(notImported));
    // A damaged file gave only its good events: which ones, as the window's
    // sheet shows them before it asks.
    for (const auto& f : read) {
        // Only partly broken files with at least one good event are listed.
        if (!f.partlyBroken() || f.goodEvents() == 0) continue;
        QStringList titles;
        for (const auto& e : f.events)
            if (e.problem.isEmpty()) titles << calstore::IcsImport::quotedTitle(e.title);
        // At most five titles are named: with 8 good events, the first five are followed by "and 3
        // more".
        if (const qsizetype more = titles.size() - kNamedEvents; more > 0) {
            titles.resize(kNamedEvents);
            titles << QStringLiteral("and %1 more").arg(more);
        }
        print(stdout, QStringLiteral("Of %1, which is damaged (see above), only its %2 good "
                                     "events were taken: %3\n")
                          .arg(f.path)
                          .arg(f.goodEvents())
                          .arg(titles.join(QStringLiteral(", "))));
    }
    // Exit 1 whenever any file reason or not-imported reason was printed, even though the rest
    // went in.
    return reasons.isEmpty() ? 0 : 1;
}

int IcsCommand::exportCalendars(const QStringList& names, const QString& file) {
    if (names.isEmpty() || file.isEmpty()) {
        usage(
            QStringLiteral("--export needs the calendars to export and the file to write "
                           "(- for standard output)"));
        return 2;
    }
    const auto store = calstore::Store::openAt(calstore::Store::defaultRootPath());
    QStringList uids;
    // The first name that does not resolve stops with exit 2, before anything is written.
    for (const QString& name : names) {
        QString why;
        const auto calendar = calendarNamed(*store, name, &why);
        if (!calendar) {
            usage(why);
            return 2;
        }
        uids << calendar->uid();
    }
    QByteArray text;
    QString error;
    if (!calstore::IcsExport::calendarsText(*store, uids, &text, &error)) {
        print(stderr, QStringLiteral("zolt: could not export: %1\n").arg(error));
        return 1;
    }
    // For standard output the text is written raw and no summary follows, so the output holds only
    // the calendar text.
    if (file == QStringLiteral("-")) {
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fflush(stdout);
        return 0;
    }
    if (!calstore::IcsExport::writeFile(*store, file, text, &error)) {
        print(stderr, QStringLiteral("zolt: could not write %1: %2\n").arg(file, error));
        return 1;
    }
    // The event count is taken from the text just written, not from the store.
    print(stdout, QStringLiteral("Exported %1 events to %2\n")
                      .arg(calstore::IcsExport::eventCount(text))
                      .arg(file));
    return 0;
}
