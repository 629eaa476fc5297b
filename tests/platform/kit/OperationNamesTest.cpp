// Operations called by name reach only what the meta-object system knows: a
// name that no Q_INVOKABLE method or slot declares makes the call answer "no"
// at run time and nothing happens. The sources are read here, so a misspelt or
// undeclared name fails the build's tests rather than a user's click.

#include <QDir>
#include <QDirIterator>
#include <QFile>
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
