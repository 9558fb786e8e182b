#include "backup/backuprules.h"
#include "store/dataset.h"
#include "store/server.h"
#include "store/store.h"
#include "testledger.h"
#include "cuttingproxy.h"

#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolva;

namespace {

// The server's own work on the test cluster: roles and sessions, as its superuser.
struct Admin {
    QTemporaryDir dir;
    Store store;
    Admin() : store(dir.path(), options()) {}
    static Store::Options options()
    {
        Store::Options o;
        o.server = server::withDatabase(TestLedger::serverAddress(), QStringLiteral("postgres"));
        return o;
    }
};

ConnectionError::Reason refusalOf(const QString &address, QString &text)
{
    QTemporaryDir dir;
    Store::Options o;
    o.server = address;
    try {
        Store s(dir.path(), o);
    } catch (const ConnectionError &e) {
        text = e.text();
        return e.reason();
    }
    qFatal("the store opened %s", qPrintable(address));
}

QStringList joined(Store &s, const QString &sql)
{
    QStringList out;
    for (const auto &row : s.select(sql).rows) {
        QStringList texts;
        for (const QVariant &v : row)
            texts << v.toString();
        out << texts.join(' ');
    }
    return out;
}

} // namespace

// What a clerk meets when the server is not as it should be, and how a failed statement leaves the
// transaction it ran in.
class TestServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        if (!TestLedger::onServer())
            QSKIP("needs the test server");
    }

    void connectionRefusals_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("says");
        QTest::newRow("no server") << "port" << int(ConnectionError::Reason::NoServer) << "无法连接数据库服务器";
        QTest::newRow("no such database") << "database" << int(ConnectionError::Reason::NoDatabase) << "没有数据库“无此账本”";
        QTest::newRow("wrong password") << "password" << int(ConnectionError::Reason::Password) << "用户名或密码不对";
        QTest::newRow("no such user") << "user" << int(ConnectionError::Reason::Password) << "用户名或密码不对";
    }
    void connectionRefusals()
    {
        QFETCH(QString, change);
        QFETCH(int, reason);
        QFETCH(QString, says);
        TestLedger ledger;
        QUrl url(ledger.options().server);
        if (change == "port") {
            QTcpServer probe; // a port that nobody listens on once the probe is closed
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            url.setPort(probe.serverPort());
            probe.close();
        } else if (change == "database") {
            url.setPath("/无此账本");
        } else if (change == "password") {
            url.setUserName("管理员");
            url.setPassword("错");
        } else {
            url.setUserName("无此人");
            url.setPassword("1");
        }
        QString text;
        QCOMPARE(int(refusalOf(url.toString(), text)), reason);
        QVERIFY2(text.contains(says), qPrintable(text));
    }

    // The address says how to reach the server: verify-full against the cluster's own authority
    // encrypts the session, an authority that did not sign the server's certificate is refused,
    // and "disable" goes without TLS.
    void theAddressSaysHowToConnect_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("encrypted"); // -1: refused
        const QString root = QFileInfo(QString::fromLocal8Bit(qgetenv("TOLVA_TEST_SERVER_FILE"))).dir().filePath("root.crt");
        QTest::newRow("verify-full") << "sslmode=verify-full&sslrootcert=" + root << 1;
        QTest::newRow("another authority") << "sslmode=verify-full&sslrootcert=" + QFINDTESTDATA("tst_server.cpp") << -1;
        QTest::newRow("disable") << "sslmode=disable" << 0;
    }
    void theAddressSaysHowToConnect()
    {
        QFETCH(QString, query);
        QFETCH(int, encrypted);
        TestLedger ledger;
        QUrl url(ledger.options().server);
        url.setQuery(query);
        QTemporaryDir dir;
        Store::Options o;
        o.server = url.toString();
        try {
            Store s(dir.path(), o);
            QCOMPARE(s.scalar("select case when ssl then 1 else 0 end from pg_stat_ssl where pid = pg_backend_pid() limit 1").toInt(),
                     encrypted);
        } catch (const ConnectionError &e) {
            QVERIFY2(encrypted < 0, qPrintable(e.text()));
        }
    }

    void aRoleWithoutRightsIsToldSo()
    {
        TestLedger ledger;
        Admin admin;
        admin.store.exec("drop role if exists 旁观者");
        admin.store.exec("create role 旁观者 login password 'x'");
        QTemporaryDir dir;
        Store::Options o;
        o.server = server::withUser(ledger.options().server, "旁观者", "x");
        Store s(dir.path(), o);
        // Said in the clerk's words, a read as a read; the statement stays out of the message.
        try {
            s.exec("insert into sp1(namea) values('钢管')");
            QFAIL("a role without rights wrote a row");
        } catch (const StoreError &e) {
            QCOMPARE(e.text(), QString("当前用户在数据库服务器上没有这项操作的权限，数据没有保存。"));
        }
        try {
            s.select("select * from sp2");
            QFAIL("a role without rights read the contracts");
        } catch (const StoreError &e) {
            QCOMPARE(e.text(), QString("当前用户在数据库服务器上没有查看这些数据的权限。"));
        }
    }

    // The server ends the session. Idle, the desk opens a new one and the save goes through;
    // inside a transaction nothing is sent again: the save fails with a message, the row stays
    // pending, and after the rollback it is saved on a new session.
    void aLostConnectionKeepsThePendingRow()
    {
        TestLedger ledger;
        QTemporaryDir dir;
        Store s(dir.path(), ledger.options());
        Admin admin;
        // Waits until the session has ended, so its farewell is on the desk's socket.
        auto terminate = [&] {
            const QString pid = s.scalar("select pg_backend_pid()").toString();
            QVERIFY(admin.store.scalar("select pg_terminate_backend(" + pid + ", 10000)").toBool());
        };
        Dataset ds(s);
        ds.open("select * from sp1");
        ds.append();
        ds.setValue("namea", QString("钢管"));
        terminate();
        ds.post();
        QCOMPARE(s.scalar("select count(*) from sp1").toInt(), 1);

        ds.append();
        ds.setValue("namea", QString("扣件"));
        s.begin();
        terminate();
        try {
            ds.post();
            QFAIL("saved on a closed connection");
        } catch (const StoreError &e) {
            QVERIFY2(e.message().contains("连接中断"), qPrintable(e.text()));
        }
        s.rollback();
        QCOMPARE(ds.state(), Dataset::State::Insert);
        QCOMPARE(ds.text("namea"), QString("扣件"));
        ds.post();
        QCOMPARE(s.scalar("select count(*) from sp1").toInt(), 2);
    }

    // The connection breaks at the commit of a save: before the commit reaches the server, or
    // after the server committed and before its answer arrives. The program asks the server what
    // became of the transaction: one copy of the row either way, and no word to the clerk.
    void aSaveCutAtItsCommitIsSavedOnce_data()
    {
        QTest::addColumn<int>("cut");
        QTest::newRow("before the commit") << int(CuttingProxy::Cut::Request);
        QTest::newRow("after the commit") << int(CuttingProxy::Cut::Reply);
    }
    void aSaveCutAtItsCommitIsSavedOnce()
    {
        QFETCH(int, cut);
        TestLedger ledger;
        QUrl address(ledger.options().server);
        if (address.query().contains("sslmode"))
            QSKIP("the relay reads the messages: a session without TLS");
        CuttingProxy proxy(address.port());
        address.setPort(proxy.port());
        address.setQuery("sslmode=disable&gssencmode=disable");
        QTemporaryDir dir;
        Store::Options options;
        options.server = address.toString();
        Store s(dir.path(), options);
        int runs = 0;
        proxy.arm(CuttingProxy::Cut(cut));
        s.transaction([&] {
            ++runs;
            s.exec("insert into sp1(namea,dj) values('钢管',0.1)");
        });
        QVERIFY(proxy.hasCut());
        QCOMPARE(runs, cut == int(CuttingProxy::Cut::Request) ? 2 : 1);
        QCOMPARE(s.scalar("select count(*) from sp1 where namea='钢管'").toInt(), 1);
    }

    // The server restarts while a clerk types (fast, or as after a crash): his typed row stays,
    // and the next save and the next read go through on a new session, without a word.
    void aRestartedServerIsReachedAgain_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("fast") << "fast";
        QTest::newRow("immediate") << "immediate";
    }
    void aRestartedServerIsReachedAgain()
    {
        QFETCH(QString, mode);
        TestLedger ledger;
        QTemporaryDir dir;
        Store s(dir.path(), ledger.options());
        Dataset ds(s);
        ds.open("select * from sp1");
        ds.append();
        ds.setValue("namea", QString("钢管"));
        const QString cluster = QFileInfo(QString::fromLocal8Bit(qgetenv("TOLVA_TEST_SERVER_FILE"))).absolutePath();
        QCOMPARE(QProcess::execute("bash", {TOLVA_PGCLUSTER, "restart", cluster, mode}), 0);
        ds.post();
        QCOMPARE(s.scalar("select count(*) from sp1").toInt(), 1);
        // (The test cluster commits without waiting for the disk: a second crash would lose the row.)
        QCOMPARE(QProcess::execute("bash", {TOLVA_PGCLUSTER, "restart", cluster, "fast"}), 0);
        QCOMPARE(s.scalar("select namea from sp1").toString(), QString("钢管"));
        // The session is whole again: its working tables and the name the log gives it.
        s.exec("insert into czbtem(khm) values('甲')");
        QCOMPARE(s.scalar("select count(*) from czbtem").toInt(), 1);
    }

    // Two hosts in one address, a server and its standby, as a yard keeps them. The session goes
    // to the one that takes writes; when the server fails and the standby is promoted, the next
    // save goes to the standby without a word, the typed row kept.
    void aPromotedStandbyTakesTheNextSave()
    {
        QTemporaryDir clusters;
        const QString primary = clusters.filePath("primary"), standby = clusters.filePath("standby");
        const auto cluster = [](const QStringList &arguments) {
            return QProcess::execute("bash", QStringList{TOLVA_PGCLUSTER} + arguments);
        };
        const auto stopped = qScopeGuard([&] {
            cluster({"stop", standby});
            cluster({"stop", primary});
        });
        const auto addressIn = [](const QString &folder) {
            QFile f(folder + "/address");
            return f.open(QIODevice::ReadOnly) ? QUrl(QString::fromUtf8(f.readAll()).trimmed()) : QUrl();
        };
        QCOMPARE(cluster({"start", primary}), 0);
        const QUrl first = addressIn(primary);
        server::createDatabase(server::withDatabase(first.toString(), "postgres"), "yard");
        server::setUp(server::withDatabase(first.toString(), "yard"));
        QCOMPARE(cluster({"standby", standby, primary}), 0);
        const QUrl second = addressIn(standby);

        QTemporaryDir dir;
        Store::Options o;
        o.server = server::normalized(
            QString("postgresql://tolva:tolva@127.0.0.1:%1,127.0.0.1:%2/yard").arg(second.port()).arg(first.port()));
        QCOMPARE(server::hostsOf(o.server), (QStringList{QString("127.0.0.1:%1").arg(second.port()),
                                                         QString("127.0.0.1:%1").arg(first.port())}));
        Store s(dir.path(), o);
        // The standby, named first, takes no writes: the session is the server's.
        QCOMPARE(s.scalar("select inet_server_port()").toInt(), first.port());
        Dataset ds(s);
        ds.open("select * from sp1");
        ds.append();
        ds.setValue("namea", QString("钢管"));
        ds.post();

        ds.append();
        ds.setValue("namea", QString("扣件"));
        QCOMPARE(cluster({"halt", primary}), 0);
        QCOMPARE(cluster({"promote", standby}), 0);
        ds.post();
        QCOMPARE(s.scalar("select inet_server_port()").toInt(), second.port());
        QCOMPARE(s.select("select namea from sp1 order by rowid").rows,
                 (QVector<QVector<QVariant>>{{QString("钢管")}, {QString("扣件")}}));
    }

    // A refused statement inside a transaction leaves what the transaction did before it, as on
    // the embedded engine, and the transaction commits.
    void aFailedStatementLeavesTheTransactionUsable()
    {
        TestLedger ledger;
        QTemporaryDir dir;
        Store s(dir.path(), ledger.options());
        s.transaction([&] {
            s.exec("insert into sp1(namea) values('钢管')");
            QVERIFY_THROWS_EXCEPTION(StoreError, s.exec("insert into no_such_table values(1)"));
            s.exec("insert into sp1(namea) values('扣件')");
        });
        QCOMPARE(s.select("select namea from sp1 order by rowid").rows.size(), 2);
    }

    // A backup of a server ledger is the same archive as a folder's; a restore puts its rows back
    // in one transaction, and only while no other clerk works on the ledger.
    void backupAndRestoreOnTheServer()
    {
        TestLedger ledger;
        QTemporaryDir dir;
        Store s(dir.path(), ledger.options());
        s.exec("insert into sp1(namea,dj) values('钢管',0.01)");
        const QString archive = dir.filePath("月底.zip");
        QVERIFY(backup::writeBackup(s, archive).ok());
        s.exec("update sp1 set dj=0.5");
        s.exec("insert into sp1(namea,dj) values('扣件',1)");
        s.setPassword("管理员", "7"); // a login's password since the backup
        {
            Store::Options clerk = ledger.options();
            clerk.server = server::withUser(clerk.server, "录入员", "1");
            Store other(dir.path(), clerk);
            const Outcome busy = backup::restoreArchive(dir.path(), archive, QDateTime(QDate(2024, 7, 1), QTime(9, 0)), &s);
            QVERIFY(!busy.ok());
            QVERIFY2(busy.message().contains("录入员"), qPrintable(busy.message()));
            QCOMPARE(s.scalar("select dj from sp1 where namea='钢管'").toDouble(), 0.5);
        }
        const Outcome restored = backup::restoreArchive(dir.path(), archive, QDateTime(QDate(2024, 7, 1), QTime(9, 0)), &s);
        QVERIFY2(restored.ok(), qPrintable(restored.message()));
        QCOMPARE(joined(s, "select namea,dj from sp1 order by rowid"), QStringList{"钢管 0.01"});
        // The users' rows came back; their logins and passwords are as they were.
        QCOMPARE(joined(s, "select namea from sbpass order by rowid"), (QStringList{"管理员", "录入员"}));
        QVERIFY(s.checkLogin("管理员", "7"));
        QVERIFY(s.checkLogin("录入员", "1"));
        QVERIFY(!QFileInfo::exists(dir.filePath("tolva.db")));
    }
};

QTEST_MAIN(TestServer)
#include "tst_server.moc"
