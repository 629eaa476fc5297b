/*
 * Parses iCalendar text into a tree of components and properties and writes that tree back out.
 * parse splits the text into logical lines, joining folded continuations, and opens a Component at
 * each BEGIN and closes it at the matching END; every other line is stored as a Property together
 * with its original bytes. serialize writes those original bytes unchanged and rebuilds only the
 * properties whose raw was cleared by changed(). Rebuilt lines are folded with the line end taken
 * from the file's first line. canonicalText instead rewrites every line with CRLF ends and fresh
 * folding. Components and properties are held through shared_ptr, so a property changed through
 * one handle is changed in every tree that holds it.
 */
#include "platform/store/IcsDocument.h"

#include <algorithm>

namespace calstore::detail {

namespace {

// The longest line fold writes, in octets, not counting the line end; a continuation line carries
// one octet less of content because its leading space counts toward the limit.
constexpr int kFoldAt = 75;

// One logical line. content has its continuations joined, and raw keeps every physical line it
// came from, so an untouched property can be written back byte for byte.
struct Line {
    QByteArray content;  // unfolded, without line ends
    QByteArray raw;      // as in the file, line ends included
};

// Splits the text at each LF, strips a CR in front of it, and appends any physical line that
// begins with a space or tab to the previous logical line, minus that first character. lineEnd is
// set from the first line only: CRLF when it ends in CR LF, otherwise LF, which includes text that
// has no newline at all. Empty text leaves lineEnd untouched.
std::vector<Line> logicalLines(const QByteArray& text, QByteArray* lineEnd) {
    std::vector<Line> out;
    qsizetype pos = 0;
    bool first = true;
    while (pos < text.size()) {
        qsizetype end = text.indexOf('\n', pos);
        // next points just past the LF, or at the end of the text for a last line without one, so
        // raw includes the line end and a final unterminated line is still taken.
        const qsizetype next = end < 0 ? text.size() : end + 1;
        if (end < 0) end = text.size();
        QByteArray physical = text.mid(pos, end - pos);
        if (physical.endsWith('\r')) physical.chop(1);
        if (first) {
            *lineEnd = (end < text.size() && end > 0 && text[end - 1] == '\r') ? "\r\n" : "\n";
            first = false;
        }
        const QByteArray raw = text.mid(pos, next - pos);
        // A continuation is joined only when a previous line exists, so a leading space on the
        // very first line keeps it as a line of its own; an empty physical line never counts as a
        // continuation.
        if (!out.empty() && !physical.isEmpty() && (physical[0] == ' ' || physical[0] == '\t')) {
            // For example, "DESCRIPTION:ab\r\n cd\r\n" gives content "DESCRIPTION:abcd", with both
            // physical lines kept in raw.
            out.back().content += physical.mid(1);
            out.back().raw += raw;
        } else {
            out.push_back({physical, raw});
        }
        pos = next;
    }
    return out;
}

// NAME *(";" param) ":" value, with quoted parameter values.
IcsDocument::Property parseProperty(const QByteArray& line) {
    IcsDocument::Property p;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n && line[i] != ';' && line[i] != ':') ++i;
    // The name runs up to the first ';' or ':'. A line with neither becomes all name, and its
    // value stays empty.
    p.name = line.left(i).trimmed().toUpper();
    // Each ';' starts a parameter. A parameter with no '=' keeps its name and gets no values.
    while (i < n && line[i] == ';') {
        ++i;
        const qsizetype nameStart = i;
        while (i < n && line[i] != '=' && line[i] != ':' && line[i] != ';') ++i;
        IcsDocument::Parameter param;
        param.name = line.mid(nameStart, i - nameStart).trimmed().toUpper();
        if (i < n && line[i] == '=') {
            ++i;
            while (true) {
                QByteArray value;
                // A quoted value runs to the next double quote, with no escapes. For example,
                // X;P="a:b",c:v gives P the values "a:b" and "c" and gives the property the value
                // "v". An unclosed quote swallows the rest of the line, leaving the property with
                // no value.
                if (i < n && line[i] == '"') {
                    const qsizetype close = line.indexOf('"', i + 1);
                    const qsizetype stop = close < 0 ? n : close;
                    value = line.mid(i + 1, stop - i - 1);
                    i = close < 0 ? n : close + 1;
                } else {
                    const qsizetype start = i;
                    while (i < n && line[i] != ',' && line[i] != ';' && line[i] != ':') ++i;
                    value = line.mid(start, i - start);
                }
                param.values << value;
                if (i < n && line[i] == ',') {
                    ++i;
                    continue;
                }
                break;
            }
        }
        p.parameters << param;
    }
    // The value is everything after the colon, neither trimmed nor unescaped.
    if (i < n && line[i] == ':') p.value = line.mid(i + 1);
    return p;
}

// Cuts after kFoldAt octets, then after every kFoldAt-1 octets, so that each output line, with its
// leading space, holds at most 75. A 160-octet ASCII line therefore becomes 75, then 1+74, then
// 1+11 octets. A cut moves back over UTF-8 continuation bytes, but each line always keeps at least
// one octet.
QByteArray fold(const QByteArray& line, const QByteArray& lineEnd) {
    QByteArray out;
    qsizetype pos = 0;
    int limit = kFoldAt;
    while (line.size() - pos > limit) {
        qsizetype cut = pos + limit;
        // Never inside a UTF-8 sequence.
        while (cut > pos + 1 && (uchar(line[cut]) & 0xC0) == 0x80) --cut;
        out += line.mid(pos, cut - pos);
        out += lineEnd;
        out += ' ';
        pos = cut;
        limit = kFoldAt - 1;
    }
    out += line.mid(pos);
    out += lineEnd;
    return out;
}

// Rebuilds a content line from the name, parameters and value. Every parameter gets its '=', even
// one with no values.
QByteArray propertyText(const IcsDocument::Property& p) {
    QByteArray line = p.name;
    for (const auto& param : p.parameters) {
        line += ';';
        line += param.name;
        line += '=';
        QList<QByteArray> values;
        for (const QByteArray& v : param.values) {
            // Parameter values know no backslash escapes (RFC 5545 3.2): a
            // backslash is quoted too, so that no reader takes it for one.
            const bool quote =
                v.contains(':') || v.contains(';') || v.contains(',') || v.contains('\\');
            values << (quote ? '"' + v + '"' : v);
        }
        line += values.join(',');
    }
    line += ':';
    line += p.value;
    // A written line holds no control character but tabs, whatever a value
    // brought with it: a NUL or a line break would cut the line short for
    // its readers.
    line.removeIf([](char c) { return (uchar(c) < 0x20 && c != '\t') || c == '\x7F'; });
    return line;
}

// Declared ahead because serializeItems and serializeComponent call each other for nested
// components.
void serializeComponent(const IcsDocument::Component& c, const QByteArray& lineEnd,
                        QByteArray& out);

void serializeItems(const std::vector<IcsDocument::Component::Item>& items,
                    const QByteArray& lineEnd, QByteArray& out) {
    for (const auto& item : items) {
        if (item.component) {
            serializeComponent(*item.component, lineEnd, out);
        } else if (item.property) {
            // An unchanged property goes out as its raw bytes, with their folding and original
            // line ends. Only a changed or new property is rebuilt and folded with the document's
            // line end.
            out += item.property->raw.isEmpty() ? fold(propertyText(*item.property), lineEnd)
                                                : item.property->raw;
        }
    }
}

void serializeComponent(const IcsDocument::Component& c, const QByteArray& lineEnd,
                        QByteArray& out) {
    // A parsed component replays its own BEGIN bytes, while a component made here gets a fresh
    // BEGIN line.
    out += c.beginRaw.isEmpty() ? "BEGIN:" + c.name + lineEnd : c.beginRaw;
    serializeItems(c.items, lineEnd, out);
    // A parsed component that was read without its END, because the file was cut off, is written
    // without one too, so the output keeps the shape it was read with.
    if (c.endRaw.isEmpty()) {
        if (c.beginRaw.isEmpty()) out += "END:" + c.name + lineEnd;  // made here
    } else {
        out += c.endRaw;
    }
}

// The logical line a raw line (folded, with its line ends) holds.
QByteArray unfolded(const QByteArray& raw) {
    // Drops each CR, LF or CRLF line end together with one space or tab right after it, so
    // "A:b\r\n c\r\n" becomes "A:bc".
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
            if (i + 1 < raw.size() && (raw[i + 1] == ' ' || raw[i + 1] == '\t')) ++i;
            continue;
        }
        out += c;
    }
    return out;
}

// Unlike serializeComponent, this always writes fresh BEGIN and END lines with CRLF and refolds
// every property from its unfolded text, so the result does not depend on how the file was folded
// or which line ends it used. A component missing its END still gets one here.
void canonicalComponent(const IcsDocument::Component& c, QByteArray& out) {
    out += "BEGIN:" + c.name + "\r\n";
    for (const auto& item : c.items) {
        if (item.component) {
            canonicalComponent(*item.component, out);
        } else if (item.property) {
            const QByteArray line = item.property->raw.isEmpty() ? propertyText(*item.property)
                                                                 : unfolded(item.property->raw);
            // Blank lines are dropped.
            if (!line.trimmed().isEmpty()) out += fold(line, "\r\n");
        }
    }
    out += "END:" + c.name + "\r\n";
}

}  // namespace

QByteArray IcsDocument::canonicalText(const Component& component) {
    QByteArray out;
    canonicalComponent(component, out);
    return out;
}

// A linear search by exact name. The parser stores parameter names in upper case, so a lower-case
// query finds no parsed parameter.
const IcsDocument::Parameter* IcsDocument::Property::parameter(const QByteArray& name) const {
    for (const auto& p : parameters)
        if (p.name == name) return &p;
    return nullptr;
}

QByteArray IcsDocument::Property::parameterValue(const QByteArray& name) const {
    const Parameter* p = parameter(name);
    // Gives only the first of several values, and an empty array both when the parameter is
    // missing and when it has no values.
    return p && !p->values.isEmpty() ? p->values.first() : QByteArray();
}

// Clears raw first, so the property is rebuilt on write even when nothing changes. Only the first
// parameter of that name is replaced or removed, and an empty value for a missing parameter adds
// nothing.
void IcsDocument::Property::setParameter(const QByteArray& name, const QByteArray& value) {
    changed();
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        if (parameters[i].name != name) continue;
        if (value.isEmpty())
            parameters.removeAt(i);
        else
            parameters[i].values = {value};
        return;
    }
    if (!value.isEmpty()) parameters << Parameter{name, {value}};
}

// Looks only at this component's own properties, not those of its subcomponents, and returns the
// first match.
std::shared_ptr<IcsDocument::Property> IcsDocument::Component::property(
    const QByteArray& name) const {
    for (const auto& item : items)
        if (item.property && item.property->name == name) return item.property;
    return nullptr;
}

QList<std::shared_ptr<IcsDocument::Property>> IcsDocument::Component::properties(
    const QByteArray& name) const {
    QList<std::shared_ptr<Property>> out;
    for (const auto& item : items)
        if (item.property && item.property->name == name) out << item.property;
    return out;
}

// Direct children only: a matching component nested deeper is not returned.
QList<IcsDocument::ComponentPtr> IcsDocument::Component::components(const QByteArray& name) const {
    QList<ComponentPtr> out;
    for (const auto& item : items)
        if (item.component && item.component->name == name) out << item.component;
    return out;
}

// Keeps the first property of that name, with its position and its shared pointer, so other
// holders of it see the new value. Later duplicates are erased. Its parameters are replaced
// wholesale, so any parameter not passed in is lost.
std::shared_ptr<IcsDocument::Property> IcsDocument::Component::set(
    const QByteArray& name, const QByteArray& value, const QList<Parameter>& parameters) {
    std::shared_ptr<Property> kept;
    for (auto it = items.begin(); it != items.end();) {
        if (it->property && it->property->name == name) {
            if (!kept) {
                kept = it->property;
                ++it;
            } else {
                it = items.erase(it);
            }
        } else {
            ++it;
        }
    }
    if (!kept) {
        kept = std::make_shared<Property>();
        kept->name = name;
        add(kept);
    }
    kept->parameters = parameters;
    kept->value = value;
    kept->changed();
    return kept;
}

// For items [P1, C1, P2, C2] the property goes in after P2, before C2. With only components, [C1,
// C2], it goes first, and into an empty list it is simply appended.
void IcsDocument::Component::add(const std::shared_ptr<Property>& property) {
    // After the last property, before the subcomponents that follow it.
    auto at = items.end();
    for (auto it = items.begin(); it != items.end(); ++it)
        if (it->property) at = it + 1;
    if (at == items.end() && !items.empty() && items.front().component) at = items.begin();
    items.insert(at, Item{property, nullptr});
}

void IcsDocument::Component::removeAll(const QByteArray& name) {
    // Only direct properties are removed; those of subcomponents stay.
    std::erase_if(items, [&](const Item& i) { return i.property && i.property->name == name; });
}

void IcsDocument::Component::remove(const std::shared_ptr<Property>& property) {
    // Matches by pointer identity, not by content, and removes every item holding that pointer.
    std::erase_if(items, [&](const Item& i) { return i.property == property; });
}

void IcsDocument::Component::removeComponent(const ComponentPtr& component) {
    std::erase_if(items, [&](const Item& i) { return i.component == component; });
}

void IcsDocument::Component::addComponent(const ComponentPtr& component) {
    // Appends the shared component itself, not a copy, so any later change to it shows in both
    // trees.
    items.push_back(Item{nullptr, component});
}

// Subcomponents are cloned recursively, and each property is copied and marked changed. beginRaw
// and endRaw are left out, so the copy is written with made BEGIN and END lines.
IcsDocument::ComponentPtr IcsDocument::Component::clone() const {
    auto copy = std::make_shared<Component>();
    copy->name = name;
    for (const auto& item : items) {
        if (item.component) {
            copy->items.push_back(Item{nullptr, item.component->clone()});
        } else if (item.property) {
            auto p = std::make_shared<Property>(*item.property);
            p->changed();
            copy->items.push_back(Item{p, nullptr});
        }
    }
    return copy;
}

IcsDocument IcsDocument::parse(const QByteArray& text) {
    IcsDocument doc;
    const std::vector<Line> lines = logicalLines(text, &doc.lineEnd_);
    std::vector<ComponentPtr> open;
    // How many components are open beyond kMaxDepth, kept as lines.
    int beyond = 0;
    // Lines outside every open component go to top.
    auto itemsHere = [&]() -> std::vector<Component::Item>& {
        return open.empty() ? doc.top : open.back()->items;
    };
    for (const Line& line : lines) {
        const QByteArray upper = line.content.trimmed().toUpper();
        // A bare "BEGIN:" with no name is not a component and is kept as a property.
        if (upper.startsWith("BEGIN:") && upper.size() > 6) {
            // With kMaxDepth components already open, the 17th nested BEGIN is counted in beyond
            // and falls through to be stored as a property named BEGIN. Each END met while beyond
            // is above zero is likewise kept as a property and uncounts one, whatever its name.
            if (open.size() >= size_t(kMaxDepth)) {
                ++beyond;
            } else {
                auto c = std::make_shared<Component>();
                c->name = upper.mid(6).trimmed();
                c->beginRaw = line.raw;
                itemsHere().push_back(Component::Item{nullptr, c});
                open.push_back(c);
                continue;
            }
        } else if (upper.startsWith("END:") && beyond > 0) {
            --beyond;
        } else if (upper.startsWith("END:") && !open.empty() &&
                   upper.mid(4).trimmed() == open.back()->name) {
            open.back()->endRaw = line.raw;
            open.pop_back();
            continue;
        }
        // Every line not taken as a component boundary, including over-deep and mismatched ones,
        // is kept as a property with its raw bytes.
        auto p = std::make_shared<Property>(parseProperty(line.content));
        p->raw = line.raw;
        itemsHere().push_back(Component::Item{p, nullptr});
    }
    return doc;
}

bool IcsDocument::nestsTooDeeply(const Component& component) {
    // The depth is bounded by the parser's, and so is this walk.
    for (const auto& item : component.items) {
        // A BEGIN property with a value is exactly what parse leaves for a BEGIN past kMaxDepth; a
        // bare "BEGIN:" also parses to an empty-valued BEGIN property, and the value check keeps
        // that from counting as deep nesting.
        if (item.property && item.property->name == "BEGIN" && !item.property->value.isEmpty())
            return true;
        if (item.component && nestsTooDeeply(*item.component)) return true;
    }
    return false;
}

QByteArray IcsDocument::serialize() const {
    QByteArray out;
    // The line end comes from parse; a document that was never parsed uses CRLF.
    serializeItems(top, lineEnd_, out);
    return out;
}

QList<IcsDocument::ComponentPtr> IcsDocument::components(const QByteArray& name) const {
    QList<ComponentPtr> out;
    // Searches one level below each top-level VCALENDAR, so a VEVENT nested deeper is not found.
    for (const auto& item : top)
        if (item.component && item.component->name == "VCALENDAR")
            out << item.component->components(name);
    return out;
}

IcsDocument::ComponentPtr IcsDocument::firstCalendar() const {
    for (const auto& item : top)
        if (item.component && item.component->name == "VCALENDAR") return item.component;
    return nullptr;
}

// For example, "a,b\r\nc" becomes a\,b\nc, with a literal backslash-n. A CRLF pair or a lone CR or
// LF each become one \n, control characters other than tab are dropped, and bytes of 0x80 and
// above pass through.
QByteArray IcsDocument::escapeText(const QString& text) {
    QByteArray out;
    const QByteArray utf8 = text.toUtf8();
    out.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case ';':
                out += "\\;";
                break;
            case ',':
                out += "\\,";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                if (i + 1 < utf8.size() && utf8[i + 1] == '\n') break;  // CRLF is one line end
                out += "\\n";
                break;
            default:
                if (uchar(c) < 0x20 && c != '\t') break;  // no control characters in TEXT
                out += c;
        }
    }
    return out;
}

// Any backslash-escaped character stands for itself except n or N, which stand for a newline, so
// a\;b\nc gives "a;b", a newline, then "c". A lone trailing backslash is kept, and the bytes are
// decoded as UTF-8 only at the end.
QString IcsDocument::unescapeText(const QByteArray& value) {
    QByteArray out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            const char e = value[++i];
            out += (e == 'n' || e == 'N') ? '\n' : e;
        } else {
            out += c;
        }
    }
    return QString::fromUtf8(out);
}

QByteArray IcsDocument::parameterText(const QString& text) {
    // A parameter value cannot hold a double quote: it becomes an apostrophe.
    QByteArray out;
    // Control characters other than tab are dropped.
    for (char c : text.toUtf8()) {
        if (c == '"')
            out += '\'';
        else if (uchar(c) >= 0x20 || c == '\t')
            out += c;
    }
    // Nor end in a backslash: readers take a backslash before the closing
    // quote for an escaped quote, and lose the rest of the line.
    while (out.endsWith('\\')) out.chop(1);
    return out;
}

}  // namespace calstore::detail
