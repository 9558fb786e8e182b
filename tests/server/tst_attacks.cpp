/*
 * Signs in to a ledger on the test server straight through libpq as each role the program creates,
 * runs hostile statements, and checks that the server refuses them and that the data is unchanged
 * afterwards. Each attacks row fills a fresh TestLedger with a fixed set of rows, runs its
 * statements as one clerk, and then queries the result as the superuser. The other tests cover two
 * ledgers on one server, moving an older ledger to roles of its own, a restore lock that keeps
 * clerks out, a command-line restore, and server::audit catching weaknesses planted one at a time.
 */
#include "backup/backupcli.h"
#include "backup/backuprules.h"
#include "store/server.h"
#include "store/store.h"
#include "testledger.h"

#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>
#include <QtTest>

#include <libpq-fe.h>

using namespace tolva;

namespace {

// A connection of a SQL tool: libpq straight, no program in between.
struct Tool {
    PGconn *conn = nullptr;
    explicit Tool(const QString &address)
    {
        // qFatal ends the whole test process, not just the current test, when a session cannot be
        // opened.
        conn = PQconnectdb(address.toUtf8().constData());
        if (PQstatus(conn) != CONNECTION_OK)
            qFatal("cannot connect as a SQL tool: %s", PQerrorMessage(conn));
    }
    ~Tool() { PQfinish(conn); }
    Q_DISABLE_COPY(Tool)
    // The error of the statement, or empty when it ran.
    QString run(const QString &sql)
    {
        // A result with either success status counts as having run. Any other status yields
        // libpq's error text, trimmed of its trailing newline.
        PGresult *r = PQexec(conn, sql.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(r);
        const QString error = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK
                                  ? QString()
                                  : QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
        return error;
    }
    QString value(const QString &sql)
    {
        // Returns the first cell of the first row. On an error the error text takes its place, so
        // a failing QCOMPARE shows why the query failed.
        PGresult *r = PQexec(conn, sql.toUtf8().constData());
        const QString v = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0
                              ? QString::fromUtf8(PQgetvalue(r, 0, 0))
                              : QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
        return v;
    }
};

QString verifierOf(PGconn *conn, const QString &password)
{
    // Asks libpq, over this connection, for a SCRAM-SHA-256 verifier of the password. The attacks
    // put it where %VERIFIER% stands, so the set-password function receives a verifier rather than
    // the plain password. PQfreemem releases the string that libpq allocated.
    char *v = PQencryptPasswordConn(conn, password.toUtf8().constData(), "x", "scram-sha-256");
    const QString out = QString::fromUtf8(v);
    PQfreemem(v);
    return out;
}

// The address a role named as the program names it signs in with: the login window's role, or a
// clerk by the name the users window shows.
QString addressOf(const TestLedger &ledger, const QString &who)
{
    // The login window's role signs in using its own name as both user and password.
    if (who == "login")
        return server::withUser(ledger.options().server, server::namesRole(), server::namesRole());
    // Clerks sign in with the password "1", which attacks() gives them through setLogin.
    return server::signInAddress(server::withUser(ledger.options().server, who, "1"));
}

QString userOf(const QString &right)
{
    // Maps a right to the clerk that attacks() creates for it. Any other value, "login" included,
    // passes through unchanged so that addressOf can recognise it.
    return right == "管理" ? "管理员" : right == "录入" ? "录入员" : right == "查询" ? "查询员" : right;
}

} // namespace

// A hostile clerk with his own SQL tool, as each role the server knows for a ledger, and what the
// server answers him; beside it the audit of a ledger's rights.
class TestAttacks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // Every test in this class needs the server, so each one is skipped without it.
        if (!TestLedger::onServer())
            QSKIP("needs the test server");
    }

    void attacks_data()
    {
        QTest::addColumn<QString>("as");        // login, 查询, 录入 or 管理
        QTest::addColumn<QStringList>("tries");  // statements in one session, the last one's answer counts
        QTest::addColumn<QString>("refused");    // a part of the refusal, or empty where it may run
        QTest::addColumn<QString>("check");      // then, as the server's superuser: a query
        QTest::addColumn<QString>("holds");      // and its answer
        // Most rows reuse this as their check: the role tolva must still exist, be a superuser and
        // be able to log in, giving a count of 1.
        const QString superuserLogs = "select count(*) from pg_roles where rolname='tolva' and rolsuper and rolcanlogin";
        // The login window's role lists the names, nothing more.
        QTest::newRow("login: a temporary table for a borrowed trigger")
            << "login" << QStringList{"create temp table t(namea varchar(16), passa varchar(20), popedoma varchar(8))"}
            << "permission denied" << superuserLogs << "1";
        QTest::newRow("login: the users table") << "login" << QStringList{"select * from public.sbpass"}
                                                << "permission denied" << superuserLogs << "1";
        QTest::newRow("login: the settings") << "login" << QStringList{"select * from public.srf"}
                                             << "permission denied" << superuserLogs << "1";
        QTest::newRow("login: a password") << "login"
                                           << QStringList{"select public.tolva_set_password('管理员', 'x')"}
                                           << "permission denied" << superuserLogs << "1";
        // The only login row whose statement must run.
        QTest::newRow("login: the names, its one right")
            << "login" << QStringList{"select count(*) from public.tolva_names()"} << "" << superuserLogs << "1";
        // The ledger's functions on a table of the clerk's own.
        for (const QString right : {"录入", "管理"}) {
            QTest::addRow("%s: the users' trigger on a temporary table", qPrintable(right))
                << right
                << QStringList{"create temp table t(rowid bigint, namea varchar(16), passa varchar(20), popedoma varchar(8))",
                               "create trigger x before insert or update on t for each row execute function public.tolva_users()"}
                << "permission denied for function" << superuserLogs << "1";
            QTest::addRow("%s: the log's trigger on a temporary table", qPrintable(right))
                << right
                << QStringList{"create temp table c(like public.czbnow)",
                               "create trigger x after insert on c for each row execute function public.rzb_czbnow()"}
                << "permission denied for function" << "select count(*) from rzb" << "0";
        }
        // Users named like roles that are not the ledger's: the roles stay as they are.
        QTest::newRow("管理: users named like other roles")
            << "管理"
            << QStringList{"insert into sbpass(namea,popedoma) values('tolva','管理'),('tolva_login','查询'),"
                           "('pg_monitor','查询'),('管理','查询')",
                           "select public.tolva_set_password('tolva', '%VERIFIER%')",
                           "delete from sbpass where namea in ('tolva','tolva_login','pg_monitor','管理')"}
            << ""
            << "select count(*) from pg_roles where (rolname in ('tolva', 'tolva_login') and rolcanlogin) "
               "or (rolname = 'pg_monitor' and not rolcanlogin)"
            << "3";
        // A refusal here still leaves the final check in attacks(), where the stored superuser
        // address must still sign in.
        QTest::newRow("管理: the superuser's password")
            << "管理" << QStringList{"alter role tolva password 'pwned'"} << "must be superuser" << superuserLogs << "1";
        QTest::newRow("管理: a role of the server's")
            << "管理" << QStringList{"grant pg_execute_server_program to current_user"} << "must have admin option"
            << superuserLogs << "1";
        // The settings and the closed period.
        QTest::newRow("录入: reopens the books") << "录入" << QStringList{"update srf set zzrq=null"}
                                                 << "permission denied" << "select zzrq from srf" << "2024-03-31";
        QTest::newRow("录入: the reason of the closing") << "录入" << QStringList{"update srf set zzly='x'"}
                                                         << "permission denied" << "select count(*) from srf where zzly='x'" << "0";
        QTest::newRow("查询: the program's file name") << "查询" << QStringList{"update srf set qhsoftnow='x'"}
                                                        << "permission denied" << "select count(*) from srf" << "1";
        // The session ends before the check, which rolls back the transaction that "begin" opened.
        QTest::newRow("管理: the settings row removed") << "管理" << QStringList{"begin", "delete from srf"}
                                                         << "permission denied" << "select count(*) from srf" << "1";
        QTest::newRow("管理: a second settings row") << "管理" << QStringList{"insert into srf(b1) values(0)"}
                                                      << "permission denied" << "select count(*) from srf" << "1";
        QTest::newRow("管理: a closed movement moved to another contract")
            << "管理" << QStringList{"update czbnow set numa='HT00002', khm='乙工程队' where datea<='2024-03-31'"}
            << "已经结账" << "select count(*) from czbnow where numa='HT00001'" << "1";
        QTest::newRow("管理: a closed movement's material")
            << "管理" << QStringList{"update czbnow set namea='扣件', gg='x' where datea<='2024-03-31'"} << "已经结账"
            << "select namea from czbnow" << "钢管";
        QTest::newRow("录入: a closed deposit to another customer")
            << "录入" << QStringList{"update sp3 set khm='乙工程队' where datea<='2024-03-31'"} << "已经结账"
            << "select khm from sp3" << "甲工程队";
        QTest::newRow("录入: a closed deposit deleted") << "录入" << QStringList{"delete from sp3"} << "已经结账"
                                                         << "select count(*) from sp3" << "1";
        // The fifteen materials, counted in the ledger's own table.
        QTest::newRow("录入: a temporary sp1 hides the fifteen")
            << "录入"
            << QStringList{"insert into sp1(namea,dj) select '材料' || g, 1 from generate_series(2, 15) g",
                           "create temp table sp1(namea varchar(10), dj float8)",
                           "insert into public.sp1(namea,dj) values('第十六',1)"}
            << "15个以内" << "select count(*) from public.sp1" << "15";
        // Keys as the program compares them.
        QTest::newRow("录入: a contract number with a blank")
            << "录入" << QStringList{"insert into sp2(khm,numa) values('丙','HT00001 ')"} << "sp2_numa_unique"
            << "select count(*) from sp2" << "1";
        QTest::newRow("录入: an empty contract number")
            << "录入" << QStringList{"insert into sp2(khm,numa) values('丙','   ')"} << "sp2_numa_given"
            << "select count(*) from sp2" << "1";
        QTest::newRow("录入: a material with a blank")
            << "录入" << QStringList{"insert into sp1(namea,dj) values(' 钢管',1)"} << "sp1_namea_unique"
            << "select count(*) from sp1" << "1";
        QTest::newRow("管理: a user with a blank")
            << "管理" << QStringList{"insert into sbpass(namea,popedoma) values('录入员 ','查询')"}
            << "sbpass_namea_unique" << "select count(*) from sbpass" << "3";
        // The users table.
        QTest::newRow("管理: the administrator renamed")
            << "管理" << QStringList{"update sbpass set namea='别人' where namea='管理员'"} << "系统管理员数据不能修改"
            << "select namea from sbpass order by rowid limit 1" << "管理员";
        QTest::newRow("管理: the administrator removed")
            << "管理" << QStringList{"delete from sbpass where namea='管理员'"} << "这是管理员数据"
            << "select count(*) from sbpass" << "3";
        QTest::newRow("管理: a user's row number")
            << "管理" << QStringList{"update sbpass set rowid=99 where namea='录入员'"} << "行号不能修改"
            << "select count(*) from sbpass where rowid=99" << "0";
        QTest::newRow("管理: a password into the table")
            << "管理" << QStringList{"update sbpass set passa='1' where namea='录入员'"} << "不写入用户表"
            << "select count(*) from sbpass where passa is not null" << "0";
        QTest::newRow("录入: his own right") << "录入"
                                             << QStringList{"update sbpass set popedoma='管理' where namea='录入员'"}
                                             << "permission denied" << "select popedoma from sbpass where rowid=2" << "录入";
        // attacks() fills in %VERIFIER% from this clerk's own session.
        QTest::newRow("查询: another's password")
            << "查询" << QStringList{"select public.tolva_set_password('管理员', '%VERIFIER%')"} << "只能修改自己的密码"
            << superuserLogs << "1";
        // The log.
        QTest::newRow("管理: a made-up log row")
            << "管理" << QStringList{"insert into rzb(sj,yh,bm,cz) values('x','y','z','增加')"} << "permission denied"
            << "select count(*) from rzb" << "0";
        // The statements must run, yet every log row must name 录入员 alone, despite tolva.user being
        // set to another name in the session.
        QTest::newRow("录入: another's name in the log")
            << "录入"
            << QStringList{"select set_config('tolva.user', '管理员', false)",
                           "insert into sp3(khm,numa,datea,lx,a1) values('甲工程队','HT00001','2024-05-01','现金',1)"}
            << "" << "select string_agg(distinct yh, ',') from rzb" << "录入员";
        // With the flag set by hand in the session, the delete must run, and afterwards no role
        // named '<owner>.2' may remain.
        QTest::newRow("管理: a restore's flag set by hand")
            << "管理" << QStringList{"set tolva.restoring = 'on'", "delete from sbpass where namea='录入员'"} << ""
            << "select count(*) from pg_roles where rolname = '%OWNER%.2'" << "0";
    }
    void attacks()
    {
        QFETCH(QString, as);
        QFETCH(QStringList, tries);
        QFETCH(QString, refused);
        QFETCH(QString, check);
        QFETCH(QString, holds);
        // Each row gets a fresh ledger, so no row sees what another row did.
        TestLedger ledger;
        ledger.setLogin("录入员", "1", "录入");
        // The plain server address signs in as the superuser, as the last check confirms.
        Tool owner(ledger.options().server);
        // Every setup statement must run. rzb is emptied last, so the log holds only what the
        // attack writes.
        for (const char *setup :
             {"insert into sbpass(namea,popedoma) values('查询员','查询')",
              "insert into sp2(khm,numa,jz,begina,enda) values('甲工程队','HT00001','否','2024-01-01','2024-12-31')",
              "insert into sp1(namea,dj) values('钢管',0.01)",
              "insert into czbnow(khm,numa,datea,namea,gg,bl,a1,b1,a2,a8) "
              "values('甲工程队','HT00001','2024-03-01','钢管','6米',6,100,0,600,0)",
              "insert into sp3(khm,numa,datea,lx,a1) values('甲工程队','HT00001','2024-03-01','现金',800)",
              "update srf set zzrq='2024-03-31'", "delete from rzb"})
            QVERIFY2(owner.run(QString::fromUtf8(setup)).isEmpty(), setup);
        // 查询员 gets a login only after the setup has put his row into sbpass.
        ledger.setLogin("查询员", "1", "查询");
        {
            // The braces end the clerk's session before the checks. The superuser then sees
            // committed data only, and any open transaction of the clerk's has been rolled back.
            Tool tool(addressOf(ledger, userOf(as)));
            QString answer;
            // Stops at the first statement that fails. answer then holds that error, or stays
            // empty when every statement ran.
            for (QString statement : tries) {
                statement.replace("%VERIFIER%", verifierOf(tool.conn, "pwned"));
                answer = tool.run(statement);
                if (!answer.isEmpty())
                    break;
            }
            // With no refusal expected, every statement must have run. Otherwise the error must
            // contain the given text, and "it ran" is printed when nothing was refused.
            if (refused.isEmpty())
                QVERIFY2(answer.isEmpty(), qPrintable(answer));
            else
                QVERIFY2(answer.contains(refused), qPrintable(answer.isEmpty() ? QString("it ran") : answer));
        }
        // The owner of sbpass names the ledger's own roles; %OWNER% in a check becomes that name.
        const QString ledgerOwner = owner.value("select r.rolname from pg_class c join pg_roles r on r.oid = c.relowner "
                                                "where c.oid = 'public.sbpass'::regclass");
        QCOMPARE(owner.value(QString(check).replace("%OWNER%", ledgerOwner)), holds);
        // The superuser still signs in with his own password.
        Tool again(ledger.options().server);
        QCOMPARE(again.value("select current_user"), QString("tolva"));
    }

    // Two ledgers on one server each have their own 录入员: a password set in one is not the other's.
    void twoLedgersTwoClerksOfOneName()
    {
        TestLedger ledger;
        // The process id in the name keeps runs apart. The database is dropped first in case an
        // earlier run left it behind.
        const QString other = "tolva_other_" + QString::number(QCoreApplication::applicationPid());
        const QString admin = server::withDatabase(TestLedger::serverAddress(), "postgres");
        server::dropDatabase(admin, other);
        server::createDatabase(admin, other);
        const QString address = server::withDatabase(TestLedger::serverAddress(), other);
        server::setUp(address);
        // 录入员 in the other ledger gets the password 另一个, while this ledger's 录入员 keeps "1".
        server::setLogin(address, "录入员", "另一个", "录入");
        QTemporaryDir dir;
        Store mine(dir.path(), ledger.options());
        QVERIFY(mine.checkLogin("录入员", "1"));
        QVERIFY(!mine.checkLogin("录入员", "另一个"));
        Store::Options theirs;
        theirs.server = address;
        // Same folder, but the other database on the server.
        Store second(dir.path(), theirs);
        QVERIFY(second.checkLogin("录入员", "另一个"));
        QCOMPARE(server::audit(address), QStringList());
        server::dropDatabase(admin, other);
    }

    // A ledger set up before the ledgers had roles of their own (tables of the superuser, clerks
    // as logins of the whole server) moves to roles of its own when it is set up again: each clerk
    // keeps his password, the old login stays for whatever else uses it, the audit finds nothing.
    void anOlderLedgerMovesToItsOwnRoles()
    {
        TestLedger ledger;
        const QString address = ledger.options().server;
        Tool owner(address);
        // The role is dropped first so the create below cannot clash with one left by an earlier
        // run.
        owner.run("drop role if exists \"老录入\"");
        QVERIFY(owner.run("update sbpass set namea='老录入' where namea='录入员'").isEmpty());
        // Gives every public table to the superuser and creates 老录入 as a login for the whole
        // server, the layout that setUp has to move.
        for (const char *statement : {"do $$ declare t record; begin for t in select tablename from pg_tables "
                                      "where schemaname = 'public' loop execute format('alter table public.%I owner to tolva', "
                                      "t.tablename); end loop; end $$",
                                      "create role \"老录入\" login password 'old'"})
            QVERIFY2(owner.run(QString::fromUtf8(statement)).isEmpty(), statement);
        // setUp, run again, returns its report lines. One of them must say that 老录入 became this
        // ledger's own login with the same password.
        const QStringList moved = server::setUp(address);
        QVERIFY2(moved.join('\n').contains("登录用户“老录入”：本账本自己的登录，密码不变"), qPrintable(moved.join('\n')));
        QTemporaryDir dir;
        Store s(dir.path(), ledger.options());
        // The old password still works, and the server-wide role 老录入 still exists, exactly once.
        QVERIFY(s.checkLogin("老录入", "old"));
        QCOMPARE(owner.value("select count(*) from pg_roles where rolname = '老录入'"), QString("1"));
        QCOMPARE(server::audit(address), QStringList());
        owner.run("drop role if exists \"老录入\"");
    }

    // A clerk who starts to work while a restore holds the ledger is told so and kept out.
    void aRestoreKeepsClerksOut()
    {
        TestLedger ledger;
        Tool restoring(ledger.options().server);
        // While this session holds the two-key advisory lock, opening a Store as 录入员 must throw a
        // ConnectionError whose text mentions the restore.
        QVERIFY(restoring.run("select pg_advisory_lock(1416588406, 1)").isEmpty());
        QTemporaryDir dir;
        Store::Options clerk = ledger.options();
        clerk.server = server::withUser(clerk.server, "录入员", "1");
        try {
            Store s(dir.path(), clerk);
            QFAIL("a clerk started to work during a restore");
        } catch (const ConnectionError &e) {
            QVERIFY2(e.text().contains("正在恢复备份"), qPrintable(e.text()));
        }
        // Once the lock is released, the same Store opens; a throw here would fail the test.
        QVERIFY(restoring.run("select pg_advisory_unlock(1416588406, 1)").isEmpty());
        Store s(dir.path(), clerk);
    }

    // "--restore" with a server's address restores the server, not the folder's file.
    void theCommandLineRestoresTheServer()
    {
        TestLedger ledger; // TOLVA_DATABASE names its database
        QTemporaryDir dir;
        {
            Store s(dir.path(), ledger.options());
            s.exec("insert into sp1(namea,dj) values('钢管',0.01)");
            // The backup is taken with dj at 0.01 and the price is then changed to 0.5, so only a
            // restore of the server brings 0.01 back.
            QVERIFY(backup::writeBackup(s, dir.filePath("月底.zip")).ok());
            s.exec("update sp1 set dj=0.5");
        }
        QString printed, errors;
        QTextStream out(&printed), err(&errors);
        // The restore must return 0 when given the fixed date and time.
        QCOMPARE(backupCommand({"tolva", "--restore", dir.filePath("月底.zip")}, dir.path(),
                               QDateTime(QDate(2024, 7, 1), QTime(9, 0)), out, err),
                 0);
        QVERIFY2(printed.contains("数据库服务器"), qPrintable(printed));
        // No local database file appears in the folder, so the restore did not go to a file.
        QVERIFY(!QFileInfo::exists(dir.filePath("tolva.db")));
        Store s(dir.path(), ledger.options());
        QCOMPARE(s.scalar("select dj from sp1").toDouble(), 0.01);
    }

    // The audit finds nothing on a ledger as the program sets it up, and each weakness planted.
    void theAuditFindsWhatWasPlanted_data()
    {
        QTest::addColumn<QStringList>("plant");
        QTest::addColumn<QString>("finds");
        // With nothing planted, the audit must report no finding at all.
        QTest::newRow("nothing planted") << QStringList() << "";
        QTest::newRow("a function anyone runs") << QStringList{"grant execute on function public.tolva_users() to public"}
                                                << "任何角色（PUBLIC）都可以执行";
        QTest::newRow("a path not fixed") << QStringList{"alter function public.rzb_sp1() reset search_path"}
                                          << "rzb_sp1() 没有固定的 search_path";
        // The function fixes its search_path, belongs to the ledger owner and has PUBLIC's execute
        // right revoked; the expected finding is the missing check of its caller.
        QTest::newRow("a definer without its own check")
            << QStringList{"create function public.leak() returns int language sql security definer "
                           "set search_path = pg_catalog, pg_temp as 'select 1'",
                           "alter function public.leak() owner to %OWNER%", "revoke all on function public.leak() from public"}
            << "leak() 没有检查调用它的用户";
        QTest::newRow("a trigger function for any table")
            << QStringList{"create function public.tt() returns trigger language plpgsql set search_path = pg_catalog, "
                           "pg_temp as $$begin return new; end$$",
                           "alter function public.tt() owner to %OWNER%", "revoke all on function public.tt() from public"}
            << "tt() 没有检查它所在的表";
        QTest::newRow("a table of the superuser's") << QStringList{"alter table public.sp1 owner to tolva"}
                                                    << "数据表 sp1 属于 tolva";
        QTest::newRow("a stranger in a group") << QStringList{"create role tolva_stranger", "grant %GROUP% to tolva_stranger"}
                                               << "角色 tolva_stranger 是";
        QTest::newRow("temporary tables for anyone")
            << QStringList{"grant temporary on database %DATABASE% to public"} << "任何角色（PUBLIC）可以在账本的数据库中建临时表";
        QTest::newRow("a table for everyone") << QStringList{"grant select on public.sbpass to public"}
                                              << "对数据表 sbpass 有 SELECT";
        QTest::newRow("a table for the login window") << QStringList{"grant select on public.srf to tolva_login"}
                                                      << "tolva_login 可以使用数据表 srf";
        QTest::newRow("the log written by a group") << QStringList{"grant insert on public.rzb to %GROUP%"}
                                                    << "对数据表 rzb 有 INSERT";
        QTest::newRow("the closing date for 录入") << QStringList{"grant update (zzrq) on public.srf to %ENTRY%"}
                                                  << "可以修改结账日期";
        QTest::newRow("a log trigger off") << QStringList{"alter table public.czbnow disable trigger rzb_log"}
                                           << "czbnow 的触发器 rzb_log 不在或没有启用";
        // A login role named '<owner>.77' in the clerk group, with no matching user row.
        QTest::newRow("a live login without its user")
            << QStringList{"create role \"%OWNER%.77\" login in role %CLERK%"} << "登录 %OWNER%.77 还能登录";
    }
    void theAuditFindsWhatWasPlanted()
    {
        QFETCH(QStringList, plant);
        QFETCH(QString, finds);
        TestLedger ledger;
        Tool owner(ledger.options().server);
        // Roles left behind by an earlier run that stopped early are dropped first, so the planted
        // creates cannot clash.
        owner.run("drop role if exists tolva_stranger");
        const QString ledgerOwner = owner.value("select r.rolname from pg_class c join pg_roles r on r.oid = c.relowner "
                                                "where c.oid = 'public.sbpass'::regclass");
        owner.run(QString("drop role if exists \"%1.77\"").arg(ledgerOwner));
        // Replaces each placeholder with a role derived from the ledger owner, written in double
        // quotes, except %OWNER%. %DATABASE% is the URL path without its leading slash: a path
        // "/ledger" becomes "ledger" in double quotes.
        const auto filled = [&](QString s) {
            return s.replace("%GROUP%", "\"" + ledgerOwner + "_管理\"")
                .replace("%ENTRY%", "\"" + ledgerOwner + "_录入\"")
                .replace("%CLERK%", "\"" + ledgerOwner + "_clerk\"")
                .replace("%OWNER%", ledgerOwner)
                .replace("%DATABASE%", "\"" + QUrl(ledger.options().server).path().mid(1) + "\"");
        };
        for (const QString &statement : plant)
            QVERIFY2(owner.run(filled(statement)).isEmpty(), qPrintable(filled(statement)));
        const QStringList findings = server::audit(ledger.options().server);
        // The planted roles are dropped right after the audit, before the checks, which may return
        // early.
        owner.run("drop role if exists tolva_stranger");
        owner.run(QString("drop role if exists \"%1.77\"").arg(ledgerOwner));
        if (finds.isEmpty()) {
            QCOMPARE(findings, QStringList());
            return;
        }
        // finds is filled as well, since it can name the owner, as in '<owner>.77'.
        QVERIFY2(findings.join('\n').contains(filled(finds)), qPrintable(findings.join('\n')));
    }
};

// QTEST_MAIN provides main(), which runs every private slot of TestAttacks in turn.
QTEST_MAIN(TestAttacks)
#include "tst_attacks.moc"
