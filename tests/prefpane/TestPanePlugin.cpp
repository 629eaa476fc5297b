// A preferences pane plug-in for the tests of the panes folder: one pane,
// "Plugged", whose view is an empty box of a size no built-in pane has. The
// pane classes it builds on come from the test program that loads it.

#include "platform/kit/View.h"
#include "prefs/LxPrefPaneProtocol.h"
#include "prefs/LxPrefsController.h"

#include <QObject>

#include <memory>
#include <vector>

namespace {

class PluggedPane final : public LxPrefPaneProtocol {
public:
    PluggedPane()
        : LxPrefPaneProtocol({QStringLiteral("Plugged"), QStringLiteral("Plugged"),
                              QStringLiteral("ppPluggedName"), QStringLiteral("Plugged In"),
                              QStringLiteral("ppPluggedDescription"),
                              QStringLiteral("A Pane From A Plug-in"), QString(), QString()}) {}

protected:
    kit::View* makePaneView() override { return new kit::View(QRectF(0, 0, 432, 168)); }
    void fillControls() override {}
    void writeBack() override {}
};

}  // namespace

class TestPanePlugin final : public QObject, public LxPrefPanePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID LxPrefPanePlugin_iid)
    Q_INTERFACES(LxPrefPanePlugin)

public:
    std::vector<std::shared_ptr<LxPrefPaneProtocol>> preferencePanes() override {
        return {std::make_shared<PluggedPane>()};
    }
};

#include "TestPanePlugin.moc"
