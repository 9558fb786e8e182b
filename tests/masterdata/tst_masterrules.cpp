// The rules of contracts, materials and payments against a real store, without windows.
#include "fixture.h"
#include "masterdata/contractrules.h"
#include "masterdata/materialrules.h"
#include "masterdata/paymentrules.h"
#include "masterdata/sizerules.h"
#include "store/dataset.h"

#include <QtTest>

using namespace tolva;

namespace {

// 甲公司 holds two contracts: H1 (open, with a movement, a deposit, rent received and a repair
// line) and H2 (settled, with a deposit of 1,000).
void fill(Store &store)
{
    // H2 is the contract whose rows must never move. The deposit of 1000 under it and its `czb2`
    // row, both under 甲公司, show whether a change made to H1 spilled onto the customer's other
    // contract.
    store.exec("insert into sp2(khm,numa,jz,begina,enda) values('甲公司','H1','否','2004-01-01','2004-12-31'),"
               "('甲公司','H2','是','2004-01-01','2004-12-31')");
    // H1's single movement, dated 2004-03-01. The rename tests expect it to follow a customer,
    // material or specification change, and `holdings` counts it as H1's movement.
    store.exec("insert into czbnow(khm,numa,datea,namea,gg,a1) values('甲公司','H1','2004-03-01','钢管','6米',10)");
    store.exec("insert into sp3(khm,numa,datea,lx,a1) values('甲公司','H1','2004-03-01','银行',500),"
               "('甲公司','H2','2004-03-01','银行',1000)");
    store.exec("insert into sp4(khm,numa,datea,lx,a1) values('甲公司','H1','2004-04-01','现金',80)");
    store.exec("insert into czb1(khm,numa) values('甲公司','H1')");
    store.exec("insert into czb2(khm,numa) values('甲公司','H2')");
}

// The contract `numa` as the current row of a live result set, in edit state.
void editContract(Dataset &contracts, const QString &numa)
{
    // The result set has only the H1 row, so `edit()` puts exactly that row in edit state, which
    // is what `contracts::save` is given when the change is not a new contract.
    contracts.open("select * from sp2 where numa=:g1", {{"g1", numa}});
    contracts.edit();
}

// The number and the customer are both matched, so a deposit left under the old customer after a
// rename no longer counts. With no match, `coalesce` gives 0 and the text is "0", never empty.
QString deposits(Store &store, const QString &numa)
{
    // What a statement adds up: the deposits under the contract's number and its customer's name.
    return store.scalar("select coalesce(sum(a1),0) from sp3 where numa=:g1 and khm=(select khm from sp2 where numa=:g1)",
                        {{"g1", numa}})
        .toString();
}

} // namespace

class TestMasterRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void renamingOneContractLeavesTheOthersMoney()
    {
        Fixture f;
        fill(*f.store);
        Dataset contracts(*f.store);
        editContract(contracts, "H1");
        // The fields are read here as a new-row flag, the old customer and number, the new
        // customer and number, then the start and end dates. The new name carries spaces on both
        // sides, which the checks below expect to be gone.
        const contracts::Change change{false, "甲公司", "H1", " 甲公司（新） ", "H1", QDate(2004, 1, 1), QDate(2004, 12, 31)};
        QVERIFY(contracts::save(*f.store, contracts, change).ok());
        // A count of 1 means only H1's deposit took the new name. H2's deposit of 1000 stayed
        // under 甲公司, as do the `czb2` row checked below and the sum for H2.
        QCOMPARE(f.store->scalar("select count(*) from sp3 where khm='甲公司（新）'").toInt(), 1);
        QCOMPARE(f.store->scalar("select khm from czbnow").toString(), QString("甲公司（新）"));
        QCOMPARE(deposits(*f.store, "H1"), QString("500"));
        QCOMPARE(deposits(*f.store, "H2"), QString("1000"));
        QCOMPARE(f.store->scalar("select khm from czb2").toString(), QString("甲公司"));
    }

    void contractNumbersAreStoredTrimmed()
    {
        Fixture f;
        fill(*f.store);
        Dataset contracts(*f.store);
        contracts.open("select * from sp2");
        contracts.append();
        // The new number "H1 " differs from the stored H1 only by a trailing space, so the refusal
        // shows that the number is trimmed before the duplicate check.
        const Outcome twin = contracts::save(*f.store, contracts, {true, "", "", "乙公司", "H1 ", QDate(2005, 1, 1), QDate(2005, 6, 30)});
        QVERIFY(!twin.ok());
        // The appended row is kept rather than discarded, so the second `save` below works on the
        // same pending row without another `append()`.
        QVERIFY(!twin.discardsPending());
        QCOMPARE(twin.field(), QString("numa"));
        QCOMPARE(twin.message(), QString("有重复的数据存在，无法保存！\n合同号[H1]已经用于客户[甲公司]，请换一个合同号。"));
        // The refused row is still pending and saves once its number is mended.
        QVERIFY(contracts::save(*f.store, contracts, {true, "", "", "乙公司", " H3 ", QDate(2005, 1, 1), QDate(2005, 6, 30)}).ok());
        // The row is found by the exact text 'H3', so " H3 " was stored without its spaces.
        QCOMPARE(f.store->scalar("select count(*) from sp2 where numa='H3'").toInt(), 1);
    }

    void deletingAContractTakesItsRows()
    {
        Fixture f;
        fill(*f.store);
        // Each count in the description comes from `fill`: one row in each of `czbnow`, `sp3`,
        // `sp4` and `czb1` for H1.
        QCOMPARE(contracts::holdings(*f.store, "H1").describe(), QString("发生数据1笔、押金1笔、已交租金1笔、维修费1笔"));
        // `mayRemove` is given the settled flag as stored in `sp2.jz`, and '否' is refused.
        // `remove` below is called directly, so the deletion itself is tested apart from that
        // check.
        QCOMPARE(contracts::mayRemove("否").message(), QString("该客户还未结帐,无法删除!"));

        Dataset contracts(*f.store);
        contracts.open("select * from sp2 where numa='H1'");
        contracts::remove(*f.store, contracts);
        // Each table keyed by `numa` is checked for leftover H1 rows, with `sp2` itself last,
        // while the check below shows H2's deposit untouched.
        for (const char *table : {"czbnow", "sp3", "sp4", "czb1", "czb2", "sp2"})
            QCOMPARE(f.store->scalar(QString("select count(*) from %1 where numa='H1'").arg(table)).toInt(), 0);
        QCOMPARE(deposits(*f.store, "H2"), QString("1000"));

        // A new contract under the old number starts with nothing.
        contracts.open("select * from sp2");
        contracts.append();
        QVERIFY(contracts::save(*f.store, contracts, {true, "", "", "丙公司", "H1", QDate(2005, 1, 1), QDate(2005, 6, 30)}).ok());
        // The new H1 belongs to 丙公司 and inherits none of the deleted contract's rows.
        QVERIFY(!contracts::holdings(*f.store, "H1").any());
    }

    void materialRenameKeepsOneTrimmedName()
    {
        Fixture f;
        f.store->exec("insert into sp1(namea,dj) values('钢管',0.01)");
        f.store->exec("insert into sp5(namea,gg,bl) values('钢管','6米',6)");
        f.store->exec("insert into czbnow(khm,numa,datea,namea,gg,a1) values('甲公司','H1','2004-03-01','钢管','6米',10)");
        Dataset materials(*f.store);
        materials.open("select * from sp1");
        materials.edit();
        // The name is saved with its spaces trimmed, and it replaces 钢管 in the material list, its
        // specifications in `sp5` and the movement in `czbnow`, so one name stays in use
        // everywhere.
        QVERIFY(materials::save(*f.store, materials, {false, " 钢管A ", 2}).ok());
        for (const char *table : {"sp1", "sp5", "czbnow"})
            QCOMPARE(f.store->scalar(QString("select namea from %1").arg(table)).toString(), QString("钢管A"));
        // Once a movement uses the renamed material, `mayRemove` refuses to remove it.
        QCOMPARE(materials::mayRemove(*f.store, "钢管A").message(), QString("数据库中有数据存在，无法删除！"));
    }

    // A rename that would change a row of the closed period is refused with the closing date named,
    // and nothing changes; the same rename goes through once the date is moved back.
    void renamesStopAtTheClosedPeriod_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("says");
        // A customer change and a number change are both named by the contract H1, because both
        // would rewrite H1's rows dated 2004-03-01, which fall before the closing date.
        QTest::newRow("contract number") << "numa" << "合同号[H1]在结账日期2004-03-31以前";
        QTest::newRow("customer") << "khm" << "合同号[H1]在结账日期2004-03-31以前";
        QTest::newRow("material") << "material" << "材料[钢管]在结账日期2004-03-31以前";
        QTest::newRow("specification ratio") << "bl" << "规格[钢管 6米]在结账日期2004-03-31以前";
        QTest::newRow("specification text") << "gg" << "规格[钢管 6米]在结账日期2004-03-31以前";
    }
    void renamesStopAtTheClosedPeriod()
    {
        QFETCH(QString, what);
        QFETCH(QString, says);
        Fixture f;
        Store &s = *f.store;
        fill(s);
        s.exec("insert into sp1(namea,dj) values('钢管',0.01)");
        s.exec("insert into sp5(namea,gg,dw,dw1,bl) values('钢管','6米','根','米',6)");
        // The movement is given the same ratio and units as the `sp5` specification, so a change
        // to that specification would reach it. `a2` is set to 60, which is `a1` 10 times `bl` 6.
        s.exec("update czbnow set bl=6, b1=0, a2=60, dw='根', dw1='米'");
        // Every row of the six tables a rename can touch is flattened to text in `rowid` order, so
        // a change to any value, row count or row order makes the two lists differ.
        const auto ledger = [&] {
            QStringList rows;
            for (const char *t : {"sp2", "sp1", "sp5", "czbnow", "sp3", "sp4"})
                for (const auto &row : s.select(QString("select * from %1 order by rowid").arg(t)).rows) {
                    QStringList texts;
                    for (const QVariant &v : row)
                        texts << v.toString();
                    rows << texts.join('|');
                }
            return rows;
        };
        // A fresh `Dataset` is opened on each call, so the second attempt reads the rows as they
        // are after the refusal. Each branch changes one thing: customer to 乙公司, number to H9,
        // material to 钢材, or the specification's ratio or text. The old specification values go to
        // `sizes::save` next to the edited row.
        const auto tryIt = [&]() -> Outcome {
            Dataset rows(s);
            if (what == "numa" || what == "khm") {
                editContract(rows, "H1");
                return contracts::save(s, rows, {false, "甲公司", "H1", what == "khm" ? "乙公司" : "甲公司",
                                                 what == "numa" ? "H9" : "H1", QDate(2004, 1, 1), QDate(2004, 12, 31)});
            }
            if (what == "material") {
                rows.open("select * from sp1");
                rows.edit();
                return materials::save(s, rows, {false, "钢材", 2});
            }
            rows.open("select * from sp5");
            rows.edit();
            if (what == "bl")
                rows.setValue("bl", 3);
            else
                rows.setValue("gg", "3米");
            return sizes::save(s, rows, "钢管", {"6米", "根", "米", 6}, false);
        };
        // `srf.zzrq` holds the closing date. 2004-03-31 covers the 2004-03-01 movement and
        // deposits, and 2004-02-29 lies before every dated row in the store, so the same attempt
        // then goes through.
        s.exec("update srf set zzrq='2004-03-31'");
        const QStringList before = ledger();
        const Outcome refused = tryIt();
        QVERIFY(!refused.ok());
        QVERIFY2(refused.message().contains(says), qPrintable(refused.message()));
        QCOMPARE(ledger(), before);
        s.exec("update srf set zzrq='2004-02-29'");
        QVERIFY(tryIt().ok());
        // The ledger differs from its first snapshot, so the accepted rename really wrote rows and
        // was not just left unrefused.
        QVERIFY(ledger() != before);
    }

    // Amounts are kept in cents, so what the list shows is what the totals add.
    void paymentsAreRoundedToCents_data()
    {
        QTest::addColumn<double>("typed");
        // A null `stored` marks an amount that must be refused. Otherwise it is the value expected
        // in `sp3.a1` after rounding.
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("half a cent up") << 0.005 << QVariant(0.01);
        // Half a cent rounds away from zero on both sides: 0.005 gives 0.01 and -0.005 gives
        // -0.01.
        QTest::newRow("half a cent down") << -0.005 << QVariant(-0.01);
        QTest::newRow("decimal tie") << 1234.565 << QVariant(1234.57);
        // 0.004 rounds to 0.00, which counts as no amount at all.
        QTest::newRow("less than half a cent is nothing") << 0.004 << QVariant();
    }
    void paymentsAreRoundedToCents()
    {
        QFETCH(double, typed);
        QFETCH(QVariant, stored);
        Fixture f;
        Dataset payments(*f.store);
        payments.open("select * from sp3");
        payments.append();
        payments.setValue("numa", "H1");
        payments.setValue("a1", typed);
        const Outcome outcome = payments::save(payments);
        // A refused amount leaves the row in edit state so it can be corrected, and nothing
        // reaches `sp3`.
        if (stored.isNull()) {
            QCOMPARE(outcome.message(), QString("没有输入金额，无法保存！"));
            QVERIFY(payments.isEditing());
            QCOMPARE(f.store->scalar("select count(*) from sp3").toInt(), 0);
        } else {
            QVERIFY(outcome.ok());
            QCOMPARE(f.store->scalar("select a1 from sp3").toDouble(), stored.toDouble());
        }
    }
};

QTEST_MAIN(TestMasterRules)
#include "tst_masterrules.moc"
