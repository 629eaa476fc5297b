// Paste, cut, copy, undo and drop into text views and text fields in a key
// window, by real Qt keys and drag events, with each kind of clipboard: an empty
// one (as a fresh session has), plain text, rich text and an image.

#include "platform/kit/TextField.h"
#include "platform/kit/TextView.h"
#include "platform/kit/View.h"
#include "platform/kit/Window.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <functional>

using namespace kit;

namespace {

struct Board {
    const char* what;
    std::function<QMimeData*()> make;  // nullptr: no data at all (drops only)
    bool text;                         // whether "Lunch" goes into a text view
    bool plain;                        // whether it goes into a field (plain text only)
};

QMimeData* emptyData() {
    return new QMimeData;
}
QMimeData* plainData() {
    auto* d = new QMimeData;
    d->setText(QStringLiteral("Lunch"));
    return d;
}
QMimeData* htmlData() {
    auto* d = new QMimeData;
    d->setHtml(QStringLiteral("<b>Lunch</b>"));
    return d;
}
QMimeData* imageData() {
    auto* d = new QMimeData;
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    d->setImageData(image);
    return d;
}

const Board kBoards[] = {
    {"empty", emptyData, false, false},
    {"plain text", plainData, true, true},
    {"HTML", htmlData, true, false},
    {"image", imageData, false, false},
};

void key(QWidget* target, int k, Qt::KeyboardModifiers mods = Qt::ControlModifier) {
    QKeyEvent press(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, k, mods);
    QApplication::sendEvent(target, &release);
}

// Drags `data` over `target` and drops it there; answers whether the drop was taken.
bool drop(QWidget* target, const QMimeData* data) {
    const QPointF at(4, 4);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent dropped(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
}

// A key window holding a text view and a text field.
struct Form {
    Window window{QRectF(100, 100, 320, 220)};
    View* content = new View(QRectF(0, 0, 320, 220));
    TextView* notes = new TextView(QRectF(10, 40, 300, 160));
    TextField* title = new TextField(QRectF(10, 10, 300, 22));
    Form() {
        window.setContentView(content);
        content->addSubview(title);
        content->addSubview(notes);
        window.makeKeyAndOrderFront();
    }
    QTextEdit* edit() const { return notes->textEdit(); }
    QLineEdit* line() const { return title->lineEdit(); }
};

}  // namespace

TEST(Clipboard, TextViewsTakeOnlyTextFromEachKindOfClipboard) {
    for (const Board& b : kBoards) {
        SCOPED_TRACE(b.what);
        Form f;
        f.notes->setString(QStringLiteral("Bring cake"));
        f.window.makeFirstResponder(f.notes);
        QApplication::clipboard()->setMimeData(b.make());

        key(f.edit(), Qt::Key_A);
        key(f.edit(), Qt::Key_V);
        EXPECT_EQ(f.notes->string(), b.text ? "Lunch" : "Bring cake");
        key(f.edit(), Qt::Key_Z);
        EXPECT_EQ(f.notes->string(), "Bring cake");

        // Copy and cut put the text on the clipboard; undo brings the cut text back.
        key(f.edit(), Qt::Key_A);
        key(f.edit(), Qt::Key_C);
        EXPECT_EQ(QApplication::clipboard()->text(), "Bring cake");
        QApplication::clipboard()->setMimeData(b.make());
        key(f.edit(), Qt::Key_X);
        EXPECT_EQ(f.notes->string(), "");
        EXPECT_EQ(QApplication::clipboard()->text(), "Bring cake");
        key(f.edit(), Qt::Key_Z);
        EXPECT_EQ(f.notes->string(), "Bring cake");

        // Drops: text goes in, anything else is refused.
        std::unique_ptr<QMimeData> dragged(b.make());
        const bool taken = drop(f.edit()->viewport(), dragged.get());
        EXPECT_EQ(taken, b.text);
        EXPECT_EQ(f.notes->string().contains("Lunch"), b.text);
        EXPECT_TRUE(f.notes->string().contains("Bring cake"));
    }
}

TEST(Clipboard, TextFieldsTakeOnlyTextFromEachKindOfClipboard) {
    for (const Board& b : kBoards) {
        SCOPED_TRACE(b.what);
        Form f;
        f.title->setStringValue(QStringLiteral("Dentist"));
        f.window.makeFirstResponder(f.title);
        f.line()->setFocus();
        QApplication::clipboard()->setMimeData(b.make());

        // A paste with nothing to put in leaves the selected text where it is.
        key(f.line(), Qt::Key_A);
        key(f.line(), Qt::Key_V);
        EXPECT_EQ(f.line()->text(), b.plain ? "Lunch" : "Dentist");
        key(f.line(), Qt::Key_Z);
        EXPECT_EQ(f.line()->text(), "Dentist");

        key(f.line(), Qt::Key_A);
        key(f.line(), Qt::Key_C);
        EXPECT_EQ(QApplication::clipboard()->text(), "Dentist");
        QApplication::clipboard()->setMimeData(b.make());
        key(f.line(), Qt::Key_X);
        EXPECT_EQ(f.line()->text(), "");
        EXPECT_EQ(QApplication::clipboard()->text(), "Dentist");
        key(f.line(), Qt::Key_Z);
        EXPECT_EQ(f.line()->text(), "Dentist");

        std::unique_ptr<QMimeData> dragged(b.make());
        const bool taken = drop(f.line(), dragged.get());
        EXPECT_EQ(taken, b.plain);
        EXPECT_EQ(f.line()->text().contains("Lunch"), b.plain);
        EXPECT_TRUE(f.line()->text().contains("Dentist"));
    }
}

TEST(Clipboard, DragsWithoutDataAreRefused) {
    Form f;
    f.notes->setString(QStringLiteral("Bring cake"));
    f.title->setStringValue(QStringLiteral("Dentist"));
    EXPECT_FALSE(drop(f.edit()->viewport(), nullptr));
    EXPECT_FALSE(drop(f.line(), nullptr));
    EXPECT_EQ(f.notes->string(), "Bring cake");
    EXPECT_EQ(f.line()->text(), "Dentist");
}

// Text of several lines (notes copied from an event) goes into a field as one
// line, by every way text comes in; what the program put in the field (a title
// another program wrote) stays as it was, and a password is taken as given.
TEST(Clipboard, TextFieldsTakeTextOfSeveralLinesAsOneLine) {
    const QString lines = QStringLiteral("Team\r\nlunch\tat\u2028noon");
    const QString oneLine = QStringLiteral("Team  lunch at noon");
    struct Way {
        const char* what;
        std::function<void(QLineEdit*, const QString&)> put;
    };
    const Way ways[] = {
        {"paste",
         [](QLineEdit* line, const QString& text) {
             QApplication::clipboard()->setText(text);
             key(line, Qt::Key_V);
         }},
        {"drop",
         [](QLineEdit* line, const QString& text) {
             QMimeData data;
             data.setText(text);
             ASSERT_TRUE(drop(line, &data));
         }},
        {"input method",
         [](QLineEdit* line, const QString& text) {
             QInputMethodEvent commit;
             commit.setCommitString(text);
             QApplication::sendEvent(line, &commit);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        Form f;
        f.title->setStringValue(QStringLiteral("Given\tname"));
        f.window.makeFirstResponder(f.title);
        f.line()->setFocus();
        f.line()->end(false);
        way.put(f.line(), lines);
        EXPECT_TRUE(f.line()->text().contains(oneLine)) << f.line()->text().toStdString();
        EXPECT_EQ(f.title->stringValue(), f.line()->text());
        EXPECT_TRUE(f.line()->text().contains(QStringLiteral("Given\tname")));
        EXPECT_EQ(f.line()->text().size(), QStringLiteral("Given\tname").size() + oneLine.size());

        f.title->setSecure(true);
        f.title->setStringValue(QString());
        way.put(f.line(), lines);
        EXPECT_EQ(f.line()->text(), lines);
    }

    // A paste of several lines is undone as any paste is; Return and Tab typed
    // are no text.
    Form f;
    f.title->setStringValue(QStringLiteral("Lunch"));
    f.window.makeFirstResponder(f.title);
    f.line()->setFocus();
    f.line()->selectAll();
    QApplication::clipboard()->setText(lines);
    key(f.line(), Qt::Key_V);
    EXPECT_EQ(f.line()->text(), oneLine);
    key(f.line(), Qt::Key_Z);
    EXPECT_EQ(f.line()->text(), QStringLiteral("Lunch"));
    for (const auto& [k, text] : {std::pair{Qt::Key_Tab, "\t"}, std::pair{Qt::Key_Return, "\r"}}) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, QString::fromLatin1(text));
        QApplication::sendEvent(f.line(), &press);
    }
    EXPECT_EQ(f.line()->text(), QStringLiteral("Lunch"));
}
