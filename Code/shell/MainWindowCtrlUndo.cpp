// The main window's Edit › Undo and Redo: the history's steps, each named in
// its item, taken back over the store with its care for other programs'
// changes; a text being edited keeps its own undo.

#include "shell/MainWindowCtrl.h"

#include "data/UndoHistory.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/kit/Panel.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/TextUndo.h"

using foundation::localized;

namespace {

// Builds a menu item's title: a bare Undo or Redo when the step has no name, else the localized
// "Undo %@" or "Redo %@" with the name put in, so a step named "Move Event" gives "Undo Move
// Event".
QString itemTitle(bool undo, const QString& step) {
    if (step.isEmpty())
        return undo ? localized(QStringLiteral("mmUndo"), QStringLiteral("Undo"))
                    : localized(QStringLiteral("mmRedo"), QStringLiteral("Redo"));
    return foundation::formatLocalizedWith(
        undo ? localized(QStringLiteral("mmUndoStep"), QStringLiteral("Undo %@"))
             : localized(QStringLiteral("mmRedoStep"), QStringLiteral("Redo %@")),
        step);
}

// The parts refused, one a line.
QString refusedLines(const calstore::RestoreOutcome& outcome) {
    // An empty refused list gives an empty string.
    QStringList lines;
    for (const QString& reason : outcome.refused) lines << QStringLiteral("• ") + reason;
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

// While a text is being edited, the item keeps the plain title and stays enabled so the command
// reaches the text's own undo; otherwise it names the history's next step and is enabled only when
// the history can take it.
bool MainWindowCtrl::validateUndoItem(kit::MenuItem* item) const {
    const bool undo = item->tag() == kTagUndo;
    if (kit::textEditingHasFocus()) {
        item->setTitle(itemTitle(undo, QString()));
        return true;
    }
    const UndoHistory& history = UndoHistory::shared();
    item->setTitle(itemTitle(undo, undo ? history.undoName() : history.redoName()));
    return undo ? history.canUndo() : history.canRedo();
}

void MainWindowCtrl::menuCommandUndo(QObject*) {
    // The focused text takes the command first; the history steps back only when undoInFocusedText
    // returns false.
    if (kit::undoInFocusedText(false)) return;
    takeStepBack(true);
}

void MainWindowCtrl::menuCommandRedo(QObject*) {
    if (kit::undoInFocusedText(true)) return;
    takeStepBack(false);
}

void MainWindowCtrl::takeStepBack(bool undo) {
    UndoHistory& history = UndoHistory::shared();
    const QString step = undo ? history.undoName() : history.redoName();
    // Nothing is done without a named step, or while a partial-undo question is already up, so two
    // such questions never overlap.
    if (step.isEmpty() || partialUndoAlert_) return;
    auto carryOut = [this, undo, step] {
        UndoHistory& h = UndoHistory::shared();
        // Only the step the user was asked about: another may have come meanwhile.
        if ((undo ? h.undoName() : h.redoName()) != step) return;
        // Parts refused only when the step is carried out are still told, through the message
        // sheet, which waits if another sheet is up.
        const calstore::RestoreOutcome outcome = undo ? h.undo() : h.redo();
        if (!outcome.refused.isEmpty())
            showMessageSheet(
                foundation::formatLocalizedWith(localized(QStringLiteral("undoPartlyDone"),
                                                          QStringLiteral("%@ was done in part.")),
                                                itemTitle(undo, step)),
                refusedLines(outcome));
    };
    // The plan changes nothing: when it refuses no part, or there is no window to hang a sheet on,
    // the step is taken at once without asking.
    const calstore::RestoreOutcome plan = undo ? history.planUndo() : history.planRedo();
    kit::Window* main = window();
    if (plan.refused.isEmpty() || !main) {
        carryOut();
        return;
    }
    // Only in part: the user hears which parts and why before anything is written.
    auto alert = std::make_unique<kit::Alert>();
    alert->setAlertStyle(kit::Alert::Style::Warning);
    const QString title = foundation::formatLocalizedWith(
        localized(QStringLiteral("undoOnlyInPart"), QStringLiteral("%@ can only be done in part.")),
        itemTitle(undo, step));
    alert->setMessageText(title);
    alert->setInformativeText(
        refusedLines(plan) + QStringLiteral("\n\n") +
        localized(QStringLiteral("undoOnlyInPartKept"),
                  QStringLiteral("The other program's versions stay as they are.")));
    alert->addButtonWithTitle(
        undo ? localized(QStringLiteral("undoTheRest"), QStringLiteral("Undo the Rest"))
             : localized(QStringLiteral("redoTheRest"), QStringLiteral("Redo the Rest")));
    alert->addButtonWithTitle(localized(QStringLiteral("undoCancel"), QStringLiteral("Cancel")));
    alert->window()->setTitle(title);
    kit::Alert* shown = alert.get();
    partialUndoAlert_ = std::move(alert);
    QPointer<MainWindowCtrl> self(this);
    // Only the first button carries the step out; Cancel leaves the history as it was.
    const bool up = shown->beginSheetModalForWindow(main, [self, shown, carryOut](int answer) {
        if (!self || self->partialUndoAlert_.get() != shown) return;
        if (kit::Window* sheet = shown->window()) sheet->orderOut();
        // Released after the handler, which runs inside the alert.
        self->partialUndoAlert_.release()->deleteLater();
        if (self->window()) self->window()->makeKeyWindow();
        if (answer == kit::Alert::FirstButtonReturn) carryOut();
    });
    // An alert that could not be shown is dropped at once; otherwise partialUndoAlert_ would stay
    // set and stop every later undo and redo at the check above.
    if (!up) partialUndoAlert_.reset();
}
