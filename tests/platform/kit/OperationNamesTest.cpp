// Operations called by name reach only what the meta-object system knows: a
// name that no Q_INVOKABLE method or slot declares makes the call answer "no"
// at run time and nothing happens. The sources are read here, so a misspelt or
// undeclared name fails the build's tests rather than a user's click. That
// holds for the operations performed by name and for every action a menu
// item, toolbar item or control is given: a misspelt action makes a dead item.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QString codeDir() {
    return QStringLiteral(ZOLT_CODE_DIR);
}

// The kit's tests, whose delegates declare the kit's optional delegate
// operations that no part of the program takes yet.
QString kitTestsDir() {
    return QDir::cleanPath(codeDir() + QStringLiteral("/../tests/platform/kit"));
}

QStringList sourceFiles(const QString& dir) {
    QStringList files;
    QDirIterator it(dir, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    files.sort();
    return files;
}

QString readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// The text without comments (string literals kept), so that a call shown in a
// comment is not taken for one.
QString withoutComments(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"') {  // a literal, copied whole
            const qsizetype start = i;
            for (++i; i < text.size() && text[i] != u'"'; ++i)
                if (text[i] == u'\\') ++i;
            out += text.mid(start, i - start + 1);
        } else if (c == u'\'' && i + 2 < text.size()) {  // a character literal
            const qsizetype end = text.indexOf(u'\'', i + (text[i + 1] == u'\\' ? 3 : 2));
            if (end < 0) break;
            out += text.mid(i, end - i + 1);
            i = end;
        } else if (text.mid(i, 2) == QLatin1String("//")) {
            i = text.indexOf(u'\n', i);
            if (i < 0) break;
            out += u'\n';
        } else if (text.mid(i, 2) == QLatin1String("/*")) {
            i = text.indexOf(QLatin1String("*/"), i + 2);
            if (i < 0) break;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// Skips one argument from `pos` (just after "(" or ","): answers the index of the
// comma or closing parenthesis that ends it.
qsizetype skipArgument(const QString& text, qsizetype pos) {
    int depth = 0;
    for (; pos < text.size(); ++pos) {
        const QChar c = text[pos];
        if (c == u'"') {
            for (++pos; pos < text.size() && text[pos] != u'"'; ++pos)
                if (text[pos] == u'\\') ++pos;
        } else if (c == u'(' || c == u'{' || c == u'[') {
            ++depth;
        } else if (c == u')' || c == u'}' || c == u']') {
            if (depth == 0) return pos;
            --depth;
        } else if (c == u',' && depth == 0) {
            return pos;
        }
    }
    return pos;
}

struct NamedCall {
    QString name, file;
};

// The string literals given as the operation name: the second argument of
// perform…(target, "name", …) and respondsTo(target, "name"), the first of
// performOnFocus("name").
QList<NamedCall> namedCalls(const QString& text, const QString& file) {
    static const QRegularExpression call(
        QStringLiteral(R"(\b(perform\w*|respondsTo|performOnFocus)\s*(?:<[^<>()]*>)?\s*\()"));
    static const QRegularExpression literal(QStringLiteral(R"(^\s*"([^"]*)\")"));
    QList<NamedCall> calls;
    for (auto it = call.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        qsizetype pos = m.capturedEnd();
        if (m.captured(1) != QLatin1String("performOnFocus")) {
            pos = skipArgument(text, pos);
            if (pos >= text.size() || text[pos] != u',') continue;
            ++pos;
        }
        const QRegularExpressionMatch name = literal.match(text.mid(pos, 200));
        if (name.hasMatch()) calls.append({name.captured(1), file});
    }
    return calls;
}

// The names of the Q_INVOKABLE methods and the slots the text declares.
QSet<QString> invocableNames(const QString& text) {
    QSet<QString> names;
    static const QRegularExpression invokable(
        QStringLiteral(R"(\bQ_INVOKABLE\s+[^;{}()]*?\b(\w+)\s*\()"));
    for (auto it = invokable.globalMatch(text); it.hasNext();) names.insert(it.next().captured(1));
    static const QRegularExpression slotSection(
        QStringLiteral(R"(\b(?:slots|Q_SLOTS)\s*:([\s\S]*?)(?=\b(?:public|protected|private|)"
                       R"(signals|Q_SIGNALS)\b\s*\w*\s*:|\}\s*;))"));
    static const QRegularExpression declaration(
        QStringLiteral(R"(\b(\w+)\s*\([^;{]*\)[^;{]*[;{])"));
    for (auto it = slotSection.globalMatch(text); it.hasNext();) {
        const QString section = it.next().captured(1);
        for (auto d = declaration.globalMatch(section); d.hasNext();)
            names.insert(d.next().captured(1));
    }
    return names;
}

// The argument that ends at `end` (a comma or closing parenthesis), trimmed.
QString argumentText(const QString& text, qsizetype start, qsizetype end) {
    return text.mid(start, end - start).trimmed();
}

// The string literals an argument or element consists of: a literal alone, or
// literals chosen between (`c ? "a" : "b"`). Anything else (a variable, a call
// such as QStringLiteral("…")) gives none: its names are found where it is made.
QStringList bareLiterals(const QString& expression) {
    static const QRegularExpression literal(QStringLiteral(R"re(^"([^"\\]*)"$)re"));
    static const QRegularExpression choice(
        QStringLiteral(R"re(^[^"?]*\?\s*"([^"\\]*)"\s*:\s*"([^"\\]*)"$)re"));
    if (const QRegularExpressionMatch m = literal.match(expression); m.hasMatch())
        return {m.captured(1)};
    if (const QRegularExpressionMatch m = choice.match(expression); m.hasMatch())
        return {m.captured(1), m.captured(2)};
    return {};
}

// The top-level parts of a list between `open` (just after its "(" or "{") and
// its closing bracket, each as [start, end).
QList<std::pair<qsizetype, qsizetype>> listParts(const QString& text, qsizetype open) {
    QList<std::pair<qsizetype, qsizetype>> parts;
    qsizetype pos = open;
    while (pos < text.size()) {
        const qsizetype end = skipArgument(text, pos);
        parts.append({pos, end});
        if (end >= text.size() || text[end] != u',') break;
        pos = end + 1;
    }
    return parts;
}

// The index just after the bracket that closes the one at `open`.
qsizetype closingBracket(const QString& text, qsizetype open) {
    const qsizetype end = skipArgument(text, open + 1);
    return end < text.size() ? end + 1 : end;
}

// Where actions are named: for each function (member, free function or
// lambda), the positions of its parameters that take an action's name; for
// each structure, the position of its field that holds one.
struct ActionPlaces {
    QMap<QString, QSet<int>> parameters;
    QMap<QString, int> fields;
};

// A parameter or field that holds an action's name: a byte array or C string
// named "action" or "…Action".
const QRegularExpression& actionDeclarator() {
    static const QRegularExpression d(
        QStringLiteral(R"((?:\bchar\s*\*|\bQByteArray\b\s*&?)\s*(\w*[aA]ction)\s*(?:=[^,;)]*)?$)"));
    return d;
}

// The places the text declares: every parameter list with such a parameter
// (the function's name before it, or the lambda's variable), and every
// structure with such a field.
ActionPlaces actionPlaces(const QString& text) {
    ActionPlaces places;
    static const QRegularExpression parameter(QStringLiteral(
        R"((?:\bchar\s*\*|\bQByteArray\b\s*&?)\s*\w*[aA]ction\s*(?:=[^,;)]*)?[,)])"));
    static const QRegularExpression functionName(QStringLiteral(R"((\w+)\s*$)"));
    static const QRegularExpression lambdaName(QStringLiteral(R"((\w+)\s*=\s*\[[^\]]*\]\s*$)"));
    for (auto it = parameter.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Back to the parenthesis that opens the parameter list.
        int depth = 0;
        qsizetype open = m.capturedStart() - 1;
        for (; open >= 0; --open) {
            const QChar c = text[open];
            if (c == u')' || c == u'}' || c == u']') ++depth;
            if (c == u'(' || c == u'{' || c == u'[') {
                if (depth == 0) break;
                --depth;
            }
            if (c == u';') open = 0;
        }
        if (open <= 0 || text[open] != u'(') continue;
        const QString before =
            text.mid(std::max<qsizetype>(0, open - 200), std::min<qsizetype>(open, 200));
        QString name;
        if (const QRegularExpressionMatch l = lambdaName.match(before); l.hasMatch())
            name = l.captured(1);
        else if (const QRegularExpressionMatch f = functionName.match(before); f.hasMatch())
            name = f.captured(1);
        if (name.isEmpty()) continue;
        const auto parts = listParts(text, open + 1);
        for (int i = 0; i < parts.size(); ++i)
            if (parts[i].first <= m.capturedStart() && m.capturedStart() < parts[i].second)
                places.parameters[name].insert(i);
    }
    static const QRegularExpression structure(QStringLiteral(R"(\bstruct\s+(\w+)\s*\{)"));
    for (auto it = structure.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype end = closingBracket(text, m.capturedEnd() - 1);
        const QStringList members =
            text.mid(m.capturedEnd(), end - 1 - m.capturedEnd()).split(u';');
        for (int i = 0; i < members.size(); ++i)
            if (actionDeclarator().match(members[i].trimmed()).hasMatch())
                places.fields.insert(m.captured(1), i);
    }
    return places;
}

// The action names the text gives: the literals passed where a parameter takes
// an action (setAction and setDoubleAction's too), the action fields of the rows
// of tables of such structures, and the elements of arrays named "…actions".
// The file's own declarations come first; a function the file does not declare
// is looked up in `all`, and where several of that name take actions in
// different places only literals that look like names count.
QList<NamedCall> actionNames(const QString& text, const QString& file, const ActionPlaces& own,
                             const ActionPlaces& all) {
    QList<NamedCall> names;
    static const QRegularExpression call(QStringLiteral(R"(\b(\w+)\s*\()"));
    static const QRegularExpression identifier(QStringLiteral(R"(^[a-z]\w*$)"));
    static const QSet<QString> keywords = {
        QStringLiteral("if"),     QStringLiteral("for"),      QStringLiteral("while"),
        QStringLiteral("switch"), QStringLiteral("return"),   QStringLiteral("sizeof"),
        QStringLiteral("catch"),  QStringLiteral("decltype"), QStringLiteral("static_assert")};
    for (auto it = call.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(1);
        if (keywords.contains(name)) continue;
        QSet<int> positions;
        bool unique = true;
        if (name == QLatin1String("setAction") || name == QLatin1String("setDoubleAction"))
            positions = {0};
        else if (own.parameters.contains(name))
            positions = own.parameters.value(name);
        else if (all.parameters.contains(name)) {
            positions = all.parameters.value(name);
            unique = positions.size() == 1;
        }
        if (positions.isEmpty()) continue;
        // A declaration is not a call: its parameters are no literals.
        const auto parts = listParts(text, m.capturedEnd());
        for (int position : positions) {
            if (position >= parts.size()) continue;
            for (const QString& literal :
                 bareLiterals(argumentText(text, parts[position].first, parts[position].second)))
                if (unique || identifier.match(literal).hasMatch()) names.append({literal, file});
        }
    }
    // Tables: `Row rows[] = {{…}, {…}}` of a structure with an action field.
    for (auto field = all.fields.cbegin(); field != all.fields.cend(); ++field) {
        const QRegularExpression table(
            QStringLiteral(R"(\b%1\s+\w+\s*(?:\[\w*\])?\s*=?\s*\{)").arg(field.key()));
        for (auto it = table.globalMatch(text); it.hasNext();) {
            const qsizetype open = it.next().capturedEnd();
            for (const auto& [start, end] : listParts(text, open)) {
                const QString row = argumentText(text, start, end);
                if (!row.startsWith(u'{')) continue;
                const qsizetype rowOpen = start + text.mid(start).indexOf(u'{') + 1;
                const auto cells = listParts(text, rowOpen);
                if (field.value() >= cells.size()) continue;
                for (const QString& literal : bareLiterals(argumentText(
                         text, cells[field.value()].first, cells[field.value()].second)))
                    names.append({literal, file});
            }
        }
    }
    // Arrays of action names.
    static const QRegularExpression array(QStringLiteral(R"(\w*[aA]ctions\s*\[\w*\]\s*=\s*\{)"));
    for (auto it = array.globalMatch(text); it.hasNext();)
        for (const auto& [start, end] : listParts(text, it.next().capturedEnd()))
            for (const QString& literal : bareLiterals(argumentText(text, start, end)))
                names.append({literal, file});
    return names;
}

TEST(OperationNames, theScannerFindsCallsAndDeclarations) {
    const QString calls = withoutComments(
        QStringLiteral("kit::perform(columns[i](), \"redraw\", 1);\n"
                       "// kit::perform(view, \"commented\");\n"
                       "if (kit::respondsTo(owner,\n    \"cellForDate\")) {}\n"
                       "performOnFocus(\"menuCommandEdit\");\n"
                       "kit::performReturning<bool>(target, name, 2);\n"
                       "kit::performReturning<QVariant>(year, \"cellForDate\", day);\n"
                       "kit::performOnMainThread(self, \"refresh\", false);\n"));
    QStringList found;
    for (const NamedCall& c : namedCalls(calls, QString())) found << c.name;
    EXPECT_EQ(found, QStringList({QStringLiteral("redraw"), QStringLiteral("cellForDate"),
                                  QStringLiteral("menuCommandEdit"), QStringLiteral("cellForDate"),
                                  QStringLiteral("refresh")}));

    const QSet<QString> declared = invocableNames(
        QStringLiteral("class A : public QObject {\n Q_OBJECT\npublic:\n"
                       "    Q_INVOKABLE void redraw(int n);\n"
                       "    Q_INVOKABLE QVariant\n        cellForDate(const QVariant& day) const;\n"
                       "    void plain();\n"
                       "public slots:\n    void refresh();\n    bool other(int a, int b) const;\n"
                       "private:\n    void hidden();\n};\n"));
    EXPECT_EQ(declared, QSet<QString>({QStringLiteral("redraw"), QStringLiteral("cellForDate"),
                                       QStringLiteral("refresh"), QStringLiteral("other")}));
}

TEST(OperationNames, theScannerFindsEveryActionName) {
    const QString text = withoutComments(QStringLiteral(
        "struct Entry { const char* key; const char* action; int tag; };\n"
        "const Entry entries[] = {{\"k1\", \"fromTable\", 1}, {\"k2\", nullptr, 2}};\n"
        "void Ctrl::addItem(kit::Menu* menu, const QString& title,\n"
        "                   const QByteArray& action, int tag = 0) {}\n"
        "void build() {\n"
        "    const auto button = [&](const QRectF& frame, const char* okAction) {};\n"
        "    button(QRectF(), \"fromLambda\");\n"
        "    addItem(menu, QStringLiteral(\"Title\"), \"fromMember\", 3);\n"
        "    addItem(menu, title, action);\n"
        "    item->setAction(on ? \"whenOn\" : \"whenOff\");\n"
        "    table->setDoubleAction(\"fromDoubleAction\");\n"
        "    // item->setAction(\"commented\");\n"
        "    const char* endActions[2] = {\"firstOfArray\", \"secondOfArray\"};\n"
        "    label->setTitle(\"notAnAction\");\n"
        "}\n"));
    const ActionPlaces places = actionPlaces(text);
    EXPECT_EQ(places.parameters.value(QStringLiteral("addItem")), QSet<int>{2});
    EXPECT_EQ(places.parameters.value(QStringLiteral("button")), QSet<int>{1});
    EXPECT_EQ(places.fields.value(QStringLiteral("Entry")), 1);
    QStringList found;
    for (const NamedCall& c : actionNames(text, QString(), places, places)) found << c.name;
    found.sort();
    QStringList expected = {QStringLiteral("fromTable"),    QStringLiteral("fromLambda"),
                            QStringLiteral("fromMember"),   QStringLiteral("whenOn"),
                            QStringLiteral("whenOff"),      QStringLiteral("fromDoubleAction"),
                            QStringLiteral("firstOfArray"), QStringLiteral("secondOfArray")};
    expected.sort();
    EXPECT_EQ(found, expected);
}

// Every action a menu item, toolbar item, button or other control is given in
// the program names an operation some class declares invocable.
TEST(OperationNames, everyActionNamesAnInvocableOperation) {
    const QStringList files = sourceFiles(codeDir());
    ASSERT_FALSE(files.isEmpty()) << "no sources under " << codeDir().toStdString();
    QMap<QString, QString> texts;
    QSet<QString> declared;
    ActionPlaces all;
    for (const QString& path : files) {
        const QString text = withoutComments(readText(path));
        texts.insert(path, text);
        declared.unite(invocableNames(text));
        const ActionPlaces places = actionPlaces(text);
        for (auto p = places.parameters.cbegin(); p != places.parameters.cend(); ++p)
            all.parameters[p.key()].unite(p.value());
        for (auto f = places.fields.cbegin(); f != places.fields.cend(); ++f)
            all.fields.insert(f.key(), f.value());
    }
    QList<NamedCall> actions;
    for (auto t = texts.cbegin(); t != texts.cend(); ++t)
        actions.append(actionNames(t.value(), QDir(codeDir()).relativeFilePath(t.key()),
                                   actionPlaces(t.value()), all));
    ASSERT_FALSE(actions.isEmpty());
    for (const NamedCall& action : actions)
        EXPECT_TRUE(declared.contains(action.name))
            << action.file.toStdString() << " gives the action \"" << action.name.toStdString()
            << "\", which no Q_INVOKABLE method or slot declares";
}

TEST(OperationNames, everyNameCalledIsDeclaredInvocable) {
    const QStringList files = sourceFiles(codeDir());
    ASSERT_FALSE(files.isEmpty()) << "no sources under " << codeDir().toStdString();
    QSet<QString> declared;
    QList<NamedCall> calls;
    for (const QString& path : files) {
        const QString text = withoutComments(readText(path));
        declared.unite(invocableNames(text));
        calls.append(namedCalls(text, QDir(codeDir()).relativeFilePath(path)));
    }
    // Operations the kit asks its delegates for; any other name is the program's.
    QSet<QString> kitDelegateHooks;
    const QStringList kitTests = sourceFiles(kitTestsDir());
    ASSERT_FALSE(kitTests.isEmpty()) << "no kit tests under " << kitTestsDir().toStdString();
    for (const QString& path : kitTests)
        kitDelegateHooks.unite(invocableNames(withoutComments(readText(path))));
    for (const NamedCall& call : calls)
        if (call.file.startsWith(QStringLiteral("platform/kit/")) &&
            kitDelegateHooks.contains(call.name))
            declared.insert(call.name);
    ASSERT_FALSE(calls.isEmpty());
    for (const NamedCall& call : calls)
        EXPECT_TRUE(declared.contains(call.name))
            << call.file.toStdString() << " calls \"" << call.name.toStdString()
            << "\" by name, which no Q_INVOKABLE method or slot declares";
}

}  // namespace
