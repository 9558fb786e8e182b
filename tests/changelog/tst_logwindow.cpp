/*
 * Tests the change-log search window Trzbcx and the changelog functions behind it. logRows writes
 * rzb rows as the database writes them, with the old and new values as JSON. A search fills
 * rzbtem, turning each table name into its screen caption and each change into a text from
 * changelog::changeText. shown reads those results back in the order they were written. The
 * window's filters (date range, user, contract, table), its grid and its print button are driven
 * by object name. Captions, number formatting and reading in parts are checked directly on the
 * changelog functions.
 */
#include "changelog/changes.h"
#include "changelog/logwindow.h"
#include "screens.h"
#include "printing/preview.h"
#include "printing/printaction.h"
#include "widgets/datagrid.h"
#include "widgets/datefield.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace tolva;

namespace {

// Log rows as the database writes them: two users over two days and three tables.
void logRows(Store &store)
{
    // Each row gives sj, yh, bm, cz, numa, yjl, xjl in that order. nullptr stands for SQL null: no
    // old JSON for an addition, no new JSON for a deletion, no contract for the srf change.
    const char *rows[][7] = {
        {"2004-01-31 17:00:00", "录入员", "czbnow", "增加", "H1", nullptr,
         R"({"numa":"H1","datea":"2004-01-31","a1":100,"a2":600,"khm":null})"},
        {"2004-02-01 08:00:00", "录入员", "czbnow", "修改", "H1",
         R"({"numa":"H1","datea":"2004-01-31","a1":100,"a2":600,"khm":null})",
         R"({"numa":"H1","datea":"2004-01-31","a1":120,"a2":720,"khm":null})"},
        {"2004-02-01 08:01:00", "管理员", "sp3", "删除", "H2", R"({"numa":"H2","lx":"现金","a1":500})", nullptr},
        {"2004-02-01 08:02:00", "管理员", "srf", "修改", nullptr, R"({"b1":0,"zzrq":null})",
         R"({"b1":0,"zzrq":"2004-01-31"})"},
    };
    for (const auto &r : rows) {
        Params p;
        // The names match the statement's placeholders by index. A nullptr becomes a null
        // QVariant, so the column is stored as null rather than as an empty string.
        const char *names[] = {"sj", "yh", "bm", "cz", "numa", "yjl", "xjl"};
        for (int i = 0; i < 7; ++i)
            p.insert(names[i], r[i] ? QVariant(QString::fromUtf8(r[i])) : QVariant());
        store.exec("insert into rzb(sj,yh,bm,cz,numa,yjl,xjl) values(:sj,:yh,:bm,:cz,:numa,:yjl,:xjl)", p);
    }
}

// Reads rzbtem in rowid order, which is the order the search wrote it. Each row's six cells are
// joined with '|', so a row compares as one string. A null cell reads as empty, as the srf row's
// contract does.
QStringList shown(Dataset &changes)
{
    QStringList out;
    for (const auto &row : changes.store().select("select sj, yh, bm, cz, numa, nr from rzbtem order by rowid").rows) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << v.toString();
        out << cells.join('|');
    }
    return out;
}

} // namespace

class TestLogWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void filters_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("contract");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("found");
        // An addition lists only non-null fields, so khm is left out. A change lists only the
        // fields that differ (a1 and a2). A deletion shows a1 as money with two decimals. In
        // closed, the unchanged b1 is left out and the null zzrq reads as （空）.
        const QString added =
            "2004-01-31 17:00:00|录入员|租赁数据|增加|H1|合同号：H1；日期：2004-01-31；发出数量：100；换算数量：600";
        const QString changed = "2004-02-01 08:00:00|录入员|租赁数据|修改|H1|发出数量：100 → 120；换算数量：600 → 720";
        const QString deleted = "2004-02-01 08:01:00|管理员|押金|删除|H2|合同号：H2；交费类型：现金；押金：500.00";
        const QString closed = "2004-02-01 08:02:00|管理员|计算方法、打印格式及结账日期|修改||结账日期：（空） → 2004-01-31";
        const QDate jan31(2004, 1, 31), feb1(2004, 2, 1);
        QTest::newRow("everything") << jan31 << feb1 << "全部" << "" << "" << QStringList{added, changed, deleted, closed};
        // Both ends of the date range count, so a one-day range keeps all three rows of that day.
        QTest::newRow("one day") << feb1 << feb1 << "全部" << "" << "" << QStringList{changed, deleted, closed};
        QTest::newRow("the day before") << jan31 << jan31 << "全部" << "" << "" << QStringList{added};
        QTest::newRow("a user") << jan31 << feb1 << "管理员" << "" << "" << QStringList{deleted, closed};
        QTest::newRow("a contract") << jan31 << feb1 << "全部" << "H1" << "" << QStringList{added, changed};
        QTest::newRow("a table") << jan31 << feb1 << "全部" << "" << "押金" << QStringList{deleted};
        // 录入员 never touched H2, so all the filters together match nothing.
        QTest::newRow("nothing") << feb1 << feb1 << "录入员" << "H2" << "" << QStringList();
    }

    void filters()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, user);
        QFETCH(QString, contract);
        QFETCH(QString, table);
        QFETCH(QStringList, found);
        Fixture f;
        logRows(*f.store);
        f.logIn("管理员");
        Trzbcx w(*f.context);
        w.FormActivate();
        w.findChild<DateField *>("d1")->setDate(from);
        w.findChild<DateField *>("d2")->setDate(to);
        auto *users = w.findChild<QComboBox *>("ComboBox1");
        QCOMPARE(users->count(), 3); // 全部 and the two users the log names
        users->setCurrentText(user);
        w.findChild<QLineEdit *>("Edit1")->setText(contract);
        auto *tables = w.findChild<QComboBox *>("ComboBox2");
        // Index 0 of ComboBox2 stands for every table. A table is picked by its caption text.
        tables->setCurrentIndex(table.isEmpty() ? 0 : tables->findText(table));
        // btn1_add runs the search.
        w.findChild<QPushButton *>("btn1_add")->click();
        QCOMPARE(f.ui.texts("error"), QStringList());
        QCOMPARE(shown(w.changes()), found);
        QCOMPARE(w.findChild<DataGrid *>("DBGrid1")->gridModel()->rowCount(), found.size());
        // The print button BitBtn1 is enabled only when something was found.
        QCOMPARE(w.findChild<QPushButton *>("BitBtn1")->isEnabled(), !found.isEmpty());
    }

    // Every field the log keeps reads by the caption its screen gives it, never by its column's
    // name; money with two decimals, a price with four, a flag as 是/否.
    void everyLoggedFieldHasItsCaption()
    {
        Fixture f;
        // Every column of these tables must have a caption that differs from its column name. For
        // sbpass and srf, only the listed columns are checked.
        for (const char *table : {"sp1", "sp5", "sp2", "sp3", "sp4", "czbnow", "czb1", "czb2"})
            for (const ColumnInfo &c : f.store->columns(table))
                QVERIFY2(changelog::fieldCaption(table, c.name) != c.name, qPrintable(QString(table) + "." + c.name));
        for (const char *column : {"namea", "popedoma"})
            QVERIFY(changelog::fieldCaption("sbpass", column) != column);
        for (const char *column : {"srf", "b1", "b6", "b5", "b3", "b8", "b9", "b10", "zzrq", "zzly"})
            QVERIFY(changelog::fieldCaption("srf", column) != column);
        // dj is a price and takes four decimals. numsb is a count and stays whole.
        QCOMPARE(changelog::changeText("修改", QByteArray(R"({"dj":0.01,"numsb":2})"), QByteArray(R"({"dj":0.015,"numsb":3})"), "sp1"),
                 QString("单价：0.0100 → 0.0150；小数位数：2 → 3"));
        // b5 is a flag, so 1 reads 是 and 0 reads 否. A null reason reads （空）.
        QCOMPARE(changelog::changeText("修改", QByteArray(R"({"b5":1,"zzly":null})"), QByteArray(R"({"b5":0,"zzly":"改错了"})"), "srf"),
                 QString("打印押金和收费：是 → 否；结账原因：（空） → 改错了"));
    }

    // A number logged reads as fifteen significant digits write it, whole ones (written the short
    // way) among them.
    void numbersWrittenOut()
    {
        // Each literal is parsed as JSON would parse it, and its text must match Qt's 'g' format
        // with 15 significant digits. For example, 1e14 is written in full, 1e15 needs a 16th
        // digit and so reads 1e+15, and -3.0 reads -3.
        for (const char *n : {"58", "-3.0", "0", "-0.0", "0.5", "0.1", "-2.25", "1e14", "999999999999999", "1e15", "-1e15",
                              "1e20", "0.333333333333333333"}) {
            const QByteArray json = QByteArray("{\"a1\":") + n + "}";
            const double d = QJsonDocument::fromJson(json).object().value("a1").toDouble();
            QCOMPARE(changelog::changeText("增加", QByteArray(), json), "a1：" + QString::number(d, 'g', 15));
        }
    }

    // Read a few rows at a time, the log gives what it gives in one pass: the users in order, the
    // changes oldest first, also a change logged after the clock was put back.
    void readInPartsAsInOnePass()
    {
        Fixture f;
        logRows(*f.store);
        // Two more rows come from a third user. One is dated before all the others but inserted
        // last, standing for a clock that was put back. The other has neither old nor new JSON.
        f.store->exec("insert into rzb(sj,yh,bm,cz,numa,yjl,xjl) values('2004-01-31 16:00:00','会计','sp4','删除','H3',"
                      "'{\"numa\":\"H3\",\"a1\":1}',null),('2004-02-01 09:00:00','会计','sp4','删除','H3',null,null)");
        // The whole year, with no user, contract or table given.
        const changelog::LogFilter all{QDate(2004, 1, 1), QDate(2004, 12, 31), {}, {}, {}};
        // found searches reading partRows rows at a time. If the count it returns disagrees with
        // rzbtem, the result becomes a marker string, so the comparison fails and shows the count.
        const auto found = [&](int partRows) {
            const int rows = changelog::findChanges(*f.store, all, {}, partRows);
            const QStringList out = joinedRows(*f.store, "select sj,yh,bm,cz,numa,nr from rzbtem order by rowid", "|");
            return rows == out.size() ? out : QStringList{"counted " + QString::number(rows)};
        };
        // 65536 rows per part reads all six rows in one pass.
        const QStringList whole = found(65536);
        QCOMPARE(whole.size(), 6);
        // The row inserted last but dated earliest comes first, so results follow time rather than
        // insertion order.
        QVERIFY2(whole.first().startsWith("2004-01-31 16:00:00|会计"), qPrintable(whole.first()));
        QCOMPARE(found(2), whole);
        QCOMPARE(found(1), whole);
        // loggedUsers, read two at a time, must equal the distinct users sorted by name.
        QCOMPARE(changelog::loggedUsers(*f.store, {}, 2), column(*f.store, "select distinct yh from rzb order by yh"));
    }

    // A change made through the store is found, and the rows print with the filter as the title.
    void aChangeIsFoundAndPrinted()
    {
        Fixture f;
        f.logIn("录入员");
        // An insert and then an update of sp4 through the store, logged as 增加 and then 修改.
        f.store->exec("insert into sp4(khm,numa,datea,lx,a1) values('甲公司','H1','2004-01-20','现金',300)");
        f.store->exec("update sp4 set a1=350");
        Trzbcx w(*f.context);
        w.FormActivate();
        w.findChild<DateField *>("d1")->setDate(QDate(2000, 1, 1));
        w.findChild<DateField *>("d2")->setDate(QDate(2999, 12, 31)); // a server writes its own time
        w.findChild<QLineEdit *>("Edit1")->setText("H1");
        w.findChild<QPushButton *>("btn1_add")->click();
        const QStringList rows = shown(w.changes());
        QCOMPARE(rows.size(), 2);
        // sp4's table and its a1 field both read 租金. The amount is money with two decimals.
        QVERIFY2(rows[1].endsWith("|租金|修改|H1|租金：300.00 → 350.00"), qPrintable(rows[1]));
        // The user name is checked only when the store is not a server.
        QVERIFY2(rows[1].contains("|录入员|") || f.store->isServer(), qPrintable(rows[1]));

        // The print dialog's handler returns 0 without any interaction. The preview window still
        // holds the prepared report checked below.
        f.ui.windows["PrintDialog"] = [](QDialog *) { return 0; };
        w.findChild<QPushButton *>("BitBtn1")->click();
        QCOMPARE(f.ui.texts("error"), QStringList());
        const report::PreparedReport &r = previewWindow(*f.context).preparedReport();
        // Collects each memo's lines from every page, in placement order, keyed by memo name.
        QHash<QString, QStringList> memos;
        for (const auto &page : r.pages)
            for (const report::PlacedText &t : page.texts)
                memos[t.memo] << t.lines.join("");
        // Memo2 carries the title built from the filter, so the contract number typed appears in
        // it.
        QVERIFY2(memos["Memo2"].first().contains("合同号：H1"), qPrintable(memos["Memo2"].first()));
        QCOMPARE(memos["Memo13"], (QStringList{"增加", "修改"}));
        QCOMPARE(memos["Memo15"].last(), QString("租金：300.00 → 350.00"));
        // The grid is attached again.
        auto *grid = w.findChild<DataGrid *>("DBGrid1");
        QCOMPARE(grid->gridModel()->rowCount(), 2);
        // The longest table name is not cut.
        QVERIFY(grid->columnWidth(2) > grid->fontMetrics().horizontalAdvance("计算方法、打印格式及结账日期"));
    }
};

QTEST_MAIN(TestLogWindow)
#include "tst_logwindow.moc"
