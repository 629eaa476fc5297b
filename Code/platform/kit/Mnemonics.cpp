#include "platform/kit/Mnemonics.h"

#include "platform/kit/Button.h"
#include "platform/kit/View.h"
#include "platform/kit/Window.h"

#include <algorithm>
#include <functional>
#include <vector>

#include <set>

namespace kit::mnemonics {

namespace {

QString escaped(QString title) {
    return title.replace(u'&', QStringLiteral("&&"));
}

// Where `letter` stands in `title`: at the start of a word where it starts
// one, else its first place; -1 where the title lacks it.
qsizetype indexOf(const QString& title, QChar letter) {
    if (letter.isNull()) return -1;
    const QChar folded = letter.toCaseFolded();
    qsizetype first = -1;
    for (qsizetype i = 0; i < title.size(); ++i) {
        if (title.at(i).toCaseFolded() != folded) continue;
        if (i == 0 || !title.at(i - 1).isLetterOrNumber()) return i;
        if (first < 0) first = i;
    }
    return first;
}

// Whether a title has a letter or digit for Alt to reach it by.
bool hasLetter(const QString& title) {
    return std::any_of(title.begin(), title.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// Every view of a hierarchy, parents before children.
void eachView(View* root, const std::function<void(View*)>& fn) {
    if (!root) return;
    fn(root);
    const auto subs = root->subviews();
    for (View* v : subs) eachView(v, fn);
}

}  // namespace

QList<QChar> choose(const QStringList& titles) {
    std::set<char16_t> taken;
    QList<QChar> letters;
    for (const QString& title : titles) {
        QChar chosen;
        for (const bool wordStartsOnly : {true, false}) {
            for (qsizetype i = 0; i < title.size() && chosen.isNull(); ++i) {
                const QChar c = title.at(i);
                if (!c.isLetterOrNumber()) continue;
                if (wordStartsOnly && i > 0 && title.at(i - 1).isLetterOrNumber()) continue;
                if (!taken.contains(c.toCaseFolded().unicode())) chosen = c;
            }
            if (!chosen.isNull()) break;
        }
        if (!chosen.isNull()) taken.insert(chosen.toCaseFolded().unicode());
        letters << chosen;
    }
    return letters;
}

QString marked(const QString& title, QChar letter) {
    const qsizetype at = indexOf(title, letter);
    if (at < 0) return escaped(title);
    return escaped(title.left(at)) + u'&' + escaped(title.mid(at));
}

void assign(Window* window) {
    if (!window) return;
    QStringList titles;
    std::vector<Button*> open;
    eachView(window->contentView(), [&](View* v) {
        auto* button = qobject_cast<Button*>(v);
        if (!button || button->type() == Button::Type::Disclosure || !hasLetter(button->title()))
            return;
        if (!button->mnemonic().isNull()) {
            // Kept, and listed first so that no other button takes it.
            titles.prepend(QString(button->mnemonic()));
            return;
        }
        open.push_back(button);
    });
    const qsizetype kept = titles.size();
    for (const Button* button : open) titles << button->title();
    const QList<QChar> letters = choose(titles);
    for (size_t i = 0; i < open.size(); ++i)
        open[i]->setMnemonic(letters.value(kept + qsizetype(i)));
}

}  // namespace kit::mnemonics
