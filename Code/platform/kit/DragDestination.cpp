/*
 * Keeps the dragged types a drop view registered and lets Qt's drags reach it.
 */
#include "platform/kit/DragDestination.h"

#include "platform/kit/DragSession.h"
#include "platform/kit/View.h"

namespace kit {

DragDestination::~DragDestination() = default;

// Duplicates are skipped and order kept; only a destination that is also a View gets Qt's drops
// watched.
void DragDestination::registerForDraggedTypes(const QStringList& types) {
    for (const QString& t : types)
        if (!types_.contains(t)) types_ << t;
    if (auto* view = dynamic_cast<View*>(this)) DragSession::watchQtDrops(view);
}

}  // namespace kit
