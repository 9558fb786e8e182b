/*
 * Plants one bad value in a filled ledger, written the way another program might write it, and
 * checks that each of five modes refuses it with the same words. The five modes are one contract's
 * statement, the distribution summary, the rent summary, the stock view and the command-line
 * statement-all run. refusalOf turns each outcome into one string: a refusal from prepare, a
 * thrown Error's text, the command's error stream, or empty when the mode computed. A second test
 * checks that the settings' method reads alike in statementSettings and chosenMethod, and that the
 * statement and the rent summary give the contract the same rent. Each row builds a fresh Fixture
 * and fills it before any mode runs.
 */
#include "screens.h"

#include "settlement/settlement.h"
#include "settlement/statementcli.h"
#include "settlement/statementrules.h"
#include "summaries/contractlist.h"
#include "summaries/distribution.h"
#include "summaries/rentsummary.h"
#include "summaries/stock.h"

#include <QTextStream>
#include <QtTest>

using namespace tolva;
using namespace tolva::settlement;

namespace {

// HT00001 of 甲公司: 100 pieces of 钢管 6米 (ratio 6, price 0.1) sent on 1 June 2024 (rowid 1), 40
// returned on 11 June (rowid 2), a deposit of 500: by method 0 over June its rent is 1284.00.
// HT00002 of 乙公司 hired 扣件.
void fill(Store &s)
{
    // 钢管 is the material that most bad-value rows alter; 扣件 keeps HT00002 independent of it.
    s.exec("insert into sp1(namea,dj,kc,numsb) values('钢管',0.1,1000,2),('扣件',0.01,500,0)");
    s.exec("insert into sp2(khm,numa,jz,begina,enda) values('甲公司','HT00001','否','2024-06-01','2024-06-30'),"
           "('乙公司','HT00002','否','2024-06-01','2024-06-30')");
    // a2 must equal bl × (a1 − b1), as the refusals below word it: 6 × (100 − 0) = 600 for rowid 1
    // and 6 × (0 − 40) = −240 for rowid 2.
    s.exec("insert into czbnow(khm,numa,datea,namea,gg,dw,dw1,bl,a1,b1,a2,a8) values"
           "('甲公司','HT00001','2024-06-01','钢管','6米','根','米',6,100,0,600,0),"
           "('甲公司','HT00001','2024-06-11','钢管','6米','根','米',6,0,40,-240,0),"
           "('乙公司','HT00002','2024-06-05','扣件','直角','个','个',1,20,0,20,0)");
    // The only deposit row, so the invalid-date row later in the data can update sp3 without a
    // where clause.
    s.exec("insert into sp3(khm,numa,datea,lx,a1) values('甲公司','HT00001','2024-06-01','银行',500)");
}

// Runs one mode over the ledger: the refusal it gave, or empty when it computed.
QString refusalOf(Fixture &f, const QString &mode)
{
    Store &s = *f.store;
    const QDate end(2024, 6, 30);
    try {
        // A refusal found by prepare is returned as its message; compute can still throw an Error,
        // which the catch turns into text.
        if (mode == "statement") {
            const Request r{"HT00001", "甲公司", QDate(2024, 6, 1), end, DateMode::ContractDates};
            const Preparation p = prepare(s, r);
            if (!p.ok())
                return settlement::message(p.refusal);
            // The result is ignored: only whether the mode refuses matters here.
            compute(s, r, {chosenMethod(s), QString()});
        } else if (mode == "distribution") {
            summaries::runDistribution(s, summaries::unsettledContracts(s), end, chosenMethod(s));
        } else if (mode == "rent") {
            summaries::runRentSummary(s, summaries::unsettledContracts(s), end, chosenMethod(s));
        } else if (mode == "stock") {
            // Opening the stock view is enough to make it read and check the ledger.
            Dataset rows(s);
            stock::open(s, rows);
        } else if (mode == "--statement-all") {
            QString out, err;
            QTextStream o(&out), e(&err);
            // The command writes one PDF per contract into the "all" folder; a nonzero return code
            // means it refused, and its error stream becomes the compared text.
            const int rc = statementCommand({"tolva", "--statement-all", "--pdf-folder", f.dir.filePath("all")},
                                            f.dir.path(), QDate(2024, 7, 1), o, e);
            return rc == 0 ? QString() : err;
        }
    } catch (const Error &e) {
        // Only Error is caught, so any other exception escapes and fails the test.
        return e.text();
    }
    return QString();
}

// Only the last mode writes files, and everyModeRefusesAlike checks those files after the loop.
const QStringList Modes{"statement", "distribution", "rent", "stock", "--statement-all"};

} // namespace

// A value another program wrote that no computation can stand on: every mode refuses it in the
// same words, naming where it is; none computes around it.
class TestLedgerCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyModeRefusesAlike_data()
    {
        QTest::addColumn<QStringList>("write"); // as the ledger's owner, another program's way
        QTest::addColumn<QString>("says");
        QTest::addColumn<bool>("onlyThisContract"); // --statement-all still writes HT00002
        // On a server, a trigger on sp1 would reject the extra materials, so it is disabled first;
        // elsewhere "select 1" stands in its place so the list still runs two statements.
        const bool server = TestLedger::onServer();
        const QString disable = server ? "alter table sp1 disable trigger tolva_materials_limit" : "select 1";
        // fill already has 2 materials, and these 14 bring the count to 16, one more than the 15
        // that are allowed.
        QTest::newRow("a sixteenth material")
            << QStringList{disable, "insert into sp1(namea,dj) values('材料3',1),('材料4',1),('材料5',1),('材料6',1),"
                                    "('材料7',1),('材料8',1),('材料9',1),('材料10',1),('材料11',1),('材料12',1),"
                                    "('材料13',1),('材料14',1),('材料15',1),('材料16',1)"}
            << "材料表（sp1）有 16 种材料，最多只能有 15 种，汇总表列不下第 16 种“材料16”。" << false;
        // Dropping the unique index lets a second HT00001 in; HT00002 stays untouched, so its
        // statement is still expected.
        QTest::newRow("a contract number twice")
            << QStringList{"drop index sp2_numa_unique",
                           "insert into sp2(khm,numa,jz,begina,enda) values('甲公司','HT00001','否','2024-06-01','2024-06-30')"}
            << "合同表（sp2）中合同号“HT00001”有 2 条，不知用哪一条。" << true;
        QTest::newRow("a price left empty") << QStringList{"update sp1 set dj=null where namea='钢管'"}
                                            << "材料钢管：没有单价（单价为空）。" << false;
        // The expected words stop before the sentence's end, which works because the check uses
        // contains rather than equality.
        QTest::newRow("a price out of range") << QStringList{"update sp1 set dj=1e308 where namea='钢管'"}
                                              << "材料钢管：单价“1e+308”超出了数值的范围" << false;
        QTest::newRow("a negative price") << QStringList{"update sp1 set dj=-0.1 where namea='钢管'"}
                                          << "材料钢管：单价“-0.1”是负数。" << false;
        QTest::newRow("a material twice")
            << QStringList{"drop index sp1_namea_unique", "insert into sp1(namea,dj) values('钢管',0.2)"}
            << "材料表（sp1）中材料“钢管”有 2 条，不知用哪一条的单价。" << false;
        // An empty a1 appears as 空 in the message, so the sum check reports it instead of
        // computing with zero.
        QTest::newRow("a quantity left empty") << QStringList{"update czbnow set a1=null where rowid=1"}
                                               << "合同HT00001 2024-06-01 钢管 6米：换算数量“600”不等于换算比率 6 ×（发出数量 空 − 回收数量 0）。"
                                               << true;
        QTest::newRow("a converted quantity that does not add up")
            << QStringList{"update czbnow set a2=601 where rowid=1"}
            << "合同HT00001 2024-06-01 钢管 6米：换算数量“601”不等于换算比率 6 ×（发出数量 100 − 回收数量 0）。" << true;
        QTest::newRow("a material not in the materials table") << QStringList{"update czbnow set namea='模板' where numa='HT00001'"}
                                                               << "合同HT00001的租赁明细中的材料“模板”不在材料表中，没有单价。" << true;
        QTest::newRow("a settled flag that is neither") << QStringList{"update sp2 set jz='未' where numa='HT00001'"}
                                                        << "合同HT00001：是否结帐“未”只能是“是”或“否”。" << true;
        QTest::newRow("a billion suspended days") << QStringList{"update czbnow set a8=1e9 where rowid=1"}
                                                  << "合同HT00001 2024-06-01 钢管 6米：报停天数“1000000000”不在 0 到 36600 之间。"
                                                  << true;
        // The rows after this need a column to hold text or an impossible date, which a typed
        // server column would reject on write.
        if (server)
            return; // a server's columns hold only values of their type
        // Blanks read as an empty quantity; the expected words leave out the contract prefix and
        // still match by contains.
        QTest::newRow("a quantity emptied to blanks") << QStringList{"update czbnow set a1='  ' where rowid=1"}
                                                      << "换算数量“600”不等于换算比率 6 ×（发出数量 空 − 回收数量 0）。" << true;
        // 9e999 overflows to infinity when stored, and the message prints it as “inf”.
        QTest::newRow("an infinite price") << QStringList{"update sp1 set dj=9e999 where namea='钢管'"}
                                           << "材料钢管：单价“inf”超出了数值的范围" << false;
        QTest::newRow("a deposit's date that is no date") << QStringList{"update sp3 set datea='2024-02-30'"}
                                                          << "合同HT00001 押金 500：日期“2024-02-30”不是有效的日期。" << true;
        QTest::newRow("a contract's date that is no date")
            << QStringList{"update sp2 set begina='2024-02-30' where numa='HT00001'"}
            << "合同HT00001：租赁开始日期“2024-02-30”不是有效的日期。" << true;
        QTest::newRow("text in a setting") << QStringList{"update srf set b8='abc'"}
                                           << "设置表（srf）：结算单打印表格高度（b8）“abc”不是有效的数值。" << false;
    }
    void everyModeRefusesAlike()
    {
        QFETCH(QStringList, write);
        QFETCH(QString, says);
        QFETCH(bool, onlyThisContract);
        Fixture f;
        fill(*f.store);
        f.logIn("录入员");
        for (const QString &statement : write)
            f.store->exec(statement);
        for (const QString &mode : Modes) {
            const QString refusal = refusalOf(f, mode);
            // Each mode may add context around the shared words; on failure the message names the
            // mode and shows either "computed" or its own refusal.
            QVERIFY2(refusal.contains(says), qPrintable(mode + ": " + (refusal.isEmpty() ? "computed" : refusal)));
        }
        // The contracts whose values are right get their statements all the same.
        QCOMPARE(QFileInfo::exists(f.dir.filePath("all/HT00002_乙公司.pdf")), onlyThisContract);
        // The contract holding the bad value never gets a statement in any row.
        QVERIFY(!QFileInfo::exists(f.dir.filePath("all/HT00001_甲公司.pdf")));
    }

    // The method of the settings reads one way in every statement and summary: 0, 1 or 2, any
    // other value 0, as the main menu puts it back.
    void theMethodReadsOneWay_data()
    {
        QTest::addColumn<double>("b1");
        QTest::addColumn<int>("method");
        QTest::newRow("0") << 0.0 << 0;
        QTest::newRow("1") << 1.0 << 1;
        QTest::newRow("2") << 2.0 << 2;
        // Any value other than exactly 0, 1 or 2, including negatives and fractions such as 1.5,
        // reads as method 0.
        QTest::newRow("3") << 3.0 << 0;
        QTest::newRow("9") << 9.0 << 0;
        QTest::newRow("-1") << -1.0 << 0;
        QTest::newRow("1.5") << 1.5 << 0;
    }
    void theMethodReadsOneWay()
    {
        QFETCH(double, b1);
        QFETCH(int, method);
        Fixture f;
        fill(*f.store);
        // b1 is bound as a double, so fractional and negative values reach the settings table
        // unchanged.
        f.store->exec("update srf set b1=:b1", {{"b1", b1}});
        QCOMPARE(int(statementSettings(*f.store).method), method);
        QCOMPARE(int(chosenMethod(*f.store)), method);
        // The statement's rent and the rent summary's agree.
        QCOMPARE(refusalOf(f, "statement"), QString());
        // Read from the statement's result table straight after compute, then compared exactly
        // with the rent summary's a1 for HT00001.
        const double statement = totalRent(*f.store, Result::Czbtem);
        QCOMPARE(refusalOf(f, "rent"), QString());
        QCOMPARE(f.store->scalar("select a1 from czbhz1 where numa='HT00001'").toDouble(), statement);
    }
};

QTEST_MAIN(TestLedgerCheck)
#include "tst_ledgercheck.moc"
