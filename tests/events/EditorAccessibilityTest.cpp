// What a screen reader finds in the event editor, asked through QAccessible
// from the window down with every pane disclosed and each kind of repetition
// chosen: every control shown has a name, and what is hidden is told hidden.

#include "events/EditorTestSupport.h"
#include "platform/kit/Button.h"
#include "platform/kit/SegmentedControl.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "shell/CollapsablePanel.h"
#include "shell/CollapsablePanelHead.h"
#include "support/AccessibleTree.h"

#include <gtest/gtest.h>

namespace {

using EditorAccessibilityFixture = editortest::EventConfigControllerFixture;

TEST_F(EditorAccessibilityFixture, EveryControlShownHasAName) {
    EventConfigController* editor = editorFor(memoryEvent());
    ASSERT_TRUE(editor);
    editor->showWindow();
    ASSERT_TRUE(editor->window() && editor->window()->isVisible());
    for (CollapsablePanel* pane : editor->panes())
        if (pane) pane->setCollapsed(false);
    for (int pattern = 0; pattern < editor->gui_rpPattern->segmentCount(); ++pattern) {
        SCOPED_TRACE(pattern);
        editor->gui_rpPattern->setSelectedSegment(pattern);
        editor->patternSelect(editor->gui_rpPattern);
        const testsupport::AccessibleFindings found =
            testsupport::accessibleFindingsOf(editor->window()->widget());
        EXPECT_TRUE(found.unnamed.isEmpty()) << found.unnamed.join(u'\n').toStdString();
        EXPECT_TRUE(found.hiddenButShown.isEmpty())
            << found.hiddenButShown.join(u'\n').toStdString();
        // The fields of the panes are heard by the panes' titles.
        for (const char* name : {"Location", "URL", "Notes"})
            EXPECT_TRUE(found.namedControls.contains(QString::fromLatin1(name)))
                << name << " in " << found.namedControls.join(u',').toStdString();
    }
}

}  // namespace
