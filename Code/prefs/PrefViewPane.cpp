/*
 * Builds a two-column pane whose controls come from the binding lists given to the constructor:
 * the popup-side choice and one checkbox per binding on the left, one colour well per binding on
 * the right. The maps from key to control link the three steps: makePaneView fills them,
 * fillControls reads each key's value into its control, and writeBack stores all of them back into
 * the group and then calls the subclass's refresh.
 */
#include "prefs/PrefViewPane.h"

#include "data/appPref.h"
#include "platform/kit/Button.h"
#include "platform/kit/ColorWell.h"
#include "platform/kit/Matrix.h"
#include "prefs/PrefPaneBuilder.h"

#include <utility>

PrefViewPane::PrefViewPane(Identity identity, QString group, QString popupOpensRight,
                           QList<Binding> checkboxes, QList<Binding> colors)
    : LxPrefPaneProtocol(std::move(identity)),
      group_(std::move(group)),
      popupOpensRight_(std::move(popupOpensRight)),
      checkboxBindings_(std::move(checkboxes)),
      colorBindings_(std::move(colors)) {}

// Returns null for a key with no checkbox, and also once its control is destroyed, because the map
// holds a QPointer.
kit::Button* PrefViewPane::checkboxForKey(const QString& key) const {
    auto it = checkboxes_.find(key);
    return it == checkboxes_.end() ? nullptr : it->second.data();
}

kit::ColorWell* PrefViewPane::wellForKey(const QString& key) const {
    auto it = wells_.find(key);
    return it == wells_.end() ? nullptr : it->second.data();
}

QStringList PrefViewPane::checkboxKeys() const {
    QStringList keys;
    for (const Binding& b : checkboxBindings_) keys << b.key;
    return keys;
}

QStringList PrefViewPane::colorKeys() const {
    QStringList keys;
    for (const Binding& b : colorBindings_) keys << b.key;
    return keys;
}

kit::View* PrefViewPane::makePaneView() {
    constexpr double kColumn = 300;
    // The width fits two 300-point columns and three margins: left, between and right.
    PrefPaneBuilder b(2 * kColumn + 3 * PrefPaneBuilder::kMargin);
    b.column(PrefPaneBuilder::kMargin, kColumn);
    gui_infoPopupLocation =
        b.leftRight(QStringLiteral("prefViewPopupSide"), QStringLiteral("Info popup opens:"));
    b.gap(6);
    for (const Binding& binding : checkboxBindings_)
        checkboxes_[binding.key] = b.checkbox(binding.titleKey, binding.titleDefault);
    b.column(2 * PrefPaneBuilder::kMargin + kColumn, kColumn);
    for (const Binding& binding : colorBindings_)
        wells_[binding.key] = b.colorWell(binding.titleKey, binding.titleDefault);
    return b.finish();
}

void PrefViewPane::fillControls() {
    appPref values = freshGroup(group_);
    // The stored bool maps to a tag: true selects tag 2 (right), false selects tag 1 (left).
    gui_infoPopupLocation->selectCellWithTag(values.boolForKey(popupOpensRight_) ? 2 : 1);
    for (const auto& [key, box] : checkboxes_) showState(box, values.boolForKey(key));
    for (const auto& [key, well] : wells_) well->setColor(values.colorForKey(key));
    showAlphaInColorPanel();
}

void PrefViewPane::writeBack() {
    // Starts from the group as stored, so any keys this pane has no control for survive the write.
    appPref values = freshGroup(group_);
    values.setBoolForKey(gui_infoPopupLocation->selectedTag() == 2, popupOpensRight_);
    for (const auto& [key, box] : checkboxes_) values.setBoolForKey(isChecked(box), key);
    for (const auto& [key, well] : wells_) values.setColorForKey(well->color(), key);
    storeGroup(group_, values);
    // Refresh runs only after the group is stored, so the readers it tells see the new values.
    refresh();
}
