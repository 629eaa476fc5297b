#include "platform/foundation/Log.h"

#include <QLoggingCategory>
#include <QStringList>

#include <gtest/gtest.h>

#include <thread>

using namespace foundation;

TEST(Log, CaptureSeesLinesFromAnyThread) {
    LogCapture capture;
    log(QStringLiteral("first line"));
    std::thread([] { log(QStringLiteral("from a job")); }).join();
    EXPECT_EQ(capture.lines(),
              QStringList({QStringLiteral("first line"), QStringLiteral("from a job")}));
}

namespace {

// What reaches Qt's message output while it exists: "<type> <category>: <text>".
class MessageRecorder final {
public:
    MessageRecorder() {
        recorded().clear();
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context,
                                              const QString& text) {
            static const char* const names[] = {"debug", "warning", "critical", "fatal", "info"};
            recorded() << QStringLiteral("%1 %2: %3")
                              .arg(QLatin1String(names[type]), QLatin1String(context.category),
                                   text);
        });
    }
    ~MessageRecorder() {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
    }
    static QStringList& recorded() {
        static QStringList lines;
        return lines;
    }

private:
    QtMessageHandler previous_;
};

}  // namespace

// A line's kind decides whether a start shows it: "ERROR: " and "WARNING: "
// lines are for the user and pass Qt's default rules, every other line is a
// diagnostic that only the rules asking for debug lines let through. The
// texts stay as they are, under the caller's category.
TEST(Log, LinesGoThroughQtsCategoriesAtTheLevelOfTheirKind) {
    EXPECT_EQ(logLevelOf(QStringLiteral("ERROR: saving failed")), LogLevel::Critical);
    EXPECT_EQ(logLevelOf(QStringLiteral("WARNING: calendar file x unreadable")), LogLevel::Warning);
    EXPECT_EQ(logLevelOf(QStringLiteral("oops, no event to move")), LogLevel::Debug);
    EXPECT_EQ(logLevelOf(QStringLiteral("Running Zolt version 0.1.0, built 1.1.2026")),
              LogLevel::Debug);

    MessageRecorder recorder;
    LogCapture loud(false);
    log(QStringLiteral("Upgrading user preferences for a/b"));
    log(QStringLiteral("WARNING: calendar file x unreadable"));
    log(QStringLiteral("ERROR: saving 100% failed"));
    log(QStringLiteral("  its reason"), LogLevel::Critical);
    EXPECT_EQ(MessageRecorder::recorded(),
              QStringList({QStringLiteral("warning zolt.app: WARNING: calendar file x unreadable"),
                           QStringLiteral("critical zolt.app: ERROR: saving 100% failed"),
                           QStringLiteral("critical zolt.app:   its reason")}));

    MessageRecorder::recorded().clear();
    QLoggingCategory::setFilterRules(QStringLiteral("zolt.*.debug=true"));
    log(QStringLiteral("Upgrading user preferences for a/b"));
    EXPECT_EQ(MessageRecorder::recorded(),
              QStringList({QStringLiteral("debug zolt.app: Upgrading user preferences for a/b")}));
    // Every line is captured, whatever reaches the terminal.
    EXPECT_EQ(loud.count(QStringLiteral("Upgrading")), 2);

    // A quiet capture keeps every line from the terminal.
    MessageRecorder::recorded().clear();
    LogCapture quiet;
    log(QStringLiteral("WARNING: kept from the terminal"));
    EXPECT_TRUE(MessageRecorder::recorded().isEmpty());
}
