/*
 * Checks the ledger's stored values before the computations read them, and turns each bad value
 * into a message that names its row. isNumber, isDate and shown read a prepared Statement's stored
 * type and bytes. badMovement, badMoney and checkOtherCharges locate one bad row and throw a
 * BadValue that describes it. ledgerFaults collects up to five faults of each kind across the
 * settings, materials, contracts, movements and money, and faultIn picks the first fault that
 * concerns a given scope. checkLedger and checkMovements record a clean result for the current
 * SQLite data version in a temporary table, so repeated checks skip the work until another
 * connection commits.
 */
#include "values.h"
#include "store/ledgerfacts.h"

#include "store/parts.h"

#include <QSet>
#include <QStringDecoder>

#include <functional>

namespace tolva::settlement {

namespace {

// The largest finite double: anything beyond it, or any text or blob, is outside this range.
const QString Largest = QStringLiteral("1.7976931348623157e308");

// An empty text counts as blank too.
bool blank(const std::string &text)
{
    for (char c : text)
        if (c != ' ')
            return false;
    return true;
}

// Words joined by blanks, the empty ones left out.
QString words(const QStringList &parts)
{
    QStringList kept;
    for (const QString &p : parts)
        if (!p.trimmed().isEmpty())
            kept << p.trimmed();
    return kept.join(QLatin1Char(' '));
}

QString numberMessage(const QString &row, const QString &label, const QString &value)
{
    return row + QStringLiteral("：") + label + QStringLiteral("“") + value + QStringLiteral("”不是有效的数值。");
}

// The numbers of a movement in the order of the entry screen, with its labels.
struct Column {
    // The column's index in badMovement's select.
    int index;
    // The label that the message names the column by.
    const char16_t *label;
};

} // namespace

bool isNumber(const Statement &s, int column)
{
    // A null counts as a number. Text does not, unless it is blank: "12" stored as text is
    // refused, while "" and "   " pass.
    switch (s.stored(column)) {
    case Statement::Stored::Null:
        return true;
    case Statement::Stored::Number:
        return true;
    case Statement::Stored::Blob:
        return false;
    case Statement::Stored::Text:
        return blank(s.bytes(column));
    }
    return false;
}

bool isDate(const Statement &s, int column)
{
    if (s.stored(column) != Statement::Stored::Text)
        return false;
    const std::string t = s.bytes(column);
    // Only YYYY-MM-DD with exactly ten characters can be a date; "2024-2-3", slashes or a time
    // part are refused.
    if (t.size() != 10 || t[4] != '-' || t[7] != '-')
        return false;
    int part[3] = {0, 0, 0};
    // The three fields start at 0, 5 and 8 with widths 4, 2 and 2, and each digit is folded in:
    // "0207" builds 0, 2, 20, 207.
    const int from[3] = {0, 5, 8}, size[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p) {
        for (int i = from[p]; i < from[p] + size[p]; ++i) {
            const char c = t[size_t(i)];
            if (c < '0' || c > '9')
                return false;
            part[p] = part[p] * 10 + (c - '0');
        }
    }
    const int year = part[0], month = part[1], day = part[2];
    if (year < 1 || month < 1 || month > 12 || day < 1)
        return false;
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap years: 2000-02-29 passes, while 1900-02-29 and 2023-02-29 do not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

QString shown(const Statement &s, int column)
{
    QString text;
    switch (s.stored(column)) {
    case Statement::Stored::Null:
        return QString();
    case Statement::Stored::Number:
        // Numbers use 15 significant digits, like the other number texts in this file.
        return QString::number(s.number(column), 'g', 15);
    case Statement::Stored::Text:
        text = QString::fromStdString(s.bytes(column));
        break;
    case Statement::Stored::Blob: {
        const std::string bytes = s.bytes(column);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
        // Bytes that are not valid UTF-8 are shown as hex; the bytes FF 00 show as 0xff00.
        if (utf8.hasError())
            text = QStringLiteral("0x") + QString::fromLatin1(QByteArray(bytes.data(), qsizetype(bytes.size())).toHex());
        break;
    }
    }
    constexpr int Longest = 20;
    // Texts longer than 20 characters are cut to 20 plus an ellipsis, which keeps the messages
    // short.
    return text.size() > Longest ? text.left(Longest) + QStringLiteral("…") : text;
}

void checkMovements(Store &store, const QString &where, const Params &params)
{
    // An empty Progress takes the single-query path below.
    checkMovements(store, where, params, Progress());
}

void checkMovements(Store &store, const QString &where, const Params &params, const Progress &progress)
{
    // Reading every movement again costs about half a grouped pass over them, so a table found
    // right is remembered on the connection (in a temporary table, gone with the connection) with
    // SQLite's data version, which changes when another connection commits: this program writes
    // only values it checked, another program may write anything.
    const QVariant version = store.dataVersion();
    const Params v{{QStringLiteral("v"), version}};
    // Without a data version nothing is recorded, and the check runs every time.
    if (!version.isNull()) {
        store.exec(QStringLiteral("create temp table if not exists tolva_movements_right(version)"));
        if (store.scalar(QStringLiteral("select count(*) from temp.tolva_movements_right where version=:v"), v).toInt() > 0)
            return;
    }

    // A row is faulty when its date or any of the five numbers fails the store's tests.
    QString condition = store.notADate(QStringLiteral("datea"));
    for (const char *c : {"a1", "b1", "bl", "a2", "a8"})
        condition += QStringLiteral(" or ") + store.notANumber(QLatin1String(c));
    const QString sql = QStringLiteral("select rowid from czbnow where (") + condition + QLatin1Char(')');
    const QString first = QStringLiteral(" order by rowid limit 1");
    bool found = false;
    // Without progress, one query finds the first faulty row. With progress, the table is scanned
    // range by range so the progress can advance, and the scan stops at the first range that holds
    // a fault.
    if (!progress) {
        found = !store.scalar(sql + first).isNull();
    } else {
        const QString text = QStringLiteral("正在检查租赁明细……");
        const auto ranges = rowidRanges(store, QStringLiteral("czbnow"));
        for (int i = 0; i < ranges.size() && !found; ++i) {
            reportProgress(progress, i, int(ranges.size()), text);
            found = !store.scalar(sql + QStringLiteral(" and rowid >= :rowidFrom and rowid <= :rowidTo") + first,
                                  {{QStringLiteral("rowidFrom"), ranges[i].first},
                                   {QStringLiteral("rowidTo"), ranges[i].second}})
                         .isNull();
        }
        // The last report marks the scan complete; when a fault was found, the check moves on
        // without it.
        if (!found)
            reportProgress(progress, int(ranges.size()), int(ranges.size()), text);
    }
    // Only a table with no faulty row is recorded, and it replaces any older version.
    if (!found) {
        if (!version.isNull()) {
            store.exec(QStringLiteral("delete from temp.tolva_movements_right"));
            store.exec(QStringLiteral("insert into temp.tolva_movements_right(version) values(:v)"), v);
        }
        return;
    }
    // A faulty movement somewhere: is it among those read?
    const QVariant rowid =
        store.scalar(sql + (where.isEmpty() ? QString() : QStringLiteral(" and (") + where + QLatin1Char(')')) + first,
                     params);
    // The caller's condition is added in parentheses so its terms stay apart from the fault test.
    // When every faulty row lies outside the rows read, the call returns without error and records
    // nothing, so the next call scans again.
    if (!rowid.isNull())
        badMovement(store, rowid.toLongLong());
}

void badMovement(Store &store, qint64 rowid)
{
    // The call always throws: a message naming the first bad column, or a general message when the
    // row is gone or no single column is to blame.
    Statement row(store, QStringLiteral("select numa,namea,gg,datea,a1,b1,bl,a2,a8 from czbnow where rowid=?"));
    row.bind(0, double(rowid));
    if (!row.next())
        throw BadValue(QStringLiteral("租赁明细中有一条记录的数值无效。"));
    const QString numa = QStringLiteral("合同") + row.text(0).trimmed();
    const QString material = words({row.text(1), row.text(2)});
    // The date is checked first because the messages about numbers name the row by its date.
    if (!isDate(row, 3)) {
        const QString date = shown(row, 3);
        throw BadValue(words({numa, material}) + QStringLiteral("：") +
                       (date.trimmed().isEmpty()
                            ? QStringLiteral("日期为空，不是有效的日期。")
                            : QStringLiteral("日期“") + date + QStringLiteral("”不是有效的日期。")));
    }
    const QString where = words({numa, row.text(3), material});
    // Columns are checked in the entry screen's order, so the first bad value the user would meet
    // there is the one named.
    const Column columns[] = {{4, u"发出数量"}, {5, u"回收数量"}, {6, u"换算比率"}, {7, u"换算数量"}, {8, u"报停天数"}};
    for (const Column &c : columns)
        if (!isNumber(row, c.index))
            throw BadValue(numberMessage(where, QString::fromUtf16(c.label), shown(row, c.index)));
    // This line is reached when every value passes these tests although the store's own conditions
    // flagged the row.
    throw BadValue(where + QStringLiteral("：这条租赁明细有无效的数值。"));
}

QString priceMessage(const QString &material, const Statement &s, int column)
{
    return numberMessage(QStringLiteral("材料") + material.trimmed(), QStringLiteral("单价"), shown(s, column));
}

QString priceFault(Store &store)
{
    Statement read(store, QStringLiteral("select namea,dj from sp1 where ") + store.notANumber(QStringLiteral("dj")) +
                              QStringLiteral(" order by rowid limit 1"));
    return read.next() ? priceMessage(read.text(0), read, 1) : QString();
}

QString moneyFault(Store &store, const QString &table)
{
    // Tables whose names start with sp keep the amount in a1, and the others keep it in a4; the
    // result is a condition text, not a value.
    return store.notANumber(table.startsWith(QLatin1String("sp")) ? QStringLiteral("a1") : QStringLiteral("a4"));
}

void badMoney(Store &store, const QString &table, qint64 rowid)
{
    const bool payment = table.startsWith(QLatin1String("sp"));
    // A payment is told by its date, a fee by its material and reason.
    Statement row(store, QStringLiteral("select numa,%1 from %2 where rowid=?")
                             .arg(payment ? QStringLiteral("datea,'',a1") : QStringLiteral("namea,a1,a4"), table));
    row.bind(0, double(rowid));
    if (!row.next())
        throw BadValue(QStringLiteral("收费记录中有一条记录的金额无效。"));
    // Any table other than sp3, sp4 and czb1 gets the last label.
    const QString kind = table == QLatin1String("sp3")    ? QStringLiteral("押金")
                         : table == QLatin1String("sp4")  ? QStringLiteral("已交租金")
                         : table == QLatin1String("czb1") ? QStringLiteral("维修费")
                                                          : QStringLiteral("赔偿费");
    throw BadValue(numberMessage(words({QStringLiteral("合同") + row.text(0).trimmed(), kind, row.text(1), row.text(2)}),
                                 QStringLiteral("金额"), shown(row, 3)));
}

void checkOtherCharges(Store &store, const QString &where, const Params &params)
{
    // Only the first faulty contract within the caller's condition is read, and rowid order makes
    // that choice repeatable.
    const Rows rows = store.select(QStringLiteral("select rowid from sp2 where (") + where + QStringLiteral(") and ") +
                                       store.notANumber(QStringLiteral("a2")) + QStringLiteral(" order by rowid limit 1"),
                                   params);
    if (rows.isEmpty())
        return;
    Statement read(store, QStringLiteral("select numa,a2 from sp2 where rowid=?"));
    read.bind(0, rows.rows.first()[0].toDouble());
    // If the row is gone between the two reads, nothing is thrown.
    if (read.next())
        throw BadValue(numberMessage(QStringLiteral("合同") + read.text(0).trimmed(), QStringLiteral("其它收费金额"),
                                     shown(read, 1)));
}

namespace {

// The most a price, a quantity or an amount may be, as the entry fields allow; the most days a
// movement may suspend.
const QString Greatest = QStringLiteral("1e12");
const QString MostDays = QStringLiteral("36600");
// The faults of one kind the check lists before it goes on to the next.
constexpr int FaultsOfAKind = 5;

struct Finder {
    Store &store;
    QVector<Fault> &out;
    // Each row a fault: its contract and its message, from the row's columns.
    void rows(const QString &sql, const std::function<Fault(const Rows &, const QVector<QVariant> &)> &fault)
    {
        // At most five rows of each kind are listed, so a badly damaged ledger still gives a short
        // list.
        const Rows rows = store.select(sql + QStringLiteral(" limit %1").arg(FaultsOfAKind));
        for (const auto &row : rows.rows)
            out << fault(rows, row);
    }
};

QString text(const QVector<QVariant> &row, int i)
{
    return row.value(i).toString().trimmed();
}

QString value(const QVariant &v)
{
    if (v.isNull())
        return QString();
    // Doubles use 15 significant digits; other values are cut to 20 characters with an ellipsis.
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    QString t = v.toString();
    return t.size() > 20 ? t.left(20) + QStringLiteral("…") : t;
}

} // namespace

QVector<Fault> ledgerFaults(Store &store)
{
    QVector<Fault> out;
    Finder find{store, out};
    const auto notNumber = [&](const char *c) { return store.notANumber(QLatin1String(c)); };
    const auto notDate = [&](const char *c) { return store.notADate(QLatin1String(c)); };

    // The settings every computation reads: a number written as text is no setting.
    const struct {
        const char *column;
        const char16_t *label;
    } settings[] = {{"b1", u"计算方法"}, {"b6", u"打印格式"}, {"b5", u"打印押金和收费"}, {"b3", u"结算单合计栏高度"},
                    {"b8", u"结算单打印表格高度"}, {"b9", u"分布表打印表格高度"}, {"b10", u"结算表打印表格高度"}};
    for (const auto &st : settings)
        if (store.column(QStringLiteral("srf"), QLatin1String(st.column)))
            find.rows(QStringLiteral("select %1 from srf where %2").arg(QLatin1String(st.column), notNumber(st.column)),
                      [&](const Rows &, const QVector<QVariant> &r) {
                          return Fault{QString(), QStringLiteral("设置表（srf）：%1（%2）“%3”不是有效的数值。")
                                                      .arg(QString::fromUtf16(st.label), QLatin1String(st.column), value(r[0]))};
                      });

    // The materials: fifteen at most, each once, each with a price.
    const int materials = store.scalar(QStringLiteral("select count(*) from sp1")).toInt();
    // More than fifteen materials is a fault that names the sixteenth material in rowid order.
    if (materials > 15)
        out << Fault{QString(), QStringLiteral("材料表（sp1）有 %1 种材料，最多只能有 15 种，汇总表列不下第 16 种“%2”。")
                                     .arg(materials)
                                     .arg(store.scalar(QStringLiteral("select namea from sp1 order by rowid limit 1 offset 15"))
                                              .toString()
                                              .trimmed()),
                     false, false, true};
    // Names are matched as the computations match them, whatever the letter case.
    find.rows(QStringLiteral("select min(namea), count(*) from sp1 group by lower(namea) having count(*) > 1 order by 1"),
              [](const Rows &, const QVector<QVariant> &r) {
                  // Names that differ only in letter case count as duplicates, and min(namea)
                  // supplies one spelling to show.
                  return Fault{QString(), QStringLiteral("材料表（sp1）中材料“%1”有 %2 条，不知用哪一条的单价。").arg(text(r, 0), text(r, 1)),
                               false, false, true};
              });
    find.rows(QStringLiteral("select namea, dj from sp1 where %1 order by rowid").arg(notNumber("dj")),
              [](const Rows &, const QVector<QVariant> &r) {
                  return Fault{QString(), numberMessage(QStringLiteral("材料") + text(r, 0), QStringLiteral("单价"), value(r[1])),
                               false, false, true};
              });
    // Only numeric prices reach this test, so each bad price gets a single message: empty,
    // negative, or above 1e12.
    find.rows(QStringLiteral("select namea, dj from sp1 where not (%1) and (%2 or dj < 0 or dj > %3) order by rowid")
                  .arg(notNumber("dj"), store.emptyNumber(QStringLiteral("dj")), Greatest),
              [](const Rows &, const QVector<QVariant> &r) {
                  const QString v = value(r[1]);
                  return Fault{QString(), QStringLiteral("材料%1：").arg(text(r, 0)) +
                                              (v.trimmed().isEmpty() ? QStringLiteral("没有单价（单价为空）。")
                                               : r[1].toDouble() < 0 ? QStringLiteral("单价“%1”是负数。").arg(v)
                                                                     : QStringLiteral("单价“%1”超出了数值的范围（最大 1000000000000）。").arg(v)),
                               false, false, true};
              });

    // The contracts: each number once, settled or not, dates that are dates.
    find.rows(QStringLiteral("select trim(numa), count(*) from sp2 group by trim(numa) having count(*) > 1 order by 1"),
              [](const Rows &, const QVector<QVariant> &r) {
                  // Numbers are compared after trimming, so "A1" and "A1 " count as the same
                  // contract.
                  return Fault{text(r, 0), QStringLiteral("合同表（sp2）中合同号“%1”有 %2 条，不知用哪一条。").arg(text(r, 0), text(r, 1)),
                               true};
              });
    // An empty flag reads as settled, as the contracts window shows it.
    find.rows(QStringLiteral("select numa, jz from sp2 where trim(jz) <> '' and trim(jz) not in ('是', '否') order by rowid"),
              [](const Rows &, const QVector<QVariant> &r) {
                  // Only 是 and 否 pass here, and a blank flag is no fault.
                  return Fault{text(r, 0), QStringLiteral("合同%1：是否结帐“%2”只能是“是”或“否”。").arg(text(r, 0), value(r[1])), true};
              });
    // A null date passes; only a value that is present but is not a date is a fault.
    for (const auto &[column, label] : {std::pair{"begina", u"租赁开始日期"}, std::pair{"enda", u"租赁结束日期"}})
        find.rows(QStringLiteral("select numa, %1 from sp2 where %1 is not null and %2 order by rowid")
                      .arg(QLatin1String(column), notDate(column)),
                  [&](const Rows &, const QVector<QVariant> &r) {
                      return Fault{text(r, 0), QStringLiteral("合同%1：%2“%3”不是有效的日期。")
                                                   .arg(text(r, 0), QString::fromUtf16(label), value(r[1]))};
                  });
    find.rows(QStringLiteral("select numa, a2 from sp2 where %1 order by rowid").arg(notNumber("a2")),
              [](const Rows &, const QVector<QVariant> &r) {
                  return Fault{text(r, 0), numberMessage(QStringLiteral("合同") + text(r, 0), QStringLiteral("其它收费金额"), value(r[1]))};
              });

    // The movements: a date and numbers (one at a time, the way the computations find them), the
    // converted quantity, the suspended days, a contract and a material of the ledger.
    QString typeFault = notDate("datea");
    for (const char *c : {"a1", "b1", "bl", "a2", "a8"})
        typeFault += QStringLiteral(" or ") + notNumber(c);
    // Rows with a wrongly typed value are described by badMovement, and its BadValue becomes the
    // fault, so these messages match the ones the computation check gives.
    const Rows typed = store.select(QStringLiteral("select rowid, numa from czbnow where %1 order by rowid limit %2")
                                        .arg(typeFault)
                                        .arg(FaultsOfAKind));
    for (const auto &row : typed.rows) {
        try {
            badMovement(store, row[0].toLongLong());
        } catch (const BadValue &e) {
            out << Fault{text(row, 1), e.text()};
        }
    }
    // A movement as the messages name it: contract, date, material and specification.
    const QString movement = QStringLiteral("numa, datea, namea, gg");
    // A date held as a date value prints in ISO form; anything else prints as it stands.
    const auto named = [](const QVector<QVariant> &r) {
        const QVariant d = r.value(1);
        const QString date = d.typeId() == QMetaType::QDate ? d.toDate().toString(Qt::ISODate) : d.toString();
        return words({QStringLiteral("合同") + text(r, 0), date, text(r, 2), text(r, 3)});
    };
    // A null or blank quantity prints as 空, so the formula in the message keeps all its terms.
    const auto quantity = [](const QVariant &v) { return v.isNull() || v.toString().trimmed().isEmpty() ? QStringLiteral("空") : value(v); };
    // Rows with type faults are left out because they are already listed, and nulls count as 0.
    // The tolerance grows with the amount: for a1 10, b1 4 and bl 2.5 the expected 15 allows a2 up
    // to about 15.000016, so 15.1 is a fault.
    find.rows(QStringLiteral("select %1, a2, bl, a1, b1 from czbnow where not (%2) and "
                             "abs(coalesce(a2, 0) - coalesce(bl, 0) * (coalesce(a1, 0) - coalesce(b1, 0))) > 0.000001 * (1 + abs(coalesce(a2, 0))) "
                             "order by rowid")
                  .arg(movement, typeFault),
              [&](const Rows &, const QVector<QVariant> &r) {
                  return Fault{text(r, 0), QStringLiteral("%1：换算数量“%2”不等于换算比率 %3 ×（发出数量 %4 − 回收数量 %5）。")
                                               .arg(named(r), quantity(r[4]), quantity(r[5]), quantity(r[6]), quantity(r[7]))};
              });
    // A null count of suspended days counts as 0, and the allowed range is 0 to 36600 inclusive.
    find.rows(QStringLiteral("select %1, a8 from czbnow where not (%2) and (coalesce(a8, 0) < 0 or coalesce(a8, 0) > %3) "
                             "order by rowid")
                  .arg(movement, typeFault, MostDays),
              [&](const Rows &, const QVector<QVariant> &r) {
                  return Fault{text(r, 0), QStringLiteral("%1：报停天数“%2”不在 0 到 36600 之间。").arg(named(r), value(r[4]))};
              });
    // Rows of a contract the contracts table does not hold.
    const auto orphans = [&](const char *table, const QString &what) {
        // Each contract number that sp2 lacks is listed once per table, compared exactly as
        // stored, without trimming.
        find.rows(QStringLiteral("select distinct t.numa from %1 t where not exists (select 1 from sp2 s where s.numa = t.numa) "
                                 "order by 1")
                      .arg(QLatin1String(table)),
                  [&](const Rows &, const QVector<QVariant> &r) {
                      return Fault{text(r, 0), QStringLiteral("%1中有合同%2的记录，合同表中没有这个合同。").arg(what, text(r, 0)),
                                   false, true};
                  });
    };
    orphans("czbnow", QStringLiteral("租赁明细"));
    orphans("sp3", QStringLiteral("押金"));
    orphans("sp4", QStringLiteral("已交租金"));
    orphans("czb1", QStringLiteral("维修费"));
    orphans("czb2", QStringLiteral("赔偿费"));
    // Each pair of contract and material is checked once, and names match without regard to letter
    // case.
    find.rows(QStringLiteral("select c.numa, c.namea from (select numa, namea from czbnow group by numa, namea) c "
                             "where not exists (select 1 from sp1 m where lower(m.namea) = lower(c.namea)) order by 1, 2"),
              [](const Rows &, const QVector<QVariant> &r) {
                  return Fault{text(r, 0), QStringLiteral("合同%1的租赁明细中的材料“%2”不在材料表中，没有单价。").arg(text(r, 0), text(r, 1)),
                               false, false, true};
              });

    // The money: amounts and the dates of deposits and rent received.
    for (const char *table : {"sp3", "sp4", "czb1", "czb2"}) {
        const QString t = QLatin1String(table);
        // Bad amounts are described by badMoney, which throws the message that is caught below.
        const Rows rows = store.select(QStringLiteral("select rowid, numa from %1 where %2 order by rowid limit %3")
                                           .arg(t, moneyFault(store, t))
                                           .arg(FaultsOfAKind));
        for (const auto &row : rows.rows) {
            try {
                badMoney(store, t, row[0].toLongLong());
            } catch (const BadValue &e) {
                out << Fault{text(row, 1), e.text()};
            }
        }
    }
    // A null date passes, and a present value that is not a date is named together with the
    // payment's amount.
    for (const auto &[table, kind] : {std::pair{"sp3", u"押金"}, std::pair{"sp4", u"已交租金"}})
        find.rows(QStringLiteral("select numa, datea, a1 from %1 where datea is not null and %2 order by rowid")
                      .arg(QLatin1String(table), notDate("datea")),
                  [&](const Rows &, const QVector<QVariant> &r) {
                      const QString d = value(r[1]);
                      return Fault{text(r, 0), QStringLiteral("合同%1 %2 %3：").arg(text(r, 0), QString::fromUtf16(kind), value(r[2])) +
                                                   (d.trimmed().isEmpty() ? QStringLiteral("日期为空，不是有效的日期。")
                                                                          : QStringLiteral("日期“%1”不是有效的日期。").arg(d))};
                  });
    return out;
}

QString faultIn(Store &store, const QVector<Fault> &faults, const Scope &scope)
{
    // With no faults, no scope is touched.
    if (faults.isEmpty())
        return QString();
    QSet<QString> open;
    // The open set is read only for this scope, and it is trimmed so it compares with the faults'
    // trimmed numbers.
    if (scope.kind == Scope::Kind::OpenContracts)
        for (const auto &row : store.select(QStringLiteral("select trim(numa) from sp2 where jz=:jz"),
                                            {{QStringLiteral("jz"), ledger::openFlag()}}).rows)
            open.insert(row.value(0).toString());
    for (const Fault &f : faults) {
        // Material faults do not block the details scope.
        if (f.materials && scope.kind == Scope::Kind::Details)
            continue;
        // A fault concerns the scope when it covers the whole ledger, when the scope is Everything
        // or Details, when it names this very contract, or, for open contracts, when it names an
        // open one or one whose state is unknown. Orphan faults count only for the two broad
        // scopes.
        const bool lies = (f.numa.isEmpty() && !f.orphan) || scope.kind == Scope::Kind::Everything ||
                          scope.kind == Scope::Kind::Details ||
                          (!f.orphan && scope.kind == Scope::Kind::Contract && f.numa == scope.numa.trimmed()) ||
                          (!f.orphan && scope.kind == Scope::Kind::OpenContracts && (f.unknownOpen || open.contains(f.numa)));
        // The first matching fault, in the order ledgerFaults collected them, is the one reported.
        if (lies)
            return f.message;
    }
    return QString();
}

void checkLedger(Store &store, const Scope &scope)
{
    // The whole ledger found right is remembered on the connection (a temporary table, gone with
    // it) with the data version, which changes when another connection commits: this program
    // writes only values it checked.
    const QVariant version = store.dataVersion();
    const Params v{{QStringLiteral("v"), version}};
    if (!version.isNull()) {
        store.exec(QStringLiteral("create temp table if not exists tolva_ledger_right(version)"));
        if (store.scalar(QStringLiteral("select count(*) from temp.tolva_ledger_right where version=:v"), v).toInt() > 0)
            return;
    }
    const QVector<Fault> faults = ledgerFaults(store);
    // Any fault at all, even one outside the scope, leaves the check unrecorded, so the full scan
    // repeats until the ledger is clean.
    if (faults.isEmpty()) {
        if (!version.isNull()) {
            store.exec(QStringLiteral("delete from temp.tolva_ledger_right"));
            store.exec(QStringLiteral("insert into temp.tolva_ledger_right(version) values(:v)"), v);
        }
        return;
    }
    // Faults that do not concern this scope let the call return without error.
    if (const QString fault = faultIn(store, faults, scope); !fault.isEmpty())
        throw BadValue(fault);
}

} // namespace tolva::settlement
