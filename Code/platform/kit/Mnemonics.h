#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

namespace kit {

class Window;

// The underlined letters that Alt reaches a menu title, a menu item or a
// button by. Titles are plain text: an ampersand in a title is shown, never
// taken as a mark.
namespace mnemonics {

// One letter for each title that no title before it in the list has: the
// first free letter that starts one of its words, else its first free letter
// or digit; none (a null character) when every letter is taken. In any
// language the letters do not clash.
QList<QChar> choose(const QStringList& titles);

// The title as Qt shows it, with `letter` marked where it starts a word, else
// at its first place (unmarked when the title lacks it).
QString marked(const QString& title, QChar letter);

// Gives every titled button and check box of the window's views that has no
// letter yet one of its own; the letters its buttons have already are kept
// and taken by none else.
void assign(Window* window);

}  // namespace mnemonics

}  // namespace kit
