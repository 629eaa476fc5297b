// The stalls' floor on a display: a bare Qt window of the size Zolt's window
// opens at, drawing a plain background and a few lines of text, so that the
// figures of bench/floor-figures.sh can tell how long a window that does
// nothing else leaves a ping unanswered after its map on the same display.
#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace {

class BareWindow final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(237, 237, 237));
        for (int i = 0; i < 40; ++i)
            p.drawText(10 + (i % 8) * 130, 20 + (i / 8) * 150, QStringLiteral("Line %1").arg(i));
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    BareWindow window;
    window.resize(1100, 844);
    window.show();
    return QApplication::exec();
}
