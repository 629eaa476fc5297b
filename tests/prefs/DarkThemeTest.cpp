// Under a dark desktop theme every text of the toolbar and the preferences
// keeps a contrast of at least 4.5:1 with the background it is drawn on.
#include "PrefsTestSupport.h"
#include "platform/kit/ColorScheme.h"
#include "platform/kit/Toolbar.h"
#include "prefs/LxPrefsController.h"
#include "shell/DesktopIntegration.h"
#include "support/TextContrast.h"

#include <QApplication>
#include <QCheckBox>
#include <QPalette>
#include <QStyleOptionButton>
#include <QToolButton>

namespace {

using namespace prefstest;

// What a dark platform theme hands the application.
QPalette darkThemePalette() {
    QPalette p(QColor(0x35, 0x35, 0x35));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                      QPalette::BrightText, QPalette::ToolTipText})
        p.setColor(role, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    p.setColor(QPalette::AlternateBase, QColor(0x42, 0x42, 0x42));
    p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    return p;
}

// The part of a tool button its label takes (under the icon when it has one).
QRect labelArea(const QToolButton* button) {
    const QRect all = button->rect().adjusted(2, 2, -2, -2);
    if (button->toolButtonStyle() != Qt::ToolButtonTextUnderIcon) return all;
    const int height = button->fontMetrics().height() + 2;
    return QRect(all.left(), all.bottom() - height, all.width(), height);
}

QRect labelArea(const QCheckBox* box) {
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    return box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
}

class DarkThemeFixture : public PrefsFixture {
protected:
    testsupport::ScopedEnv theme{"GTK_THEME", QStringLiteral("Adwaita:dark")};
    void SetUp() override {
        PrefsFixture::SetUp();
        saved_ = QApplication::palette();
        QApplication::setPalette(darkThemePalette());
        // What start-up does before any window is made: the desktop's theme
        // asks for dark.
        DesktopIntegration::apply();
        ASSERT_TRUE(kit::ColorScheme::isDark());
    }
    void TearDown() override {
        kit::ColorScheme::setDark(false);
        QApplication::setPalette(saved_);
        PrefsFixture::TearDown();
    }
    // The text in `area` of `widget` as the window shows it, over whatever
    // the window draws behind the widget.
    static void expectReadable(QWidget* widget, const QRect& area, const QString& name) {
        QWidget* top = widget->window();
        const QImage shot = top->grab().toImage();
        const QRect inTop(widget->mapTo(top, area.topLeft()), area.size());
        const double ratio = testsupport::textContrast(shot, inTop);
        EXPECT_GE(ratio, 4.5) << name.toStdString();
        if (ratio < 4.5) testsupport::saveForInspection(shot.copy(inTop), "dark-theme-" + name);
    }

private:
    QPalette saved_;
};

TEST_F(DarkThemeFixture, TheMainToolbarsLabelsStayReadable) {
    makeMainWindow();
    kit::Toolbar* toolbar = mainWindow->window()->toolbar();
    ASSERT_TRUE(toolbar);
    for (const char* name : {"TBToday", "TBNewEvent"}) {
        auto* button = toolbar->widget()->findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_TRUE(button) << name;
        ASSERT_FALSE(button->text().isEmpty());
        expectReadable(button, labelArea(button), button->text());
    }
}

TEST_F(DarkThemeFixture, ThePreferencesPaneNamesAndCheckboxTextsStayReadable) {
    LxPrefsController prefs;
    prefs.showPanes(prefs.panesOrder(), QStringLiteral("General"));
    kit::Window* window = prefs.preferencesWindow();
    ASSERT_TRUE(window);
    const auto buttons = window->toolbar()->widget()->findChildren<QToolButton*>();
    QStringList panes;
    for (QToolButton* button : buttons) {
        if (button->text().isEmpty() || !button->isVisible()) continue;
        panes << button->text();
        expectReadable(button, labelArea(button), QStringLiteral("pane-") + button->text());
    }
    EXPECT_GE(panes.size(), 5) << panes.join(", ").toStdString();
    int boxes = 0;
    for (QCheckBox* box : window->widget()->findChildren<QCheckBox*>()) {
        if (box->text().isEmpty() || !box->isVisible()) continue;
        expectReadable(box, labelArea(box), QStringLiteral("checkbox-") + box->text());
        ++boxes;
    }
    EXPECT_GT(boxes, 0);
    window->close();
}

}  // namespace
