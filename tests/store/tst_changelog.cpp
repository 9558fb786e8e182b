/*
 * Checks the change log table rzb and the closed period in srf.zzrq, on the folder's file and,
 * where TestLedger::onServer() holds, on a server. Before each test, init deletes the folder's
 * tolva.db and builds a new Store from TestLedger's options, with a fixed clock. logLines turns
 * each rzb row into one short text line, and loggedColumns gives the keys a logged whole row must
 * carry. The data-driven tests run setup statements, empty rzb, run the changes and compare what
 * was logged. The closed-period tests put rows on both sides of the closing date, then check the
 * refusal text, that the rows are unchanged and that rzb stays empty.
 */
#include "store/server.h"
#include "store/store.h"
#include "testledger.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolva;

namespace {

// The store's clock always returns this time, so on a file a log row's sj reads 2024-04-02
// 09:05:01.
const QDateTime Now(QDate(2024, 4, 2), QTime(9, 5, 1));

// Null and undefined both print as "null", so a key missing from one side shows as, for example,
// zzrq:null→2024-03-31. Numbers use 15 significant digits, so 0.01 prints as 0.01 and 100 as 100.
QString valueText(const QJsonValue &v)
{
    if (v.isNull() || v.isUndefined())
        return QStringLiteral("null");
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

// Null or unparsable text gives an empty object, so the before side of an addition has no keys.
QJsonObject json(const QVariant &text)
{
    return QJsonDocument::fromJson(text.toString().toUtf8()).object();
}

// A log row in short: "cz bm numa" and then, for a change, each changed field "name:before→after",
// for an addition or deletion each field "name=value" of the row added or deleted.
QStringList logLines(Store &store)
{
    QStringList out;
    // The columns are read by position: row[0] is the operation, row[1] the table, row[2] numa,
    // row[3] the row before and row[4] the row after. Ordering by rowid keeps the order in which
    // the rows were written.
    const Rows rows = store.select("select cz, bm, numa, yjl, xjl from rzb order by rowid");
    for (const auto &row : rows.rows) {
        // A table without numa gives an empty third part, hence the two spaces in lines such as
        // "增加 sp1  dj=0.01".
        QStringList parts{row[0].toString(), row[1].toString(), row[2].toString()};
        const QJsonObject before = json(row[3]), after = json(row[4]);
        // For a change, only keys whose value differs between the two sides are listed. The keys
        // come in the object's sorted order, as in "a1:100→120 a2:600→720".
        if (row[0].toString() == QStringLiteral("修改")) {
            for (const QString &key : after.keys())
                if (before.value(key) != after.value(key))
                    parts << key + ":" + valueText(before.value(key)) + "→" + valueText(after.value(key));
        } else {
            // An addition has a null before side and a deletion a null after side, so the side
            // that is present holds the whole row.
            const QJsonObject &whole = row[3].isNull() ? after : before;
            for (auto it = whole.begin(); it != whole.end(); ++it) // in the order of the names
                parts << it.key() + "=" + valueText(it.value());
        }
        out << parts.join(' ');
    }
    return out;
}

// The columns a log row of `table` holds.
QStringList loggedColumns(Store &store, const QString &table)
{
    // sbpass rows are logged without passa, and srf rows with only the listed settings. Every
    // other table logs all its columns as Store::columns reports them.
    if (table == "sbpass")
        return {"namea", "popedoma"};
    if (table == "srf")
        return {"srf", "b1", "b6", "b5", "b3", "b7", "b8", "b9", "b10", "zzrq", "zzly"};
    QStringList names;
    for (const ColumnInfo &c : store.columns(table))
        names << c.name;
    return names;
}

// One czbnow row that several tests insert as their starting data.
const char *Movement = "insert into czbnow(khm,numa,datea,namea,gg,dw,dw1,bl,a1,b1,a2,a8) "
                       "values('甲公司','H1','2024-03-05','钢管','6米','根','米',6,100,0,600,0)";
// The same row as logLines prints it, with its fields in name order. It serves as the expected
// text for both the addition and the deletion.
const char *MovementFields = "a1=100 a2=600 a8=0 b1=0 bl=6 datea=2024-03-05 dw=根 dw1=米 gg=6米 khm=甲公司 "
                             "namea=钢管 numa=H1";

} // namespace

// The change log (rzb) written by the database itself in the changing statement, and the closed
// period (srf.zzrq) it guards, on the folder's file and on a server.
class TestChangeLog : public QObject {
    Q_OBJECT

    std::unique_ptr<TestLedger> ledger_;
    // One temporary folder serves every test. init deletes its database file, so each test starts
    // from a new ledger.
    QTemporaryDir dir_;
    std::unique_ptr<Store> store_;

private Q_SLOTS:
    // The ledger is made first because the Store takes its options. The file is removed before the
    // Store opens so the Store creates it again with only its starting rows.
    void init()
    {
        ledger_ = std::make_unique<TestLedger>();
        QFile::remove(dir_.filePath("tolva.db"));
        store_ = std::make_unique<Store>(dir_.path(), ledger_->options());
        store_->setClock([] { return Now; });
    }
    // The store is released before the ledger whose options it was built with.
    void cleanup()
    {
        store_.reset();
        ledger_.reset();
    }

    // Each case gives the setup statements, the changes, and the expected logLines for the changes
    // alone.
    void everyChangeLeavesItsRows_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("change");
        QTest::addColumn<QStringList>("logged");
        QTest::newRow("a movement added") << QStringList() << QStringList{Movement}
                                          << QStringList{QString("增加 czbnow H1 ") + MovementFields};
        QTest::newRow("a movement changed")
            << QStringList{Movement} << QStringList{"update czbnow set a1=120, a2=720"}
            << QStringList{"修改 czbnow H1 a1:100→120 a2:600→720"};
        QTest::newRow("a movement deleted") << QStringList{Movement} << QStringList{"delete from czbnow"}
                                            << QStringList{QString("删除 czbnow H1 ") + MovementFields};
        // An update that leaves every value as it was writes no log row.
        QTest::newRow("a change to the same values") << QStringList{Movement}
                                                     << QStringList{"update czbnow set a1=100, khm='甲公司'"}
                                                     << QStringList();
        // A statement logs one row per changed row: the H2 payment is untouched and leaves
        // nothing.
        QTest::newRow("a cascade, row by row")
            << QStringList{Movement, "insert into sp3(khm,numa,datea,lx,a1) values('甲公司','H1','2024-03-01','现金',500)",
                           "insert into sp3(khm,numa,datea,lx,a1) values('乙公司','H2','2024-03-01','现金',800)"}
            << QStringList{"update czbnow set numa='H9' where numa='H1'", "update sp3 set numa='H9' where numa='H1'"}
            << QStringList{"修改 czbnow H9 numa:H1→H9", "修改 sp3 H9 numa:H1→H9"};
        QTest::newRow("each business table")
            << QStringList()
            << QStringList{"insert into sp1(namea,dj,kc,numsb) values('钢管',0.01,1000,2)",
                           "insert into sp5(namea,gg,dw,dw1,bl) values('钢管','6米','根','米',6)",
                           "insert into sp2(khm,numa,jz,begina,enda,a1,a2) "
                           "values('甲公司','H1','否','2024-01-01','2024-12-31','其它',0)",
                           "insert into sp4(khm,numa,datea,lx,a1) values('甲公司','H1','2024-03-20','银行',200)",
                           "insert into czb1(khm,numa,namea,a1,a2,a3,a4) values('甲公司','H1','钢管','弯曲',2,5,10)",
                           "insert into czb2(khm,numa,namea,a1,a2,a3,a4) values('甲公司','H1','钢管','丢失',1,4,4)"}
            << QStringList{"增加 sp1  dj=0.01 kc=1000 kc1=null kc2=null namea=钢管 nowkc=null numsb=2",
                           "增加 sp5  bl=6 dw=根 dw1=米 gg=6米 namea=钢管",
                           "增加 sp2 H1 a1=其它 a2=0 begina=2024-01-01 bz=null enda=2024-12-31 jz=否 khm=甲公司 numa=H1",
                           "增加 sp4 H1 a1=200 datea=2024-03-20 khm=甲公司 lx=银行 numa=H1",
                           "增加 czb1 H1 a1=弯曲 a2=2 a3=5 a4=10 khm=甲公司 namea=钢管 numa=H1",
                           "增加 czb2 H1 a1=丢失 a2=1 a3=4 a4=4 khm=甲公司 namea=钢管 numa=H1"};
        // Changing only kc1, kc2 and nowkc logs nothing, although an added sp1 row carries them as
        // null. The second update alone appears.
        QTest::newRow("the stock count's figures are no one's change")
            << QStringList{"insert into sp1(namea,dj,kc,numsb) values('钢管',0.01,1000,2)"}
            << QStringList{"update sp1 set kc1=300, kc2=100, nowkc=800", "update sp1 set dj=0.02"}
            << QStringList{"修改 sp1  dj:0.01→0.02"};
        // The password change leaves no row, and the other rows never show passa.
        QTest::newRow("users without their passwords")
            << QStringList()
            << QStringList{"insert into sbpass(namea,passa,popedoma) values('张三','secret','查询')",
                           "update sbpass set passa='other' where namea='张三'",
                           "update sbpass set popedoma='录入' where namea='张三'", "delete from sbpass where namea='张三'"}
            << QStringList{"增加 sbpass  namea=张三 popedoma=查询", "修改 sbpass  popedoma:查询→录入",
                           "删除 sbpass  namea=张三 popedoma=录入"};
        // Every setting; not the program's own notes in the row (the login's list position).
        QTest::newRow("of the settings, the method, the format and the closing date")
            << QStringList()
            << QStringList{"update srf set b8=30, b5=0, a4='2'", "update srf set b1=2", "update srf set b6=1, b7=1",
                           "update srf set a4='3'", "update srf set zzrq='2024-03-31'"}
            << QStringList{"修改 srf  b5:1→0 b8:20→30", "修改 srf  b1:0→2", "修改 srf  b6:0→1 b7:0→1",
                           "修改 srf  zzrq:null→2024-03-31"};
        // czbtem, czb and rzbtem are written without any rzb row, and so is the delete from
        // czbtem.
        QTest::newRow("working tables are not logged")
            << QStringList()
            << QStringList{"insert into czbtem(khm,numa,datea,a1) values('甲公司','H1','2024-03-05',1)",
                           "insert into czb(khm,numa,datea,a1) values('甲公司','H1','2024-03-05',1)",
                           "insert into rzbtem(sj,yh,bm,cz,numa,nr) values('x','y','z','增加','H1','')",
                           "delete from czbtem"}
            << QStringList();
    }

    void everyChangeLeavesItsRows()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, change);
        QFETCH(QStringList, logged);
        Store &s = *store_;
        for (const QString &statement : before)
            s.exec(statement);
        // Each setup statement must write exactly one log row. The log is then emptied, so only
        // the rows from the changes are compared.
        const int first = s.scalar("select count(*) from rzb").toInt();
        QCOMPARE(first, before.size());
        s.exec("delete from rzb");
        for (const QString &statement : change)
            s.exec(statement);
        QCOMPARE(logLines(s), logged);
        // Each row holds the whole row before and after (without its rowid), never a password.
        for (const auto &row : s.select("select bm, yjl, xjl from rzb").rows)
            for (int side : {1, 2})
                if (!row[side].isNull()) {
                    QStringList keys = json(row[side]).keys(), expected = loggedColumns(s, row[0].toString());
                    keys.sort();
                    expected.sort();
                    QCOMPARE(keys, expected);
                }
    }

    // The first row is written before setLogUser, so it names Store::commandLineUser(); the update
    // after it names the set user.
    void theLogNamesWhoAndWhen()
    {
        Store &s = *store_;
        s.exec(Movement);
        s.setLogUser("录入员");
        s.exec("update czbnow set a8=1");
        const Rows rows = s.select("select yh, sj from rzb order by rowid");
        QCOMPARE(rows.rows.size(), 2);
        QCOMPARE(rows.rows[0][0].toString(), Store::commandLineUser());
        QCOMPARE(rows.rows[1][0].toString(), QString("录入员"));
        // Only a file's log takes the time from the store's clock, so on a server just the
        // date-time form is checked.
        if (!store_->isServer()) {
            QCOMPARE(rows.rows[1][1].toString(), QString("2024-04-02 09:05:01"));
        } else {
            // The server's own time.
            QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(rows.rows[1][1].toString()).hasMatch());
        }
    }

    // Rows written inside a transaction that is undone must vanish with the rows they describe.
    void refusedOrUndoneChangesLeaveNoRow()
    {
        Store &s = *store_;
        s.exec(Movement);
        s.exec("delete from rzb");
        // A transaction that fails part-way.
        QVERIFY_THROWS_EXCEPTION(StoreError, s.transaction([&] {
            // The update and the insert each log a row before the select fails. The exception
            // rolls back all of it, and rzb was emptied just before.
            s.exec("update czbnow set a1=5");
            s.exec("insert into sp3(khm,numa,datea,lx,a1) values('甲公司','H1','2024-03-01','现金',500)");
            s.exec("select no_such_column from czbnow");
        }));
        // A statement the database refuses halfway through its rows.
        s.exec("insert into czbnow(khm,numa,datea,a1) values('甲公司','H1','2024-02-01',1)");
        s.exec("delete from rzb");
        s.exec("update srf set zzrq='2024-02-29'");
        s.exec("delete from rzb");
        // The update touches both rows and is refused because of the closed one. Neither row keeps
        // a8=3 and no log row survives.
        QVERIFY_THROWS_EXCEPTION(StoreError, s.exec("update czbnow set a8=3"));
        QCOMPARE(s.scalar("select count(*) from rzb").toInt(), 0);
        QCOMPARE(s.scalar("select count(*) from czbnow where a8=3").toInt(), 0);
    }

    // Each table gets the same cases: adding, changing, moving and deleting rows on, before and
    // after the closing date 2024-03-31, plus renaming the customer.
    void theClosedPeriodRefusesEveryChange_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("refused");
        // sp3 and sp4 share this column list; czbnow needs its own insert with the material
        // fields.
        const QString values = "('甲公司','H1','%1','现金',10)";
        // A row of each table on 2024-03-31 (the closing date) and on 2024-04-01.
        for (const QString table : {"czbnow", "sp3", "sp4"}) {
            const bool movement = table == "czbnow";
            const QString insert = movement
                                       ? "insert into czbnow(khm,numa,datea,namea,gg,bl,a1,b1,a2,a8) "
                                         "values('甲公司','H1','%1','钢管','6米',6,1,0,6,0)"
                                       : "insert into " + table + "(khm,numa,datea,lx,a1) values" + values;
            const QString figure = movement ? "a1=2" : "a1=20";
            const QByteArray t = table.toUtf8();
            QTest::addRow("%s: add on the closing date", t.data()) << table << insert.arg("2024-03-31") << true;
            // This date is also refused. After the closing date moves back to 2023-12-30, the same
            // insert goes through.
            QTest::addRow("%s: add before it", t.data()) << table << insert.arg("2023-12-31") << true;
            QTest::addRow("%s: add after it", t.data()) << table << insert.arg("2024-04-01") << false;
            QTest::addRow("%s: change a figure", t.data())
                << table << "update " + table + " set " + figure + " where datea='2024-03-31'" << true;
            QTest::addRow("%s: change a figure after it", t.data())
                << table << "update " + table + " set " + figure + " where datea='2024-04-01'" << false;
            QTest::addRow("%s: move a row into it", t.data())
                << table << "update " + table + " set datea='2024-03-30' where datea='2024-04-01'" << true;
            // Moving a row out is refused as well, because its old date lies in the closed period.
            QTest::addRow("%s: move a row out of it", t.data())
                << table << "update " + table + " set datea='2024-04-02' where datea='2024-03-31'" << true;
            QTest::addRow("%s: delete", t.data()) << table << "delete from " + table + " where datea='2024-03-31'" << true;
            QTest::addRow("%s: delete after it", t.data())
                << table << "delete from " + table + " where datea='2024-04-01'" << false;
            // A closed row stays as it was closed, its customer and contract too.
            QTest::addRow("%s: a renamed customer", t.data())
                << table << "update " + table + " set khm='甲公司改', numa='H9' where numa='H1'" << true;
            QTest::addRow("%s: a renamed customer after it", t.data())
                << table << "update " + table + " set khm='甲公司改' where datea='2024-04-01'" << false;
        }
    }

    void theClosedPeriodRefusesEveryChange()
    {
        QFETCH(QString, table);
        QFETCH(QString, statement);
        QFETCH(bool, refused);
        Store &s = *store_;
        // One row on the closing date and one the day after, which the statements' where clauses
        // select.
        for (const char *day : {"2024-03-31", "2024-04-01"}) {
            if (table == "czbnow")
                s.exec(QString("insert into czbnow(khm,numa,datea,namea,gg,bl,a1,b1,a2,a8) "
                               "values('甲公司','H1','%1','钢管','6米',6,1,0,6,0)").arg(day));
            else
                s.exec(QString("insert into %1(khm,numa,datea,lx,a1) values('甲公司','H1','%2','现金',10)").arg(table, day));
        }
        s.exec("update srf set zzrq='2024-03-31'");
        QCOMPARE(s.closingDate(), QDate(2024, 3, 31));
        // The log is emptied after the inserts and the srf change, so the counts below see only
        // the statement under test.
        s.exec("delete from rzb");
        const auto rows = [&] { return s.select("select * from " + table + " order by rowid").rows; };
        const auto before = rows();
        // An allowed statement must leave at least one log row.
        if (!refused) {
            s.exec(statement);
            QVERIFY(s.scalar("select count(*) from rzb").toInt() > 0);
            return;
        }
        try {
            s.exec(statement);
            QFAIL("the change in the closed period was not refused");
        } catch (const StoreError &e) {
            // The rule's own words, without the statement.
            QCOMPARE(e.text(), QString("该日期的账已经结账（结账日期2024-03-31），不能修改。"));
        }
        // The refused statement leaves every row as it was and writes nothing to the log.
        QCOMPARE(rows(), before);
        QCOMPARE(s.scalar("select count(*) from rzb").toInt(), 0);
        // Moved back before the row, the same change goes through.
        s.exec("update srf set zzrq='2023-12-30'");
        s.exec(statement);
        QVERIFY(rows() != before);
        // Clearing zzrq leaves no closing date, which closingDate reports as an invalid date.
        s.exec("update srf set zzrq=null");
        QVERIFY(!s.closingDate().isValid());
    }

    // A ledger made before the change log gets it when it is opened, also with a period closed.
    void anOlderFileGetsTheLog()
    {
        // The macro's condition is met only for the folder's file; the test works on the SQLite
        // file directly.
        TOLVA_SQLITE_ONLY();
        store_->exec(Movement);
        // The store is released so that a second connection can change the file's structure.
        store_.reset();
        {
            // The file as the program left it before: without the log's tables and columns.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "older");
            db.setDatabaseName(dir_.filePath("tolva.db"));
            QVERIFY(db.open());
            for (const char *statement : {"drop table rzb", "drop table rzbtem", "alter table srf drop column zzrq",
                                          "alter table srf drop column zzly"})
                QVERIFY2(QSqlQuery(db).exec(statement), statement);
            db.close();
        }
        // The connection is removed only after its QSqlDatabase has left the block, since Qt warns
        // about removing a connection still in use.
        QSqlDatabase::removeDatabase("older");
        // Opening the altered file must bring back rzb, rzbtem and the srf columns.
        store_ = std::make_unique<Store>(dir_.path());
        Store &s = *store_;
        QVERIFY(s.hasTable("rzb"));
        QVERIFY(s.hasTable("rzbtem"));
        QVERIFY(s.column("srf", "zzly"));
        s.exec("update srf set zzrq='2024-03-31'");
        // The movement is dated 2024-03-05, inside the period just closed, so the delete is
        // refused.
        QVERIFY_THROWS_EXCEPTION(StoreError, s.exec("delete from czbnow"));
        // Only the srf change appears: the movement's row went with the dropped rzb, and the
        // refused delete wrote nothing.
        QCOMPARE(logLines(s), QStringList{"修改 srf  zzrq:null→2024-03-31"});
        // The log lives on the program's own connection, made again when it opens the file again;
        // another program on the file is free of it.
        s.close();
        // The check comes back when the store reopens its file.
        s.reopen();
        QVERIFY_THROWS_EXCEPTION(StoreError, s.exec("delete from czbnow"));
        s.close();
        {
            // A separate connection deletes the closed row freely and logs nothing.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "other");
            db.setDatabaseName(dir_.filePath("tolva.db"));
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec("delete from czbnow"));
            db.close();
        }
        QSqlDatabase::removeDatabase("other");
        s.reopen();
        QCOMPARE(s.scalar("select count(*) from czbnow").toInt(), 0);
        // The one log row is still the srf change; the other connection's delete left no trace.
        QCOMPARE(s.scalar("select count(*) from rzb").toInt(), 1);
    }

    // A folder's ledger copied to a server brings its log and its closed rows as they are, logs
    // nothing of the copy itself, and the closed period holds on the server from then on.
    void aCopyToTheServerKeepsTheLogAndTheClosedPeriod()
    {
        // The test needs a server to copy to, so it is skipped without one.
        if (!TestLedger::onServer())
            QSKIP("the copy of a folder's ledger to a server");
        QTemporaryDir folder;
        Store file(folder.path());
        file.setClock([] { return Now; });
        file.exec(Movement);
        file.exec("insert into sbpass(namea,passa,popedoma) values('张三','secret','查询')");
        file.exec("update srf set zzrq='2024-03-31'");
        // The three rows are the movement, the user and the closing date, kept to compare after
        // the copy.
        const Rows logged = file.select("select sj,yh,bm,cz,numa,yjl,xjl from rzb order by rowid");
        QCOMPARE(logged.rows.size(), 3);
        QStringList problems;
        server::copyTo(file, ledger_->options().server, problems);
        QCOMPARE(problems, QStringList());
        Store &s = *store_;
        // Every column, sj and yh included, must arrive unchanged, and the copy itself adds no
        // row.
        QCOMPARE(s.select("select sj,yh,bm,cz,numa,yjl,xjl from rzb order by rowid").rows, logged.rows);
        QCOMPARE(s.scalar("select count(*) from czbnow").toInt(), 1);
        // The server holds no password in sbpass, yet the copied password still logs the user in.
        QVERIFY(s.scalar("select passa from sbpass where namea='张三'").isNull()); // the server keeps it
        QVERIFY(s.checkLogin("张三", "secret"));
        QVERIFY_THROWS_EXCEPTION(StoreError, s.exec("delete from czbnow"));
        QVERIFY_THROWS_EXCEPTION(StoreError, s.exec("update czbnow set khm='甲公司改'"));
        // A payment after the closing date goes through and writes the fourth log row.
        s.exec("insert into sp3(khm,numa,datea,lx,a1) values('甲公司','H1','2024-04-01','现金',10)");
        QCOMPARE(s.scalar("select count(*) from rzb").toInt(), 4);
    }

    // A clerk's session is named by its login, whatever user it sets, and whatever his group may
    // do to the ledger, he may read the log but neither write nor change nor empty it.
    void aClerkCannotTouchTheLog_data()
    {
        QTest::addColumn<QString>("user");
        QTest::newRow("录入") << QString("录入员");
        QTest::newRow("管理") << QString("管理员");
    }
    void aClerkCannotTouchTheLog()
    {
        // Logins and their rights exist only on a server, so the test is skipped without one.
        if (!TestLedger::onServer())
            QSKIP("the rights of the server's logins");
        QFETCH(QString, user);
        Store::Options as = ledger_->options();
        // The session logs in as the given user with password 1.
        as.server = server::withUser(as.server, user, "1");
        QTemporaryDir folder;
        Store clerk(folder.path(), as);
        clerk.setLogUser("别人");
        clerk.exec(Movement);
        // setLogUser("别人") does not change yh: the newest row names the login.
        QCOMPARE(clerk.select("select yh from rzb order by rowid").rows.last().first().toString(), user);
        const int logged = clerk.scalar("select count(*) from rzb").toInt();
        // Deleting, updating, truncating and inserting into rzb must each be refused for both
        // groups.
        for (const char *statement : {"delete from rzb", "update rzb set yh='别人'", "truncate rzb",
                                      "insert into rzb(sj,yh,bm,cz) values('2024-01-01 00:00:00','x','sp1','增加')"})
            QVERIFY_THROWS_EXCEPTION(StoreError, clerk.exec(statement));
        // The row count after the attempts equals the count before them.
        QCOMPARE(clerk.scalar("select count(*) from rzb").toInt(), logged);
    }
};

QTEST_MAIN(TestChangeLog)
#include "tst_changelog.moc"
