#include "platform/sync/IcsMerge.h"

#include "platform/store/IcsDocument.h"

#include <QList>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <vector>

namespace calsync {

namespace {

using calstore::IcsDocument;
using Component = IcsDocument::Component;
using ComponentPtr = IcsDocument::ComponentPtr;

bool isItem(const QByteArray& name) {
    return name == "VEVENT" || name == "VTODO" || name == "VJOURNAL";
}

// The identity of a component of the object: an item by its UID and
// occurrence, a time zone by its TZID.
QByteArray keyOf(const Component& c) {
    if (isItem(c.name)) {
        const auto uid = c.property("UID");
        const auto rid = c.property("RECURRENCE-ID");
        return c.name + '|' + (uid ? uid->value.trimmed() : QByteArray()) + '|' +
               (rid ? rid->value.trimmed() : QByteArray());
    }
    const auto tzid = c.property("TZID");
    return c.name + '|' + (tzid ? tzid->value.trimmed() : QByteArray());
}

QByteArray lineOf(const IcsDocument::Property& p) {
    QList<QByteArray> params;
    for (const auto& param : p.parameters) {
        QList<QByteArray> values = param.values;
        std::sort(values.begin(), values.end());
        params << param.name + '=' + values.join(',');
    }
    std::sort(params.begin(), params.end());
    QByteArray value = p.value.trimmed();
    if (p.name == "RRULE" || p.name == "EXRULE") {
        // A rule's parts in any order are the same rule (servers reorder them).
        QList<QByteArray> parts = value.toUpper().split(';');
        parts.removeAll(QByteArray());
        std::sort(parts.begin(), parts.end());
        value = parts.join(';');
    }
    return p.name + ';' + params.join(';') + ':' + value;
}

// A subcomponent's content (an alarm, a time zone's rules) whatever the
// order of its lines and of its own subcomponents: servers write them back
// in an order of their own.
QByteArray contentOf(const Component& c) {
    QList<QByteArray> lines;
    for (const auto& item : c.items) {
        if (item.property)
            lines << lineOf(*item.property);
        else if (item.component)
            lines << contentOf(*item.component);
    }
    std::sort(lines.begin(), lines.end());
    return "BEGIN:" + c.name + '\n' + lines.join('\n') + "\nEND:" + c.name;
}

// A component's content by group: each property name, and each kind of
// subcomponent (an alarm) under "BEGIN:<name>"; a group's text is its lines
// sorted, so that order and folding do not count as changes.
using Groups = QMap<QByteArray, QByteArray>;

Groups groupsOf(const Component& c) {
    QMap<QByteArray, QList<QByteArray>> lines;
    for (const auto& item : c.items) {
        if (item.property)
            lines[item.property->name] << lineOf(*item.property);
        else if (item.component)
            lines["BEGIN:" + item.component->name] << contentOf(*item.component);
    }
    Groups out;
    for (auto it = lines.begin(); it != lines.end(); ++it) {
        std::sort(it->begin(), it->end());
        out.insert(it.key(), it->join('\n'));
    }
    return out;
}

struct Parts {
    IcsDocument doc;
    ComponentPtr calendar;
    QMap<QByteArray, ComponentPtr> components;  // by keyOf
};

Parts partsOf(const QByteArray& text) {
    Parts p{IcsDocument::parse(text), nullptr, {}};
    p.calendar = p.doc.firstCalendar();
    if (!p.calendar) return p;
    for (const auto& item : p.calendar->items)
        if (item.component) p.components.insert(keyOf(*item.component), item.component);
    return p;
}

// Stamps of the writing program: never a conflict of their own.
bool isStamp(const QByteArray& name) {
    return name == "DTSTAMP" || name == "LAST-MODIFIED" || name == "SEQUENCE" || name == "CREATED";
}

// Puts `from`'s group `name` in place of `into`'s.
void takeGroup(Component& into, const Component& from, const QByteArray& name) {
    if (name.startsWith("BEGIN:")) {
        const QByteArray sub = name.mid(6);
        for (const auto& c : into.components(sub)) into.removeComponent(c);
        for (const auto& c : from.components(sub)) into.addComponent(c);
        return;
    }
    into.removeAll(name);
    for (const auto& p : from.properties(name)) into.add(p);
}

}  // namespace

IcsMerge::Result IcsMerge::merge(const QByteArray& base, const QByteArray& local,
                                 const QByteArray& remote) {
    Parts b = partsOf(base), l = partsOf(local), r = partsOf(remote);
    if (!r.calendar) return {local, false};
    if (!l.calendar) return {remote, false};
    Result result;
    QSet<QByteArray> keys;
    for (const auto& k : l.components.keys()) keys.insert(k);
    for (const auto& k : r.components.keys()) keys.insert(k);
    QList<QByteArray> ordered = keys.values();
    std::sort(ordered.begin(), ordered.end());
    for (const QByteArray& key : ordered) {
        const ComponentPtr bc = b.components.value(key);
        const ComponentPtr lc = l.components.value(key);
        const ComponentPtr rc = r.components.value(key);
        const Groups bg = bc ? groupsOf(*bc) : Groups();
        if (!lc) {
            // Removed here: stays removed only when the server left it as it was.
            if (bc && groupsOf(*rc) == bg) r.calendar->removeComponent(rc);
            continue;
        }
        const Groups lg = groupsOf(*lc);
        if (!rc) {
            // Removed on the server: comes back only when changed here.
            if (!bc || lg != bg) r.calendar->addComponent(lc);
            continue;
        }
        const Groups rg = groupsOf(*rc);
        QSet<QByteArray> names;
        for (const auto& n : lg.keys()) names.insert(n);
        for (const auto& n : rg.keys()) names.insert(n);
        for (const QByteArray& name : names) {
            const QByteArray lv = lg.value(name), rv = rg.value(name);
            if (lv == rv) continue;
            const bool localChanged = !bc || lv != bg.value(name);
            const bool remoteChanged = !bc || rv != bg.value(name);
            if (localChanged && !remoteChanged)
                takeGroup(*rc, *lc, name);
            else if (localChanged && remoteChanged && !isStamp(name))
                result.conflict = true;  // the server's value stays
        }
    }
    result.text = r.doc.serialize();
    return result;
}

QString IcsMerge::uidOf(const QByteArray& text) {
    const IcsDocument doc = IcsDocument::parse(text);
    for (const char* name : {"VEVENT", "VTODO", "VJOURNAL"})
        for (const auto& c : doc.components(name))
            if (const auto uid = c->property("UID"))
                return IcsDocument::unescapeText(uid->value.trimmed());
    return {};
}

bool IcsMerge::sameContent(const QByteArray& a, const QByteArray& b) {
    if (a == b) return true;
    const Parts pa = partsOf(a), pb = partsOf(b);
    if (!pa.calendar || !pb.calendar || pa.components.keys() != pb.components.keys()) return false;
    for (auto it = pa.components.begin(); it != pa.components.end(); ++it)
        if (groupsOf(**it) != groupsOf(*pb.components.value(it.key()))) return false;
    return true;
}

QByteArray IcsMerge::conflictCopy(const QByteArray& local, const QString& newUid,
                                  const QString& ofUid) {
    IcsDocument doc = IcsDocument::parse(local);
    for (const char* name : {"VEVENT", "VTODO", "VJOURNAL"})
        for (const auto& c : doc.components(name)) {
            c->set("UID", IcsDocument::escapeText(newUid));
            c->set(kConflictProperty, IcsDocument::escapeText(ofUid));
        }
    return doc.serialize();
}

}  // namespace calsync
