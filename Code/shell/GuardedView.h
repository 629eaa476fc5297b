#pragma once

#include "platform/kit/View.h"

#include <QPointer>

// A view of a module above the shell, held with the interface through which
// the shell calls it. The views go with their window or are exchanged for
// others, so the interface answers only while its view lives; a view that does
// not implement the interface (a placeholder) is held without one. The
// interfaces are implemented by views.
template <class Interface>
class GuardedView {
public:
    GuardedView() = default;
    // A view made as the implementation of the interface.
    explicit GuardedView(Interface* made)
        : view_(dynamic_cast<kit::View*>(made)), typed_(view_ ? made : nullptr) {}
    // Any view, with the interface when it implements it.
    static GuardedView of(kit::View* view) {
        GuardedView held;
        held.view_ = view;
        held.typed_ = dynamic_cast<Interface*>(view);
        return held;
    }

    // The view; null once it is gone.
    kit::View* view() const { return view_.data(); }
    // The interface; null once the view is gone or when it has none.
    Interface* get() const { return view_ ? typed_ : nullptr; }

private:
    QPointer<kit::View> view_;
    Interface* typed_ = nullptr;
};
