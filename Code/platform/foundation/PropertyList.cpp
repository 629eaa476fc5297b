/*
 * Reads and writes property lists held as QVariant trees of bools, 64-bit integers, doubles,
 * strings, byte arrays, UTC dates, lists and string-keyed maps. Writing first normalises a value
 * to exactly the types the readers give back, then prints it as tab-indented XML. Reading picks
 * the XML or the binary reader by the first bytes of the data. Both readers limit nesting to
 * PropertyList::maxDepth, keep the first error together with where it arose, and return an invalid
 * QVariant on failure. File helpers read with a size bound, write the XML form and move an
 * unreadable file aside.
 */
#include "platform/foundation/PropertyList.h"

#include "platform/foundation/Log.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RegularFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QStringList>
#include <QStringView>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>
#include <QXmlStreamReader>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace foundation {

namespace {

// Returns false so that a caller can set the message and fail in one statement. A null error means
// the caller wants no text.
bool setError(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

// Dates are kept between the years 1 and 9999: the XML form cannot write others,
// and nothing the system stores lies outside.
bool dateInRange(const QDateTime& dt) {
    const int year = dt.date().year();
    return dt.isValid() && year >= 1 && year <= 9999;
}

// ---------------------------------------------------------------------------
// Normalising values to what a reader gives back

// Text as an XML file can hold it: characters XML 1.0 does not allow even as
// references (NUL and the other control characters but tab, line feed and
// carriage return; unpaired surrogates; U+FFFE and U+FFFF) become U+FFFD, so
// that every property-list reader takes the file and reads back what was stored.
QString xmlSafe(const QString& s) {
    // out stays null until the first bad character, so text with nothing to replace is handed back
    // as s itself. Example: for "a\x01b", i = 1 is bad, out becomes "a", gets U+FFFD, then "b".
    QString out;
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s.at(i).unicode();
        bool bad = (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < n && QChar::isLowSurrogate(s.at(i + 1).unicode())) {
                // While out is still null the pair is only stepped over. s.left(i) copies it later
                // if a bad character follows.
                if (!out.isNull()) out.append(s.at(i)).append(s.at(i + 1));
                ++i;
                continue;
            }
            // A high surrogate at the end of the text, or one not followed by a low surrogate, is
            // unpaired.
            bad = true;
        } else if (QChar::isLowSurrogate(c)) {
            bad = true;
        }
        if (bad && out.isNull()) out = s.left(i);
        if (!out.isNull()) out.append(bad ? QChar(QChar::ReplacementCharacter) : s.at(i));
    }
    return out.isNull() ? s : out;
}

// Returns an invalid QVariant on failure, with the reason in error prefixed by where, a path to
// the value. A list at top-level key "a", with a map at index 2 holding key "b", fails there as
// "a"[2]/"b" (with the quotes). depth grows by one for each list or map level, starting at 1.
QVariant normalize(const QVariant& v, int depth, const QString& where, QString* error) {
    auto fail = [&](const QString& why) {
        setError(error, where.isEmpty() ? why : QStringLiteral("%1: %2").arg(where, why));
        return QVariant();
    };
    if (depth > PropertyList::maxDepth)
        return fail(QStringLiteral("nested deeper than %1 levels").arg(PropertyList::maxDepth));
    switch (v.metaType().id()) {
        case QMetaType::Bool:
            return v.toBool();
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
            // Every signed kind and the narrower unsigned ones widen to qint64, the integer type
            // the readers return for any value that fits it.
            return v.toLongLong();
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            const quint64 u = v.toULongLong();
            // 5 given as ULongLong becomes qint64 5. 2^63 stays quint64, which is also what
            // parseScalar and the binary reader return for that number.
            if (u <= quint64(std::numeric_limits<qint64>::max())) return qint64(u);
            return u;
        }
        case QMetaType::Float:
            // Widened to double, the only floating type either reader returns.
            return double(v.toFloat());
        case QMetaType::Double:
            return v.toDouble();
        case QMetaType::QString:
            return xmlSafe(v.toString());
        case QMetaType::QByteArray:
            return v.toByteArray();
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            if (!dateInRange(dt)) return fail(QStringLiteral("date is invalid or out of range"));
            // Second precision in UTC is what the file keeps.
            return QDateTime::fromSecsSinceEpoch(dt.toSecsSinceEpoch(), Qt::UTC);
        }
        case QMetaType::QStringList: {
            QVariantList out;
            // The strings become a QVariantList, the type a reader returns for an array. They need
            // no depth check because they hold no further level.
            for (const QString& s : v.toStringList()) out.append(xmlSafe(s));
            return out;
        }
        case QMetaType::QVariantList: {
            const QVariantList in = v.toList();
            QVariantList out;
            out.reserve(in.size());
            for (qsizetype i = 0; i < in.size(); ++i) {
                QVariant n = normalize(in.at(i), depth + 1,
                                       QStringLiteral("%1[%2]").arg(where).arg(i), error);
                // The failed element has already set the error with its own path, so the invalid
                // value is only passed up.
                if (!n.isValid()) return {};
                out.append(n);
            }
            return out;
        }
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash: {
            QVariantMap out;
            auto add = [&](const QString& key, const QVariant& value) {
                const QString inner = where.isEmpty() ? QStringLiteral("\"%1\"").arg(key)
                                                      : QStringLiteral("%1/\"%2\"").arg(where, key);
                QVariant n = normalize(value, depth + 1, inner, error);
                if (!n.isValid()) return false;
                // Keys are cleaned like strings. Two keys that differ only in characters turned
                // into U+FFFD merge into one, and the later insert wins.
                out.insert(xmlSafe(key), n);
                return true;
            };
            // A QVariantHash also becomes a QVariantMap, so the output is sorted by key whichever
            // of the two was given.
            if (v.metaType().id() == QMetaType::QVariantMap) {
                const QVariantMap in = v.toMap();
                for (auto it = in.begin(); it != in.end(); ++it)
                    if (!add(it.key(), it.value())) return {};
            } else {
                const QVariantHash in = v.toHash();
                for (auto it = in.begin(); it != in.end(); ++it)
                    if (!add(it.key(), it.value())) return {};
            }
            return out;
        }
        default:
            break;
    }
    // An invalid QVariant has no type name to report, so it gets its own message.
    if (!v.isValid()) return fail(QStringLiteral("an empty value cannot be stored"));
    return fail(QStringLiteral("a value of type %1 cannot be stored")
                    .arg(QString::fromLatin1(v.typeName())));
}

// ---------------------------------------------------------------------------
// XML writing

void appendUtf8(QByteArray& out, char32_t cp) {
    // Encodes one code point as one to four UTF-8 bytes. U+00E9 takes the second branch:
    // 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
    if (cp < 0x80) {
        out.append(char(cp));
    } else if (cp < 0x800) {
        out.append(char(0xC0 | (cp >> 6)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.append(char(0xE0 | (cp >> 12)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else {
        out.append(char(0xF0 | (cp >> 18)));
        out.append(char(0x80 | ((cp >> 12) & 0x3F)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    }
}

void appendCharRef(QByteArray& out, char32_t cp) {
    // A carriage return (13) gives "&#xD;".
    out.append("&#x");
    out.append(QByteArray::number(uint(cp), 16).toUpper());
    out.append(';');
}

// Escapes markup characters, writes carriage returns (which a parser would turn
// into line feeds) as references, and characters XML cannot hold at all as
// U+FFFD (see xmlSafe), so that every reader takes the text.
void appendEscaped(QByteArray& out, const QString& text) {
    // After xmlSafe, every high surrogate is followed by its low surrogate, so the pair test only
    // has to check that one more unit exists.
    const QString s = xmlSafe(text);
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n) {
            appendUtf8(out, QChar::surrogateToUcs4(c, s.at(i + 1).unicode()));
            ++i;
        } else if (c == '\r') {
            // A literal CR would come back as LF from any XML parser; the reference reads back as
            // CR.
            appendCharRef(out, c);
        } else if (c == '<') {
            out.append("&lt;");
        } else if (c == '>') {
            out.append("&gt;");
        } else if (c == '&') {
            out.append("&amp;");
        } else {
            appendUtf8(out, c);
        }
    }
}

// Writes one line: indent tabs, then <tag>text</tag>, then a newline. text must already be escaped
// or base64.
void appendElement(QByteArray& out, int indent, const char* tag, const QByteArray& text) {
    out.append(QByteArray(indent, '\t'));
    out.append('<').append(tag).append('>');
    out.append(text);
    out.append("</").append(tag).append(">\n");
}

QByteArray realText(double d) {
    // These spellings are among those parseScalar accepts for <real>, so non-finite values read
    // back.
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "+infinity" : "-infinity";
    // The shortest text that reads back as the same double, independent of locale.
    return QString::number(d, 'g', QLocale::FloatingPointShortest).toLatin1();
}

// `v` is normalised already.
void writeXmlValue(QByteArray& out, const QVariant& v, int indent) {
    // pad indents a container's opening and closing lines; its children go one tab deeper.
    const QByteArray pad(indent, '\t');
    switch (v.metaType().id()) {
        case QMetaType::Bool:
            out.append(pad).append(v.toBool() ? "<true/>\n" : "<false/>\n");
            break;
        case QMetaType::LongLong:
            // qint64 and quint64 both print as plain decimal. On reading, the type is chosen again
            // by whether the number fits qint64.
            appendElement(out, indent, "integer", QByteArray::number(v.toLongLong()));
            break;
        case QMetaType::ULongLong:
            appendElement(out, indent, "integer", QByteArray::number(v.toULongLong()));
            break;
        case QMetaType::Double:
            appendElement(out, indent, "real", realText(v.toDouble()));
            break;
        case QMetaType::QString: {
            QByteArray text;
            appendEscaped(text, v.toString());
            appendElement(out, indent, "string", text);
            break;
        }
        case QMetaType::QByteArray:
            // Base64 on a single line, with no wrapping.
            appendElement(out, indent, "data", v.toByteArray().toBase64());
            break;
        case QMetaType::QDateTime:
            // After normalize the date is UTC with whole seconds, so ISODate prints it with a
            // trailing Z and no fraction.
            appendElement(out, indent, "date", v.toDateTime().toString(Qt::ISODate).toLatin1());
            break;
        case QMetaType::QVariantList: {
            const QVariantList list = v.toList();
            if (list.isEmpty()) {
                // Empty containers use the self-closing form. The reader reports it as a start tag
                // followed at once by an end tag.
                out.append(pad).append("<array/>\n");
                break;
            }
            out.append(pad).append("<array>\n");
            for (const QVariant& item : list) writeXmlValue(out, item, indent + 1);
            out.append(pad).append("</array>\n");
            break;
        }
        case QMetaType::QVariantMap: {
            const QVariantMap map = v.toMap();
            if (map.isEmpty()) {
                out.append(pad).append("<dict/>\n");
                break;
            }
            out.append(pad).append("<dict>\n");
            // QVariantMap iterates in key order, which keeps the output stable.
            for (auto it = map.begin(); it != map.end(); ++it) {
                QByteArray key;
                appendEscaped(key, it.key());
                // Each key is followed directly by its value, the pairing that parseDict expects.
                appendElement(out, indent + 1, "key", key);
                writeXmlValue(out, it.value(), indent + 1);
            }
            out.append(pad).append("</dict>\n");
            break;
        }
        default:
            break;  // normalize() lets nothing else through
    }
}

// ---------------------------------------------------------------------------
// XML reading, over QXmlStreamReader. It accepts what other writers produce
// (comments, processing instructions, a document type declaration, CDATA
// sections, character references, a missing <plist> wrapper) and refuses
// everything else with the line where it went wrong.
//
// Entities a document declares in its own document type declaration are never
// expanded (an entity whose text holds other entities or markup could make a
// small file huge or change its structure): the declarations are blanked out
// before the document is read, so that a reference to one reads as an unknown
// entity, as a reference to any other does.

// Blanks out the internal subset of the document type declaration that lies
// in `text` from `begin` to `end` (with the white space before it), keeping
// line breaks. Answers false when there is none to blank.
bool blankInternalSubset(QString* text, qsizetype begin, qsizetype end) {
    // Offsets outside the text, or an empty span, leave the text unchanged.
    if (begin < 0 || end > text->size() || begin >= end) return false;
    const QStringView dtd = QStringView(*text).mid(begin, end - begin);
    // The subset runs from the first "[" outside the quoted identifiers to the
    // last "]".
    qsizetype open = -1;
    QChar quote;
    // The scan stops at the first unquoted '[', so a '[' inside a quoted public or system
    // identifier is not taken as the start of the subset.
    for (qsizetype i = 0; i < dtd.size() && open < 0; ++i) {
        const QChar c = dtd.at(i);
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'[') {
            open = i;
        }
    }
    // Taking the last ']' keeps brackets inside quoted entity values within the blanked range.
    const qsizetype close = dtd.lastIndexOf(u']');
    if (open < 0 || close < open) return false;
    bool changed = false;
    for (qsizetype i = begin + open + 1; i < begin + close; ++i) {
        QChar& c = (*text)[i];
        // Line breaks are kept so that the reader's line numbers for later errors still match the
        // file. Spaces are skipped only because they need no change, so changed tells whether any
        // declaration text was erased.
        if (c == u'\n' || c == u'\r' || c == u' ') continue;
        c = u' ';
        changed = true;
    }
    return changed;
}

// `text` with the internal subset of every document type declaration that
// declares entities blanked out, so that the reader never learns of them.
// Answers false when such a subset cannot be blanked.
bool blankDeclaredEntities(QString* text) {
    // Repeats until a pass finds no document type declaration with entities before the root
    // element. A pass also stops at a reader error, which XmlParser then reports with its line. If
    // a pass still finds entities in a subset already blanked, blankInternalSubset erases nothing
    // and answers false, so the loop always ends.
    for (;;) {
        // A new reader for each pass: one keeps the declarations it has seen.
        QXmlStreamReader prolog(*text);
        prolog.setNamespaceProcessing(false);
        bool blanked = false;
        while (!prolog.atEnd() && !blanked) {
            // The offsets count the characters as they stand in the text
            // (the token's own text has its line ends normalised).
            const qint64 begin = prolog.characterOffset();
            const QXmlStreamReader::TokenType token = prolog.readNext();
            if (token == QXmlStreamReader::StartElement || token == QXmlStreamReader::Invalid)
                return true;
            if (token != QXmlStreamReader::DTD || prolog.entityDeclarations().isEmpty()) continue;
            // begin was taken before the DTD token was read, so the span covers the whole
            // declaration.
            if (!blankInternalSubset(text, qsizetype(begin), qsizetype(prolog.characterOffset())))
                return false;
            blanked = true;
        }
        if (!blanked) return true;
    }
}

// Notes the name of an entity the reader does not know; the reader then stops.
class UnknownEntities final : public QXmlStreamEntityResolver {
public:
    // Returning an empty string leaves the entity unresolved. The name is kept so that failAt can
    // report it instead of the reader's generic message.
    QString resolveUndeclaredEntity(const QString& name) override {
        last = name;
        return {};
    }
    QString last;
};

// Parses one document: the constructor prepares the text, then parseDocument descends through
// parseValue, parseDict, parseArray and parseScalar. Each of these is called just after its
// element's start tag and returns after that element's end tag. On failure each returns false or
// an invalid QVariant after fail has recorded why.
class XmlParser final {
public:
    explicit XmlParser(const QString& text);

    QVariant parseDocument();
    QString error() const { return error_; }

private:
    using Token = QXmlStreamReader::TokenType;

    bool fail(const QString& why) {
        // Only the first message is kept. When nextSignificant has already failed and its caller
        // then calls failAt on the Invalid token, the earlier, more specific message stays.
        // skippedLines_ adds back the lines removed before the XML declaration.
        if (error_.isEmpty())
            error_ =
                QStringLiteral("line %1: %2").arg(reader_.lineNumber() + skippedLines_).arg(why);
        return false;
    }
    // Why the reader stopped, or why `token` was not expected here.
    bool failAt(Token token);
    // True when the reader stopped for lack of input. Callers report this in their own words, such
    // as a key without a value.
    bool endsEarly(Token token) const {
        return token == QXmlStreamReader::Invalid &&
               reader_.error() == QXmlStreamReader::PrematureEndOfDocumentError;
    }
    QString name() const { return reader_.qualifiedName().toString(); }
    // The next token that is not white space, a comment, a processing
    // instruction or a document type declaration.
    Token nextSignificant();
    // The text of the element just started, up to its end tag.
    bool readText(QString* out);
    QVariant parseValue(int depth);
    QVariant parseDict(int depth);
    QVariant parseArray(int depth);
    QVariant parseScalar();

    // The text after any leading byte-order mark and white space, with entity declarations
    // blanked; this is what reader_ reads.
    QString text_;
    qint64 skippedLines_ = 0;
    // False when a document type declaration that declares entities could not be blanked.
    // parseDocument then refuses the whole document.
    bool entitiesBlanked_ = true;
    UnknownEntities unknownEntities_;
    QXmlStreamReader reader_;
    QString error_;
};

XmlParser::XmlParser(const QString& text) {
    // A byte-order mark and white space before the XML declaration are taken,
    // which the reader would refuse there.
    qsizetype start = !text.isEmpty() && text.at(0) == QChar(0xFEFF) ? 1 : 0;
    while (start < text.size() && (text.at(start) == u' ' || text.at(start) == u'\t' ||
                                   text.at(start) == u'\n' || text.at(start) == u'\r'))
        ++start;
    const QStringView skipped = QStringView(text).left(start);
    // Counts the removed line breaks so error lines match the original text, with a CR LF pair
    // counted once. Example: "\r\n\n" gives 2 + 1 - 1 = 2.
    skippedLines_ = skipped.count(u'\n') + skipped.count(u'\r') - skipped.count(u"\r\n");
    text_ = text.mid(start);
    // Blanking uses its own readers on the stripped text, before reader_ is given any data.
    entitiesBlanked_ = blankDeclaredEntities(&text_);
    reader_.addData(text_);
    reader_.setNamespaceProcessing(false);
    // With namespace processing off, names are matched as written, so <x:dict> is not taken for
    // <dict>.
    reader_.setEntityResolver(&unknownEntities_);
}

bool XmlParser::failAt(Token token) {
    switch (token) {
        case QXmlStreamReader::Invalid:
            // An undeclared entity stops the reader with a general error. The name noted by the
            // resolver gives a clearer message.
            if (!unknownEntities_.last.isEmpty())
                return fail(QStringLiteral("unknown entity &%1;").arg(unknownEntities_.last));
            if (reader_.error() == QXmlStreamReader::PrematureEndOfDocumentError)
                return fail(QStringLiteral("unexpected end of input"));
            return fail(reader_.errorString());
        case QXmlStreamReader::EntityReference:
            return fail(QStringLiteral("unknown entity &%1;").arg(reader_.name()));
        case QXmlStreamReader::Characters:
            return fail(QStringLiteral("unexpected text"));
        case QXmlStreamReader::EndDocument:
            return fail(QStringLiteral("unexpected end of input"));
        case QXmlStreamReader::EndElement:
            return fail(QStringLiteral("unexpected end tag </%1>").arg(name()));
        default:
            return fail(QStringLiteral("unexpected %1").arg(reader_.tokenString()));
    }
}

// Also skips the StartDocument token that the XML declaration produces. White space inside CDATA
// is returned, so, like other text between elements, it is refused.
XmlParser::Token XmlParser::nextSignificant() {
    for (;;) {
        const Token token = reader_.readNext();
        switch (token) {
            case QXmlStreamReader::StartDocument:
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                continue;
            case QXmlStreamReader::DTD:
                // Blanking failed: refused rather than expanded.
                if (!reader_.entityDeclarations().isEmpty()) {
                    fail(QStringLiteral("entities declared in the document are not read"));
                    return QXmlStreamReader::Invalid;
                }
                continue;
            case QXmlStreamReader::Characters:
                if (reader_.isWhitespace() && !reader_.isCDATA()) continue;
                return token;
            default:
                return token;
        }
    }
}

// Called right after a start tag. It joins text, CDATA and resolved character references up to the
// end tag, so "a<!--c-->b" reads as "ab". Since any nested start tag fails first, the end tag it
// stops at is always this element's own.
bool XmlParser::readText(QString* out) {
    out->clear();
    const QString element = name();
    for (;;) {
        const Token token = reader_.readNext();
        switch (token) {
            case QXmlStreamReader::Characters:
                out->append(reader_.text());
                break;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                break;
            case QXmlStreamReader::EndElement:
                return true;
            case QXmlStreamReader::StartElement:
                return fail(QStringLiteral("unexpected element inside <%1>").arg(element));
            default:
                if (endsEarly(token))
                    return fail(QStringLiteral("unexpected end of input in <%1>").arg(element));
                return failAt(token);
        }
    }
}

// Called after <dict>; reads key and value pairs until </dict>. A repeated key keeps its last
// value, since insert replaces. Key text is kept exactly as written, spaces included.
QVariant XmlParser::parseDict(int depth) {
    QVariantMap map;
    for (;;) {
        Token token = nextSignificant();
        if (token == QXmlStreamReader::EndElement) return map;
        if (token != QXmlStreamReader::StartElement) {
            failAt(token);
            return {};
        }
        if (name() != u"key") {
            fail(QStringLiteral("expected <key> in <dict>, found <%1>").arg(name()));
            return {};
        }
        QString key;
        if (!readText(&key)) return {};
        token = nextSignificant();
        // A key followed by </dict>, or by the end of input, has no value.
        if (token == QXmlStreamReader::EndElement || endsEarly(token)) {
            fail(QStringLiteral("key \"%1\" has no value").arg(key));
            return {};
        }
        if (token != QXmlStreamReader::StartElement) {
            failAt(token);
            return {};
        }
        QVariant value = parseValue(depth + 1);
        if (!value.isValid()) return {};
        map.insert(key, value);
    }
}

// Called after <array>; items are kept in document order until </array>.
QVariant XmlParser::parseArray(int depth) {
    QVariantList list;
    for (;;) {
        const Token token = nextSignificant();
        if (token == QXmlStreamReader::EndElement) return list;
        if (token != QXmlStreamReader::StartElement) {
            failAt(token);
            return {};
        }
        QVariant item = parseValue(depth + 1);
        if (!item.isValid()) return {};
        list.append(item);
    }
}

// The text is read first, so a scalar always consumes everything through its end tag. <string>
// keeps its text exactly; every other kind is trimmed.
QVariant XmlParser::parseScalar() {
    const QString name = this->name();
    QString text;
    if (!readText(&text)) return {};
    if (name == u"string") return text;
    if (name == u"true" || name == u"false") {
        if (!text.trimmed().isEmpty()) {
            fail(QStringLiteral("<%1> must be empty").arg(name));
            return {};
        }
        return name == u"true";
    }
    const QString t = text.trimmed();
    if (name == u"integer") {
        bool ok = false;
        const bool negative = t.startsWith(u'-');
        const QString digits = (negative || t.startsWith(u'+')) ? t.mid(1) : t;
        const bool hex = digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
        const QString body = hex ? digits.mid(2) : digits;
        // The sign and "0x" are removed by hand, and this test stops toULongLong from accepting a
        // second sign or a space. For "+-5" the body is "-5", whose first character fails the
        // test.
        if (!body.isEmpty() && body.at(0).isLetterOrNumber()) {
            const quint64 u = body.toULongLong(&ok, hex ? 16 : 10);
            if (ok) {
                const quint64 limit = quint64(std::numeric_limits<qint64>::max());
                // Positive values above qint64's maximum stay quint64, as normalize keeps them.
                if (!negative) return u <= limit ? QVariant(qint64(u)) : QVariant(u);
                // A negative value may reach one past qint64's maximum. "-9223372036854775808"
                // gives u = 2^63 = limit + 1, and 0 - u wraps to 2^63, which converts to qint64's
                // minimum.
                if (u <= limit + 1) return qint64(0 - u);
            }
        }
        fail(QStringLiteral("invalid integer \"%1\"").arg(t));
        return {};
    }
    if (name == u"real") {
        const QString lower = t.toLower();
        // Case is ignored, so "NaN", "+Infinity" and the writer's "+infinity" are all accepted.
        if (lower == u"nan") return std::numeric_limits<double>::quiet_NaN();
        if (lower == u"inf" || lower == u"+inf" || lower == u"infinity" || lower == u"+infinity")
            return std::numeric_limits<double>::infinity();
        if (lower == u"-inf" || lower == u"-infinity")
            return -std::numeric_limits<double>::infinity();
        bool ok = false;
        const double d = t.toDouble(&ok);  // QString::toDouble is locale-independent
        if (!ok) {
            fail(QStringLiteral("invalid real \"%1\"").arg(t));
            return {};
        }
        return d;
    }
    if (name == u"date") {
        QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
        // A timestamp with no zone or offset is taken as UTC, not local time. One with an offset
        // is converted, so every date returned is UTC.
        if (dt.isValid() && dt.timeSpec() == Qt::LocalTime) dt.setTimeSpec(Qt::UTC);
        dt = dt.toUTC();
        if (!dateInRange(dt)) {
            fail(QStringLiteral("invalid date \"%1\"").arg(t));
            return {};
        }
        return dt;
    }
    if (name == u"data") {
        QByteArray compact;
        compact.reserve(t.size());
        for (QChar c : t)
            if (!c.isSpace()) compact.append(char(c.unicode() < 0x80 ? c.unicode() : '!'));
        auto decoded =
            QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            fail(QStringLiteral("invalid base64 in <data>"));
            return {};
        }
        return decoded.decoded;
    }
    // Any other tag is refused here, including <plist> or <key> where a value belongs.
    fail(QStringLiteral("unknown element <%1>").arg(name));
    return {};
}

QVariant XmlParser::parseValue(int depth) {
    // Depth counts from 1 at the top value and grows by one per container, the same scale
    // normalize uses, so any depth that can be written can also be read.
    if (depth > PropertyList::maxDepth) {
        fail(QStringLiteral("nested deeper than %1 levels").arg(PropertyList::maxDepth));
        return {};
    }
    if (name() == u"dict") return parseDict(depth);
    if (name() == u"array") return parseArray(depth);
    return parseScalar();
}

// The <plist> wrapper is optional. Either way exactly one value must stand in the document,
// followed only by comments, processing instructions or white space.
QVariant XmlParser::parseDocument() {
    if (!entitiesBlanked_) {
        fail(QStringLiteral("entities declared in the document are not read"));
        return {};
    }
    Token token = nextSignificant();
    if (token != QXmlStreamReader::StartElement) {
        failAt(token);
        return {};
    }
    QVariant result;
    if (name() == u"plist") {
        token = nextSignificant();
        if (token == QXmlStreamReader::EndElement || endsEarly(token)) {
            fail(QStringLiteral("the property list holds no value"));
            return {};
        }
        if (token != QXmlStreamReader::StartElement) {
            failAt(token);
            return {};
        }
        result = parseValue(1);
        if (!result.isValid()) return {};
        token = nextSignificant();
        // A second value inside <plist> is refused with its own message.
        if (token == QXmlStreamReader::StartElement) {
            fail(QStringLiteral("expected </plist>"));
            return {};
        }
        if (token != QXmlStreamReader::EndElement) {
            failAt(token);
            return {};
        }
    } else {
        result = parseValue(1);
        if (!result.isValid()) return {};
    }
    token = nextSignificant();
    if (token != QXmlStreamReader::EndDocument) {
        // NotWellFormedError at this point, such as from a second root element, is reported as
        // trailing content. Other reader errors keep their own message.
        if (token == QXmlStreamReader::Invalid &&
            reader_.error() != QXmlStreamReader::NotWellFormedError)
            failAt(token);
        else
            fail(QStringLiteral("unexpected content after the property list"));
        return {};
    }
    return result;
}

// ---------------------------------------------------------------------------
// Binary reading ("bplist00"): a header, the objects, a table of object
// offsets and a 32-byte trailer. Every offset, length and reference is checked
// against the file before it is followed, objects referred to from several
// places are parsed once, and a reference back to an object being parsed is
// refused as a cycle.

class BinaryParser final {
public:
    // Keeps only a pointer into data, so data must outlive the parser, as it does in fromBinary.
    explicit BinaryParser(const QByteArray& data)
        : d_(reinterpret_cast<const uchar*>(data.constData())), size_(quint64(data.size())) {}

    QVariant parse();
    QString error() const { return error_; }

private:
    // One entry per object index visited. It is inserted with done false when parsing of that
    // object starts and filled in on success. Meeting an unfinished entry means a cycle; meeting a
    // finished one means a shared object, served from the cache.
    struct Seen {
        QVariant value;
        qint64 expanded = 0;  // the object and everything inside it, counted as a tree
        bool done = false;
    };

    QVariant fail(const QString& why) {
        if (error_.isEmpty()) error_ = why;
        return {};
    }
    // Reads n bytes, from 1 to 8, as an unsigned big-endian number: 0x01 0x02 gives 258.
    static quint64 bigEndian(const uchar* p, int n) {
        quint64 v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
        return v;
    }
    // True when [pos, pos + n) lies inside the object area.
    bool inObjects(quint64 pos, quint64 n) const {
        // Written as n <= objectsEnd_ - pos so a huge pos or n cannot overflow a sum. Positions
        // below 8 fall in the header.
        return pos >= 8 && pos <= objectsEnd_ && n <= objectsEnd_ - pos;
    }
    bool readLength(quint64 off, int info, quint64* length, quint64* start);
    bool readRef(quint64 pos, quint64* ref) {
        if (!inObjects(pos, quint64(refSize_))) return false;
        *ref = bigEndian(d_ + pos, refSize_);
        return true;
    }
    QVariant parseObject(quint64 index, int depth, qint64* expanded);

    const uchar* d_;
    const quint64 size_;
    int offsetSize_ = 0;
    int refSize_ = 0;
    quint64 numObjects_ = 0;
    quint64 tableOffset_ = 0;
    quint64 objectsEnd_ = 0;
    QHash<quint64, Seen> seen_;
    QString error_;
};

// An info nibble below 0xF is the length itself. 0xF means an integer object follows that holds
// the length in 1, 2, 4 or 8 bytes. Example: 0x5F 0x10 0x20 gives length 32, starting at off + 3.
bool BinaryParser::readLength(quint64 off, int info, quint64* length, quint64* start) {
    if (info != 0xF) {
        *length = quint64(info);
        *start = off + 1;
        return true;
    }
    if (!inObjects(off + 1, 1)) return false;
    const uchar marker = d_[off + 1];
    if ((marker >> 4) != 0x1 || (marker & 0xF) > 3) return false;
    const int bytes = 1 << (marker & 0xF);
    if (!inObjects(off + 2, quint64(bytes))) return false;
    const quint64 value = bigEndian(d_ + off + 2, bytes);
    // Lengths stay within qint64, so later conversions to qsizetype cannot turn negative.
    if (bytes == 8 && value > quint64(std::numeric_limits<qint64>::max())) return false;
    *length = value;
    *start = off + 2 + quint64(bytes);
    return true;
}

// Returns object index and sets *expanded to the number of objects it stands for when counted as a
// tree. Each reference to a shared object adds its full size again. maxExpandedObjects limits that
// total, so a small file that reuses one large array many times is still refused.
QVariant BinaryParser::parseObject(quint64 index, int depth, qint64* expanded) {
    if (index >= numObjects_)
        return fail(QStringLiteral("object reference %1 is out of range").arg(index));
    if (depth > PropertyList::maxDepth)
        return fail(QStringLiteral("nested deeper than %1 levels").arg(PropertyList::maxDepth));
    if (auto it = seen_.constFind(index); it != seen_.constEnd()) {
        if (!it->done)
            return fail(QStringLiteral("object %1 contains itself (reference cycle)").arg(index));
        *expanded = it->expanded;
        return it->value;
    }
    seen_.insert(index, Seen{});

    // parse limited numObjects_ so that the table entry of every index below it lies inside the
    // file, before the trailer.
    const quint64 tablePos = tableOffset_ + index * quint64(offsetSize_);
    const quint64 off = bigEndian(d_ + tablePos, offsetSize_);
    if (!inObjects(off, 1))
        return fail(QStringLiteral("object %1 has an invalid offset %2").arg(index).arg(off));
    const uchar marker = d_[off];
    // The high nibble is the object kind; the low nibble holds a size or a length.
    const int type = marker >> 4;
    const int info = marker & 0xF;
    const QString where = QStringLiteral("object %1 at offset %2").arg(index).arg(off);
    auto corrupt = [&](const char* what) {
        return fail(QStringLiteral("%1: %2").arg(where, QLatin1String(what)));
    };

    QVariant value;
    qint64 count = 1;
    switch (type) {
        case 0x0:
            if (info == 0x8)
                value = false;
            else if (info == 0x9)
                value = true;
            else
                return corrupt("unsupported object kind");
            break;
        case 0x1: {
            if (info > 4) return corrupt("invalid integer size");
            const int bytes = 1 << info;
            if (!inObjects(off + 1, quint64(bytes))) return corrupt("integer runs past the end");
            if (bytes < 8) {
                // One-, two- and four-byte integers are read as unsigned; eight-byte ones as
                // signed two's complement.
                value = qint64(bigEndian(d_ + off + 1, bytes));
            } else if (bytes == 8) {
                value = qint64(bigEndian(d_ + off + 1, 8));
            } else {
                // 128-bit: only values that fit 64 bits are representable.
                const quint64 high = bigEndian(d_ + off + 1, 8);
                const quint64 low = bigEndian(d_ + off + 9, 8);
                const quint64 sign = quint64(1) << 63;
                // For 16 bytes, a high word of all zeros gives a non-negative value, kept as
                // quint64 above qint64's maximum. All ones with the low word's top bit set gives a
                // negative value that fits qint64. For example, -1 stored as sixteen 0xFF bytes
                // gives qint64 -1.
                if (high == 0)
                    value = low < sign ? QVariant(qint64(low)) : QVariant(low);
                else if (high == ~quint64(0) && (low & sign))
                    value = qint64(low);
                else
                    return corrupt("integer too large");
            }
            break;
        }
        case 0x2: {
            if (info != 2 && info != 3) return corrupt("invalid real size");
            const int bytes = 1 << info;
            if (!inObjects(off + 1, quint64(bytes))) return corrupt("real runs past the end");
            const quint64 bits = bigEndian(d_ + off + 1, bytes);
            // Four-byte reals are single precision and are widened to double, as normalize does.
            if (bytes == 4) {
                float f;
                const quint32 b32 = quint32(bits);
                std::memcpy(&f, &b32, 4);
                value = double(f);
            } else {
                double r;
                std::memcpy(&r, &bits, 8);
                value = r;
            }
            break;
        }
        case 0x3: {
            if (info != 3 || !inObjects(off + 1, 8)) return corrupt("invalid date");
            const quint64 bits = bigEndian(d_ + off + 1, 8);
            double seconds;
            std::memcpy(&seconds, &bits, 8);
            // Seconds since 2001-01-01T00:00:00Z.
            if (!std::isfinite(seconds) || std::fabs(seconds) > 4.0e11)
                return corrupt("date out of range");
            // floor moves fractional seconds to the earlier millisecond: -0.0005 s gives -1 ms,
            // not 0. The constant, in seconds, shifts the count to the epoch that
            // fromMSecsSinceEpoch counts from.
            const qint64 ms = qint64(std::floor(seconds * 1000.0)) + qint64(978307200) * 1000;
            const QDateTime dt = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
            if (!dateInRange(dt)) return corrupt("date out of range");
            value = dt;
            break;
        }
        case 0x4:
        case 0x5:
        case 0x6: {
            quint64 length = 0, start = 0;
            if (!readLength(off, info, &length, &start)) return corrupt("invalid length");
            // Kinds 0x4, 0x5 and 0x6 hold raw bytes, one-byte text and UTF-16 text. The length
            // counts units, so a 0x6 string of length 3 takes 6 bytes.
            const quint64 unit = type == 0x6 ? 2 : 1;
            // The remaining room is divided by the unit instead of multiplying the length, so a
            // huge length cannot overflow.
            if (!inObjects(start, 0) || length > (objectsEnd_ - start) / unit)
                return corrupt("length runs past the end");
            const auto* p = d_ + start;
            if (type == 0x4) {
                value = QByteArray(reinterpret_cast<const char*>(p), qsizetype(length));
            } else if (type == 0x5) {
                value = QString::fromLatin1(reinterpret_cast<const char*>(p), qsizetype(length));
            } else {
                QString s(qsizetype(length), Qt::Uninitialized);
                for (quint64 i = 0; i < length; ++i)
                    s[qsizetype(i)] = QChar(char16_t((p[2 * i] << 8) | p[2 * i + 1]));
                value = s;
            }
            break;
        }
        case 0xA:
        case 0xD: {
            quint64 length = 0, start = 0;
            if (!readLength(off, info, &length, &start)) return corrupt("invalid length");
            // An array holds length references. A dictionary holds length key references followed
            // by length value references, so it needs twice the room.
            const quint64 refs = type == 0xD ? 2 : 1;
            if (!inObjects(start, 0) || length > (objectsEnd_ - start) / quint64(refSize_) / refs)
                return corrupt("length runs past the end");
            auto addCount = [&](qint64 inner) {
                count += inner;
                // count starts at 1 for this object. An array of 3 references to one array of 2
                // strings counts 1 + 3 × (1 + 2) = 10.
                return count <= PropertyList::maxExpandedObjects;
            };
            const QString tooMany =
                QStringLiteral("the property list expands to more than %1 objects")
                    .arg(PropertyList::maxExpandedObjects);
            if (type == 0xA) {
                QVariantList list;
                for (quint64 i = 0; i < length; ++i) {
                    quint64 ref = 0;
                    readRef(start + i * quint64(refSize_), &ref);
                    qint64 inner = 0;
                    QVariant item = parseObject(ref, depth + 1, &inner);
                    if (!item.isValid()) return {};
                    if (!addCount(inner)) return fail(tooMany);
                    list.append(item);
                }
                value = list;
            } else {
                QVariantMap map;
                const quint64 valuesAt = start + length * quint64(refSize_);
                for (quint64 i = 0; i < length; ++i) {
                    quint64 keyRef = 0, valueRef = 0;
                    readRef(start + i * quint64(refSize_), &keyRef);
                    readRef(valuesAt + i * quint64(refSize_), &valueRef);
                    qint64 keyCount = 0, valueCount = 0;
                    const QVariant key = parseObject(keyRef, depth + 1, &keyCount);
                    if (!key.isValid()) return {};
                    // Only kinds 0x5 and 0x6 give a QString. Only the value's count is added to
                    // count; keys are not counted.
                    if (key.metaType().id() != QMetaType::QString)
                        return corrupt("dictionary key is not a string");
                    QVariant item = parseObject(valueRef, depth + 1, &valueCount);
                    if (!item.isValid()) return {};
                    if (!addCount(valueCount)) return fail(tooMany);
                    map.insert(key.toString(), item);
                }
                value = map;
            }
            break;
        }
        default:
            return corrupt("unsupported object kind");
    }
    // Looked up again because inserts during the recursion may have moved the entry in the hash.
    Seen& entry = seen_[index];
    entry.value = value;
    entry.expanded = count;
    entry.done = true;
    *expanded = count;
    return value;
}

// Reads the trailer: byte 6 gives the offset size, byte 7 the reference size, bytes 8–15 the
// object count, 16–23 the top object and 24–31 the table offset, all big-endian.
QVariant BinaryParser::parse() {
    constexpr quint64 headerSize = 8, trailerSize = 32;
    if (size_ < headerSize + trailerSize + 2)
        return fail(QStringLiteral("too short for a binary property list"));
    if (std::memcmp(d_, "bplist00", 8) != 0)
        return fail(QStringLiteral("not a binary property list of a known version"));
    const uchar* t = d_ + size_ - trailerSize;
    offsetSize_ = t[6];
    refSize_ = t[7];
    numObjects_ = bigEndian(t + 8, 8);
    const quint64 top = bigEndian(t + 16, 8);
    tableOffset_ = bigEndian(t + 24, 8);
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8)
        return fail(QStringLiteral("invalid offset or reference size in the trailer"));
    const quint64 tableLimit = size_ - trailerSize;
    if (tableOffset_ <= headerSize || tableOffset_ >= tableLimit)
        return fail(QStringLiteral("invalid offset table position"));
    // The whole offset table must fit between its start and the trailer, which bounds every table
    // read in parseObject.
    if (numObjects_ == 0 || numObjects_ > (tableLimit - tableOffset_) / quint64(offsetSize_))
        return fail(QStringLiteral("invalid object count"));
    if (top >= numObjects_) return fail(QStringLiteral("invalid top object"));
    // Objects lie between the header and the table, so inObjects keeps every object read out of
    // the table and the trailer.
    objectsEnd_ = tableOffset_;
    qint64 expanded = 0;
    return parseObject(top, 1, &expanded);
}

// A UTF-16 byte-order mark selects that encoding; anything else is read as UTF-8. On invalid bytes
// it returns an empty string and sets error.
QString decodeText(const QByteArray& data, QString* error) {
    auto encoding = QStringDecoder::Utf8;
    if (data.startsWith("\xFF\xFE"))
        encoding = QStringDecoder::Utf16LE;
    else if (data.startsWith("\xFE\xFF"))
        encoding = QStringDecoder::Utf16BE;
    QStringDecoder decoder(encoding);
    QString text = decoder(data);
    if (decoder.hasError()) {
        setError(error, QStringLiteral("the text is not valid %1")
                            .arg(encoding == QStringDecoder::Utf8 ? QStringLiteral("UTF-8")
                                                                  : QStringLiteral("UTF-16")));
        return {};
    }
    return text;
}

}  // namespace

QVariant PropertyList::fromXml(const QByteArray& data, QString* error) {
    QString decodeError;
    const QString text = decodeText(data, &decodeError);
    // The error is tested rather than the text, since valid empty data also decodes to an empty
    // string.
    if (!decodeError.isEmpty()) {
        setError(error, decodeError);
        return {};
    }
    XmlParser parser(text);
    QVariant v = parser.parseDocument();
    if (!v.isValid()) setError(error, parser.error());
    return v;
}

QVariant PropertyList::fromBinary(const QByteArray& data, QString* error) {
    BinaryParser parser(data);
    QVariant v = parser.parse();
    if (!v.isValid()) setError(error, parser.error());
    return v;
}

QVariant PropertyList::fromData(const QByteArray& data, QString* error, Format* format) {
    // Only the prefix picks the binary reader; parse then checks the version.
    if (data.startsWith("bplist")) {
        if (format) *format = Format::Binary;
        return fromBinary(data, error);
    }
    // format names the reader chosen, and is set even when reading then fails.
    if (format) *format = Format::Xml;
    // XML starts with "<", possibly after a byte-order mark or white space.
    qsizetype i = 0;
    if (data.startsWith("\xEF\xBB\xBF"))
        i = 3;
    else if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF"))
        return fromXml(data, error);
    while (i < data.size() &&
           (data.at(i) == ' ' || data.at(i) == '\t' || data.at(i) == '\n' || data.at(i) == '\r'))
        ++i;
    if (i < data.size() && data.at(i) == '<') return fromXml(data, error);
    // Data holding only white space is reported as empty.
    setError(error, data.trimmed().isEmpty() ? QStringLiteral("the data is empty")
                                             : QStringLiteral("not a property list"));
    return {};
}

// Returns false and logs only when the value cannot be normalised; values is then left untouched.
// changed becomes true only when the stored value differs by identical.
bool PropertyList::setStoredValue(QVariantMap& values, const QString& key, const QVariant& value,
                                  const QString& what, bool* changed) {
    *changed = false;
    QString why;
    const QVariant v = normalized(value, &why);
    if (!v.isValid()) {
        log(QStringLiteral("ERROR: cannot store %1 \"%2\": %3").arg(what, key, why));
        return false;
    }
    // identical requires the same type at every level, so replacing a stored integer 5 with the
    // real 5.0 counts as a change.
    if (auto it = values.constFind(key); it != values.constEnd() && identical(*it, v)) return true;
    values.insert(key, v);
    *changed = true;
    return true;
}

QVariant PropertyList::normalized(const QVariant& value, QString* error) {
    return normalize(value, 1, QString(), error);
}

// Types must match at every level. Maps are compared entry by entry in their shared key order,
// lists item by item, and all other values with ==.
bool PropertyList::identical(const QVariant& a, const QVariant& b) {
    if (a.metaType() != b.metaType()) return false;
    switch (a.metaType().id()) {
        case QMetaType::QVariantMap: {
            const QVariantMap x = a.toMap(), y = b.toMap();
            if (x.size() != y.size()) return false;
            for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
                if (i.key() != j.key() || !identical(i.value(), j.value())) return false;
            return true;
        }
        case QMetaType::QVariantList: {
            const QVariantList x = a.toList(), y = b.toList();
            if (x.size() != y.size()) return false;
            for (qsizetype i = 0; i < x.size(); ++i)
                if (!identical(x.at(i), y.at(i))) return false;
            return true;
        }
        default:
            return a == b;
    }
}

// Returns an empty array on failure. Any success holds at least the header, which is what
// writeFile tests with isEmpty.
QByteArray PropertyList::toXml(const QVariant& value, QString* error) {
    const QVariant v = normalized(value, error);
    if (!v.isValid()) return {};
    QByteArray out;
    out.append(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n");
    writeXmlValue(out, v, 0);
    out.append("</plist>\n");
    return out;
}

QVariant PropertyList::readFile(const QString& path, QString* error, Format* format) {
    // Read one byte more than allowed to notice files that grow or report no size.
    QByteArray data;
    QString why;
    if (!RegularFile::read(path, maxFileSize, &data, &why)) {
        setError(error, QStringLiteral("cannot open: %1").arg(why));
        return {};
    }
    if (data.size() > maxFileSize) {
        // maxFileSize >> 20 gives the limit in whole MB, rounded down.
        setError(error, QStringLiteral("the file is larger than %1 MB").arg(maxFileSize >> 20));
        return {};
    }
    return fromData(data, error, format);
}

bool PropertyList::writeFile(const QString& path, const QVariant& value, QString* error) {
    const QByteArray xml = toXml(value, error);
    // Nothing is written when the value cannot be normalised; toXml has already set the error.
    if (xml.isEmpty()) return false;
    return writeFileAtomically(path, xml, error);
}

bool PropertyList::moveUnreadableFileAside(const QString& path, QString* movedTo, QString* error) {
    // The new name carries the local date and time to the second. When that name is taken, -2, -3
    // and so on up to 1000 are tried.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    const QString base = path + format(".unreadable-%04d%02d%02d-%02d%02d%02d", d.year(), d.month(),
                                       d.day(), t.hour(), t.minute(), t.second());
    QString target = base;
    // isSymLink also catches a dangling link, which exists reports as absent, so no existing file
    // or link is picked as the target.
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n) {
        // setError returns false, so the function fails with its message in one statement.
        if (n > 1000) return setError(error, QStringLiteral("no free name next to %1").arg(path));
        target = base + format("-%d", n);
    }
    // A plain rename: the file stays on its disk, under a name no one else uses.
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0)
        return setError(error,
                        QStringLiteral("cannot rename %1 to %2: %3")
                            .arg(path, target, QString::fromLocal8Bit(std::strerror(errno))));
    if (movedTo) *movedTo = target;
    return true;
}

}  // namespace foundation
