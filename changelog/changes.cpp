/*
 * Turns the change log (rzb) into text a clerk reads, and copies the log rows that match a filter
 * into rzbtem. Each log row names a table and an operation and holds the row before and after as
 * JSON. changeText() lists the fields that differ for a change, or every non-null field for any
 * other operation, naming each by its screen caption and formatting it by its Kind. findChanges()
 * reads the log one rowid range at a time inside a store transaction, writes one text row per log
 * row, and puts the result in time order when the ranges were out of order. loggedUsers() collects
 * the distinct users in the log.
 */
#include "changes.h"

#include "store/parts.h"
#include "store/statement.h"
#include "store/store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringBuilder>

#include <cmath>
#include <set>
#include <string>

namespace tolva::changelog {

const QList<TableCaption> &tableCaptions()
{
    // A function-local static, built on its first use.
    static const QList<TableCaption> tables = {
        {QStringLiteral("sp1"), QStringLiteral("材料名称及单价")},
        {QStringLiteral("sp5"), QStringLiteral("材料规格")},
        {QStringLiteral("sp2"), QStringLiteral("合同")},
        {QStringLiteral("sp3"), QStringLiteral("押金")},
        {QStringLiteral("sp4"), QStringLiteral("租金")},
        {QStringLiteral("czbnow"), QStringLiteral("租赁数据")},
        {QStringLiteral("czb1"), QStringLiteral("维修费")},
        {QStringLiteral("czb2"), QStringLiteral("报废赔偿")},
        {QStringLiteral("sbpass"), QStringLiteral("用户")},
        {QStringLiteral("srf"), QStringLiteral("计算方法、打印格式及结账日期")},
    };
    return tables;
}

QString tableCaption(const QString &table)
{
    // A table without a caption is shown by its own name.
    for (const TableCaption &t : tableCaptions())
        if (t.table == table)
            return t.caption;
    return table;
}

namespace {

// How a field's value reads on its screen.
enum class Kind { Plain, Money, Price, YesNo };

// Plain pointers to literals keep the whole table constant data. kind stays Plain for entries that
// give none.
struct FieldCaption {
    const char *table, *column;
    const char16_t *caption;
    Kind kind = Kind::Plain;
};

// Each logged field by the caption the clerk knows from its screen.
const FieldCaption Captions[] = {
    {"sp1", "namea", u"材料名称"}, {"sp1", "dj", u"单价", Kind::Price}, {"sp1", "kc", u"库存期初数"},
    {"sp1", "kc1", u"发出数量"}, {"sp1", "kc2", u"回收数据"}, {"sp1", "nowkc", u"现库存数量"}, {"sp1", "numsb", u"小数位数"},
    {"sp5", "namea", u"材料名称"}, {"sp5", "gg", u"规格"}, {"sp5", "dw", u"单位"}, {"sp5", "dw1", u"换算单位"},
    {"sp5", "bl", u"换算比率"},
    {"sp2", "khm", u"客户名称"}, {"sp2", "numa", u"合同号"}, {"sp2", "jz", u"是否结帐"},
    {"sp2", "begina", u"租赁开始日期"}, {"sp2", "enda", u"租赁结束日期"}, {"sp2", "a1", u"其它收费名称"},
    {"sp2", "a2", u"其它收费金额", Kind::Money}, {"sp2", "bz", u"备注"},
    {"sp3", "khm", u"客户名称"}, {"sp3", "numa", u"合同号"}, {"sp3", "datea", u"日期"}, {"sp3", "lx", u"交费类型"},
    {"sp3", "a1", u"押金", Kind::Money},
    {"sp4", "khm", u"客户名称"}, {"sp4", "numa", u"合同号"}, {"sp4", "datea", u"日期"}, {"sp4", "lx", u"交费类型"},
    {"sp4", "a1", u"租金", Kind::Money},
    {"czbnow", "khm", u"客户名称"}, {"czbnow", "numa", u"合同号"}, {"czbnow", "datea", u"日期"},
    {"czbnow", "namea", u"材料名称"}, {"czbnow", "gg", u"规格"}, {"czbnow", "dw", u"单位"},
    {"czbnow", "dw1", u"换算单位"}, {"czbnow", "bl", u"换算比率"}, {"czbnow", "a1", u"发出数量"},
    {"czbnow", "b1", u"回收数量"}, {"czbnow", "a2", u"换算数量"}, {"czbnow", "a8", u"报停天数"},
    {"czb1", "khm", u"客户名称"}, {"czb1", "numa", u"合同号"}, {"czb1", "namea", u"名称"}, {"czb1", "a1", u"维修原因"},
    {"czb1", "a2", u"数量"}, {"czb1", "a3", u"单价", Kind::Money}, {"czb1", "a4", u"金额", Kind::Money},
    {"czb2", "khm", u"客户名称"}, {"czb2", "numa", u"合同号"}, {"czb2", "namea", u"名称"}, {"czb2", "a1", u"赔偿原因"},
    {"czb2", "a2", u"数量"}, {"czb2", "a3", u"单价", Kind::Money}, {"czb2", "a4", u"金额", Kind::Money},
    {"sbpass", "namea", u"用户名"}, {"sbpass", "popedoma", u"权限"},
    {"srf", "srf", u"输入法"}, {"srf", "b1", u"计算方法"}, {"srf", "b6", u"打印格式"},
    {"srf", "b5", u"打印押金和收费", Kind::YesNo}, {"srf", "b3", u"结算单合计栏高度"}, {"srf", "b7", u"录入日期来源"},
    {"srf", "b8", u"结算单打印表格高度"}, {"srf", "b9", u"分布表打印表格高度"}, {"srf", "b10", u"结算表打印表格高度"},
    {"srf", "zzrq", u"结账日期"}, {"srf", "zzly", u"结账原因"},
};

// Matches table and column together, since one column name means different things in different
// tables: a1 is a deposit in sp3 but a repair reason in czb1.
const FieldCaption *captionOf(const QString &table, const QString &column)
{
    for (const FieldCaption &c : Captions)
        if (table == QLatin1String(c.table) && column == QLatin1String(c.column))
            return &c;
    return nullptr;
}

QString valueText(const QJsonValue &v)
{
    // Null and a missing field both read as empty, so a field present on only one side of a change
    // still shows.
    if (v.isNull() || v.isUndefined())
        return QStringLiteral("（空）");
    if (v.isDouble()) {
        // A whole number, the usual value, without the general conversion; it reads the same.
        const double d = v.toDouble();
        // Below 1e15 a double holds every whole number exactly, so 3.0 prints as "3". Other values
        // keep 15 significant digits, so 0.1 + 0.2 prints as 0.3.
        if (d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    if (v.isBool())
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return v.toString();
}

// A value as its screen shows it: money with two decimals, a price with four, 是/否.
QString valueText(const QJsonValue &v, const FieldCaption *caption)
{
    // Only numbers are formatted by kind. Text, null or a missing value reads as if it had no
    // caption.
    if (!caption || !v.isDouble())
        return valueText(v);
    switch (caption->kind) {
    case Kind::Money:
        // 12.5 reads as 12.50 as money and as 12.5000 as a price.
        return QString::number(v.toDouble(), 'f', 2);
    case Kind::Price:
        return QString::number(v.toDouble(), 'f', 4);
    case Kind::YesNo:
        // Any nonzero number reads as yes.
        return v.toDouble() != 0 ? QStringLiteral("是") : QStringLiteral("否");
    case Kind::Plain:
        break;
    }
    return valueText(v);
}

// A row as the log holds it: its fields in the order of their names.
struct Field {
    QString name;
    QJsonValue value;
};

QVector<Field> fields(const QByteArray &json)
{
    QVector<Field> out;
    // Empty bytes, which is what a NULL log column gives, mean no row. Text that is not a JSON
    // object also gives no fields, because an invalid document's object is empty.
    if (json.isEmpty())
        return out;
    const QJsonObject row = QJsonDocument::fromJson(json).object();
    out.reserve(row.size());
    for (auto it = row.begin(); it != row.end(); ++it)
        out.append({it.key(), it.value()});
    return out;
}

const Field *field(const QVector<Field> &row, const QString &name)
{
    for (const Field &f : row)
        if (f.name == name)
            return &f;
    return nullptr;
}

QByteArray bytes(const Statement &read, int column)
{
    // A NULL column becomes an empty array, which fields() reads as no row.
    if (read.isNull(column))
        return QByteArray();
    const std::string b = read.bytes(column);
    return QByteArray(b.data(), qsizetype(b.size()));
}

} // namespace

QString fieldCaption(const QString &table, const QString &column)
{
    const FieldCaption *c = captionOf(table, column);
    return c ? QString::fromUtf16(c->caption) : column;
}

QString changeText(const QString &operation, const QString &before, const QString &after, const QString &table,
                   const QStringList &columns)
{
    // Passes the texts on as UTF-8 bytes, the form the JSON is parsed from.
    return changeText(operation, before.toUtf8(), after.toUtf8(), table, columns);
}

QString changeText(const QString &operation, const QByteArray &before, const QByteArray &after, const QString &table,
                   const QStringList &columns)
{
    // Only the exact words for "changed" and "deleted" are recognised. Any other operation is
    // shown as a new row, read from `after`.
    const bool changed = operation == QStringLiteral("修改");
    const bool deleted = operation == QStringLiteral("删除");
    // A deleted row is shown from its old values; a changed row compares old values with new.
    const QVector<Field> old = changed || deleted ? fields(before) : QVector<Field>();
    const QVector<Field> now = deleted ? QVector<Field>() : fields(after);
    const QVector<Field> &row = deleted ? old : now;
    // The table's columns first, in their order, then any other the row has.
    QVector<const Field *> shown;
    shown.reserve(row.size());
    for (const QString &c : columns)
        if (const Field *f = field(row, c))
            shown << f;
    for (const Field &f : row)
        if (!columns.contains(f.name))
            shown << &f;
    QString text;
    text.reserve(256);
    // A field missing from the old row compares as Undefined, which differs from every value
    // including null, so a field new in the row always shows.
    const QJsonValue missing(QJsonValue::Undefined);
    for (const Field *f : std::as_const(shown)) {
        // A change lists only the fields that differ, as caption, old value and new value, joined
        // by full-width semicolons: a sp1 price going from 2 to 2.5 reads 单价：2.0000 → 2.5000.
        if (changed) {
            const Field *was = field(old, f->name);
            const QJsonValue &before = was ? was->value : missing;
            if (before == f->value)
                continue;
            if (!text.isEmpty())
                text += u'；';
            const FieldCaption *c = captionOf(table, f->name);
            text += (c ? QString::fromUtf16(c->caption) : f->name) % u'：' % valueText(before, c) %
                    QStringLiteral(" → ") % valueText(f->value, c);
        } else if (!f->value.isNull()) {
            if (!text.isEmpty())
                text += u'；';
            const FieldCaption *c = captionOf(table, f->name);
            text += (c ? QString::fromUtf16(c->caption) : f->name) % u'：' % valueText(f->value, c);
        }
    }
    return text;
}

int findChanges(Store &store, const LogFilter &filter, const Progress &progress, int partRows)
{
    QString sql = QStringLiteral("select sj, yh, bm, cz, numa, yjl, xjl from rzb where sj >= ? and sj < ?");
    // The end is made exclusive by adding a day, so every time on the last day, whose ISO text
    // sorts below the next day's, is included.
    QStringList values{filter.from.toString(Qt::ISODate), filter.to.addDays(1).toString(Qt::ISODate)};
    // Each optional filter appends its clause and its value in the same order, so the positional
    // binding below matches them.
    if (!filter.user.isEmpty()) {
        sql += QStringLiteral(" and yh = ?");
        values << filter.user;
    }
    if (!filter.contract.isEmpty()) {
        sql += QStringLiteral(" and numa = ?");
        values << filter.contract;
    }
    if (!filter.table.isEmpty()) {
        sql += QStringLiteral(" and bm = ?");
        values << filter.table;
    }
    // The log is read a part at a time (ranges of its row identity), each part oldest first. The
    // log grows in order of time, so the parts one after another are in order too; where they
    // are not (a clock put back), the rows found are put in order at the end.
    sql += QStringLiteral(" and rowid >= ? and rowid <= ? order by sj, rowid");
    int found = 0;
    // Each table's column list is fetched from the store once and cached for the whole search.
    QHash<QString, QStringList> columns;
    const auto columnsOf = [&](const QString &table) -> const QStringList & {
        auto it = columns.find(table);
        if (it == columns.end()) {
            QStringList names;
            for (const ColumnInfo &c : store.columns(table))
                names << c.name;
            it = columns.insert(table, names);
        }
        return *it;
    };
    const QString reading = QStringLiteral("正在查找操作日志……");
    // Emptying rzbtem and all of the inserts run inside one store transaction.
    store.transaction([&] {
        store.emptyTable(QStringLiteral("rzbtem"));
        const auto ranges = rowidRanges(store, QStringLiteral("rzb"), partRows);
        const int parts = int(ranges.size());
        BulkInsert insert = store.bulkInsert(QStringLiteral("rzbtem"), {QStringLiteral("sj"), QStringLiteral("yh"),
                                                                       QStringLiteral("bm"), QStringLiteral("cz"),
                                                                       QStringLiteral("numa"), QStringLiteral("nr")});
        QString latest;
        bool inOrder = true;
        for (int i = 0; i < parts; ++i) {
            reportProgress(progress, i, parts, reading);
            // A new statement for each part: the filter values bind first, then the part's lowest
            // and highest rowid.
            Statement read(store, sql);
            int k = 0;
            for (const QString &v : std::as_const(values))
                read.bind(k++, v);
            read.bind(k++, double(ranges[i].first));
            read.bind(k++, double(ranges[i].second));
            bool first = true;
            while (read.next()) {
                const QString sj = read.text(0);
                // Each part is already sorted by time, so only its first row is compared with the
                // last row before it. One part that starts out of order marks the whole result for
                // reordering.
                if (first && sj < latest)
                    inOrder = false;
                first = false;
                latest = sj;
                const QString table = read.text(2), operation = read.text(3);
                insert.add(sj);
                insert.add(read.text(1));
                // The table goes in by its caption and the change by its text, so rzbtem holds
                // what the screen shows.
                insert.add(tableCaption(table));
                insert.add(operation);
                insert.add(read.text(4));
                insert.add(changeText(operation, bytes(read, 5), bytes(read, 6), table, columnsOf(table)));
                insert.endRow();
                // Progress is also reported every 256 rows, so the indicator keeps moving during a
                // large part.
                if (++found % 256 == 0)
                    reportProgress(progress, i, parts, reading);
            }
        }
        insert.finish();
        // To reorder, every row written so far is copied again in time order, above the current
        // highest rowid, and the originals up to that rowid are deleted. With rows 1 to 5 written,
        // the copies get rowids above 5 and rows 1 to 5 go, leaving rzbtem sorted by rowid.
        if (!inOrder) {
            const Params written{{QStringLiteral("last"), store.scalar(QStringLiteral("select max(rowid) from rzbtem"))}};
            store.exec(QStringLiteral("insert into rzbtem(sj,yh,bm,cz,numa,nr) select sj,yh,bm,cz,numa,nr from rzbtem "
                                      "where rowid <= :last order by sj, rowid"),
                       written);
            store.exec(QStringLiteral("delete from rzbtem where rowid <= :last"), written);
        }
        reportProgress(progress, parts, parts, reading);
    });
    // The count of log rows written into rzbtem.
    return found;
}

QStringList loggedUsers(Store &store, const Progress &progress, int partRows)
{
    // A part of the log at a time, in the order the store sorts texts (their bytes).
    std::set<std::string> names;
    bool unnamed = false;
    const auto ranges = rowidRanges(store, QStringLiteral("rzb"), partRows);
    const QString reading = QStringLiteral("正在读取操作日志的用户……");
    for (int i = 0; i < ranges.size(); ++i) {
        reportProgress(progress, i, int(ranges.size()), reading);
        Statement read(store, QStringLiteral("select distinct yh from rzb where rowid >= ? and rowid <= ?"));
        read.bind(0, double(ranges[i].first));
        read.bind(1, double(ranges[i].second));
        while (read.next()) {
            // A NULL user is kept apart and listed first, as an empty name.
            if (read.isNull(0))
                unnamed = true;
            else
                names.insert(read.bytes(0));
        }
    }
    QStringList users;
    if (unnamed)
        users << QString();
    for (const std::string &name : names)
        users << QString::fromStdString(name);
    return users;
}

} // namespace tolva::changelog
