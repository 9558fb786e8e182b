/*
 * Tests Store on the folder's file, and on a server where Store::isServer() says so. Covered: the
 * tables and starting rows of a new ledger, reopening, rewriting older statement forms (the .db
 * suffix, double-quoted text, m/d/y dates), binding named parameters, nested transactions, text
 * capacity measured in GBK bytes, error text and the journal, and emptying and compacting. Before
 * each test, init removes tolva.db, opens a new Store and runs fill, which inserts two sp1
 * materials, two sp2 contracts and four czbnow movements. Most expected counts and sums depend on
 * those rows.
 */
#include "store/store.h"
#include "base/journal.h"

#include <QTemporaryDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

using namespace tolva;

namespace {

// One row as "v1|v2|..."; numbers without trailing zeros, null as empty.
QString rowText(const QVector<QVariant> &row)
{
    // Nulls become empty cells and doubles use 12 significant digits, so 0.01 stays 0.01 and
    // 1200.0 prints as 1200. Other values use toString, and the cells are joined by '|'.
    QStringList cells;
    for (const QVariant &v : row) {
        if (v.isNull())
            cells << QString();
        else if (v.typeId() == QMetaType::Double)
            cells << QString::number(v.toDouble(), 'g', 12);
        else
            cells << v.toString();
    }
    return cells.join(QLatin1Char('|'));
}

QStringList rowsText(const Rows &rows)
{
    QStringList out;
    for (const auto &r : rows.rows)
        out << rowText(r);
    return out;
}

} // namespace

class TestStore : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<Store> store_;

    // The two 6米 rows are identical on purpose. Per material, sum(a1*bl) is 100*6+100*6=1200 for
    // 钢管 and 40*1=40 for 扣件, and sum(b1*bl) is 50*3=150 for 钢管.
    void fill()
    {
        Store &s = *store_;
        s.exec("insert into sp1(namea,dj,numsb) values('钢管',0.01,0)");
        s.exec("insert into sp1(namea,dj,numsb) values('扣件',0.02,0)");
        s.exec("insert into sp2(khm,numa,jz,begina,enda) values('甲公司','H001','否','2003-12-01','2004-12-31')");
        s.exec("insert into sp2(khm,numa,jz,begina,enda) values('乙公司','H002','是','2004-01-01','2004-06-30')");
        // Two movements of the same material on the same day of the same contract.
        s.exec("insert into czbnow(khm,numa,datea,namea,gg,bl,a1,b1,a2,a8) "
               "values('甲公司','H001','2003-12-31','钢管','6米',6,100,0,600,0)");
        s.exec("insert into czbnow(khm,numa,datea,namea,gg,bl,a1,b1,a2,a8) "
               "values('甲公司','H001','2003-12-31','钢管','6米',6,100,0,600,0)");
        s.exec("insert into czbnow(khm,numa,datea,namea,gg,bl,a1,b1,a2,a8) "
               "values('甲公司','H001','2004-01-01','钢管','3米',3,0,50,-150,2)");
        s.exec("insert into czbnow(khm,numa,datea,namea,gg,bl,a1,b1,a2,a8) "
               "values('甲公司','H001','2004-01-02','扣件','直角',1,40,0,40,0)");
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(dir_.isValid());
        // Removing the file first makes the Store create it again, with only its starting rows.
        QFile::remove(dir_.filePath("tolva.db"));
        store_ = std::make_unique<Store>(dir_.path());
        fill();
    }
    void cleanup() { store_.reset(); }

    void newFolderGetsEveryTableAndStartingRows()
    {
        // The database file must exist right after the Store opens the folder.
        QVERIFY(QFileInfo::exists(dir_.filePath("tolva.db")));
        // Column lists of every table, in order.
        const QList<QPair<QString, QString>> tables = {
            {"sp1", "namea dj kc kc1 kc2 nowkc numsb"},
            {"sp5", "namea gg dw dw1 bl"},
            {"sp2", "khm numa jz begina enda a1 a2 bz"},
            {"sp3", "khm numa datea lx a1"},
            {"sp4", "khm numa datea lx a1"},
            {"czb", "khm numa datea namea dw dw1 a1 a2 a3 a4 a5 a6 a7 a8 a9 a10"},
            {"czbnow", "khm numa datea namea gg dw dw1 bl a1 b1 a2 a8"},
            {"czb1", "khm numa namea a1 a2 a3 a4"},
            {"czb2", "khm numa namea a1 a2 a3 a4"},
            {"czbtem", "khm numa datea namea a1 a2 a3 a4 a5 a6 a7 a8 a9 a10 dbegin dend dw dw1"},
            {"czbtem1", "khm numa datea namea a1 a2 a3 a4 a5 a6 a7 a8 a9 a10 dbegin dend dw dw1"},
            {"czbhz", "khm numa a0 a1 a2 a3 a4 a5 a6 a7 a8 a9 a10 a11 a12 a13 a14 a15 b1 b2 b3 b4 b5 b6 b7 b8 "
                      "b9 b10 b11 b12 b13 b14 b15 a20 a21 a22 a23 tem1 tem2 tem3 tem4"},
            {"czbhz1", "khm numa a1 a2 a3 a4 a5 a6 a7 a8 a9 tem1 tem2 tem3 tem4"},
            {"czbnow1", "khm numa datea namea gg dw dw1 bl a1 b1 a2 b2 a3 a4 a8"},
            {"sbpass", "namea passa popedoma"},
            {"dwm", "a1 a6 a2 a3 a4 a5 a8 a9 sp2 sp3 sp4 sp1 a7 namea indexa b1 b2"},
            {"srf", "srf b1 b6 b5 b3 b7 b8 b9 b10 a2 a4 zzrq zzly"},
            {"sbbackup", "filepath filename creadate creatime"},
            {"rzb", "sj yh bm cz numa yjl xjl"},
            {"rzbtem", "sj yh bm cz numa nr"},
        };
        // Column order counts: each table's names are joined in the order Store::columns gives
        // them.
        for (const auto &[table, expected] : tables) {
            QStringList names;
            for (const ColumnInfo &c : store_->columns(table))
                names << c.name;
            QCOMPARE(names.join(' '), expected);
        }
        // Declared capacities and types that the screens rely on.
        QCOMPARE(store_->column("sp1", "namea")->capacity, 10);
        QCOMPARE(store_->column("sp2", "bz")->capacity, 120);
        QCOMPARE(store_->column("czbnow", "dw1")->capacity, 6);
        QCOMPARE(store_->column("czbtem", "dw1")->capacity, 10);
        QCOMPARE(store_->column("sp2", "begina")->type, ColumnType::Date);
        QCOMPARE(store_->column("czbnow", "a2")->type, ColumnType::Number);
        QCOMPARE(store_->column("dwm", "indexa")->type, ColumnType::Integer);

        // A new ledger starts with two users, both with password 1.
        QCOMPARE(rowsText(store_->select("select namea,passa,popedoma from sbpass")),
                 QStringList({"管理员|1|管理", "录入员|1|录入"}));
        QCOMPARE(rowsText(store_->select("select srf,b1,b6,b5,b3,b7,b8,b9,b10 from srf")),
                 QStringList({"不使用自动开启输入法|0|0|1|21|0|20|20|20"}));
        // dwm starts with exactly one row, whose a1 is not empty.
        QCOMPARE(store_->scalar("select count(*) from dwm").toInt(), 1);
        QVERIFY(!store_->scalar("select a1 from dwm").toString().isEmpty());
    }

    void reopeningKeepsTheData()
    {
        // Files of earlier versions carry an index on czb that nothing reads any more.
        const bool file = !store_->isServer();
        // The index is made only on a file, and reopening must remove it.
        if (file)
            store_->exec("create index czb_numa on czb(numa)");
        store_.reset();
        store_ = std::make_unique<Store>(dir_.path());
        // The four movements from fill survive the reopen.
        QCOMPARE(store_->scalar("select count(*) from czbnow").toInt(), 4);
        QCOMPARE(store_->scalar("select count(*) from sbpass").toInt(), 2);
        if (file)
            QCOMPARE(store_->scalar("select count(*) from sqlite_master where name='czb_numa'").toInt(), 0);
    }

    void statementForms_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<Params>("params");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("select star, stored order") << "select namea,dj from sp1" << Params{}
                                                    << QStringList{"钢管|0.01", "扣件|0.02"};
        // The .db suffix is dropped and double-quoted text becomes a literal, so sbpass is queried
        // by name and password.
        QTest::newRow("file suffix and double quotes")
            << "select * from sbpass.db where namea=\"录入员\" and passa=\"1\"" << Params{}
            << QStringList{"录入员|1|录入"};
        QTest::newRow("suffix in capitals") << "select count(*) from SP2.DB" << Params{} << QStringList{"2"};
        QTest::newRow("single quotes") << "select khm from sp2 where numa='H002'" << Params{}
                                       << QStringList{"乙公司"};
        QTest::newRow("column names in capitals") << "select A1,B1 from czbnow where NUMA='H001' and A8>0"
                                                  << Params{} << QStringList{"0|50"};
        QTest::newRow("where 1=0") << "select * from srf where 1=0" << Params{} << QStringList{};
        QTest::newRow("order by two columns") << "select khm,numa from sp2 order by jz,numa" << Params{}
                                              << QStringList{"甲公司|H001", "乙公司|H002"};
        QTest::newRow("group by with sum alias")
            << "select namea,sum(a1*bl) as a1,sum(b1*bl) as b1 from czbnow group by namea order by namea"
            << Params{} << QStringList{"扣件|40|0", "钢管|1200|150"};
        QTest::newRow("min and count") << "select min(datea),count(*) from czbnow where numa='H001'" << Params{}
                                       << QStringList{"2003-12-31|4"};
        QTest::newRow("like with wildcards") << "select numa from sp2 where khm like \"%公司\" order by numa"
                                             << Params{} << QStringList{"H001", "H002"};
        // '01/01/2005' compares as a date. H002 has jz=是 and begins on 2004-01-01, so only H001
        // matches.
        QTest::newRow("comparisons <> and >=") << "select numa from sp2 where jz<>'是' or begina>='01/01/2005'"
                                               << Params{} << QStringList{"H001"};
        QTest::newRow("arithmetic in select") << "select a1*bl-b1*bl from czbnow where gg='3米'" << Params{}
                                              << QStringList{"-150"};
        QTest::newRow("text parameter") << "select count(*) from czbnow where namea=:g3"
                                        << Params{{"g3", QString("钢管")}} << QStringList{"3"};
        // bl=6 and a1>99 match just the two identical 6米 rows.
        QTest::newRow("number parameters") << "select count(*) from czbnow where bl=:g1 and a1>:g2"
                                           << Params{{"g1", 6.0}, {"g2", 99}} << QStringList{"2"};
        // Only the 2004-01-02 movement lies after 2004-01-01.
        QTest::newRow("date parameter") << "select gg from czbnow where datea>:g1"
                                        << Params{{"g1", QDate(2004, 1, 1)}} << QStringList{"直角"};
        // The bound text is compared as data, so its quotes change nothing and no contract
        // matches.
        QTest::newRow("quote inside a bound value") << "select count(*) from sp2 where khm=:g1"
                                                    << Params{{"g1", QString("a\" or \"\"=\"")}}
                                                    << QStringList{"0"};
    }

    void statementForms()
    {
        QFETCH(QString, sql);
        QFETCH(Params, params);
        QFETCH(QStringList, expected);
        QCOMPARE(rowsText(store_->select(sql, params)), expected);
    }

    void changingStatements()
    {
        // The 3米 row has a1=0 and is excluded. The two 钢管 rows of 2003-12-31 merge into a1=200,
        // a2=1200, and 扣件 gives 40, so two rows are inserted.
        Store &s = *store_;
        // insert ... select ... group by, as the movement rebuild writes it.
        QCOMPARE(s.exec("insert into czbnow1(namea,datea,dw,dw1,a1,b1,a2,a8,numa,khm) "
                        "select namea,datea,dw,dw1,sum(a1),sum(b1),sum(a2),sum(a8),numa,khm from czbnow "
                        "where numa='H001' and a1>0 group by namea,datea,dw,dw1,numa,khm"),
                 2);
        QCOMPARE(rowsText(s.select("select namea,datea,a1,a2 from czbnow1 order by datea")),
                 QStringList({"钢管|2003-12-31|200|1200", "扣件|2004-01-02|40|40"}));
        // update with arithmetic in set, and named parameters of three kinds.
        s.exec("update czbnow1 set a3=a1*2");
        // a3 is 200*2 + 40*2 = 480.
        QCOMPARE(s.scalar("select sum(a3) from czbnow1").toDouble(), 480.0);
        // The two 6米 钢管 rows have bl=6, so two rows change.
        QCOMPARE(s.exec("update czbnow set bl=:g1 where bl=:g2 and namea=:g3",
                        {{"g1", 2.0}, {"g2", 6.0}, {"g3", QString("钢管")}}),
                 2);
        // Only the 扣件 row of 2004-01-02 is later than 2004-01-01.
        QCOMPARE(s.exec("delete from czbnow where datea>:g1", {{"g1", QDate(2004, 1, 1)}}), 1);
        QCOMPARE(s.exec("delete from czbnow1"), 2);
        // The one change of structure the program makes.
        QVERIFY(!s.column("srf", "qhsoftnow"));
        // Mixed capitals are accepted, and char(100) becomes the column's capacity.
        s.exec("ALTER table srf add Column qhsoftnow char(100)");
        QVERIFY(s.column("srf", "qhsoftnow"));
        QCOMPARE(s.column("srf", "qhsoftnow")->capacity, 100);
        s.exec("update srf set qhsoftnow=:g1", {{"g1", QString("tolva")}});
        QCOMPARE(s.scalar("select qhsoftnow from srf").toString(), QString("tolva"));
    }

    void datesCompareAsDatesAcrossYears()
    {
        // 12/31/2003 is earlier than 01/01/2004 although its text sorts later.
        QCOMPARE(rowsText(store_->select("select distinct datea from czbnow where datea<'01/01/2004'")),
                 QStringList{"2003-12-31"});
        // The rows of 2004-01-01 and 2004-01-02 remain.
        QCOMPARE(store_->scalar("select count(*) from czbnow where datea>'12/31/2003'").toInt(), 2);
        // The bounds are inclusive: two rows of 2003-12-31 and one of 2004-01-01.
        QCOMPARE(store_->scalar("select count(*) from czbnow where datea>=:g1 and datea<=:g2",
                                {{"g1", QDate(2003, 12, 31)}, {"g2", QDate(2004, 1, 1)}})
                     .toInt(),
                 3);
        // One-digit month and day are padded, as 4/3/2004 becomes 2004-04-03, while 13/45/2004 is
        // no date and stays as it is.
        QCOMPARE(Store::translate("datea>'4/3/2004' and x='13/45/2004'"),
                 QString("datea>'2004-04-03' and x='13/45/2004'"));
    }

    void equalRowsAreKeptAndSummed()
    {
        // Identical rows are both kept, and their a2 of 600 each add up to 1200.
        QCOMPARE(store_->scalar("select count(*) from czbnow where datea='12/31/2003' and gg='6米'").toInt(), 2);
        QCOMPARE(store_->scalar("select sum(a2) from czbnow where datea='12/31/2003'").toDouble(), 1200.0);
    }

    void translateKeepsQuotesAsText()
    {
        // Inside the double-quoted text the apostrophe is doubled, and a single-quoted literal
        // holding a double quote is left as it is.
        QCOMPARE(Store::translate("select * from sp1.db where namea=\"O'Neil\" and x='a\"b'"),
                 QString("select * from sp1 where namea='O''Neil' and x='a\"b'"));
        // A dot-db inside a literal is data, not a table name.
        QCOMPARE(Store::translate("select 'sbpass.db'"), QString("select 'sbpass.db'"));
    }

    // What a select hands back, as the screens and computations read it: whole numbers as
    // qlonglong, reals as double, text, null as a null text, blobs as bytes; parameters by name
    // whatever their letter case, repeated ones bound once.
    void selectedValuesAndParameters()
    {
        // sp2 now has three rows; limit :L keeps one.
        store_->exec("insert into sp2(khm,numa) values('甲公司','H1')");
        // day binds both :Day and :day, and l binds :L, so parameter names are matched without
        // regard to case.
        const Rows rows = store_->select("select 7 as n, 2.5 as r, '甲' as t, null as z, x'00ff' as b, "
                                         ":Day as d, :day||'' as again from sp2 limit :L",
                                         {{"day", QDate(2004, 3, 1)}, {"l", 1}});
        QCOMPARE(rows.columns, (QStringList{"n", "r", "t", "z", "b", "d", "again"}));
        const QVector<QVariant> row = rows.rows.value(0);
        QCOMPARE(row.size(), 7);
        QCOMPARE(row[0].typeId(), QMetaType::LongLong);
        QCOMPARE(row[1].typeId(), QMetaType::Double);
        QCOMPARE(row[2], QVariant("甲"));
        // A null cell is null and reads as empty text.
        QVERIFY(row[3].isNull() && row[3].toString().isEmpty());
        QCOMPARE(row[4].toByteArray(), QByteArray("\x00\xff", 2));
        QCOMPARE(row[5].toString(), QString("2004-03-01"));
        QCOMPARE(row[6].toString(), QString("2004-03-01"));
        // A parameter left unbound is named in the message.
        try {
            store_->select("select * from sp2 where numa=:n and khm=:k", {{"n", "H1"}});
            QFAIL("no error");
        } catch (const StoreError &e) {
            QCOMPARE(e.message(), QString("参数 :k 没有赋值。"));
        }
        // Not run silently: a parameter of another form, a second statement, no statement.
        const QVariant contracts = store_->scalar("select count(*) from sp2");
        QVERIFY_THROWS_EXCEPTION(StoreError, store_->select("select * from sp2 where numa=?"));
        QVERIFY_THROWS_EXCEPTION(StoreError, store_->select("select 1; delete from sp2"));
        // A statement that is only a comment is refused too.
        QVERIFY_THROWS_EXCEPTION(StoreError, store_->select("-- nothing"));
        QCOMPARE(store_->scalar("select count(*) from sp2"), contracts);
    }

    // An empty value binds as null in a select as in a change: a null text, bytes, date or time.
    void emptyValuesBindAsNull_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("text") << QVariant(QString());
        QTest::newRow("bytes") << QVariant(QByteArray());
        QTest::newRow("date") << QVariant(QDate());
        QTest::newRow("date and time") << QVariant(QDateTime());
        QTest::newRow("nothing") << QVariant();
    }

    // sp3 is empty after fill, so the one row inserted here is the only one whose numa is null.
    void emptyValuesBindAsNull()
    {
        QFETCH(QVariant, value);
        store_->exec("insert into sp3(khm,numa) values('',:v)", {{"v", value}});
        // Each empty value binds as null, so ":v is null" gives 1.
        QCOMPARE(store_->select("select :v is null", {{"v", value}}).rows.value(0).value(0).toInt(), 1);
        QCOMPARE(store_->select("select count(*) from sp3 where numa is null").rows.value(0).value(0).toInt(), 1);
        // A null name finds no row whose name is empty.
        QCOMPARE(store_->select("select count(*) from sp3 where khm=:v", {{"v", value}}).rows.value(0).value(0).toInt(), 0);
    }

    // The clerk reads what became of his work in his words; the statement and the engine's own
    // words go to the log beside the ledger.
    void errorsTellTheClerkAndLogTheStatement_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("told");
        QTest::newRow("a read") << "select nosuchcolumn from sp1" << "没有完成";
        QTest::newRow("a change") << "update sp1 set nosuchcolumn = 1" << "没有完成|数据没有保存";
    }
    void errorsTellTheClerkAndLogTheStatement()
    {
        QFETCH(QString, statement);
        QFETCH(QString, told);
        QTemporaryDir logs;
        // The guard closes the journal even when a failed check returns from the test early.
        journal::open(logs.path());
        const auto closed = qScopeGuard([] { journal::close(); });
        try {
            store_->exec(statement);
            QFAIL("no error");
        } catch (const StoreError &e) {
            // The error keeps the statement exactly as given.
            QCOMPARE(e.statement(), statement);
            QVERIFY2(e.text().contains(QRegularExpression(told)), qPrintable(e.text()));
            // The clerk's text holds no Latin letters, so neither the statement nor the engine's
            // message reaches it.
            QVERIFY2(!e.text().contains(QRegularExpression("[A-Za-z]")), qPrintable(e.text()));
        }
        QFile log(journal::file());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(log.readAll());
        // The journal holds the statement, the engine's words naming nosuchcolumn, and the clerk's
        // text.
        QVERIFY2(logged.contains(statement) && logged.contains("nosuchcolumn") && logged.contains(QRegularExpression(told)),
                 qPrintable(logged));
        // An unclosed double quote and an unbound parameter both fail with StoreError.
        QVERIFY_THROWS_EXCEPTION(StoreError, store_->exec("select * from sp1 where namea=\"open"));
        QVERIFY_THROWS_EXCEPTION(StoreError, store_->exec("delete from sp1 where namea=:g1"));
    }

    void failingChangeOfSeveralTablesLeavesThemUnchanged()
    {
        const auto before = rowsText(store_->select("select * from czbnow"));
        const auto sp2Before = rowsText(store_->select("select * from sp2"));
        try {
            // The third update fails, so the first two must be undone with it.
            store_->transaction([&] {
                store_->exec("update sp2 set khm='丙公司' where numa='H001'");
                store_->exec("update czbnow set khm='丙公司' where numa='H001'");
                store_->exec("update czb1 set nosuch='x'");
            });
            QFAIL("no error");
        } catch (const StoreError &) {
        }
        // No transaction is left open after the failure.
        QVERIFY(!store_->inTransaction());
        QCOMPARE(rowsText(store_->select("select * from sp2")), sp2Before);
        QCOMPARE(rowsText(store_->select("select * from czbnow")), before);

        // A failing inner step that is caught leaves the outer step's work in place.
        store_->transaction([&] {
            store_->exec("update sp2 set bz='外层' where numa='H001'");
            try {
                store_->transaction([&] {
                    store_->exec("update sp2 set bz='内层' where numa='H002'");
                    store_->exec("update nosuch set a=1");
                });
            } catch (const StoreError &) {
            }
        });
        QCOMPARE(rowsText(store_->select("select bz from sp2")), QStringList({"外层", ""}));
    }

    void capacityInGbkBytes()
    {
        // Each Han character takes 2 bytes and each ASCII letter 1: 2*2 + 2 = 6.
        QCOMPARE(Store::gbkLength("钢管ab"), 6);
        // Five characters take 10 bytes, exactly sp1.namea's capacity.
        store_->checkCapacity("sp1", "namea", QString("五个汉字呀")); // 10 bytes fit
        store_->checkCapacity("sp1", "namea", QString("abcdefghij"));
        try {
            // Six characters take 12 bytes, so the message holds both 10 and 12.
            store_->checkCapacity("sp1", "namea", QString("六个汉字的名"));
            QFAIL("no refusal");
        } catch (const StoreError &e) {
            QVERIFY(e.message().contains("10"));
            QVERIFY(e.message().contains("12"));
        }
        // dj is not a text column, so no capacity is checked and nothing is thrown.
        store_->checkCapacity("sp1", "dj", QString("not a text column"));
    }

    void tooLongTextIsQuotedAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("quoted");
        // The %1 markers in the typed text must appear as typed, not be filled in.
        QTest::newRow("placeholders in the text") << "甲%1乙%2丙%3" << "“甲%1乙%2丙%3”";
        // A 5000-character entry is quoted as its first 20 characters and an ellipsis, so the
        // message stays under 100 characters.
        QTest::newRow("long text is cut") << QString(5000, 'a') << "“" + QString(20, 'a') + "…”";
    }

    void tooLongTextIsQuotedAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, quoted);
        try {
            store_->checkCapacity("sp1", "namea", typed);
            QFAIL("no refusal");
        } catch (const StoreError &e) {
            QVERIFY2(e.message().startsWith(quoted + "太长：sp1.namea 最多 10 个字节"), qPrintable(e.message()));
            QVERIFY2(e.message().endsWith(QString("输入的内容占 %1 个字节。").arg(Store::gbkLength(typed))),
                     qPrintable(e.message()));
            QVERIFY(e.message().size() < 100);
        }
    }

    // Even when rolling back the inner step fails, the exception the caller sees is the original
    // one, not a StoreError.
    void failedRollbackOfAnInnerStepKeepsTheOriginalError()
    {
        try {
            store_->transaction([&] {
                store_->exec("update sp2 set bz='外层'");
                store_->transaction([&] {
                    // The engine drops the whole transaction on some failures; the savepoint is gone.
                    store_->exec("rollback");
                    throw std::runtime_error("the original failure");
                });
            });
            QFAIL("no error");
        } catch (const StoreError &e) {
            QFAIL(qPrintable("replaced by: " + e.text()));
        } catch (const std::runtime_error &e) {
            QCOMPARE(QString(e.what()), QString("the original failure"));
        }
        // The outer update went with the rollback, and no transaction remains open.
        QVERIFY(!store_->inTransaction());
        QCOMPARE(store_->scalar("select count(*) from sp2 where bz='外层'").toInt(), 0);
        // A new transaction works afterwards and updates both contracts.
        store_->transaction([&] { store_->exec("update sp2 set bz='之后'"); });
        QCOMPARE(store_->scalar("select count(*) from sp2 where bz='之后'").toInt(), 2);
    }

    void emptyAndCompact()
    {
        store_->emptyTable("czbnow");
        QCOMPARE(store_->scalar("select count(*) from czbnow").toInt(), 0);
        // Emptying an unknown table is refused.
        QVERIFY_THROWS_EXCEPTION(StoreError, store_->emptyTable("nosuch"));
        store_->compact();
        QCOMPARE(store_->scalar("select count(*) from sp2").toInt(), 2);
        store_->begin();
        // Compacting inside an open transaction is refused; the rollback then ends the
        // transaction.
        QVERIFY_THROWS_EXCEPTION(StoreError, store_->compact());
        store_->rollback();
    }

    void compactRefusedWhileAnotherProgramHoldsTheFile()
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other");
        other.setDatabaseName(dir_.filePath("tolva.db"));
        QVERIFY(other.open());
        QSqlQuery q(other);
        // The other connection's exclusive lock keeps the store from compacting.
        QVERIFY(q.exec("begin exclusive"));
        QVERIFY_THROWS_EXCEPTION(StoreError, store_->compact());
        QVERIFY(q.exec("rollback"));
        // The query, the connection and the handle are all released before removeDatabase, so no
        // use of "other" is left.
        q = QSqlQuery();
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase("other");
        // With the lock gone, compacting succeeds.
        store_->compact();
    }
};

QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
