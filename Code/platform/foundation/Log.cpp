/*
 * Every log line goes first to each live LogCapture and then, unless a quiet capture exists, to
 * Qt's message output under a category made once per name. Captures add their Impl to a
 * process-wide list guarded by one mutex, and each Impl has its own mutex, so writers on any
 * thread and a test reading its capture do not race.
 */
#include "platform/foundation/Log.h"

#include <QLoggingCategory>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace foundation {

struct LogCapture::Impl {
    mutable std::mutex mutex;
    QStringList lines;
    bool quiet = true;
};

namespace {
// Function-local statics exist from first use, whatever order the program's static objects are
// built in.
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
std::vector<LogCapture::Impl*>& captures() {
    static std::vector<LogCapture::Impl*> list;
    return list;
}

// The category of each name, made on first use and kept for the process. A
// start shows its warnings and errors; its debug lines only when the logging
// rules ask for them.
const QLoggingCategory& categoryNamed(const char* name) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<QLoggingCategory>> categories;
    std::lock_guard<std::mutex> guard(mutex);
    auto it = categories.find(name);
    if (it == categories.end()) {
        // The node is placed first with a null category so the key's characters exist before the
        // category points at them; map nodes never move, so that pointer stays valid.
        it = categories.emplace(std::string(name), nullptr).first;
        // The category keeps the name's characters: those of the map's key.
        it->second = std::make_unique<QLoggingCategory>(it->first.c_str(), QtWarningMsg);
    }
    return *it->second;
}

}  // namespace

LogLevel logLevelOf(const QString& line) {
    if (line.startsWith(QLatin1String("ERROR: "))) return LogLevel::Critical;
    if (line.startsWith(QLatin1String("WARNING: "))) return LogLevel::Warning;
    return LogLevel::Debug;
}

void logInCategory(const char* category, const QString& line, LogLevel level) {
    // One quiet capture silences the output for every line, even when other captures are not
    // quiet.
    bool quiet = false;
    {
        // The registry lock is taken before each capture's own lock; the destructor takes only the
        // registry lock.
        std::lock_guard<std::mutex> guard(registryMutex());
        for (auto* c : captures()) {
            std::lock_guard<std::mutex> g(c->mutex);
            c->lines.append(line);
            quiet = quiet || c->quiet;
        }
    }
    if (quiet) return;
    const QLoggingCategory& cat = categoryNamed(category);
    // The logger carries the category's name, so Qt's message handler and filters see the
    // category.
    const QMessageLogger logger(nullptr, 0, nullptr, cat.categoryName());
    const QByteArray bytes = line.toUtf8();
    switch (level) {
        case LogLevel::Debug:
            // These checks apply the logging rules; the category was made with warnings enabled,
            // so debug lines need a rule to pass.
            if (cat.isDebugEnabled()) logger.debug("%s", bytes.constData());
            break;
        case LogLevel::Warning:
            if (cat.isWarningEnabled()) logger.warning("%s", bytes.constData());
            break;
        case LogLevel::Critical:
            if (cat.isCriticalEnabled()) logger.critical("%s", bytes.constData());
            break;
    }
}

LogCapture::LogCapture(bool quiet) : d(new Impl) {
    d->quiet = quiet;
    std::lock_guard<std::mutex> guard(registryMutex());
    captures().push_back(d);
}

LogCapture::~LogCapture() {
    {
        std::lock_guard<std::mutex> guard(registryMutex());
        auto& list = captures();
        // The Impl leaves the list under the registry lock before it is deleted, so no writer
        // still holds it.
        std::erase(list, d);
    }
    delete d;
}

QStringList LogCapture::lines() const {
    std::lock_guard<std::mutex> g(d->mutex);
    return d->lines;
}

bool LogCapture::contains(const QString& fragment) const {
    return count(fragment) > 0;
}

int LogCapture::count(const QString& fragment) const {
    std::lock_guard<std::mutex> g(d->mutex);
    int n = 0;
    for (const auto& l : d->lines)
        if (l.contains(fragment)) ++n;
    return n;
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> g(d->mutex);
    d->lines.clear();
}

}  // namespace foundation
