#include "platform/store/IcsMerge.h"

#include "platform/store/ChangeRecord.h"

#include "platform/store/IcsDocument.h"

#include <QHash>
#include <QMap>

#include <algorithm>

namespace calstore::detail {

namespace {

using Comp = IcsDocument::Component;
using CompPtr = IcsDocument::ComponentPtr;
using Item = Comp::Item;

// The stamps every writer renews; where both sides renewed them, theirs stay.
bool isStamp(const QByteArray& name) {
    return name == "DTSTAMP" || name == "LAST-MODIFIED" || name == "SEQUENCE";
}

QByteArray lineText(const IcsDocument::Property& p) {
    QByteArray t = p.name;
    for (const auto& param : p.parameters) t += ';' + param.name + '=' + param.values.join(',');
    return t + ':' + p.value;
}

// The group an item of a component belongs to: a property's name, or the kind
// of a subcomponent (all alarms are one group).
QByteArray groupOf(const Item& item) {
    if (item.property) return item.property->name;
    return item.component ? "BEGIN:" + item.component->name : QByteArray();
}

QByteArray itemText(const Item& item) {
    if (item.property) return lineText(*item.property);
    return item.component ? IcsDocument::canonicalText(*item.component) : QByteArray();
}

// Each group of a component with the text of its lines, in order; the
// calendar's own properties alone for a VCALENDAR, whose components are
// merged one by one.
QMap<QByteArray, QByteArray> groupsOf(const Comp& comp) {
    QMap<QByteArray, QByteArray> out;
    for (const Item& item : comp.items) {
        if (item.component && comp.name == "VCALENDAR") continue;
        const QByteArray group = groupOf(item);
        if (group.isEmpty()) continue;
        out[group] += itemText(item) + '\n';
    }
    return out;
}

// A component's identity in its file.
QByteArray keyOf(const Comp& comp) {
    auto value = [&](const QByteArray& name) {
        const auto p = comp.property(name);
        return p ? p->value.trimmed() : QByteArray();
    };
    if (comp.name == "VTIMEZONE") return "VTIMEZONE|" + value("TZID");
    return comp.name + '|' + value("UID") + '|' + value("RECURRENCE-ID");
}

// The VCALENDAR and its components by identity; false when an identity is
// there twice (such a file is not merged).
struct Layout {
    CompPtr calendar;
    QHash<QByteArray, CompPtr> parts;
    QList<QByteArray> order;
};

bool layoutOf(const IcsDocument& doc, Layout* out) {
    for (const Item& item : doc.top) {
        if (!item.component || item.component->name != "VCALENDAR") continue;
        if (out->calendar) return false;  // several calendars in one file
        out->calendar = item.component;
    }
    if (!out->calendar) return false;
    for (const Item& item : out->calendar->items) {
        if (!item.component) continue;
        const QByteArray key = keyOf(*item.component);
        if (out->parts.contains(key)) return false;
        out->parts.insert(key, item.component);
        out->order << key;
    }
    return true;
}

QString wordsFor(const QByteArray& group) {
    static const QHash<QByteArray, QString> words{
        {"SUMMARY", QStringLiteral("title")},     {"DTSTART", QStringLiteral("start")},
        {"DTEND", QStringLiteral("end")},         {"DURATION", QStringLiteral("length")},
        {"LOCATION", QStringLiteral("location")}, {"DESCRIPTION", QStringLiteral("notes")},
        {"RRULE", QStringLiteral("repetition")},  {"EXDATE", QStringLiteral("excluded dates")},
        {"RDATE", QStringLiteral("added dates")}, {"ATTENDEE", QStringLiteral("attendees")},
        {"URL", QStringLiteral("URL")},           {"BEGIN:VALARM", QStringLiteral("alarms")},
    };
    const auto it = words.constFind(group);
    return it != words.constEnd() ? *it : QString::fromLatin1(group).toLower();
}

// Writes our lines of `group` into `to` in place of its own.
void replaceGroup(Comp& to, const Comp& ours, const QByteArray& group) {
    size_t at = to.items.size();
    for (size_t i = 0; i < to.items.size(); ++i)
        if (groupOf(to.items[i]) == group) {
            at = std::min(at, i);
        }
    std::vector<Item> kept;
    size_t position = 0;
    for (size_t i = 0; i < to.items.size(); ++i) {
        if (i == at) position = kept.size();
        if (groupOf(to.items[i]) != group) kept.push_back(to.items[i]);
    }
    if (at == to.items.size()) {
        // A group theirs lack: after their last property.
        position = 0;
        for (size_t i = 0; i < kept.size(); ++i)
            if (kept[i].property) position = i + 1;
    }
    std::vector<Item> fresh;
    for (const Item& item : ours.items)
        if (groupOf(item) == group) fresh.push_back(item);
    kept.insert(kept.begin() + qsizetype(position), fresh.begin(), fresh.end());
    to.items = std::move(kept);
}

// Merges the groups of one component present in all three; false on a clash.
bool mergeComponent(const Comp& base, const Comp& ours, Comp& theirs, const QString& what,
                    QStringList* clashes) {
    const auto b = groupsOf(base), o = groupsOf(ours), t = groupsOf(theirs);
    QList<QByteArray> names = b.keys() + o.keys() + t.keys();
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    bool ok = true;
    for (const QByteArray& name : names) {
        const QByteArray bv = b.value(name), ov = o.value(name), tv = t.value(name);
        if (ov == bv || ov == tv) continue;  // ours unchanged, or both alike: theirs stays
        if (tv == bv) {
            replaceGroup(theirs, ours, name);
            continue;
        }
        if (isStamp(name)) continue;
        ok = false;
        if (clashes) clashes->append(what + wordsFor(name));
    }
    return ok;
}

QString describedPart(const Comp& comp) {
    const auto rid = comp.property("RECURRENCE-ID");
    return rid ? QStringLiteral("the occurrence of %1: ").arg(QString::fromLatin1(rid->value))
               : QString();
}

}  // namespace

std::optional<QByteArray> mergeIcs(const QByteArray& base, const QByteArray& ours,
                                   const QByteArray& theirs, QStringList* clashes) {
    const IcsDocument b = IcsDocument::parse(base), o = IcsDocument::parse(ours);
    IcsDocument t = IcsDocument::parse(theirs);
    Layout lb, lo, lt;
    if (!layoutOf(b, &lb) || !layoutOf(o, &lo) || !layoutOf(t, &lt)) {
        if (clashes) clashes->append(QStringLiteral("the file cannot be compared part by part"));
        return std::nullopt;
    }
    bool ok = mergeComponent(*lb.calendar, *lo.calendar, *lt.calendar, QString(), clashes);
    QList<QByteArray> keys = lb.order;
    for (const auto* l : {&lo, &lt})
        for (const QByteArray& k : l->order)
            if (!keys.contains(k)) keys << k;
    for (const QByteArray& key : keys) {
        const CompPtr cb = lb.parts.value(key), co = lo.parts.value(key), ct = lt.parts.value(key);
        const auto text = [](const CompPtr& c) {
            return c ? IcsDocument::canonicalText(*c) : QByteArray();
        };
        const QByteArray tb = text(cb), to = text(co), tt = text(ct);
        if (to == tb || to == tt) continue;  // ours left it alone, or both alike
        const QString what = describedPart(*(co ? co : cb));
        if (tt == tb) {
            // Only ours changed it: ours in place of theirs.
            if (ct) lt.calendar->removeComponent(ct);
            if (co) lt.calendar->addComponent(co);
            continue;
        }
        if (cb && co && ct) {
            ok = mergeComponent(*cb, *co, *ct, what, clashes) && ok;
            continue;
        }
        ok = false;
        if (clashes)
            clashes->append(what + (ct ? QStringLiteral("a part ours removed was changed")
                                       : QStringLiteral("a part was removed")));
    }
    if (!ok) return std::nullopt;
    return t.serialize();
}

QString producerOf(const QByteArray& text) {
    const IcsDocument doc = IcsDocument::parse(text);
    const CompPtr calendar = doc.firstCalendar();
    const auto p = calendar ? calendar->property("PRODID") : nullptr;
    if (!p) return {};
    // "-//Maker//Product//EN": the product, else the whole text.
    const QString id = QString::fromUtf8(p->value.trimmed());
    const QStringList parts = id.split(QStringLiteral("//"));
    if (parts.size() < 4) return id;
    QString product = parts[2].trimmed();
    if (product.startsWith(QStringLiteral("NONSGML "))) product = product.mid(8).trimmed();
    return product.isEmpty() ? id : product;
}

}  // namespace calstore::detail

namespace calstore {

QString titleInIcs(const QByteArray& text) {
    using detail::IcsDocument;
    using CompPtr = IcsDocument::ComponentPtr;
    const IcsDocument doc = IcsDocument::parse(text);
    for (const char* kind : {"VEVENT", "VTODO"})
        for (const CompPtr& comp : doc.components(kind))
            if (const auto p = comp->property("SUMMARY"))
                return IcsDocument::unescapeText(p->value);
    return {};
}

}  // namespace calstore
