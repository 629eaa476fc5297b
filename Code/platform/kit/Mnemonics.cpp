#include "platform/kit/Mnemonics.h"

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

}  // namespace kit::mnemonics
