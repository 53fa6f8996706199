#pragma once

#include <QByteArray>
#include <QString>

// Protection of the passwords kept in the saved-users file: encrypted with
// AES-256 and authenticated with HMAC-SHA256, with keys derived from a per-user key file (mode 0600, made on
// first use) and this machine's id, so that a copied file is useless elsewhere
// and a changed one is refused. The user name is bound into each password's
// tag, so saved passwords cannot be swapped between users.
namespace KxPasswordProtect {

// The key file beside the saved-users file.
QString defaultKeyFile();

// Empty password: empty result. Otherwise a sealed blob; empty when no key
// file could be made (the caller then keeps no password).
QByteArray protect(const QString& user, const QString& password, const QString& keyFile);

// False when the blob is not intact for this user, key file and machine.
bool unprotect(const QString& user, const QByteArray& blob, const QString& keyFile, QString* password);

} // namespace KxPasswordProtect
