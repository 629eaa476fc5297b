/*
 * Holds the building blocks shared by the source sheets. It composes 64-point pictures from named
 * images and tinted layers, and keeps one process-wide help handler. It makes labels, fields,
 * buttons and checkboxes and adds each to a content view. It assembles the edit and delete sheet
 * layouts with their bottom buttons. Controllers build their windows with these helpers, wire the
 * actions to themselves by name and close their sheets with isUp and endIfUp.
 */
#include "sources/SourceSheetBuilder.h"

#include "platform/foundation/Localized.h"
#include "platform/kit/Button.h"
#include "platform/kit/ColorWell.h"
#include "platform/kit/Font.h"
#include "platform/kit/Image.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/TextField.h"
#include "platform/kit/View.h"
#include "platform/kit/Window.h"

#include <QPainter>

namespace sourcesheets {

namespace {

// This is passed as the tint's brightness cap only when a caller asks for capping.
constexpr double kBrightnessCap = 0.85;

std::function<void(const QString&)>& helpHandler() {
    // A function-local static, empty until setHelpHandler runs and shared by every sheet.
    static std::function<void(const QString&)> handler;
    return handler;
}

}  // namespace

QImage colorizeImage(const QImage& mask, const QColor& color, bool capBrightness) {
    kit::Image::TintOptions options;
    options.halveWideMasks = true;
    if (capBrightness) options.brightnessCap = kBrightnessCap;
    return kit::Image::tinted(mask, color, options);
}

QImage picture(const QString& base, const QList<Layer>& layers) {
    const QSizeF size(kPictureSize, kPictureSize);
    const QRectF all(QPointF(0, 0), size);
    QImage result = kit::Image::withSize(size, 2.0);
    // The image is cleared to transparent so that parts no layer covers stay clear.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.drawImage(all, kit::Image::named(base, size));
    // Each layer fills the whole square and is drawn in list order, so later layers cover earlier
    // ones. A layer without a colour is drawn untinted.
    for (const Layer& layer : layers) {
        const QImage image = kit::Image::named(layer.image, size);
        painter.drawImage(
            all, layer.color ? colorizeImage(image, *layer.color, layer.capBrightness) : image);
    }
    return result;
}

void setHelpHandler(std::function<void(const QString&)> handler) {
    helpHandler() = std::move(handler);
}

bool hasHelpHandler() {
    return bool(helpHandler());
}

void showHelp(const QString& page) {
    // With no handler set, the help button does nothing.
    if (helpHandler()) helpHandler()(page);
}

kit::TextField* label(kit::View* content, const QString& text, const QRectF& frame) {
    auto* made = kit::TextField::labelWithString(text, frame);
    // Right alignment puts the end of the label's text next to the field that starts at kFieldX.
    made->setAlignment(kit::TextAlignment::Right);
    content->addSubview(made);
    return made;
}

kit::TextField* field(kit::View* content, const QRectF& frame, QObject* delegate) {
    auto* made = new kit::TextField(frame);
    // The field's delegate is the controller, so its text changes reach the controller.
    made->setDelegate(delegate);
    content->addSubview(made);
    return made;
}

kit::Button* button(kit::View* content, const QString& title, const QString& key,
                    const QRectF& frame, QObject* target, const char* action) {
    auto* made = new kit::Button(frame);
    made->setTitle(title);
    // An empty key sets no key equivalent. The help button is made this way, while OK and Cancel
    // take Return and Escape.
    if (!key.isEmpty()) made->setKeyEquivalent(key);
    made->setTarget(target);
    made->setAction(action);
    content->addSubview(made);
    return made;
}

kit::Button* checkbox(kit::View* content, const QString& title, const QRectF& frame,
                      QObject* target, const char* action) {
    auto* made = new kit::Button(frame, kit::Button::Type::Checkbox);
    made->setTitle(title);
    // Without a target no action is set; such checkboxes are only read for their state.
    if (target) {
        made->setTarget(target);
        made->setAction(action);
    }
    content->addSubview(made);
    return made;
}

Buttons bottomButtons(kit::View* content, double width, QObject* target) {
    Buttons made;
    // The actions are named helpPressed, okPressed and cancelPressed, so the target must provide
    // all three.
    made.help = button(content, QStringLiteral("?"), QString(), QRectF(20, 14, 28, 28), target,
                       "helpPressed");
    made.ok = button(content, foundation::localized(QStringLiteral("csvSheetOK")),
                     QStringLiteral("\r"), QRectF(width - 120, 14, 100, 28), target, "okPressed");
    // Cancel ends at width − 128, which leaves 8 points before OK at width − 120.
    made.cancel =
        button(content, foundation::localized(QStringLiteral("csvSheetCancel")),
               QStringLiteral("\x1b"), QRectF(width - 228, 14, 100, 28), target, "cancelPressed");
    return made;
}

QRectF rowFrame(double height, int index, double x, double width) {
    // Rows are 34 apart and 24 tall. Example: height 200, index 2 gives y = 200 − 76 − 68 = 56.
    return QRectF(x, height - 76 - index * 34, width, 24);
}

EditSheet editSheet(double width, double height, QObject* target) {
    EditSheet made;
    made.window = new kit::Window(QRectF(0, 0, width, height), kit::Window::Titled);
    kit::View* content = made.window->contentView();
    made.image =
        new kit::ImageView(QRectF(20, height - 20 - kPictureSize, kPictureSize, kPictureSize));
    content->addSubview(made.image);
    made.headline =
        kit::TextField::labelWithString(QString(), QRectF(kLabelX, height - 44, width - 116, 22));
    made.headline->setTextFont(kit::Font::boldSystemFont(kit::Font::systemFontSize()));
    content->addSubview(made.headline);
    const double fieldWidth = width - kFieldX - 20;
    label(content, foundation::localized(QStringLiteral("csvEditCalName")),
          rowFrame(height, 0, kLabelX, kLabelWidth));
    made.name = field(content, rowFrame(height, 0, kFieldX, fieldWidth), target);
    label(content, foundation::localized(QStringLiteral("csvEditCalDescription")),
          rowFrame(height, 1, kLabelX, kLabelWidth));
    made.description = field(content, rowFrame(height, 1, kFieldX, fieldWidth), target);
    label(content, foundation::localized(QStringLiteral("csvEditCalColor")),
          rowFrame(height, 2, kLabelX, kLabelWidth));
    // The colour well sits in row 2, is 52 points wide, and sends colorChanged to the target.
    made.color = new kit::ColorWell(rowFrame(height, 2, kFieldX, 52));
    made.color->setTarget(target);
    made.color->setAction("colorChanged");
    content->addSubview(made.color);
    made.buttons = bottomButtons(content, width, target);
    return made;
}

bool isUp(const kit::Window* sheet) {
    // A sheet counts as up only while it has a parent window it is attached to.
    return sheet && kit::Sheet::sheetParent(sheet);
}

void endIfUp(kit::Window* sheet) {
    // Ending only when up means a second call, or a call on a sheet that was never begun, does
    // nothing.
    if (isUp(sheet)) kit::Sheet::endSheet(sheet, 0);
}

DeleteSheet deleteSheet(double width, double height, QObject* target) {
    DeleteSheet made;
    made.window = new kit::Window(QRectF(0, 0, width, height), kit::Window::Titled);
    kit::View* content = made.window->contentView();
    made.image =
        new kit::ImageView(QRectF(20, height - 20 - kPictureSize, kPictureSize, kPictureSize));
    content->addSubview(made.image);
    made.text =
        kit::TextField::labelWithString(QString(), QRectF(100, height - 20 - 56, width - 120, 56));
    // The message can run over several lines within its 56-point height.
    made.text->setWraps(true);
    content->addSubview(made.text);
    made.ok =
        button(content, foundation::localized(QStringLiteral("csvSheetDelete")),
               QStringLiteral("\r"), QRectF(width - 120, 14, 100, 28), target, "okDeletePressed");
    made.cancel = button(content, foundation::localized(QStringLiteral("csvSheetCancel")),
                         QStringLiteral("\x1b"), QRectF(width - 228, 14, 100, 28), target,
                         "cancelDeletePressed");
    return made;
}

QString capitalizedWords(const QString& text) {
    // Everything is lowercased and split on single spaces only. Example: "hello  WORLD" becomes
    // "Hello  World". The empty word between the two spaces is skipped and kept, so the spacing
    // survives the join.
    QStringList words = text.toLower().split(u' ');
    for (QString& word : words)
        if (!word.isEmpty()) word[0] = word[0].toUpper();
    return words.join(u' ');
}

}  // namespace sourcesheets
