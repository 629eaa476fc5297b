// StoreWriter's tasks: a save (in their calendar, or moving to another one)
// and a removal.

#include "platform/store/StoreWriter.h"

#include "platform/store/EventAccess.h"
#include "platform/store/StoreWriterShared.h"

namespace calstore::detail {

using namespace writing;

namespace {
// A change of the task file that the index holds for `record`: rewritten with
// `text`, or removed.
FileChange existingTaskFile(const QString& calendarUid, const TaskRecord& record,
                            const QByteArray& text, bool remove) {
    FileChange c;
    c.tasks = true;
    c.calendarUid = calendarUid;
    c.path = record.path;
    c.existed = true;
    c.stamp = record.stamp;
    c.oldText = record.text;
    c.oldUid = record.uid;
    c.remove = remove;
    c.text = text;
    return c;
}
}  // namespace

// One save of a task: its calendar, where it is stored now (its own calendar
// first; another one when it moves), and the new text of its file.
struct StoreWriter::TaskSave {
    TaskSave(StoreWriter& writer, Task& saved, QString* reason)
        : w(writer), task(saved), why(reason) {}

    StoreWriter& w;
    Task& task;
    QString* why;
    const CalendarFolder* target = nullptr;     // the task's calendar
    std::shared_ptr<const TaskRecord> current;  // the task as stored; none for a new one
    const CalendarFolder* home = nullptr;       // the calendar storing it
    Doc doc;
    CompPtr todo;

    bool findTarget();
    void findStored();
    bool unchangedSinceRead() const;
    bool openStored();
    void startFile();
    void writeFields();
    std::vector<FileChange> fileChanges() const;
    bool commit(std::vector<FileChange>& changes);

private:
    // Whether a field is to be written: every field of a new task, and those
    // the user changed.
    template <typename T>
    bool differs(const T& value, const T& stored) const {
        return !current || value != stored;
    }
    void writeTexts();
    void writeDue();
    void writeCompletion();
    void writePriority();
};

bool StoreWriter::TaskSave::findTarget() {
    target = task.calendar() ? w.snap->calendar(task.calendar()->uid()) : nullptr;
    if (!target) {
        *why = task.calendar() ? QStringLiteral("its calendar \"%1\" is not in the store")
                                     .arg(task.calendar()->title())
                               : QStringLiteral("it has no calendar");
        return false;
    }
    if (!target->calendar.holdsTasks()) {
        *why = QStringLiteral("its calendar \"%1\" holds events, not tasks")
                   .arg(target->calendar.title());
        return false;
    }
    return true;
}

void StoreWriter::TaskSave::findStored() {
    current = target->tasksByUid.value(task.uid_);
    home = current ? target : nullptr;
    if (current) return;
    for (const auto& f : w.snap->calendars) {
        if (auto r = f->tasksByUid.value(task.uid_)) {
            current = r;
            home = f.get();
            return;
        }
    }
}

// A save over another version than the one read would undo what changed since.
bool StoreWriter::TaskSave::unchangedSinceRead() const {
    if (!current || task.readHash_.isEmpty() || task.readHash_ == current->stamp.hash) return true;
    *why = QStringLiteral(
        "it was changed since this copy of it was read (by another program or another save); "
        "it was left as it is: reload it and try again");
    return false;
}

bool StoreWriter::TaskSave::openStored() {
    doc = Doc::parse(current->text);
    const auto todos = doc.components("VTODO");
    if (todos.size() != 1) {
        *why = QStringLiteral("its file %1 is laid out in a way the store does not change")
                   .arg(current->path);
        return false;
    }
    todo = todos.front();
    return true;
}

// A new task: a file of its own.
void StoreWriter::TaskSave::startFile() {
    auto cal = std::make_shared<Comp>();
    cal->name = "VCALENDAR";
    cal->set("VERSION", "2.0");
    cal->set("PRODID", "-//Zolt//Zolt Calendar//EN");
    todo = std::make_shared<Comp>();
    todo->name = "VTODO";
    todo->set("UID", Doc::escapeText(task.uid_));
    todo->set("CREATED", w.now);
    cal->addComponent(todo);
    doc.top.push_back(Comp::Item{nullptr, cal});
}

void StoreWriter::TaskSave::writeFields() {
    writeTexts();
    writeDue();
    writeCompletion();
    writePriority();
    stampComponent(*todo, w.now);
}

void StoreWriter::TaskSave::writeTexts() {
    if (differs(task.title(), current ? current->title : QString()))
        setText(*todo, "SUMMARY", task.title());
    if (differs(task.notes(), current ? current->notes : QString()))
        setText(*todo, "DESCRIPTION", task.notes());
    if (!differs(task.url(), current ? current->url : QUrl())) return;
    if (task.url().isEmpty())
        todo->removeAll("URL");
    else
        todo->set("URL", task.url().toString(QUrl::FullyEncoded).toUtf8());
}

// A due date is written in UTC, as a date when the stored one was, and only
// when it moved.
void StoreWriter::TaskSave::writeDue() {
    const ZoneTable& local = *w.local;
    const qint64 dueUtc = task.dueDate().isValid() ? task.dueDate().toSecsSinceEpoch() : 0;
    const std::optional<qint64> storedDue =
        current && current->due ? std::optional<qint64>(current->due->utc(local)) : std::nullopt;
    if (!task.dueDate().isValid()) {
        todo->removeAll("DUE");
    } else if (!storedDue || *storedDue != dueUtc) {
        const bool date = current && current->due && current->due->isDate();
        const TimeValue v = formatTime(TimeForm{}, dueUtc, date, local);
        todo->set("DUE", v.value, v.parameters);
    }
}

// A completed task has its moment and the status that says so; one no longer
// completed loses the moment and needs action again.
void StoreWriter::TaskSave::writeCompletion() {
    const bool wasCompleted = current && (current->completed || current->completedStatus);
    if (task.isCompleted()) {
        const qint64 at = task.completedDate().toSecsSinceEpoch();
        if (!current || !current->completed || current->completed->utc(*w.local) != at)
            todo->set("COMPLETED", wallText(at) + 'Z');
        if (!current || !current->completedStatus) todo->set("STATUS", "COMPLETED");
    } else if (wasCompleted) {
        todo->removeAll("COMPLETED");
        todo->set("STATUS", "NEEDS-ACTION");
    }
}

void StoreWriter::TaskSave::writePriority() {
    if (!differs(task.priority(), current ? current->priority : 0)) return;
    if (task.priority() <= 0)
        todo->removeAll("PRIORITY");
    else
        todo->set("PRIORITY", QByteArray::number(qBound(1, task.priority(), 9)));
}

// The task's file rewritten in place; or, for a new task or one moved to
// another calendar, a new file there, and then the old one goes.
std::vector<FileChange> StoreWriter::TaskSave::fileChanges() const {
    std::vector<FileChange> changes;
    if (current && home == target) {
        changes.push_back(
            existingTaskFile(target->calendar.uid(), *current, doc.serialize(), false));
        return changes;
    }
    FileChange c;
    c.tasks = true;
    c.calendarUid = target->calendar.uid();
    c.text = doc.serialize();
    c.path = target->path + QLatin1Char('/') + fileNameFor(task.uid_, target->path);
    changes.push_back(c);
    if (current) changes.push_back(existingTaskFile(home->calendar.uid(), *current, {}, true));
    return changes;
}

// Writes the changes and gives the task back as stored.
bool StoreWriter::TaskSave::commit(std::vector<FileChange>& changes) {
    const QString targetCalendarUid = target->calendar.uid();  // target dies with the commit
    if (!w.commit(changes, why)) return false;
    const CalendarFolder* folder = w.snap->calendar(targetCalendarUid);
    if (const auto record = folder ? folder->tasksByUid.value(task.uid_) : nullptr)
        task = *TaskAccess::make(*record, std::make_shared<Calendar>(folder->calendar), w.zone,
                                 *w.local);
    return true;
}

bool StoreWriter::saveTask(Task& task, QString* why) {
    TaskSave save(*this, task, why);
    if (!save.findTarget()) return false;
    if (task.uid_.isEmpty()) task.uid_ = QString::fromLatin1(newUid());
    save.findStored();
    if (!save.unchangedSinceRead()) return false;
    if (!save.current)
        save.startFile();
    else if (!save.openStored())
        return false;
    save.writeFields();
    std::vector<FileChange> changes = save.fileChanges();
    return save.commit(changes);
}

bool StoreWriter::removeTask(Task& task, QString* why) {
    for (const auto& f : snap->calendars) {
        if (task.calendar() && f->calendar.uid() != task.calendar()->uid()) continue;
        if (auto r = f->tasksByUid.value(task.uid())) {
            if (!task.readHash_.isEmpty() && task.readHash_ != r->stamp.hash) {
                *why = QStringLiteral(
                    "it was changed since this copy of it was read; it was left as it is");
                return false;
            }
            std::vector<FileChange> changes{existingTaskFile(f->calendar.uid(), *r, {}, true)};
            return commit(changes, why);
        }
    }
    *why = QStringLiteral("it is not in the store");
    return false;
}

}  // namespace calstore::detail
