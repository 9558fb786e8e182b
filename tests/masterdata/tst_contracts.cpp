/*
 * Drives the contract, deposit and rent-received entry screens (Tsp2, Tsp3, Tsp4) through their
 * widgets, then checks what each screen shows and what lands in the store. Each test builds a
 * fresh Fixture, seeds it with fill and opens a screen with Open<>. It then clicks buttons by
 * object name, sets field texts and dates, and reads back the messages recorded by f.ui and the
 * rows queried from f.store. The add and edit buttons work in two clicks: the first starts a
 * pending row and shows the save caption, the second tries to save, so a refused save leaves the
 * save caption showing. Confirmations are answered from f.ui.answers in the order the answers were
 * queued.
 */
#include "screens.h"
#include "masterdata/contracts.h"
#include "masterdata/payments.h"
#include "printing/preview.h"
#include "printing/printaction.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace tolva;

namespace {

// Two contracts of 甲公司 (H1 with movements in March 2004, H2 settled), one of 乙公司 (A12, settled).
void fill(Fixture &f)
{
    // Three contracts in this order: H1 is unsettled (jz '否'), while H2 and A12 are settled, so
    // A12 is the last row the screen lands on and H1 the first.
    f.store->exec("insert into sp2(khm,numa,jz,begina,enda,a1,a2) values"
                  "('甲公司','H1','否','2004-01-01','2004-12-31','其它',0),"
                  "('甲公司','H2','是','2004-01-01','2004-12-31','其它',0),"
                  "('乙公司','A12','是','2004-01-01','2004-06-30','其它',0)");
    // H1's movements fall on 2004-03-01 and 2004-03-20; periodMustHoldTheMovements uses these two
    // dates as the bounds an edited period may not cross.
    f.store->exec("insert into czbnow(khm,numa,datea,namea,a1) values('甲公司','H1','2004-03-01','钢管',10),"
                  "('甲公司','H1','2004-03-20','钢管',5),('乙公司','A12','2004-02-01','钢管',1)");
    // One deposit each for H1 and A12; the deposit screen lists H1's, and the payment print test
    // adds to H1's 500.
    f.store->exec("insert into sp3(khm,numa,datea,lx,a1) values('甲公司','H1','2004-03-01','银行',500),"
                  "('乙公司','A12','2004-02-01','现金',100)");
    // H2 holds only this sp4 row and the czb2 row below, which deletionRules expects to be deleted
    // together with H2.
    f.store->exec("insert into sp4(khm,numa,datea,lx,a1) values('甲公司','H2','2004-03-05','现金',80)");
    // H1's czb1 row is the one that contractNumberChanges and
    // customerRenameReachesOnlyThisContractsRows expect to follow the contract.
    f.store->exec("insert into czb1(khm,numa) values('甲公司','H1')");
    f.store->exec("insert into czb2(khm,numa) values('甲公司','H2')");
    // Every test calls fill before opening a screen, so the login is in place by the time the
    // screen starts.
    f.logIn("录入员");
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data supplies the rows for the slot
// of the same name without that suffix.
class TestContracts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void activationShowsTheLastContract()
    {
        Fixture f;
        fill(f);
        Open<Tsp2> s(f);
        // All three seeded contracts are listed and the screen starts on the last one, A12, whose
        // end date shows in d2.
        QCOMPARE(s.screen.contracts().rowCount(), 3);
        QCOMPARE(s.field("DBEdit2")->text(), QString("A12"));
        QCOMPARE(s.date("d2")->date(), QDate(2004, 6, 30));
        // While browsing, the period and customer fields are locked; settledContractKeepsItsPeriod
        // shows d1 opening once editing starts.
        QVERIFY(!s.date("d1")->isEnabled());
        QVERIFY(s.field("DBEdit1")->isReadOnly());
        // Moving the list cursor to H1 refreshes the bound date edit with H1's end date.
        s.screen.contracts().first();
        QCOMPARE(s.date("d2")->date(), QDate(2004, 12, 31));
    }

    void periodEndMustFollowItsStart()
    {
        Fixture f;
        fill(f);
        Open<Tsp2> s(f);
        s.click("btn1_add");
        s.set("DBEdit1", "丙公司");
        s.set("DBEdit2", "C1");
        s.date("d1")->setDate(QDate(2004, 5, 1));
        // A start equal to the end is refused just like an end before the start, so the same day
        // on both sides is the boundary case.
        s.date("d2")->setDate(QDate(2004, 5, 1));
        s.click("btn1_add");
        QCOMPARE(f.ui.texts("message"), QStringList{"开始日期不应该大于等于截止日期，请重新输入！"});
        // The refusal keeps the new row pending, with the button still showing the save caption.
        QCOMPARE(s.button("btn1_add")->text(), QString("保存(&S)"));
        s.date("d2")->setDate(QDate(2004, 8, 1));
        s.click("btn1_add");
        // Once the end is mended the row saves, and jz and a1, which were never set on screen, are
        // stored as '否' and '其它'.
        QCOMPARE(joinedRow(*f.store, "select begina,enda,jz,a1 from sp2 where numa='C1'", " "),
                 QString("2004-05-01 2004-08-01 否 其它"));

        s.screen.contracts().first();
        s.click("btn1_edit");
        // The same start-before-end check runs when an existing contract is edited.
        s.date("d2")->setDate(s.date("d1")->date());
        s.click("btn1_edit");
        QCOMPARE(f.ui.texts("message").last(), QString("开始日期不应该大于等于截止日期，请重新输入！"));
        QCOMPARE(s.button("btn1_edit")->text(), QString("保存(&S)"));
    }

    void periodMustHoldTheMovements_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QString>("refusal");
        // H1's earliest movement is on 03-01, so a start one day later would leave that movement
        // outside the period.
        QTest::newRow("start after a movement") << QDate(2004, 3, 2) << QDate(2004, 12, 31)
                                                << "您输入的开始日期大于数据库中已保存数据的日期，无法保存！";
        // H1's latest movement is on 03-20, so an end on 03-19 would leave that movement outside.
        QTest::newRow("end before a movement") << QDate(2004, 1, 1) << QDate(2004, 3, 19)
                                               << "您输入的截止日期小于数据库中已保存数据的日期，无法保存！";
        // Bounds equal to the movement dates are accepted, so a movement on the first or last day
        // still counts as inside the period.
        QTest::newRow("on the movements' dates") << QDate(2004, 3, 1) << QDate(2004, 3, 20) << "";
        QTest::newRow("outward") << QDate(2003, 1, 1) << QDate(2005, 12, 31) << "";
    }

    void periodMustHoldTheMovements()
    {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QString, refusal);
        Fixture f;
        fill(f);
        Open<Tsp2> s(f);
        s.screen.contracts().first();
        s.click("btn1_edit");
        s.date("d1")->setDate(start);
        s.date("d2")->setDate(end);
        s.click("btn1_edit");
        if (refusal.isEmpty()) {
            QCOMPARE(f.ui.texts("message"), QStringList());
            QCOMPARE(f.store->scalar("select begina from sp2 where numa='H1'").toDate(), start);
            QCOMPARE(f.store->scalar("select enda from sp2 where numa='H1'").toDate(), end);
        } else {
            QCOMPARE(f.ui.texts("message"), QStringList{refusal});
            // On refusal only the start is read back; it must keep its seeded text.
            QCOMPARE(f.store->scalar("select begina from sp2 where numa='H1'").toString(), QString("2004-01-01"));
        }
    }

    void pendingRowCannotBeEscapedOrClosed()
    {
        Fixture f;
        fill(f);
        Open<Tsp2> s(f);
        s.click("btn1_add");
        s.set("DBEdit1", "丙公司");
        // Neither Escape nor close dismisses the screen while a new row is pending, and the typed
        // name survives both.
        QTest::keyClick(&s.screen, Qt::Key_Escape);
        s.screen.close();
        QVERIFY(s.screen.isVisible());
        QCOMPARE(s.field("DBEdit1")->text(), QString("丙公司"));
        // While a row is being added, btn1_del cancels it, after which close does hide the screen.
        s.click("btn1_del"); // cancel
        s.screen.close();
        QVERIFY(!s.screen.isVisible());
    }

    void settledContractKeepsItsPeriod()
    {
        Fixture f;
        fill(f);
        Open<Tsp2> s(f);
        s.screen.contracts().first();
        s.click("btn1_edit");
        QVERIFY(s.date("d1")->isEnabled());
        auto *box = s.screen.findChild<QComboBox *>("box1");
        // Setting jz to '是' during an edit disables both period edits, and setting it back to '否'
        // enables them again.
        box->setCurrentText("是");
        QVERIFY(!s.date("d1")->isEnabled() && !s.date("d2")->isEnabled());
        box->setCurrentText("否");
        QVERIFY(s.date("d1")->isEnabled());
    }

    // The period is typed as digits: without a year it falls in the year of the context's clock.
    // A typed text that is no date refuses the save with its reason, in the field.
    void periodTypedAsDigits()
    {
        Fixture f;
        fill(f);
        Open<Tsp2> s(f);
        s.screen.activateWindow();
        // Key clicks and focus checks depend on the window being active.
        QVERIFY(QTest::qWaitForWindowActive(&s.screen));
        s.click("btn1_add");
        s.set("DBEdit1", "丙公司");
        s.set("DBEdit2", "C1");
        s.date("d1")->setFocus();
        // '0501' carries no year, so it takes the year of the context's clock; the saved start of
        // 2004-05-01 shows that clock is in 2004 here.
        QTest::keyClicks(s.date("d1"), "0501");
        // Return moves the focus from d1 to d2 instead of saving.
        QTest::keyClick(s.date("d1"), Qt::Key_Return); // on to d2
        QCOMPARE(s.screen.focusWidget(), s.date("d2"));
        // Day 32 makes this text no date, so the save is refused with the text quoted and the
        // focus left in d2.
        QTest::keyClicks(s.date("d2"), "20040832");
        s.click("btn1_add");
        // Lets pending events run before the message and focus are checked.
        QCoreApplication::processEvents();
        QCOMPARE(f.ui.texts("message"),
                 QStringList{"“20040832”不是有效的日期，请按年月日输入，例如 20261231、2026-12-31 或 12-31。"});
        QCOMPARE(s.screen.focusWidget(), s.date("d2"));
        QCOMPARE(s.button("btn1_add")->text(), QString("保存(&S)"));
        // Backspace removes the final '2' and typing '1' gives 20040831, a valid date that then
        // saves.
        QTest::keyClick(s.date("d2"), Qt::Key_Backspace);
        QTest::keyClicks(s.date("d2"), "1");
        s.click("btn1_add");
        QCOMPARE(f.store->scalar("select begina||' '||enda from sp2 where numa='C1'").toString(),
                 QString("2004-05-01 2004-08-31"));
    }

    // A new contract whose number another contract has keeps all that was typed, with the focus on
    // the number; mended, it saves.
    void duplicateNumberKeepsTheTypedContract()
    {
        Fixture f;
        fill(f);
        Open<Tsp2> s(f);
        s.click("btn1_add");
        s.set("DBEdit1", "丙公司");
        // H1 already belongs to 甲公司, so the new 丙公司 contract collides, and the message names the
        // customer that owns the number.
        s.set("DBEdit2", "H1");
        s.date("d1")->setDate(QDate(2004, 5, 1));
        s.date("d2")->setDate(QDate(2004, 8, 1));
        s.click("btn1_add");
        QCOMPARE(f.ui.texts("message"),
                 QStringList{"有重复的数据存在，无法保存！\n合同号[H1]已经用于客户[甲公司]，请换一个合同号。"});
        QCOMPARE(s.button("btn1_add")->text(), QString("保存(&S)"));
        QCOMPARE(s.field("DBEdit1")->text(), QString("丙公司"));
        QCOMPARE(s.field("DBEdit2")->text(), QString("H1"));
        QCOMPARE(s.date("d1")->date(), QDate(2004, 5, 1));
        QCOMPARE(s.date("d2")->date(), QDate(2004, 8, 1));
        // The pending row in the list shows the period picked.
        QCOMPARE(s.screen.contracts().date("begina"), QDate(2004, 5, 1));
        QCOMPARE(s.screen.contracts().date("enda"), QDate(2004, 8, 1));
        // The focus goes back to the number field so it can be corrected.
        QCOMPARE(s.screen.focusWidget(), s.field("DBEdit2"));
        s.set("DBEdit2", "C1");
        s.click("btn1_add");
        QCOMPARE(f.store->scalar("select khm||' '||begina||' '||enda from sp2 where numa='C1'").toString(),
                 QString("丙公司 2004-05-01 2004-08-01"));
        // Only one row is added in total, so the refused attempt wrote nothing.
        QCOMPARE(f.store->scalar("select count(*) from sp2").toInt(), 4);
    }

    void contractNumberChanges()
    {
        Fixture f;
        fill(f);
        Open<Tsp2> s(f);
        s.screen.contracts().first();
        s.click("btn1_edit");
        s.set("DBEdit1", "甲公司（新）");
        s.set("DBEdit2", "H2");
        s.click("btn1_edit");
        // Renumbering H1 to H2 is refused as a duplicate even though the customer name is also
        // being changed.
        QCOMPARE(f.ui.texts("message"), QStringList{"有重复的数据，无法保存！\n合同号[H2]已经用于客户[甲公司]，请换一个合同号。"});
        // The stored numbers are left exactly as seeded.
        QCOMPARE(column(*f.store, "select numa from sp2"), (QStringList{"H1", "H2", "A12"}));
        // The typed texts stay for the number to be mended.
        QCOMPARE(s.button("btn1_edit")->text(), QString("保存(&S)"));
        QCOMPARE(s.field("DBEdit1")->text(), QString("甲公司（新）"));
        QCOMPARE(s.field("DBEdit2")->text(), QString("H2"));
        QCOMPARE(s.screen.focusWidget(), s.field("DBEdit2"));
        // btn1_del cancels the pending edit before the next attempts.
        s.click("btn1_del");
        // Its own number, padded: saved, and nothing else touched.
        s.click("btn1_edit");
        // The trailing space is ignored, so 'H1 ' is H1's own number and not a duplicate; the
        // message count stays at the one earlier refusal.
        s.set("DBEdit2", "H1 ");
        s.click("btn1_edit");
        QCOMPARE(f.ui.texts("message").size(), 1);
        QCOMPARE(f.store->scalar("select count(*) from czbnow where numa='H1'").toInt(), 2);
        // A new number reaches movements, payments and statement lines.
        s.click("btn1_edit");
        s.set("DBEdit2", "H9");
        s.click("btn1_edit");
        // czbnow, sp3 and czb1 are the tables seeded with H1 rows, and each must now hold at least
        // one H9 row.
        for (const char *table : {"czbnow", "sp3", "czb1"})
            QCOMPARE(f.store->scalar(QString("select count(*) from %1 where numa='H9'").arg(table)).toInt() > 0, true);
        QCOMPARE(f.store->scalar("select count(*) from czbnow where numa='H1'").toInt(), 0);
    }

    void customerRenameReachesOnlyThisContractsRows()
    {
        Fixture f;
        fill(f);
        Open<Tsp2> s(f);
        s.screen.contracts().first(); // 甲公司, H1
        s.click("btn1_edit");
        // The trailing space is trimmed before storing, as the expected '甲集团' below shows.
        s.set("DBEdit1", "甲集团 ");
        s.click("btn1_edit");
        // Only H1's sp2 row is renamed; H2 keeps 甲公司 although it belongs to the same customer.
        QCOMPARE(column(*f.store, "select khm from sp2"), (QStringList{"甲集团", "甲公司", "乙公司"}));
        QCOMPARE(column(*f.store, "select distinct khm from czbnow where numa='H1'"), QStringList{"甲集团"});
        QCOMPARE(column(*f.store, "select khm from sp3 where numa='H1'"), QStringList{"甲集团"});
        QCOMPARE(column(*f.store, "select khm from czb1"), QStringList{"甲集团"});
        // 甲公司's other contract keeps its name, with its rent received and compensation line.
        QCOMPARE(column(*f.store, "select khm from sp4 where numa='H2'"), QStringList{"甲公司"});
        QCOMPARE(column(*f.store, "select khm from czb2"), QStringList{"甲公司"});
        QCOMPARE(column(*f.store, "select khm from sp3 where numa='A12'"), QStringList{"乙公司"});
    }

    void deletionRules()
    {
        Fixture f;
        fill(f);
        // D1 is settled, holds no rows in any other table, and becomes the last row of the list.
        f.store->exec("insert into sp2(khm,numa,jz,begina,enda) values('丁','D1','是','2004-01-01','2004-02-01')");
        Open<Tsp2> s(f);
        s.screen.contracts().first(); // H1, not settled
        s.click("btn1_del");
        // H1 is unsettled, so deletion is refused at once, without any confirmation.
        QCOMPARE(f.ui.texts("message"), QStringList{"该客户还未结帐,无法删除!"});
        // Settled and holding nothing: one confirmation, the row alone.
        s.screen.contracts().last();
        // Answers are queued before the click; a single true confirms deleting D1.
        f.ui.answers << true;
        s.click("btn1_del");
        QCOMPARE(f.ui.texts("confirm"), QStringList{"真的要删除[丁]这个数据吗？"});
        QCOMPARE(column(*f.store, "select numa from sp2"), (QStringList{"H1", "H2", "A12"}));
        // Holding rows: a second confirmation that names them; Cancel keeps everything.
        s.screen.contracts().last();
        // A12 holds one movement and one deposit, so two confirmations follow; true then false
        // cancels at the second.
        f.ui.answers << true << false;
        s.click("btn1_del");
        QCOMPARE(f.store->scalar("select count(*) from sp2").toInt(), 3);
        QCOMPARE(f.ui.texts("confirm").last(),
                 QString("数据库中有数据，如果您选择确定删除，将删除当前客户的所有数据（发生数据1笔、押金1笔）。"));
        // H2 holds no movements but rent received and a compensation line: they go with it.
        s.screen.contracts().moveTo(1);
        // Row 1 is H2 in the list order H1, H2, A12.
        f.ui.answers << true << true;
        s.click("btn1_del");
        QCOMPARE(column(*f.store, "select numa from sp2"), (QStringList{"H1", "A12"}));
        QCOMPARE(f.store->scalar("select count(*) from sp4 where numa='H2'").toInt(), 0);
        QCOMPARE(f.store->scalar("select count(*) from czb2 where numa='H2'").toInt(), 0);
        // Deleting H2 leaves H1's movements untouched.
        QCOMPARE(f.store->scalar("select count(*) from czbnow where numa='H1'").toInt(), 2);
    }

    void searchContainsTheText()
    {
        Fixture f;
        fill(f);
        // Customer names containing a digit pair, a percent sign and a quote show that the search
        // text is matched literally.
        f.store->exec("insert into sp2(khm,numa,jz) values('一二12建筑','X1','否'),('百分%公司','X2','否'),"
                      "('O''Neil','X3','否')");
        Open<Tsp2> s(f);
        s.field("Edit1")->setText("12");
        QStringList found;
        for (int r = 0; r < s.screen.contracts().rowCount(); ++r)
            found << s.screen.contracts().valueAt(r, s.screen.contracts().fieldIndex("numa")).toString();
        // '12' matches A12 by its number and X1 by its customer name, so the search looks in both
        // columns.
        QCOMPARE(found, (QStringList{"A12", "X1"}));
        // '%' finds only X2, so it is not treated as a wildcard.
        s.field("Edit1")->setText("%");
        QCOMPARE(s.screen.contracts().rowCount(), 1);
        // A quote neither breaks the query nor raises an error, and it finds O'Neil.
        s.field("Edit1")->setText("'N");
        QCOMPARE(s.screen.contracts().rowCount(), 1);
        QCOMPARE(f.ui.texts("error"), QStringList());
        s.field("Edit1")->clear();
        // Clearing the search lists all six contracts again.
        QCOMPARE(s.screen.contracts().rowCount(), 6);
    }

    void contractListPrintsAsShown()
    {
        Fixture f;
        fill(f);
        Open<Tsp2> s(f);
        s.field("Edit1")->setText("甲");
        // The PrintDialog handler returns 0 at once, so the print click goes on to the preview
        // without waiting for a dialog.
        f.ui.windows["PrintDialog"] = [](QDialog *) { return 0; };
        s.click("btn1_print");
        const report::PreparedReport &r = previewWindow(*f.context).preparedReport();
        const QStringList texts = r.pages.first().strings();
        // The printed period is that of the listed 甲公司 contracts, and A12, filtered out by '甲',
        // does not appear.
        QVERIFY(texts.contains("从2004-01-01到2004-12-31止"));
        QVERIFY(texts.contains("H2"));
        QVERIFY(!texts.contains("A12"));
        // The page must also contain the text stored in dwm's sp2 column.
        QVERIFY(texts.contains(f.store->scalar("select sp2 from dwm").toString()));
    }

    void paymentsDefaultsAndAmounts()
    {
        Fixture f;
        fill(f);
        // With the clock fixed, a new row's default date is 2004-04-15.
        f.now = QDateTime(QDate(2004, 4, 15), QTime(9, 0));
        Open<Tsp3> s(f);
        QCOMPARE(s.screen.windowTitle(), QString("租赁押金数据输入系统"));
        // The screen lists H1's payments only, and H1 has a single deposit.
        QCOMPARE(s.screen.payments().rowCount(), 1); // H1's deposit
        QCOMPARE(s.date("d1")->date(), QDate(2004, 3, 1));
        s.click("btn1_add");
        QCOMPARE(s.date("d1")->date(), QDate(2004, 4, 15));
        QCOMPARE(s.screen.findChild<QComboBox *>("box1")->currentText(), QString("现金"));
        // A new row's amount starts at 0, which is refused as no amount entered.
        s.click("btn1_add"); // an amount of 0
        QCOMPARE(f.ui.texts("message"), QStringList{"没有输入金额，无法保存！"});
        QLineEdit *amount = s.field("DBEdit3");
        amount->setFocus();
        amount->clear();
        QTest::keyClicks(amount, "50");
        amount->setCursorPosition(0);
        // A minus typed in front of the digits makes the amount negative, and a negative amount is
        // accepted for saving.
        QTest::keyClick(amount, '-');
        QCOMPARE(amount->text(), QString("-50"));
        s.click("btn1_add");
        // The new row takes its customer from the current contract, 甲公司.
        QCOMPARE(joinedRow(*f.store, "select datea,lx,a1,khm from sp3 where a1<0", " "),
                 QString("2004-04-15 现金 -50.0 甲公司"));
        QCOMPARE(s.screen.findChild<QLabel *>("DBText2")->text(), QString("H1"));
    }

    // A deposit dated on or before the closing date is refused with the closing date; the typed row
    // stays pending, and it saves once its date is after the closed period.
    void theClosedPeriodRefusesTheSaveAndKeepsTheRow()
    {
        Fixture f;
        fill(f);
        // Deposits dated on or before this srf closing date are refused.
        f.store->exec("update srf set zzrq='2004-03-31'");
        const int before = f.store->scalar("select count(*) from sp3").toInt();
        Open<Tsp3> s(f);
        s.click("btn1_add");
        s.date("d1")->setDate(QDate(2004, 3, 31));
        s.set("DBEdit3", "80");
        s.click("btn1_add");
        // The whole recorded output is this single closing message, which quotes the closing date.
        QCOMPARE(f.ui.texts(), QStringList{"该日期的账已经结账（结账日期2004-03-31），不能修改。"});
        QCOMPARE(s.field("DBEdit3")->text(), QString("80"));
        QCOMPARE(s.date("d1")->date(), QDate(2004, 3, 31));
        QCOMPARE(s.button("btn1_add")->text(), QString("保存(&S)"));
        // The refused save wrote nothing to sp3.
        QCOMPARE(f.store->scalar("select count(*) from sp3").toInt(), before);
        // One day after the closing date is enough for the row to save.
        s.date("d1")->setDate(QDate(2004, 4, 1));
        s.click("btn1_add");
        QCOMPARE(s.button("btn1_add")->text(), QString("添加(&A)"));
        QCOMPARE(f.store->scalar("select count(*) from sp3").toInt(), before + 1);
    }

    // A clerk saves an amount with the cursor still in its field, starts the next row at once and
    // types its amount: the new row's zero shows selected and the typing replaces it.
    void amountsTypedOneAfterAnother_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("table");
        QTest::newRow("deposits") << "Tsp3" << "sp3";
        QTest::newRow("rent received") << "Tsp4" << "sp4";
    }
    void amountsTypedOneAfterAnother()
    {
        QFETCH(QString, screen);
        QFETCH(QString, table);
        Fixture f;
        fill(f);
        f.now = QDateTime(QDate(2004, 4, 15), QTime(9, 0));
        // The same keystrokes run on Tsp3 or Tsp4, as chosen by the data row.
        std::unique_ptr<QDialog> window = screen == "Tsp3" ? std::unique_ptr<QDialog>(new Tsp3(*f.context))
                                                           : std::unique_ptr<QDialog>(new Tsp4(*f.context));
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        const int before = f.store->scalar("select count(*) from " + table).toInt();
        auto *amount = window->findChild<QLineEdit *>("DBEdit3");
        // A shortcut shows its button pressed and clicks it a moment later.
        const auto press = [&](Qt::Key key) {
            QWidget *focus = QApplication::focusWidget();
            // Alt plus the key goes to whichever widget has the focus, or to the window when none
            // has it.
            QTest::keyClick(focus ? focus : window.get(), key, Qt::AltModifier);
            const auto buttons = window->findChildren<QPushButton *>();
            // Waits until no button still shows as pressed, so the delayed click has run before
            // the next step.
            QVERIFY(QTest::qWaitFor([&] {
                return std::none_of(buttons.begin(), buttons.end(), [](QPushButton *b) { return b->isDown(); });
            }));
        };
        press(Qt::Key_A);
        QCOMPARE(window->focusWidget(), amount);
        QTest::keyClicks(amount, "800");
        press(Qt::Key_S);
        // Saving with Alt+S and adding at once with Alt+A must leave the focus in the amount
        // field.
        press(Qt::Key_A);
        QCoreApplication::processEvents();
        QCOMPARE(window->focusWidget(), amount);
        QCOMPARE(amount->text(), QString("0"));
        // The fresh row's 0 is selected, so the typed 100 replaces it instead of being added to
        // it.
        QCOMPARE(amount->selectedText(), QString("0"));
        QTest::keyClicks(amount, "100");
        press(Qt::Key_S);
        QCOMPARE(f.ui.texts(), QStringList());
        QCOMPARE(f.store->scalar("select count(*) from " + table).toInt(), before + 2);
        QList<double> amounts;
        // Ordering by rowid gives insertion order, so 800 must have been stored before 100.
        for (const auto &row : f.store->select("select a1 from " + table + " where datea='2004-04-15' order by rowid").rows)
            amounts << row[0].toDouble();
        QCOMPARE(amounts, (QList<double>{800, 100}));
    }

    // A number field's text that is no number, or out of range, refuses the save with its reason;
    // the text stays and the row is unchanged. A zero shows selected once focused, to be typed over.
    void typedNumbersAreCheckedBeforeSaving()
    {
        Fixture f;
        fill(f);
        Open<Tsp3> s(f);
        s.screen.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.screen));
        s.click("btn1_add");
        QLineEdit *amount = s.field("DBEdit3");
        amount->setFocus();
        QCoreApplication::processEvents();
        QCOMPARE(amount->text(), QString("0"));
        QCOMPARE(amount->selectedText(), QString("0"));
        // Each case is typed in full and refused, and the loop checks that the text stays, the
        // save caption remains and the focus returns to the field.
        const QList<std::pair<QString, QString>> cases = {
            {"abc", "“abc”不是有效的数值。"},
            {"-", "“-”不是有效的数值。"},
            {"1e300", "“1e300”超出了数值的范围（最大 1000000000000）。"},
        };
        for (const auto &[typed, said] : cases) {
            s.set("DBEdit3", typed);
            s.click("btn1_add");
            QCOMPARE(f.ui.texts("message").last(), said);
            QCOMPARE(amount->text(), typed);
            QCOMPARE(s.button("btn1_add")->text(), QString("保存(&S)"));
            QCOMPARE(s.screen.focusWidget(), amount);
        }
        // sp3 still holds only the two seeded deposits.
        QCOMPARE(f.store->scalar("select count(*) from sp3").toInt(), 2);
        s.date("d1")->setFocus(); // leaving the field keeps the refused text in view
        QCOMPARE(amount->text(), QString("1e300"));
        // Typed key by key, the row holds the last number in range; the refused text stays all
        // the same, also when the field has the focus again after the message.
        s.set("DBEdit3", "");
        typeText(amount, "99999999999999999999999");
        s.click("btn1_add");
        QCOMPARE(f.ui.texts("message").last(),
                 QString("“99999999999999999999999”超出了数值的范围（最大 1000000000000）。"));
        s.date("d1")->setFocus();
        amount->setFocus();
        QCOMPARE(amount->text(), QString("99999999999999999999999"));
        s.set("DBEdit3", "120.005");
        s.click("btn1_add");
        // 120.005 is stored rounded to two places, as 120.01.
        QCOMPARE(f.store->scalar("select a1 from sp3 where a1>100 and a1<200").toDouble(), 120.01);
    }

    // The customer name stops at its column's 30 GBK bytes although the field is bound before the
    // contracts are opened.
    void customerNameStopsAtItsCapacity()
    {
        Fixture f;
        fill(f);
        Open<Tsp2> s(f);
        s.click("btn1_add");
        QLineEdit *name = s.field("DBEdit1");
        name->setFocus();
        // 20 characters are typed, but only 15 are kept, so each takes two GBK bytes of the
        // 30-byte column.
        typeText(name, QString(20, QChar(0x7532)));
        QCOMPARE(name->text(), QString(15, QChar(0x7532)));
    }

    void searchFindingNothingShowsAll()
    {
        Fixture f;
        fill(f);
        Open<Tsp4> s(f);
        QCOMPARE(s.screen.windowTitle(), QString("租金数据输入系统"));
        s.field("Edit1")->setText("没有这个客户");
        // A search that matches nothing shows all three contracts instead of an empty list.
        QCOMPARE(s.screen.contracts().rowCount(), 3);
        s.field("Edit1")->setText("H2");
        QCOMPARE(s.screen.contracts().rowCount(), 1);
        // H2 has one sp4 row, so there is something to edit and btn1_edit is enabled.
        QCOMPARE(s.screen.payments().rowCount(), 1);
        QVERIFY(s.button("btn1_edit")->isEnabled());
        s.field("Edit1")->setText("A12");
        QVERIFY(s.screen.payments().isEmpty());
        // A12 has no rent received, so btn1_edit is disabled.
        QVERIFY(!s.button("btn1_edit")->isEnabled());
    }

    void paymentPrintTotalsTheListedPayments()
    {
        Fixture f;
        fill(f);
        // With these two rows H1's deposits total 500 − 20.5 + 120.25 = 599.75, the sum the print
        // must show.
        f.store->exec("insert into sp3(khm,numa,datea,lx,a1) values('甲公司','H1','2004-03-09','现金',-20.5),"
                      "('甲公司','H1','2004-03-10','银行',120.25)");
        Open<Tsp3> s(f);
        f.ui.windows["PrintDialog"] = [](QDialog *) { return 0; };
        s.click("btn1_print");
        const QStringList texts = previewWindow(*f.context).preparedReport().pages.first().strings();
        QVERIFY(texts.contains("599.75"));
        // Payment dates print in year/month/day form with Chinese unit characters, not in ISO
        // form.
        QVERIFY(texts.contains("2004年03月09日"));
        QVERIFY(texts.contains("客户名称:甲公司 合同号:H1"));
        QVERIFY(texts.contains(f.store->scalar("select sp3 from dwm").toString()));

        // The rent screen, filtered to H2, prints H2's single 80 line with two decimals.
        Open<Tsp4> rent(f);
        rent.field("Edit1")->setText("H2");
        rent.click("btn1_print");
        const QStringList rentTexts = previewWindow(*f.context).preparedReport().pages.first().strings();
        QVERIFY(rentTexts.contains(f.store->scalar("select sp4 from dwm").toString()));
        QVERIFY(rentTexts.contains("80.00"));
    }
};

// QTEST_MAIN supplies main(), which creates the application and runs every test slot; the moc
// include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestContracts)
#include "tst_contracts.moc"
