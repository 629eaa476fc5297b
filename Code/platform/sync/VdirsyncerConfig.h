#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace calsync {

// What a vdirsyncer configuration already syncs from a calendar server: its
// pairs of a caldav storage with another one, and the collections each pair
// takes. A calendar one of them syncs is not synced a second time by an
// account, which would put every event twice into the store.
class VdirsyncerConfig final {
public:
    // $VDIRSYNCER_CONFIG, else $XDG_CONFIG_HOME/vdirsyncer/config, else
    // ~/.vdirsyncer/config (the first that exists; empty when none does).
    static QString defaultPath();
    // Reads the file; a missing or unreadable file syncs nothing.
    static VdirsyncerConfig load(const QString& path);

    // Whether a pair syncs the calendar collection at `calendar`.
    bool syncs(const QUrl& calendar) const;
    bool isEmpty() const { return pairs_.isEmpty(); }

private:
    struct Pair {
        QUrl url;  // the caldav storage's URL
        bool everyCollection = false;
        QStringList collections;  // by name; empty and not every: the URL itself
    };
    QList<Pair> pairs_;
};

}  // namespace calsync
