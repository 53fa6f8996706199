#pragma once

#include <QMultiMap>
#include <QString>

class KxQuillonUi_Login;
class QDataStream;
class QIODevice;
class QLineEdit;
class QWidget;

// Who logged in on this computer: user names for completion, a password per
// user when "记住密码" was ticked, the user of "自动连接" and the last user.
// Kept in "userdata.data" in the per-user folder.
//
// File: Qt data stream, big-endian. Tag, lastUser, autoLoginUser, 32-bit
// count, then count pairs (user name, password) from the greatest user name
// down. Under the tag "V01" (older files) the passwords are strings in the
// clear; under "V02" (what we write) each is a byte array holding the
// password sealed by KxPasswordProtect, empty for none. A "V01" file is
// rewritten as "V02" at the next save; a file with any other tag is deleted.
struct LoginMemberStruct
{
    static constexpr const char* kTagClear = "V01";
    static constexpr const char* kTagProtected = "V02";

    // user name -> saved password; empty: known user without password. Equal
    // names read from a file are all kept, the one read last is found first.
    QMultiMap<QString, QString> users;
    QString autoLoginUser;
    QString lastUser;

    LoginMemberStruct();
    // For tests and tools: a record over another file and key file.
    LoginMemberStruct(const QString& fileName, const QString& keyFile);
    ~LoginMemberStruct() = default;

    void save();
    // Takes the record's bytes now and writes them once `window` has painted
    // (at once without a window): a login waited for the disk before its main
    // window could show. Whatever reads or saves the file, and the program's
    // end, writes what is still waiting first.
    void saveAfterPaint(QWidget* window);
    static void writeWaitingSaves();
    // The file's bytes, from and to a device: read() fills this record and is
    // false for a file of neither tag (load() then deletes the file); write()
    // writes the sealed form and is false when the stream failed.
    bool read(QIODevice* device);
    bool write(QIODevice* device) const;
    void installCompleter(QLineEdit* edit);
    void fillLoginPage(KxQuillonUi_Login* dialog);
    void pushCompletion(const QString& user, KxQuillonUi_Login* dialog);
    void storeAtLoginStart(KxQuillonUi_Login* dialog);
    // Saved once the main window has painted (saveAfterPaint).
    void storeAfterLogin(KxQuillonUi_Login* dialog, bool ok);
    void setPassword(const QString& user, const QString& password);

    QString savedPassword(const QString& user) const { return users.value(user); }
    bool hasSavedPassword(const QString& user) const { return !users.value(user).isEmpty(); }

    static QString defaultFileName();
    QString fileName() const { return m_fileName; }

private:
    void load();
    void readEntries(QDataStream& in, bool protectedPasswords);

    QString m_fileName;
    QString m_keyFile;
};
