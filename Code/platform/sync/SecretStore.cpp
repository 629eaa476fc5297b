/*
 * Stores, finds and clears account passwords with libsecret's blocking calls, under one schema
 * whose items carry a single "account" attribute holding the account ID. Each call sends its
 * GError through failed, which turns it into a reason and frees it.
 */
#include "platform/sync/SecretStore.h"

// GLib's headers name a field "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace calsync {

namespace {

const SecretSchema* schema() {
    // Built once on first use and static, so the pointer handed to libsecret stays valid; the
    // attribute list ends with an entry whose name is null.
    static const SecretSchema s = {
        "org.zolt.Zolt.Account",
        SECRET_SCHEMA_NONE,
        {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &s;
}

// The only place the GError is freed, so each call must pass its error here exactly once.
bool failed(GError* error, QString* why) {
    if (!error) return false;
    if (why)
        *why = QStringLiteral("the desktop's password store cannot be used: %1")
                   .arg(QString::fromUtf8(error->message));
    g_error_free(error);
    return true;
}

}  // namespace

bool SecretStore::store(const QString& accountId, const QString& label, const QString& password,
                        QString* why) {
    GError* error = nullptr;
    const QByteArray id = accountId.toUtf8();
    const QByteArray text = label.toUtf8();
    const QByteArray secret = password.toUtf8();
    // The variadic attributes are name/value pairs ended by nullptr; the item goes in the default
    // collection.
    const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT,
                                                   text.constData(), secret.constData(), nullptr,
                                                   &error, "account", id.constData(), nullptr);
    if (failed(error, why)) return false;
    // A false result with no GError gives false with `why` left unset.
    return ok != FALSE;
}

std::optional<QString> SecretStore::lookup(const QString& accountId, QString* why) {
    GError* error = nullptr;
    const QByteArray id = accountId.toUtf8();
    gchar* found =
        secret_password_lookup_sync(schema(), nullptr, &error, "account", id.constData(), nullptr);
    if (failed(error, why)) return std::nullopt;
    // No error and no item means no password, with `why` untouched, which callers tell apart from
    // an unreachable service.
    if (!found) return std::nullopt;
    const QString password = QString::fromUtf8(found);
    // The text is copied into the QString before libsecret's buffer is freed.
    secret_password_free(found);
    return password;
}

bool SecretStore::remove(const QString& accountId, QString* why) {
    GError* error = nullptr;
    const QByteArray id = accountId.toUtf8();
    secret_password_clear_sync(schema(), nullptr, &error, "account", id.constData(), nullptr);
    // Only a GError counts as failure, so clearing an item that does not exist still returns true.
    return !failed(error, why);
}

}  // namespace calsync
