/*
 * Checks how Store treats the tolva.db file in its folder. It refuses foreign, truncated or
 * read-only files and leaves them untouched. It sets up missing or empty files and adopts an
 * unmarked file that has our tables. It recovers rows a killed program left in the write-ahead
 * journal. It reports locks and a full disk while the Dataset keeps its pending row, keeps the
 * journal small, takes snapshots, and closes and reopens. The helpers build the files: ourFile
 * writes through a Store, runOn uses a separate SQLite connection, and refusalOf returns the
 * StoreError text of a failed start.
 */
#include "store/dataset.h"
#include "store/store.h"
#include "files.h"

#include <QCryptographicHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolva;

namespace {

// An unopenable or missing file yields an empty array, so it compares equal to a zero-byte file.
QByteArray contents(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncate makes the bytes replace any earlier file completely, rather than overwriting only its
// start.
void write(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Runs statements on a file through a connection of its own, as another program would.
void runOn(const QString &path, const QStringList &statements) {
    {
        // A named connection keeps it apart from the store's own connections; the inner scope ends
        // db and q before removeDatabase, which needs no live handles.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "other-program");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const QString &s : statements)
            QVERIFY2(q.exec(s), qPrintable(s));
        // finish releases the last statement so close does not leave it open against the file.
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("other-program");
}

// A data file of ours with a few pages of rows, closed.
QByteArray ourFile() {
    // The temporary folder is deleted on return, so only the bytes leave this function.
    QTemporaryDir dir;
    {
        // The Store is destroyed before the file is read, so the bytes read are those of a closed
        // file.
        Store s(dir.path());
        // 300 rows with a 50-character column in one transaction; this gives the file several
        // pages, which the truncated case relies on (its size is checked against 8192).
        s.transaction([&] {
            for (int i = 0; i < 300; ++i)
                s.exec("insert into sp2(khm,numa,bz) values(:g1,:g2,:g3)", {{"g1", QString("客户%1").arg(i)},
                                                                            {"g2", QString("H%1").arg(i)},
                                                                            {"g3", QString(50, 'x')}});
        });
    }
    return contents(dir.filePath("tolva.db"));
}

// Returns an empty string when the Store opens without throwing, so the callers' text checks then
// fail.
QString refusalOf(const QString &folder) {
    try {
        Store s(folder);
    } catch (const StoreError &e) {
        return e.text();
    }
    return QString();
}

} // namespace

class TestStoreFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs a way of spoiling the file with a fragment the refusal text must contain.
    void foreignFilesAreRefusedUntouched_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("random bytes") << "random"
                                      << "也不是数据库文件";
        QTest::newRow("a few bytes") << "short"
                                     << "也不是数据库文件";
        QTest::newRow("another program's database") << "foreign"
                                                    << "没有数据表";
        QTest::newRow("another program's marked database") << "marked"
                                                           << "另一个程序的数据库";
        QTest::newRow("truncated copy of ours") << "truncated"
                                                << "不完整";
    }

    void foreignFilesAreRefusedUntouched() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath("tolva.db");
        if (kind == "random") {
            // A fixed arithmetic pattern gives the same 8192 bytes on every run, without a
            // database header.
            QByteArray bytes(8192, '\0');
            for (int i = 0; i < bytes.size(); ++i)
                bytes[i] = char((i * 7919 + 13) % 251);
            write(path, bytes);
        } else if (kind == "short") {
            // Six bytes, too short to hold a database header.
            write(path, "SQLite");
        } else if (kind == "foreign") {
            runOn(path, {"create table customers(name text)", "insert into customers values('x')"});
        } else if (kind == "marked") {
            // The file has an sp1 table but carries an application id set by another program, so
            // the refusal is expected to name another program.
            runOn(path, {"PRAGMA application_id=42", "create table sp1(namea text)"});
        } else {
            // Half of a file above 8192 bytes still spans several pages but lacks the rest.
            const QByteArray whole = ourFile();
            QVERIFY(whole.size() > 8192);
            write(path, whole.left(whole.size() / 2));
        }
        // The bytes are kept so that the refusal can be shown to have written nothing.
        const QByteArray before = contents(path);
        const QString text = refusalOf(dir.path());
        QVERIFY2(text.contains(QDir::toNativeSeparators(path)), qPrintable(text));
        QVERIFY2(text.contains(reason), qPrintable(text));
        QCOMPARE(contents(path), before);
        // Only tolva.db remains: the attempt left no -wal or -shm files beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"tolva.db"}); // no -wal, no -shm
    }

    void emptyFilesAreSetUp_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("no file") << "none";
        QTest::newRow("0 bytes") << "zero";
        QTest::newRow("database without tables") << "tableless";
    }

    void emptyFilesAreSetUp() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath("tolva.db");
        // A created then dropped table leaves a valid SQLite file with no tables in it.
        if (kind == "zero")
            write(path, QByteArray());
        else if (kind == "tableless")
            runOn(path, {"create table t(x)", "drop table t"});
        {
            Store s(dir.path());
            QCOMPARE(s.scalar("select count(*) from sbpass").toInt(), 2);
            QCOMPARE(s.scalar("PRAGMA application_id").toInt(), Store::ApplicationId);
        }
        // The first Store is closed by its scope; this second start must take the now-marked file
        // as ours and find srf already filled.
        Store again(dir.path()); // marked now: opened as ours
        QCOMPARE(again.scalar("select count(*) from srf").toInt(), 1);
    }

    void unmarkedFileWithEveryTableIsAdopted() {
        QTemporaryDir dir;
        write(dir.filePath("tolva.db"), ourFile());
        // Clearing the mark leaves only the set of tables to identify the file as ours.
        runOn(dir.filePath("tolva.db"), {"PRAGMA application_id=0"});
        Store s(dir.path());
        QCOMPARE(s.scalar("select count(*) from sp2").toInt(), 300);
        QCOMPARE(s.scalar("PRAGMA application_id").toInt(), Store::ApplicationId);
    }

    // The running Store is still open when the files are copied, so the row exists only in the
    // copied -wal; the new Store must replay it.
    void savesLeftInTheJournalByAKilledProgramCount() {
        QTemporaryDir dir, after;
        Store running(dir.path());
        running.exec("insert into sp1(namea) values('钢管')");
        // What a killed program leaves: the file and its journal, the mark and the row in the journal.
        for (const char *name : {"tolva.db", "tolva.db-wal"})
            QVERIFY(QFile::copy(dir.filePath(name), after.filePath(name)));
        Store next(after.path());
        QCOMPARE(next.scalar("select namea from sp1").toString(), QString("钢管"));
        QCOMPARE(next.scalar("select count(*) from sbpass").toInt(), 2);
    }

    void readOnlyFileOrFolderIsRefused_data() {
        QTest::addColumn<bool>("folder");
        QTest::newRow("read-only file") << false;
        QTest::newRow("read-only folder") << true;
    }

    void readOnlyFileOrFolderIsRefused() {
        QFETCH(bool, folder);
        QTemporaryDir dir;
        const QString path = dir.filePath("tolva.db");
        write(path, ourFile());
        // Either the file itself or its folder loses every write permission bit.
        const QString target = folder ? dir.path() : path;
        const auto permissions = QFile::permissions(target);
        QVERIFY(QFile::setPermissions(target, permissions & ~(QFile::WriteOwner | QFile::WriteUser |
                                                              QFile::WriteGroup | QFile::WriteOther)));
        const QByteArray before = contents(path);
        const QDateTime modified = QFileInfo(path).lastModified();
        const QString text = refusalOf(dir.path());
        // Permissions are restored before any assertion, so a failing check still lets
        // QTemporaryDir delete the folder.
        QFile::setPermissions(target, permissions);
        QVERIFY2(text.contains(QDir::toNativeSeparators(path)), qPrintable(text));
        QVERIFY2(text.contains("只读"), qPrintable(text));
        QCOMPARE(contents(path), before);
        // An unchanged modification time shows the file was not rewritten, even with identical
        // bytes.
        QCOMPARE(QFileInfo(path).lastModified(), modified);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"tolva.db"});
    }

    void lockedFileGivesAMessageAndKeepsThePendingRow() {
        QTemporaryDir dir;
        // The wait for the other program is the store's own; it need not be long here.
        Store::Options quick;
        // The other connection holds its lock throughout, so a short busy timeout only shortens
        // the test.
        quick.busyTimeoutMs = 50;
        Store store(dir.path(), quick);
        Dataset ds(store);
        ds.open("select * from sp1");
        {
            QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "writer");
            other.setDatabaseName(dir.filePath("tolva.db"));
            QVERIFY(other.open());
            QSqlQuery q(other);
            // begin immediate takes the write lock at once, before the insert, so the post below
            // cannot write.
            QVERIFY(q.exec("begin immediate"));
            QVERIFY(q.exec("insert into sp2(khm,numa) values('另一个','H9')"));
            ds.append();
            ds.setValue("namea", QString("钢管"));
            try {
                ds.post();
                QFAIL("saved while another connection writes");
            } catch (const StoreError &e) {
                QVERIFY2(e.text().contains("另一个程序"), qPrintable(e.text()));
                QVERIFY2(!e.text().contains("locked"), qPrintable(e.text()));
            }
            // After the refusal the dataset is still inserting and keeps the typed value, so the
            // same post can be retried.
            QCOMPARE(ds.state(), Dataset::State::Insert);
            QCOMPARE(ds.text("namea"), QString("钢管"));
            // Rolling back releases the lock; the connection is closed and removed before the
            // retried post.
            QVERIFY(q.exec("rollback"));
            q.finish();
            other.close();
        }
        QSqlDatabase::removeDatabase("writer");
        ds.post();
        QCOMPARE(store.scalar("select namea from sp1").toString(), QString("钢管"));
    }

    // A save on a full disk says so in the program's words and that nothing was saved; the typed
    // row stays pending and is saved once there is room.
    void fullDiskGivesAMessageAndKeepsThePendingRow() {
        QTemporaryDir dir;
        Store store(dir.path());
        Dataset ds(store);
        ds.open("select * from sp1");
        ds.append();
        ds.setValue("namea", QString("钢管"));
        {
            // Built from the journal's present size and alive only in this block, so the later
            // post runs after it is gone.
            const NoRoomBeyond full(QFileInfo(dir.filePath("tolva.db-wal")).size());
            try {
                ds.post();
                QFAIL("saved on a full disk");
            } catch (const StoreError &e) {
                QVERIFY2(e.text().startsWith("磁盘已满，数据没有保存。"), qPrintable(e.text()));
            }
        }
        QCOMPARE(ds.state(), Dataset::State::Insert);
        QCOMPARE(ds.text("namea"), QString("钢管"));
        // A count of 0 shows the failed post left no partial row.
        QCOMPARE(store.scalar("select count(*) from sp1").toInt(), 0);
        ds.post();
        QCOMPARE(store.scalar("select namea from sp1").toString(), QString("钢管"));
    }

    void anotherConnectionsRowsShowOnReopenAndTheJournalStaysSmall() {
        QTemporaryDir dir;
        Store store(dir.path());
        Dataset settings(store), titles(store), list(store);
        settings.open("select * from srf");
        titles.open("select * from dwm");
        list.open("select * from sp1");
        {
            // A second Store on the same folder, closed at the end of the block, stands in for the
            // other connection; refresh must show its row.
            Store other(dir.path());
            other.exec("insert into sp1(namea) values('扣件')");
        }
        list.refresh();
        QCOMPARE(list.rowCount(), 1);
        QCOMPARE(list.text("namea"), QString("扣件"));

        // A long session of saves: checkpoints complete, so the journal does not keep growing.
        for (int i = 0; i < 2000; ++i) {
            list.edit();
            list.setValue("dj", i);
            list.setValue("namea", QString("扣件%1").arg(i));
            list.post();
            list.append();
            // Each name differs: for i = 105 it is three copies of U+4E05 followed by "105".
            list.setValue("namea", QString(3, QChar(0x4e00 + i % 100)) + QString::number(i));
            list.post();
        }
        const qint64 journal = QFileInfo(dir.filePath("tolva.db-wal")).size();
        qInfo("journal after 2000 saves: %lld bytes", journal);
        // 2000 loops make 4000 posts; the journal must stay under 8 MiB, which holds only if
        // checkpoints complete.
        QVERIFY2(journal < 8 * 1024 * 1024, qPrintable(QString::number(journal)));
    }

    void snapshotIsOneConsistentCopyWhileRunning() {
        QTemporaryDir dir, copies;
        Store store(dir.path());
        store.exec("insert into sp1(namea,dj) values('钢管',0.01)");
        // The row is only in the journal, so the snapshot must take in the journal's contents.
        QVERIFY(QFileInfo(dir.filePath("tolva.db-wal")).size() > 0); // the row sits in the journal
        store.snapshot(copies.filePath("tolva.db"));
        // The copy is a single file with no journal of its own.
        QCOMPARE(QDir(copies.path()).entryList(QDir::Files), QStringList{"tolva.db"});
        store.exec("insert into sp1(namea,dj) values('扣件',0.02)"); // after the copy
        {
            Store copy(copies.path());
            // One row: the insert made after the snapshot is not in it.
            QCOMPARE(copy.select("select namea from sp1").rows.size(), 1);
            QCOMPARE(copy.scalar("select namea from sp1").toString(), QString("钢管"));
        }
        // Inside a transaction the copy is refused: it would hold rows not yet saved.
        store.begin();
        // The snapshot throws while a transaction is open; the check below shows that no file was
        // created.
        QVERIFY_THROWS_EXCEPTION(StoreError, store.snapshot(copies.filePath("second.db")));
        store.rollback();
        QVERIFY(!QFile::exists(copies.filePath("second.db")));
    }

    void closedStoreIsReplacedAndItsResultSetsReopened() {
        QTemporaryDir dir, copies;
        Store store(dir.path());
        store.exec("insert into sp1(namea) values('钢管')");
        store.snapshot(copies.filePath("tolva.db"));
        store.exec("insert into sp1(namea) values('扣件')");
        Dataset list(store);
        list.open("select * from sp1");
        QCOMPARE(list.rowCount(), 2);

        store.close();
        QVERIFY(!store.isOpen());
        QVERIFY_THROWS_EXCEPTION(StoreError, store.select("select * from sp1"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
                 QStringList{"tolva.db"}); // the journal is folded in
        QVERIFY(QFile::remove(dir.filePath("tolva.db")));
        QVERIFY(QFile::copy(copies.filePath("tolva.db"), dir.filePath("tolva.db")));
        // The Dataset was not reopened by hand; its single row shows that reopen reloaded it from
        // the replaced file.
        store.reopen();
        QCOMPARE(list.rowCount(), 1);
        QCOMPARE(list.text("namea"), QString("钢管"));
        list.edit();
        list.setValue("dj", 2);
        list.post();
        QCOMPARE(store.scalar("select dj from sp1").toDouble(), 2.0);

        // A foreign file put in its place is refused like at a start.
        store.close();
        // Plain text with no database header; reopen must refuse it and leave the store closed.
        write(dir.filePath("tolva.db"),
              "not ours at all, not ours at all, not ours at all, not ours at all, not ours.!");
        QVERIFY_THROWS_EXCEPTION(StoreError, store.reopen());
        QVERIFY(!store.isOpen());
    }
};

// The tests use no widgets, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestStoreFile)
#include "tst_storefile.moc"
