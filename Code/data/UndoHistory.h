#pragma once

#include "platform/store/ChangeRecord.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The history of the user's changes to the store made from the window, for
// Edit › Undo and Redo. The code that starts an action opens a Scope named by
// its verb; the store's writes on that thread go into the action, and a job
// the action starts carries it to its own thread (JobScope). Once the last
// holder lets the action go, what it wrote becomes one step of the history,
// however many files: a purge or an import is one step. The bytes the steps
// keep are bounded; past the bound the oldest steps go first. The history
// lives as long as the program: quitting ends it. Any thread.
class UndoHistory final {
public:
    class Action;
    using ActionPtr = std::shared_ptr<Action>;

    // The verbs that name the actions.
    enum class Verb {
        Create,
        Edit,
        Move,
        Resize,
        Delete,
        Mark,
        Unmark,
        Notes,
        Purge,
        Import,
        CreateCalendar,
        Rename,
        Recolour,
        DeleteCalendar,
    };

    // Opens an action on this thread while it lives; inside another action's
    // scope it joins that one (an action that calls another is one step).
    class Scope final {
    public:
        explicit Scope(Verb verb);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ActionPtr action_;
        std::optional<calstore::RecordingScope> recording_;
    };

    // The action of this thread's scope, for a job it starts; none outside one.
    static ActionPtr currentAction();

    // On a job's thread: its writes go into the action it was started in
    // (none: into none).
    class JobScope final {
    public:
        explicit JobScope(ActionPtr action);
        ~JobScope();
        JobScope(const JobScope&) = delete;
        JobScope& operator=(const JobScope&) = delete;

    private:
        ActionPtr action_;
        calstore::RecordingScope recording_;
    };

    static UndoHistory& shared();

    // The bytes the steps keep at most (the newest step stays whatever its size).
    static constexpr qint64 kMaxBytes = 256LL * 1024 * 1024;
    void setMaxBytes(qint64 bytes);

    bool canUndo() const;
    bool canRedo() const;
    // The name of the step an undo (redo) takes back: "Move of "Dentist"",
    // "Delete of 3 Events"; empty when there is none.
    QString undoName() const;
    QString redoName() const;
    // What an undo (redo) would refuse now, written nothing.
    calstore::RestoreOutcome planUndo() const;
    calstore::RestoreOutcome planRedo() const;
    // Takes the newest step back (puts the last undone one back): what was
    // refused is in the outcome. The step moves to the other list also when
    // part of it was refused.
    calstore::RestoreOutcome undo();
    calstore::RestoreOutcome redo();
    // How many steps there are to undo and redo.
    int undoCount() const;
    int redoCount() const;
    void clear();

private:
    struct Step {
        QString name;
        calstore::ChangeRecordPtr record;
    };
    friend class Action;
    void add(Step step);
    calstore::RestoreOutcome plan(bool undo) const;
    calstore::RestoreOutcome move(bool undo);

    mutable std::mutex mutex_;
    std::vector<Step> done_, undone_;
    qint64 maxBytes_ = kMaxBytes;
};

// One action being made: its verb and what it wrote so far.
class UndoHistory::Action final {
public:
    explicit Action(Verb verb) : verb_(verb) {}
    ~Action();
    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;
    const calstore::ChangeRecordPtr& record() const { return record_; }
    // The name of the step: the verb and what it changed.
    static QString nameOf(Verb verb, const calstore::ChangeRecord& record);

private:
    Verb verb_;
    calstore::ChangeRecordPtr record_ = std::make_shared<calstore::ChangeRecord>();
};
