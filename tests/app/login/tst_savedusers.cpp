/*
 * Checks how LoginMemberStruct reads, writes and protects saved users, using real files in a
 * temporary directory. A typical test puts a fixture or a record's own output at m_file, then
 * builds a second record on the same two paths and compares what it holds. The data file and the
 * key file are the only state passed between records, and init() removes both beforehand. Where
 * one record writes and another reads, the writer sits in an inner block that closes before the
 * file is examined. The last test also needs a widget, because its save waits for a paint.
 */
#include <QTemporaryDir>
#include <QtTest>

#include "app/login/KxQuillon_PasswordProtect.h"
#include "app/login/LoginMemberStruct.h"

using Users = QList<QPair<QString, QString>>;
// addColumn and QFETCH carry values through the meta-type system, which has to know this alias
// before it can be used as a column type.
Q_DECLARE_METATYPE(Users)

namespace {

QByteArray fixture(const QString& name)
{
    QFile f(QStringLiteral(QUILLON_TEST_SRC_DIR "/fixtures/") + name);
    // A failed QVERIFY returns without a value, so it cannot be used in a function that returns
    // bytes. qFatal ends the whole test program instead.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // On failure this returns from the helper alone: the test is marked failed, but the caller's
    // next statements still run.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened and an empty file both give an empty array, so a test that searches
// the bytes for something absent should first make sure there are any.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The record's users in iteration order, duplicates included (most recent first).
Users usersOf(const LoginMemberStruct& m)
{
    Users out;
    for (auto it = m.users.constBegin(); it != m.users.constEnd(); ++it)
        out << qMakePair(it.key(), it.value());
    return out;
}

} // namespace

class TestSavedUsers : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Both paths lie in m_dir, which lives as long as the test object and is therefore shared by
    // all the tests.
    QString m_file;
    QString m_key;

private slots:
    // Qt Test runs this before each test function and again before each data row, so no row sees
    // the data file or key left by the previous one.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_file = m_dir.filePath("userdata.data");
        m_key = m_dir.filePath("userdata.key");
        QFile::remove(m_file);
        QFile::remove(m_key);
    }

    void readsFixtures_data()
    {
        // In the name columns QString() and "" are different expectations: the first asks for a
        // null lastUser, the second for an empty one that is not null.
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("lastUser");
        QTest::addColumn<QString>("autoLoginUser");
        QTest::addColumn<Users>("users");
        QTest::addColumn<bool>("fileKept");
        QTest::newRow("two users, clear passwords")
            << "v01_two_users.data"
            << "alice"
            << "" << Users{{"alice", "secret"}, {"张三", "pw中文1"}} << true;
        QTest::newRow("null names and password")
            << "v01_null_names.data" << QString() << QString() << Users{{"bob", QString()}} << true;
        // Of two entries with the same key the map lists the later one first: b1 is read before
        // b2, so iteration gives amy, then bob with b2, then bob with b1.
        QTest::newRow("duplicates kept, last read first")
            << "v01_duplicates.data"
            << "bob"
            << "bob" << Users{{"amy", ""}, {"bob", "b2"}, {"bob", "b1"}} << true;
        QTest::newRow("any order accepted") << "v01_ascending.data"
                                            << ""
                                            << "" << Users{{"amy", "a"}, {"zed", "z"}} << true;
        // Damage behind a valid tag costs only the map: the names read before it survive and the
        // file stays. In the rows below that have no usable tag, the file itself is removed.
        QTest::newRow("damaged map: names stay, map empty") << "v01_truncated_map.data"
                                                            << "carol"
                                                            << "carol" << Users{} << true;
        QTest::newRow("count beyond the data: map empty") << "v01_count_too_large.data"
                                                          << "carol"
                                                          << "" << Users{} << true;
        QTest::newRow("unknown tag deleted")
            << "tag_unknown.data" << QString() << QString() << Users{} << false;
        QTest::newRow("odd tag length deleted")
            << "tag_odd_length.data" << QString() << QString() << Users{} << false;
        QTest::newRow("too short for a tag deleted")
            << "tag_short.data" << QString() << QString() << Users{} << false;
        QTest::newRow("empty file deleted") << "empty.data" << QString() << QString() << Users{} << false;
    }
    void readsFixtures()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, lastUser);
        QFETCH(QString, autoLoginUser);
        QFETCH(Users, users);
        QFETCH(bool, fileKept);
        // The QFETCH variable hides the helper of the same name, so the leading :: is needed to
        // reach the function.
        writeFile(m_file, ::fixture(fixture));
        LoginMemberStruct m(m_file, m_key);
        QCOMPARE(m.lastUser, lastUser);
        // QCOMPARE treats a null and an empty QString as equal, so nullness needs its own check.
        QCOMPARE(m.lastUser.isNull(), lastUser.isNull());
        QCOMPARE(m.autoLoginUser, autoLoginUser);
        QCOMPARE(usersOf(m), users);
        QCOMPARE(QFile::exists(m_file), fileKept);
        QVERIFY(!QFile::exists(m_key)); // reading never makes a key
    }

    void missingFileGivesEmptyRecord()
    {
        LoginMemberStruct m(m_file, m_key);
        QVERIFY(m.users.isEmpty());
        QVERIFY(m.lastUser.isNull() && m.autoLoginUser.isNull());
        QVERIFY(!QFile::exists(m_file));
    }

    void writesUsersWithoutPasswordsByteExact()
    {
        LoginMemberStruct m(m_file, m_key);
        m.lastUser = "alice";
        // One password is empty and the other null; neither may count as saved when the file is
        // read back.
        m.users.insert("alice", "");
        m.users.insert("张三", QString());
        m.save();
        QCOMPARE(readFile(m_file), fixture("v02_no_passwords.data"));
        // and reads it back
        LoginMemberStruct back(m_file, m_key);
        QCOMPARE(back.lastUser, QString("alice"));
        QVERIFY(back.autoLoginUser.isNull());
        // Keys sort by UTF-16 code unit, so "alice" (0x0061) comes before "张三" (0x5F20), whatever
        // the order of insertion.
        QCOMPARE(back.users.keys(), (QStringList{"alice", "张三"}));
        QVERIFY(!back.hasSavedPassword("alice") && !back.hasSavedPassword("张三"));
    }

    void passwordsRoundTripProtected()
    {
        const QString password = "Geheim-密码-42";
        {
            LoginMemberStruct m(m_file, m_key);
            m.autoLoginUser = "alice";
            m.setPassword("alice", password);
            m.setPassword("bob", "hunter2hunter2");
        }
        const QByteArray bytes = readFile(m_file);
        // The expected start is a four-byte big-endian length of 6, followed by three two-byte
        // characters.
        QVERIFY(bytes.startsWith(QByteArray::fromHex("00000006005600300032")));
        // Each password is looked for in every form it could leak in: UTF-8, UTF-16 in the
        // machine's byte order, UTF-16 with the high byte first, and its first six characters as
        // single bytes, such as "Geheim".
        for (const QString& pw : {password, QString("hunter2hunter2")}) {
            QVERIFY(!bytes.contains(pw.toUtf8()));
            QVERIFY(!bytes.contains(QByteArray(reinterpret_cast<const char*>(pw.utf16()), pw.size() * 2)));
            QByteArray utf16be;
            // QDataStream writes strings high byte first by default, so 'G' (0x0047) becomes 00
            // 47. The machine-order check above would miss that on a little-endian machine.
            for (QChar c : pw)
                utf16be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
            QVERIFY(!bytes.contains(utf16be));
            QVERIFY(!bytes.contains(pw.left(6).toLatin1()));
        }
        // owner only: nothing for group or others
        const QFileDevice::Permissions keyMode = QFile(m_key).permissions();
        QVERIFY(keyMode & QFileDevice::ReadOwner && keyMode & QFileDevice::WriteOwner);
        // Qt keeps the group bits in 0x0070 and the bits for others in 0x0007, so this mask covers
        // both and leaves out the owner bits.
        QCOMPARE(int(keyMode & 0x00FF), 0);
        QCOMPARE(QFileInfo(m_key).size(), 32);

        LoginMemberStruct back(m_file, m_key);
        QCOMPARE(back.savedPassword("alice"), password);
        QCOMPARE(back.savedPassword("bob"), QString("hunter2hunter2"));
        QCOMPARE(back.autoLoginUser, QString("alice"));
    }

    void unusualPasswordsSurviveSealing_data()
    {
        QTest::addColumn<QString>("password");
        // The length is passed explicitly because fromUtf16 would otherwise stop at the NUL: 5
        // units here, 2 in the next row.
        QTest::newRow("NUL character inside") << QString::fromUtf16(u"ab\0cd", 5);
        QTest::newRow("NUL character first") << QString::fromUtf16(u"\0x", 2);
        // The four escaped bytes are one character that takes two UTF-16 units, so this password
        // has a size of 4, not 3.
        QTest::newRow("outside the basic plane") << QString::fromUtf8("\xf0\x9f\x98\x80pw");
    }
    void unusualPasswordsSurviveSealing()
    {
        QFETCH(QString, password);
        {
            LoginMemberStruct m(m_file, m_key);
            m.setPassword("alice", password);
        }
        LoginMemberStruct back(m_file, m_key);
        QCOMPARE(back.savedPassword("alice"), password);
    }

    void legacyFileIsRewrittenProtected()
    {
        writeFile(m_file, fixture("v01_two_users.data"));
        {
            LoginMemberStruct m(m_file, m_key);
            // Nothing was changed in the record, so this shows that a plain save is enough to move
            // an old file to the protected form with its passwords intact.
            m.save();
        }
        const QByteArray bytes = readFile(m_file);
        QVERIFY(bytes.startsWith(QByteArray::fromHex("00000006005600300032")));
        QVERIFY(!bytes.contains(QByteArray::fromHex("007300650063007200650074"))); // "secret" as UTF-16BE
        LoginMemberStruct back(m_file, m_key);
        QCOMPARE(usersOf(back), (Users{{"alice", "secret"}, {"张三", "pw中文1"}}));
    }

    // A sealed password that does not check out is forgotten; the user stays.
    void damagedProtectionForgetsThePassword_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("flipped cipher byte") << "flip";
        QTest::newRow("key file gone") << "nokey";
        QTest::newRow("other key file") << "otherkey";
        QTest::newRow("passwords swapped between users") << "swap";
    }
    void damagedProtectionForgetsThePassword()
    {
        QFETCH(QString, damage);
        {
            LoginMemberStruct m(m_file, m_key);
            m.setPassword("amy", "amy-password");
            m.setPassword("bob", "bob-password");
        }
        QByteArray bytes = readFile(m_file);
        const QString userFile = m_file;
        if (damage == "flip") {
            // Flipping one bit is enough. Only amy's entry is touched, which is why bob's password
            // must still open at the end.
            bytes[bytes.size() - 40] = char(bytes[bytes.size() - 40] ^ 1); // inside amy's (last) entry
            writeFile(userFile, bytes);
        } else if (damage == "nokey") {
            QFile::remove(m_key);
        } else if (damage == "otherkey") {
            // The old key has to go first, since protect() makes a new one only when the file is
            // missing. Its result is dropped; only the new key matters.
            QFile::remove(m_key);
            KxPasswordProtect::protect("x", "y", m_key); // makes a fresh key
        } else {
            // entries: bob first, then amy; both blobs have the same length
            const QByteArray amyBlob = KxPasswordProtect::protect("amy", "amy-password", m_key);
            const int blobLen = amyBlob.size();
            // The pattern is bob's name as stored: 4 length bytes plus 3 characters of 2 bytes, 10
            // in all. The other 4 skip the bytes between the name and the blob.
            const int bobAt = bytes.indexOf(QByteArray::fromHex("000000060062006f0062")) + 10 + 4;
            const int amyAt = bytes.size() - blobLen;
            const QByteArray bob = bytes.mid(bobAt, blobLen);
            const QByteArray amy = bytes.mid(amyAt, blobLen);
            // Equal lengths keep amyAt valid after the first replacement. Both blobs are undamaged
            // and the key is right, so the test passes only if a blob is tied to its user's name.
            bytes.replace(bobAt, blobLen, amy);
            bytes.replace(amyAt, blobLen, bob);
            writeFile(userFile, bytes);
        }
        LoginMemberStruct back(m_file, m_key);
        QCOMPARE(back.users.keys(), (QStringList{"amy", "bob"}));
        QVERIFY(!back.hasSavedPassword("amy"));
        if (damage != "flip")
            QVERIFY(!back.hasSavedPassword("bob"));
        else
            QCOMPARE(back.savedPassword("bob"), QString("bob-password"));
    }

    // Without a key there is no protection: the password is not kept, never
    // written in the clear instead.
    void keyFileThatCannotBeMadeKeepsNoPassword()
    {
        // Only the key's folder is missing; the data file can still be written, so the user must
        // be saved even though the password cannot be sealed.
        const QString key = m_dir.filePath("no/such/folder/userdata.key");
        const QString password = "alice-password";
        {
            LoginMemberStruct m(m_file, key);
            m.setPassword("alice", password);
        }
        const QByteArray bytes = readFile(m_file);
        // Without this check a missing file would satisfy the two searches below.
        QVERIFY(!bytes.isEmpty());
        QVERIFY(!bytes.contains(password.toUtf8()));
        QVERIFY(
            !bytes.contains(QByteArray::fromHex("0061006c006900630065002d00700061007300730077006f00720064")));
        LoginMemberStruct back(m_file, key);
        QCOMPARE(back.users.keys(), QStringList{"alice"});
        QVERIFY(!back.hasSavedPassword("alice"));
    }

    void unwritableFileIsNotReported()
    {
        LoginMemberStruct m(m_dir.filePath("no/such/folder/userdata.data"), m_key);
        m.setPassword("alice", "pw");
        QCOMPARE(m.savedPassword("alice"), QString("pw")); // the record keeps the change
        QVERIFY(!QFile::exists(m_dir.filePath("no/such/folder/userdata.data")));
    }

    // A save put off until a window has painted: written after that paint,
    // and before anything reads or saves the file, or the program ends.
    void saveWaitsForTheWindowsPaint_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<QString>("lastUser"); // in the file at the end
        QTest::newRow("the window paints") << "paint"
                                           << "trader";
        QTest::newRow("a record read first") << "read"
                                             << "trader";
        QTest::newRow("a later save first") << "save"
                                            << "other";
        QTest::newRow("the program ends, no paint") << "end"
                                                    << "trader";
    }
    void saveWaitsForTheWindowsPaint()
    {
        QFETCH(QString, then);
        QFETCH(QString, lastUser);
        QWidget window;
        window.resize(100, 50);
        // A record read before the put-off save and saved after it.
        LoginMemberStruct earlier(m_file, m_key);
        {
            LoginMemberStruct m(m_file, m_key);
            m.lastUser = QStringLiteral("trader");
            m.users.replace(QStringLiteral("trader"), QStringLiteral("pw"));
            // The window is not shown yet, so nothing can have painted. The record is gone at the
            // end of this block, so the waiting save must not depend on it.
            m.saveAfterPaint(&window);
        }
        QVERIFY(!QFile::exists(m_file)); // not yet
        if (then == "paint") {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // Exposure may be reported before the write has happened, so the file is polled for
            // instead of checked once.
            QTRY_VERIFY(QFile::exists(m_file));
        } else if (then == "read") {
            // Building a record is what brings the waiting save forward here; the window is never
            // shown in this row.
            const LoginMemberStruct read(m_file, m_key);
            QCOMPARE(read.lastUser, QStringLiteral("trader"));
            QCOMPARE(read.savedPassword(QStringLiteral("trader")), QStringLiteral("pw"));
        } else if (then == "save") {
            earlier.lastUser = QStringLiteral("other");
            earlier.save();
            // The window's paint writes nothing older over it.
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // Gives a late paint time to write, so that a stale "trader" would show up in the
            // check below.
            QTest::qWait(50);
        } else {
            LoginMemberStruct::writeWaitingSaves();
        }
        // Reading can itself trigger a waiting save, which is why the paint row has to see the
        // file before this point.
        const LoginMemberStruct result(m_file, m_key);
        QCOMPARE(result.lastUser, lastUser);
    }
};

// Also creates the application object, which must exist before any QWidget is built.
QTEST_MAIN(TestSavedUsers)
#include "tst_savedusers.moc"
