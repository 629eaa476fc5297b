/*
 * Reads the program's arguments in two ways: answer decides whether the command line alone ends
 * the run (help, version, a usage error, or an import, export or account command) and gives its
 * exit code, while start reads how the window program runs. Both first strip the GUI toolkit's
 * options with ownArguments and register the same start options, so --reminders, --show-event and
 * --from-preference are never unknown to either parser. answer checks every option combination
 * before it creates a QCoreApplication, which it makes only for commands that touch the store,
 * then hands over to AccountCommand or IcsCommand.
 */
#include "app/CommandLine.h"

#include "app/AccountCommand.h"
#include "app/IcsCommand.h"

#include "BuildInfo.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

// Appended to the application description, so it appears in --help right after the one-line
// summary.
const char* const kEnvironment =
    "Environment:\n"
    "  ZOLT_STORE_DIR   The calendar store, a vdir: one folder per calendar,\n"
    "                   one .ics file per event series.\n"
    "                   Default: $XDG_DATA_HOME/zolt/calendars\n"
    "  ZOLT_DEFAULTS    The settings file (an XML property list).\n"
    "                   Default: $XDG_CONFIG_HOME/zolt/Defaults.plist\n"
    "  ZOLT_CLOUD_DIR   The folder of the settings shared between machines.\n"
    "                   Default: $XDG_DATA_HOME/zolt/cloud\n"
    "  QT_LOGGING_RULES Which log lines reach the terminal. A start prints only\n"
    "                   warnings and errors; \"zolt.*.debug=true\" prints every\n"
    "                   line (\"zolt.store.debug=true\" those of the store).\n"
    "  $XDG_DATA_HOME is ~/.local/share and $XDG_CONFIG_HOME is ~/.config\n"
    "  when they are not set.\n";

// Options the GUI toolkit reads itself; those with a value take the next argument.
bool isToolkitOption(const QString& arg, bool* takesValue) {
    // These consume the following argument unless written with '=': "-style fusion" drops both
    // words, "-style=fusion" only the one.
    static const QStringList withValue = {
        QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
        QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowtitle"),
        QStringLiteral("qwindowicon"),     QStringLiteral("display"),
        QStringLiteral("geometry"),        QStringLiteral("title"),
        QStringLiteral("style"),           QStringLiteral("stylesheet"),
        QStringLiteral("session"),         QStringLiteral("name"),
        QStringLiteral("widgetcount")};
    static const QStringList flags = {QStringLiteral("reverse"), QStringLiteral("nograb"),
                                      QStringLiteral("dograb"), QStringLiteral("sync"),
                                      QStringLiteral("qmljsdebugger")};
    // "--sync" is Zolt's own (the accounts); the toolkit's is "-sync".
    if (arg == QLatin1String("--sync")) return false;
    // An early false for "--sync" leaves *takesValue as the caller set it. Otherwise every leading
    // dash and everything from '=' on is cut, so "-sync" and "--reverse" both reduce to flag
    // names.
    QString name = arg;
    while (name.startsWith(QLatin1Char('-'))) name.remove(0, 1);
    name = name.section(QLatin1Char('='), 0, 0);
    *takesValue = withValue.contains(name) && !arg.contains(QLatin1Char('='));
    // Names in neither list answer false and stay among the program's own arguments for the parser
    // to judge.
    return withValue.contains(name) || flags.contains(name);
}

// The arguments with the toolkit's own options taken out.
QStringList ownArguments(int argc, char** argv) {
    // argv[0] is always kept, since the parser takes the first argument as the program name; words
    // not starting with '-' are kept unless a toolkit option before them took them as its value.
    QStringList args;
    for (int i = 0; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        bool takesValue = false;
        if (i > 0 && arg.startsWith(QLatin1Char('-')) && isToolkitOption(arg, &takesValue)) {
            // A toolkit value option given last, with nothing after it, just moves i past argc and
            // ends the loop.
            if (takesValue) ++i;
            continue;
        }
        args << arg;
    }
    return args;
}

// Converts to the locale's encoding and flushes at once, so lines on stderr and stdout appear in
// the order they were printed.
void print(FILE* to, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}

// Shared between addStartOptions and the isSet and value calls in start, so both refer to the same
// option names.
const QString kReminders = QStringLiteral("reminders");
const QString kShowEvent = QStringLiteral("show-event");
const QString kFromPreference = QStringLiteral("from-preference");

// Registered in both parsers: answer must accept these without treating them as commands, and
// start reads them.
void addStartOptions(QCommandLineParser& parser) {
    parser.addOption(QCommandLineOption(
        kReminders, QStringLiteral("Remind of the calendars' alarms without a window: the "
                                   "reminder service, which the preference \"Start the "
                                   "calendar application in the background\" starts with "
                                   "the desktop session.")));
    // How a reminder's "Open" reaches the window; not for people.
    QCommandLineOption show(kShowEvent, QStringLiteral("Show an event in the week."),
                            QStringLiteral("event"));
    show.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(show);
    // How the background preference starts the reminder service; not for people.
    QCommandLineOption fromPreference(
        kFromPreference,
        QStringLiteral("The reminder service ends when its autostart entry is removed."));
    fromPreference.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(fromPreference);
}

}  // namespace

CommandLine::Start CommandLine::start(int argc, char** argv) {
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    addStartOptions(parser);
    Start start;
    // A parse failure gives the default Start, the plain window with no event to show.
    if (!parser.parse(ownArguments(argc, argv))) return start;
    start.remindersOnly = parser.isSet(kReminders);
    // --from-preference counts only together with --reminders; on its own it is accepted and
    // ignored.
    start.remindersFromPreference = start.remindersOnly && parser.isSet(kFromPreference);
    // Empty when --show-event is not given.
    start.showEvent = parser.value(kShowEvent);
    return start;
}

std::optional<int> CommandLine::answer(int argc, char** argv) {
    // Only the command line is needed here: no window system is asked for.
    QCoreApplication::setApplicationName(QStringLiteral("zolt"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZOLT_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral(
            "Zolt, a desktop calendar: a whole year of your calendars above the week.\n\n") +
        QString::fromLatin1(kEnvironment));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    addStartOptions(parser);
    // Import and export of .ics files, without a window.
    const QCommandLineOption importOption(
        QStringLiteral("import"),
        QStringLiteral("Import the .ics files FILE… into a calendar and end: "
                       "zolt --import FILE… [--calendar NAME] [--on-duplicate skip|replace|new]. "
                       "Exits 0 when every event was imported or was there already, 1 when "
                       "something was not, 2 on a usage error."));
    const QCommandLineOption calendarOption(
        QStringLiteral("calendar"),
        QStringLiteral("The calendar to import into, by title or folder name (default: the "
                       "first writable calendar)."),
        QStringLiteral("NAME"));
    const QCommandLineOption duplicateOption(
        QStringLiteral("on-duplicate"),
        QStringLiteral("What an event already in the calendar does: skip (default), replace "
                       "it, or come in as a new event."),
        QStringLiteral("skip|replace|new"));
    const QCommandLineOption exportOption(
        QStringLiteral("export"),
        QStringLiteral("Write the calendars NAME… into one .ics file FILE (- for standard "
                       "output) and end: zolt --export NAME… FILE."));
    // --import and --export take no value; their files and calendar names come from the positional
    // arguments.
    parser.addOptions({importOption, calendarOption, duplicateOption, exportOption});
    // Calendar accounts, for scripts and timers.
    const QCommandLineOption addAccountOption(
        QStringLiteral("add-account"),
        QStringLiteral("Set up a calendar account and sync it: zolt --add-account URL --user "
                       "NAME [--description TEXT], the password read from standard input and "
                       "kept in the desktop's password store."),
        QStringLiteral("URL"));
    const QCommandLineOption userOption(
        QStringLiteral("user"), QStringLiteral("The account's user name."), QStringLiteral("NAME"));
    const QCommandLineOption descriptionOption(
        QStringLiteral("description"),
        QStringLiteral("The account's name in Zolt (default: user on server)."),
        QStringLiteral("TEXT"));
    const QCommandLineOption accountsOption(
        QStringLiteral("accounts"),
        QStringLiteral("List the calendar accounts: description, URL, state, last sync."));
    // --sync takes no value; the descriptions it syncs are positional arguments.
    const QCommandLineOption syncOption(
        QStringLiteral("sync"),
        QStringLiteral("Sync every calendar account, or those named: zolt --sync "
                       "[DESCRIPTION…]. Exits 0 when all went well, 1 when one did not."));
    const QCommandLineOption removeAccountOption(
        QStringLiteral("remove-account"),
        QStringLiteral("Take a calendar account and its calendars out of Zolt; nothing on the "
                       "server is removed."),
        QStringLiteral("DESCRIPTION"));
    parser.addOptions({addAccountOption, userOption, descriptionOption, accountsOption, syncOption,
                       removeAccountOption});

    // The toolkit's options are taken out first, so -platform and the like are not reported as
    // unknown.
    const QStringList args = ownArguments(argc, argv);
    // An unknown option or an option missing its value ends here with exit 2.
    if (!parser.parse(args)) {
        print(stderr, QStringLiteral("zolt: %1\nTry 'zolt --help'.\n").arg(parser.errorText()));
        return 2;
    }
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        // Without an application object the parser cannot name the program.
        QString text = parser.helpText();
        text.replace(QStringLiteral("<executable_name>"), QStringLiteral("zolt"));
        print(stdout, text);
        return 0;
    }
    if (parser.isSet(version)) {
        print(stdout, QStringLiteral("zolt %1\n").arg(QStringLiteral(ZOLT_VERSION)));
        return 0;
    }
    // The checks from here on run in order, and each one reports a single usage error with exit 2.
    // None of them needs an application object, so a wrong combination fails before the store is
    // touched.
    if (parser.isSet(importOption) && parser.isSet(exportOption)) {
        print(stderr, QStringLiteral("zolt: --import and --export go one at a time\nTry 'zolt "
                                     "--help'.\n"));
        return 2;
    }
    if (!parser.isSet(importOption) &&
        (parser.isSet(calendarOption) || parser.isSet(duplicateOption))) {
        print(stderr, QStringLiteral("zolt: --calendar and --on-duplicate go with --import\nTry "
                                     "'zolt --help'.\n"));
        return 2;
    }
    // Counts the account commands given: --sync with --accounts gives 2 and is refused, and a
    // single account command alongside --import or --export is refused as well.
    const int accountCommands = int(parser.isSet(addAccountOption)) +
                                int(parser.isSet(accountsOption)) + int(parser.isSet(syncOption)) +
                                int(parser.isSet(removeAccountOption));
    if (accountCommands > 1 ||
        (accountCommands == 1 && (parser.isSet(importOption) || parser.isSet(exportOption)))) {
        print(stderr, QStringLiteral("zolt: one command at a time\nTry 'zolt --help'.\n"));
        return 2;
    }
    if (!parser.isSet(addAccountOption) &&
        (parser.isSet(userOption) || parser.isSet(descriptionOption))) {
        print(stderr, QStringLiteral("zolt: --user and --description go with --add-account\nTry "
                                     "'zolt --help'.\n"));
        return 2;
    }
    // The store wants an application object for its threads and timers; no
    // window system is asked for.
    int coreArgc = 1;
    // QCoreApplication keeps a reference to its argc, so coreArgc is declared before core and
    // outlives it; with 1 only the program name is passed. The object lives until answer returns,
    // after the command has run.
    std::optional<QCoreApplication> core;
    // Help, version and usage errors have already returned, and a start without a command never
    // creates the object.
    if (parser.isSet(importOption) || parser.isSet(exportOption) || accountCommands > 0)
        core.emplace(coreArgc, argv);
    // --sync is dispatched before the positional check because its descriptions are positional;
    // the other account commands refuse positionals.
    if (parser.isSet(syncOption)) return AccountCommand::sync(parser.positionalArguments());
    if (accountCommands > 0 && !parser.positionalArguments().isEmpty()) {
        print(stderr, QStringLiteral("zolt: unexpected argument '%1'\nTry 'zolt --help'.\n")
                          .arg(parser.positionalArguments().constFirst()));
        return 2;
    }
    if (parser.isSet(addAccountOption))
        return AccountCommand::add(parser.value(addAccountOption), parser.value(userOption),
                                   parser.value(descriptionOption));
    if (parser.isSet(accountsOption)) return AccountCommand::list();
    if (parser.isSet(removeAccountOption))
        return AccountCommand::remove(parser.value(removeAccountOption));
    if (parser.isSet(importOption))
        return IcsCommand::importFiles(parser.positionalArguments(), parser.value(calendarOption),
                                       parser.value(duplicateOption));
    if (parser.isSet(exportOption)) {
        QStringList names = parser.positionalArguments();
        // The last positional is the file and the rest are calendar names: "--export Work Home
        // out.ics" gives names Work and Home and file out.ics. A single positional becomes the
        // file with no names, which exportCalendars refuses.
        const QString file = names.isEmpty() ? QString() : names.takeLast();
        return IcsCommand::exportCalendars(names, file);
    }
    if (!parser.positionalArguments().isEmpty()) {
        print(stderr, QStringLiteral("zolt: unexpected argument '%1'\nTry 'zolt --help'.\n")
                          .arg(parser.positionalArguments().constFirst()));
        return 2;
    }
    // Nothing to answer, so the caller goes on to the window program; this includes starts with
    // only --reminders, --show-event or toolkit options.
    return std::nullopt;
}
