/*
 * Keeps two lists of named steps, done and undone, each holding a store change record. A Scope
 * puts a new Action in a thread-local slot and records the store's writes into the Action's
 * record; JobScope carries the same Action to a job's thread. When the last holder drops the
 * Action, its destructor names the record and adds it as a step unless it is empty. Undo and redo
 * move the newest step between the lists under the mutex, then have the default store restore it
 * outside the lock.
 */
#include "data/UndoHistory.h"

#include "platform/foundation/Localized.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/foundation/NeverDestroyed.h"
#include "platform/store/Store.h"

#include <QFileInfo>

#include <iterator>

using foundation::localized;

namespace {

// The action of this thread's innermost scope.
thread_local UndoHistory::ActionPtr currentActionOfThread;

// The verb's key in the string table and its English text, in the order of
// UndoHistory::Verb.
struct VerbText {
    const char* key;
    const char* english;
};
// CreateCalendar and DeleteCalendar reuse the keys and texts of Create and Delete; the
// static_assert catches a table whose length no longer matches the enum, whose last member is
// DeleteCalendar.
constexpr VerbText kVerbTexts[] = {
    {"undoVerbCreate", "Create"},    {"undoVerbEdit", "Edit"},     {"undoVerbMove", "Move"},
    {"undoVerbResize", "Resize"},    {"undoVerbDelete", "Delete"}, {"undoVerbMark", "Marking"},
    {"undoVerbUnmark", "Unmarking"}, {"undoVerbNotes", "Notes"},   {"undoVerbPurge", "Purge"},
    {"undoVerbImport", "Import"},    {"undoVerbCreate", "Create"}, {"undoVerbRename", "Rename"},
    {"undoVerbRecolour", "Colour"},  {"undoVerbDelete", "Delete"},
};
static_assert(std::size(kVerbTexts) == size_t(UndoHistory::Verb::DeleteCalendar) + 1);

QString verbText(UndoHistory::Verb verb) {
    const VerbText& text = kVerbTexts[size_t(verb)];
    return localized(QLatin1String(text.key), QLatin1String(text.english));
}

// The calendar's title in its "displayname" file.
QString displayName(const std::optional<QByteArray>& bytes) {
    return bytes ? QString::fromUtf8(*bytes).trimmed() : QString();
}

}  // namespace

// --- Scopes ------------------------------------------------------------------------------

UndoHistory::Scope::Scope(Verb verb) {
    // This scope's action_ stays null, so its destructor does nothing and the outer action takes
    // in these writes too.
    if (currentActionOfThread) return;  // joins the action it is part of
    action_ = std::make_shared<Action>(verb);
    currentActionOfThread = action_;
    recording_.emplace(action_->record());
}

UndoHistory::Scope::~Scope() {
    if (!action_) return;
    // Recording stops before the slot is cleared; action_ is released only after this body, so the
    // step is added then, unless a job still holds the action.
    recording_.reset();
    currentActionOfThread = nullptr;
}

UndoHistory::ActionPtr UndoHistory::currentAction() {
    return currentActionOfThread;
}

// The slot's earlier value is kept in action_ and put back by the destructor. With a null action
// the slot is empty during the job, so a Scope the job opens starts its own action.
UndoHistory::JobScope::JobScope(ActionPtr action)
    : action_(std::exchange(currentActionOfThread, action)),
      recording_(action ? action->record() : nullptr) {}

UndoHistory::JobScope::~JobScope() {
    currentActionOfThread = std::move(action_);
}

UndoHistory::Action::~Action() {
    // Runs on whichever thread drops the last holder, possibly a job's thread, which is why add
    // locks the mutex.
    if (!record_->isEmpty()) UndoHistory::shared().add(Step{nameOf(verb_, *record_), record_});
}

QString UndoHistory::Action::nameOf(Verb verb, const calstore::ChangeRecord& record) {
    int events = 0;
    QString title, calendar;
    bool folder = false;
    // The title comes from the first .ics file that has one, after the change or else before it;
    // the name comes from the displayname file, the new name first.
    for (const calstore::RecordedFile& f : record.files()) {
        if (f.folder) folder = true;
        const QString name = QFileInfo(f.path).fileName();
        if (name == QLatin1String("displayname")) {
            calendar = displayName(f.after);
            if (calendar.isEmpty()) calendar = displayName(f.before);
        } else if (name.endsWith(QLatin1String(".ics"), Qt::CaseInsensitive)) {
            ++events;
            if (title.isEmpty()) {
                // The title as the user saw it last: after the action, or before a removal.
                title = calstore::titleInIcs(f.after.value_or(QByteArray()));
                if (title.isEmpty()) title = calstore::titleInIcs(f.before.value_or(QByteArray()));
            }
        }
    }
    QString what;
    // Example: a Rename whose displayname became "Work" gives "Rename of Calendar “Work”"; a
    // Delete of three .ics files with no folder gives "Delete of 3 Events"; a Recolour without
    // displayname gives "Colour of a Calendar".
    const bool aboutCalendar = folder || (events == 0 && !calendar.isEmpty()) ||
                               verb == Verb::Rename || verb == Verb::Recolour;
    if (aboutCalendar && !calendar.isEmpty()) {
        what = foundation::formatLocalizedWith(
            localized(QStringLiteral("undoObjectCalendar"), QStringLiteral("Calendar “%@”")),
            calendar);
    } else if (aboutCalendar) {
        what = localized(QStringLiteral("undoObjectACalendar"), QStringLiteral("a Calendar"));
    } else if (events == 1) {
        what = title.isEmpty() ? localized(QStringLiteral("undoObjectUntitled"),
                                           QStringLiteral("an Untitled Event"))
                               : QStringLiteral("\"%1\"").arg(title);
    } else {
        what = foundation::formatLocalizedWith(
            localized(QStringLiteral("undoObjectEvents"), QStringLiteral("%d Events")), events);
    }
    return foundation::formatLocalizedWith(
        localized(QStringLiteral("undoStepName"), QStringLiteral("%1$@ of %2$@")), verbText(verb),
        what);
}

// --- History -----------------------------------------------------------------------------

UndoHistory& UndoHistory::shared() {
    static foundation::NeverDestroyed<UndoHistory> history;
    return *history;
}

void UndoHistory::setMaxBytes(qint64 bytes) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Takes effect at the next add; the steps already kept are not trimmed now.
    maxBytes_ = bytes;
}

void UndoHistory::add(Step step) {
    std::lock_guard<std::mutex> guard(mutex_);
    // A new step drops every undone step.
    undone_.clear();
    done_.push_back(std::move(step));
    qint64 total = 0;
    for (const Step& s : done_) total += s.record->byteSize();
    // The oldest steps go first; the newest stays whatever its size.
    while (done_.size() > 1 && total > maxBytes_) {
        total -= done_.front().record->byteSize();
        done_.erase(done_.begin());
    }
}

bool UndoHistory::canUndo() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return !done_.empty();
}

bool UndoHistory::canRedo() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return !undone_.empty();
}

QString UndoHistory::undoName() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return done_.empty() ? QString() : done_.back().name;
}

QString UndoHistory::redoName() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return undone_.empty() ? QString() : undone_.back().name;
}

int UndoHistory::undoCount() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return int(done_.size());
}

int UndoHistory::redoCount() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return int(undone_.size());
}

void UndoHistory::clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    done_.clear();
    undone_.clear();
}

calstore::RestoreOutcome UndoHistory::plan(bool undo) const {
    calstore::ChangeRecordPtr record;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        const auto& list = undo ? done_ : undone_;
        if (list.empty()) return {};
        // Only the pointer is copied under the lock, and the copy keeps the record alive if clear
        // runs while the store restores unlocked.
        record = list.back().record;
    }
    return calstore::Store::defaultStore()->restore(
        *record, undo ? calstore::RestoreDirection::Undo : calstore::RestoreDirection::Redo, true);
}

calstore::RestoreOutcome UndoHistory::planUndo() const {
    return plan(true);
}

calstore::RestoreOutcome UndoHistory::planRedo() const {
    return plan(false);
}

calstore::RestoreOutcome UndoHistory::move(bool undo) {
    Step step;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto& from = undo ? done_ : undone_;
        if (from.empty()) return {};
        // The step changes lists before the store writes anything, so it moves even when the
        // restore refuses part of it.
        step = from.back();
        from.pop_back();
        (undo ? undone_ : done_).push_back(step);
    }
    return calstore::Store::defaultStore()->restore(
        *step.record, undo ? calstore::RestoreDirection::Undo : calstore::RestoreDirection::Redo);
}

calstore::RestoreOutcome UndoHistory::undo() {
    return move(true);
}

calstore::RestoreOutcome UndoHistory::redo() {
    return move(false);
}
