/*
 * Holds what a toolbar button shows and decides whether it may act. Each setter stores its value
 * and emits changed only on a real change, except setImage, which emits on every call. validate
 * derives the enabled state from the action, and performAction runs it before sending, so a click
 * never sends the action of an item that validates as disabled.
 */
#include "platform/kit/ToolbarItem.h"

#include "platform/kit/ModalSession.h"
#include "platform/kit/Perform.h"

namespace kit {

ToolbarItem::ToolbarItem(const QString& itemIdentifier) : identifier_(itemIdentifier) {}

bool ToolbarItem::isSpaceOrSeparator() const {
    return identifier_ == separatorIdentifier() || identifier_ == spaceIdentifier() ||
           identifier_ == flexibleSpaceIdentifier();
}

void ToolbarItem::setLabel(const QString& label) {
    if (label == label_) return;
    label_ = label;
    emit changed();
}

void ToolbarItem::setToolTip(const QString& tip) {
    if (tip == toolTip_) return;
    toolTip_ = tip;
    emit changed();
}

void ToolbarItem::setImage(const QImage& image) {
    image_ = image;
    emit changed();
}

void ToolbarItem::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    emit changed();
}

bool ToolbarItem::validate() {
    // Spaces and separators keep whatever enabled state setEnabled last gave them, with no target
    // asked.
    if (isSpaceOrSeparator() || !autovalidates_) return enabled_;
    bool ok = false;
    if (action_.handler()) {
        // A handler alone is enough to enable the item, whatever the target.
        ok = true;
    } else if (!action_.name().isEmpty()) {
        QObject* t = action_.resolvedTarget();
        if (t && respondsTo(t, action_.name().constData())) {
            ok = true;
            if (respondsTo(t, "validateToolbarItem")) {
                QVariant answer;
                // If this call fails, ok stays true from the check on the action.
                if (performWithArguments(t, "validateToolbarItem",
                                         {QVariant::fromValue<QObject*>(this)}, &answer))
                    ok = answer.toBool();
            }
        }
    }
    setEnabled(ok);
    return ok;
}

bool ToolbarItem::performAction() {
    // As a menu item's: nothing behind a question that waits for its answer.
    if (ModalSession::holdsCommands() || !validate()) return false;
    return action_.send(this);
}

}  // namespace kit
