/*
 * Holds one result set read through the Store, either whole in rows_ or, for openPaged, as a
 * read-only table view fetched in pages of PageRows rows on demand by rowAt. A plain "select *
 * from <table>" is rewritten to read the rowid first, which makes the set live: its rows can be
 * edited, appended and removed, each write naming the row by rowid. load normalises the values to
 * their column types before any member changes, so a failed read leaves the set as it was. Editing
 * keeps the row as read in saved_; post writes an insert or an update guarded by asRead, and
 * cancel puts saved_ back. Changes in row count are bracketed by aboutToReset and reset, followed
 * by stateChanged and currentChanged.
 */
#include "dataset.h"

#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

#include <cmath>

namespace tolva {

namespace {

// Matches "select * from <name>", optionally followed by a where or order clause, over several
// lines and in any case; capture 1 is the table and capture 2 the rest with its leading space,
// e.g. "select * from stock where qty>0" gives "stock" and " where qty>0". A column list or a join
// does not match, so such a set stays read-only.
const QRegularExpression &livePattern()
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*select\\s+\\*\\s+from\\s+([A-Za-z_][A-Za-z0-9_]*)((?:\\s+(?:where|order)\\b.*)?)\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return re;
}

// The alias under which a live set reads its rowid; load drops that column by its position (the
// first), not by this name.
const QString RowidColumn = QStringLiteral("rowid__");

// A paged result set reads this many rows at a time and holds at most so many pages.
constexpr int PageRows = 256;
// 64 pages of 256 rows keep at most 16384 rows in memory; rowAt drops the least recently used page
// to make room.
constexpr int HeldPages = 64;

// A number beyond what a yard's ledger can hold (or an overflow to infinity) would be stored as
// "inf" and poison every total: it is refused like a text that is no number.
double checkedNumber(double value, const QString &text, const QString &sql)
{
    // NaN and both infinities fail isfinite, so they are refused along with values larger in size
    // than largestNumber.
    if (!std::isfinite(value) || std::fabs(value) > Dataset::largestNumber)
        throw StoreError(QStringLiteral("“%1”超出了数值的范围（最大 1000000000000）。").arg(text), sql);
    return value;
}

// yyyy-mm-dd and what may follow it (a time), as QDate::fromString with Qt::ISODate reads its
// first ten characters, without its general parser for the usual form.
QDate isoDate(const QString &s)
{
    // The fast path needs '-' at positions 4 and 7 and digits at the other eight of the first ten
    // characters; it builds the date from the digits directly. A month or day out of range gives
    // an invalid QDate, which normalised refuses.
    const QChar *c = s.constData();
    auto digit = [&](int i) { return c[i] >= QLatin1Char('0') && c[i] <= QLatin1Char('9'); };
    if (s.size() >= 10 && c[4] == QLatin1Char('-') && c[7] == QLatin1Char('-') && digit(0) && digit(1) && digit(2) &&
        digit(3) && digit(5) && digit(6) && digit(8) && digit(9)) {
        auto n = [&](int i) { return c[i].unicode() - '0'; };
        return QDate(n(0) * 1000 + n(1) * 100 + n(2) * 10 + n(3), n(5) * 10 + n(6), n(8) * 10 + n(9));
    }
    // Any other form, such as single-digit months, goes to Qt's parser over the first ten
    // characters only.
    return QDate::fromString(s.left(10), Qt::ISODate);
}

QVariant normalised(ColumnType type, const QVariant &value, const QString &sql)
{
    if (value.isNull())
        return QVariant();
    switch (type) {
    case ColumnType::Date: {
        if (value.typeId() == QMetaType::QDate)
            return value;
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().date();
        const QString s = value.toString().trimmed();
        if (s.isEmpty())
            return QVariant();
        const QDate d = isoDate(s);
        if (!d.isValid())
            throw StoreError(QStringLiteral("“%1”不是有效的日期。").arg(s), sql);
        return d;
    }
    case ColumnType::Number: {
        if (value.typeId() == QMetaType::QString) {
            const QString s = value.toString().trimmed();
            if (s.isEmpty())
                return QVariant();
            bool ok = false;
            const double d = s.toDouble(&ok);
            if (!ok)
                throw StoreError(QStringLiteral("“%1”不是有效的数值。").arg(s), sql);
            return checkedNumber(d, s, sql);
        }
        const double d = value.toDouble();
        if (std::isfinite(d) && std::fabs(d) <= Dataset::largestNumber)
            return d; // the usual case, without writing the number out for a message
        return checkedNumber(d, QString::number(d, 'g', 15), sql);
    }
    case ColumnType::Integer:
        // A text that is no integer becomes 0 here, as QVariant::toInt gives on failure.
        return value.toInt();
    case ColumnType::Text:
        return value.toString();
    }
    return value;
}

// The rows of a result set as a Dataset holds them. Reading touches no member, so that a row
// that fails to read leaves the result set as it was.
struct Loaded {
    QStringList fields;
    // Text for every column of a set that is not live and for any column the store does not
    // describe.
    QVector<ColumnType> types;
    QVector<QVector<QVariant>> rows;
    QVector<qint64> rowids; // 0 for each row of a set that is not live
};

// An empty table means a set that is not live: its columns are taken as they come and typed Text.
// For a live set the first column is the rowid. A StoreError from normalised leaves `out`
// unreturned and the caller's members untouched.
Loaded load(Store &store, const QString &table, Rows &&rows, const QString &sql)
{
    Loaded out;
    const bool live = !table.isEmpty();
    const int offset = live ? 1 : 0;
    for (int i = offset; i < rows.columns.size(); ++i) {
        out.fields << rows.columns[i];
        const ColumnInfo *info = live ? store.column(table, rows.columns[i]) : nullptr;
        out.types << (info ? info->type : ColumnType::Text);
    }
    // The rows read are taken over, not copied: a live set's values are normalised in place and its
    // leading rowid column dropped.
    out.rowids.reserve(rows.rows.size());
    // A date equal to the one above in its column is not parsed again.
    QVector<QPair<QString, QVariant>> lastDates(out.fields.size());
    for (QVector<QVariant> &row : rows.rows) {
        if (!live) {
            out.rowids.append(0);
            continue;
        }
        // Taking the rowid off the front shifts the remaining values so that row[f] lines up with
        // fields[f].
        out.rowids.append(row[0].toLongLong());
        row.removeFirst();
        for (int f = 0; f < out.fields.size(); ++f) {
            QVariant &v = row[f];
            const int id = v.typeId();
            // The usual values as the store gives them stay as they are: a finite number of a
            // number column, a text of a text column.
            if (out.types[f] == ColumnType::Number && id == QMetaType::Double) {
                // The double is read in place, without copying it out of the QVariant.
                const double d = *static_cast<const double *>(v.constData());
                if (std::isfinite(d) && std::fabs(d) <= Dataset::largestNumber)
                    continue;
            }
            if (out.types[f] == ColumnType::Text && id == QMetaType::QString)
                continue;
            if (out.types[f] == ColumnType::Date && id == QMetaType::QString && !v.isNull()) {
                auto &last = lastDates[f];
                const QString text = v.toString();
                // An invalid cached value means nothing is cached yet, or the text was blank and
                // became null; either way the text is parsed.
                if (!last.second.isValid() || text != last.first)
                    last = {text, normalised(ColumnType::Date, v, sql)};
                v = last.second;
                continue;
            }
            // Everything else goes through normalised: nulls, integers of a number column, numbers
            // out of range, and dates that are not text.
            v = normalised(out.types[f], v, sql);
        }
    }
    // The rows are moved out only after every value has been normalised.
    out.rows = std::move(rows.rows);
    return out;
}


} // namespace

namespace {

// Thrown when an update or delete guarded by asRead touches no row.
StoreError changedByAnother()
{
    return StoreError(QStringLiteral("该记录已被其他操作员修改，请刷新后重新操作。"));
}

} // namespace

// The condition that a row still holds the values it was read with, its values bound in `params`.
QString Dataset::asRead(const QVector<QVariant> &row, Params &params) const
{
    // Each non-null value adds " and col=:oN" and each null adds " and col is null", because "=
    // null" never matches. For example, fields qty and note with values 5 and null give " and
    // qty=:o0 and note is null", with o0 bound to 5. The "o" prefix keeps these names apart from
    // post's "p" names and "rid".
    QString where;
    for (int f = 0; f < fields_.size() && f < row.size(); ++f) {
        if (row[f].isNull()) {
            where += QStringLiteral(" and %1 is null").arg(fields_[f]);
            continue;
        }
        const QString name = QStringLiteral("o%1").arg(f);
        where += QStringLiteral(" and %1=:%2").arg(fields_[f], name);
        params.insert(name, row[f]);
    }
    return where;
}

Dataset::Dataset(Store &store, QObject *parent) : QObject(parent), store_(store)
{
    // The destructor detaches only while attached_ still holds.
    store_.attach(this);
}

Dataset::~Dataset()
{
    if (attached_)
        store_.detach(this);
}

void Dataset::showWhenSettled()
{
    // The QPointer lets the callback skip a Dataset destroyed before the transaction ends; the
    // refresh is skipped when the set is closed or a new edit has begun.
    QPointer<Dataset> self(this);
    store_.whenSettled([self](bool) {
        // Committed or not, the grid shows what the file holds, not what was typed.
        if (self && self->isOpen() && !self->isEditing())
            self->refresh();
    });
}

void Dataset::open(const QString &sql, const Params &params)
{
    // A pending edit is dropped, not written.
    if (isEditing())
        cancel();
    const QString translated = Store::translate(sql);
    QString table;
    QString statement = translated;
    const auto live = livePattern().match(translated);
    // A name the store does not know as a table leaves the set read-only, with the statement run
    // as given.
    if (live.hasMatch() && store_.hasTable(live.captured(1))) {
        table = live.captured(1).toLower();
        static const QRegularExpression orderBy(QStringLiteral("\\border\\s+by\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
        const QString rest = live.captured(2);
        // For example "select * from stock where qty>0" becomes "select rowid as rowid__, * from
        // stock where qty>0 order by rowid". The rowid order is added only when the rest has no
        // order by, so the rows come in a stable order.
        statement = QStringLiteral("select rowid as %1, * from %2%3").arg(RowidColumn, table, rest);
        if (!rest.contains(orderBy))
            statement += QStringLiteral(" order by rowid");
    }
    Rows rows = store_.select(statement, params);

    // Everything that can throw happens before this point, so a failed open keeps the previous set
    // and its signals unsent.
    Loaded loaded = load(store_, table, std::move(rows), sql);

    Q_EMIT aboutToReset();
    forgetPages();
    // The untranslated statement is kept, so that refresh translates and matches it again.
    sql_ = sql;
    params_ = params;
    table_ = table;
    fields_ = std::move(loaded.fields);
    types_ = std::move(loaded.types);
    rows_ = std::move(loaded.rows);
    rowids_ = std::move(loaded.rowids);
    current_ = rows_.isEmpty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.isEmpty();
    state_ = State::Browse;
    Q_EMIT reset();
    Q_EMIT stateChanged(state_);
    Q_EMIT currentChanged(current_);
}

void Dataset::close()
{
    if (state_ == State::Inactive)
        return;
    if (isEditing())
        cancel();
    Q_EMIT aboutToReset();
    forgetPages();
    rows_.clear();
    rowids_.clear();
    fields_.clear();
    types_.clear();
    table_.clear();
    current_ = -1;
    bof_ = eof_ = true;
    state_ = State::Inactive;
    Q_EMIT reset();
    Q_EMIT stateChanged(state_);
    Q_EMIT currentChanged(current_);
}

void Dataset::openPaged(const QString &table)
{
    if (isEditing())
        cancel();
    const QString name = table.toLower();
    const QString sql = QStringLiteral("select * from ") + name;
    // The count is read once; rows added later show only after refresh. Count and first page are
    // two statements, and rowAt pads any page that comes up short of the count.
    const int count = store_.scalar(QStringLiteral("select count(*) from ") + name).toInt();
    Loaded first = load(store_, name,
                        store_.select(QStringLiteral("select rowid as %1, * from %2 order by rowid limit %3")
                                          .arg(RowidColumn, name)
                                          .arg(PageRows)),
                        sql);

    Q_EMIT aboutToReset();
    forgetPages();
    sql_ = sql;
    params_.clear();
    table_.clear(); // read-only
    fields_ = std::move(first.fields);
    types_ = std::move(first.types);
    rows_.clear();
    rowids_.clear();
    paged_ = true;
    pagedTable_ = name;
    pagedCount_ = count;
    if (!first.rows.isEmpty())
        pages_.insert(0, {std::move(first.rows), first.rowids.first(), first.rowids.last(), ++uses_});
    current_ = count == 0 ? -1 : 0;
    bof_ = true;
    eof_ = count == 0;
    state_ = State::Browse;
    Q_EMIT reset();
    Q_EMIT stateChanged(state_);
    Q_EMIT currentChanged(current_);
}

// rows_ and rowids_ are left alone; callers clear or replace them.
void Dataset::forgetPages()
{
    paged_ = false;
    pagedTable_.clear();
    pagedCount_ = 0;
    pages_.clear();
}

const QVector<QVariant> &Dataset::rowAt(int row) const
{
    if (!paged_)
        return rows_[row];
    // For example row 600 lies in page 2 (600 / 256) at index 88 (600 - 512).
    const int p = row / PageRows;
    auto it = pages_.find(p);
    if (it == pages_.end()) {
        // Read on from a neighbouring page by row identity, so that paging through the rows
        // costs one page each time; a jump counts rows from the start.
        QString where, order = QStringLiteral("rowid"), skip;
        Params params;
        // With page 1 held, page 2 is read as the 256 rows after page 1's last rowid; with only
        // page 3 held, as the 256 rows before page 3's first rowid, in descending order; with
        // neither, by skipping 512 rows.
        if (const auto before = pages_.constFind(p - 1); before != pages_.constEnd()) {
            where = QStringLiteral(" where rowid > :after");
            params.insert(QStringLiteral("after"), before->last);
        } else if (const auto after = pages_.constFind(p + 1); after != pages_.constEnd()) {
            where = QStringLiteral(" where rowid < :before");
            params.insert(QStringLiteral("before"), after->first);
            order = QStringLiteral("rowid desc");
        } else if (p > 0) {
            // The offset is computed in 64 bits before it is written into the statement.
            skip = QStringLiteral(" offset %1").arg(qint64(p) * PageRows);
        }
        Page page;
        try {
            Loaded read = load(store_, pagedTable_,
                               store_.select(QStringLiteral("select rowid as %1, * from %2%3 order by %4 limit %5%6")
                                                 .arg(RowidColumn, pagedTable_, where, order)
                                                 .arg(PageRows)
                                                 .arg(skip),
                                             params),
                               sql_);
            // The descending read is turned back so every page holds ascending rowids, as its
            // neighbours expect.
            if (order != QLatin1String("rowid")) {
                std::reverse(read.rows.begin(), read.rows.end());
                std::reverse(read.rowids.begin(), read.rowids.end());
            }
            page.rows = std::move(read.rows);
            if (!read.rowids.isEmpty()) {
                page.first = read.rowids.first();
                page.last = read.rowids.last();
            }
        } catch (const StoreError &) {
            // A grid drawing its rows has no one to tell: the rows show empty.
        }
        // Fewer rows than counted (the table changed under the set, or could not be read): empty
        // rows fill up.
        page.rows.resize(PageRows, QVector<QVariant>(fields_.size()));
        // The page with the smallest use stamp is the least recently used; the scan covers at most
        // 64 pages.
        if (pages_.size() >= HeldPages) {
            auto oldest = pages_.begin();
            for (auto i = pages_.begin(); i != pages_.end(); ++i)
                if (i->used < oldest->used)
                    oldest = i;
            pages_.erase(oldest);
        }
        it = pages_.insert(p, std::move(page));
    }
    // Every access stamps the page, hits included, so pages in use are not evicted.
    it->used = ++uses_;
    return it->rows[row % PageRows];
}

void Dataset::refresh()
{
    requireOpen();
    if (paged_) {
        // A paged set is reopened and keeps its row index, clamped into the new count.
        const int row = current_;
        openPaged(pagedTable_);
        if (!isEmpty())
            setCurrent(qBound(0, row, rowCount() - 1));
        return;
    }
    // Rowid 0 (a set that is not live, or a row appended but not posted) falls back to the old
    // index.
    const qint64 rowid = (current_ >= 0 && isLive()) ? rowids_[current_] : 0;
    const int row = current_;
    open(sql_, params_);
    if (rowid != 0) {
        const int found = int(rowids_.indexOf(rowid));
        if (found >= 0) {
            setCurrent(found);
            return;
        }
    }
    // For example, if the current row was index 10 and was deleted, leaving 8 rows, index 7
    // becomes current. An empty result keeps the -1 that open set.
    if (!rows_.isEmpty())
        setCurrent(qBound(0, row, rowCount() - 1));
}

void Dataset::requireOpen() const
{
    if (state_ == State::Inactive)
        throw StoreError(QStringLiteral("结果集没有打开。"), sql_);
}

void Dataset::requireLive(const char *action) const
{
    requireOpen();
    if (!isLive())
        throw StoreError(QStringLiteral("只读的结果集不能%1。").arg(QString::fromUtf8(action)), sql_);
}

void Dataset::setState(State state)
{
    // The signal is sent only on a real change.
    if (state_ == state)
        return;
    state_ = state;
    Q_EMIT stateChanged(state_);
}

void Dataset::setCurrent(int row)
{
    if (row == current_)
        return;
    current_ = row;
    Q_EMIT currentChanged(current_);
}

void Dataset::first()
{
    requireOpen();
    // A pending edit is posted first; if post throws, the position does not move.
    if (isEditing())
        post();
    bof_ = true;
    eof_ = isEmpty();
    setCurrent(isEmpty() ? -1 : 0);
}

void Dataset::last()
{
    requireOpen();
    if (isEditing())
        post();
    eof_ = true;
    bof_ = isEmpty();
    // On an empty set this makes current -1.
    setCurrent(rowCount() - 1);
}

void Dataset::next()
{
    requireOpen();
    if (isEditing())
        post();
    bof_ = false;
    // At the last row next sets eof and stays where it is.
    if (current_ + 1 >= rowCount()) {
        eof_ = true;
        return;
    }
    eof_ = false;
    setCurrent(current_ + 1);
}

void Dataset::prior()
{
    requireOpen();
    if (isEditing())
        post();
    eof_ = false;
    // At the first row, or with no row, prior sets bof and stays.
    if (current_ <= 0) {
        bof_ = true;
        return;
    }
    bof_ = false;
    setCurrent(current_ - 1);
}

void Dataset::moveTo(int row)
{
    requireOpen();
    // A row out of range is ignored without an error; the pending edit is posted only when moving
    // to another row.
    if (row < 0 || row >= rowCount())
        return;
    if (isEditing() && row != current_)
        post();
    bof_ = eof_ = false;
    setCurrent(row);
}

bool Dataset::locate(const QString &field, const QVariant &value)
{
    const int f = fieldIndex(field);
    if (f < 0)
        return false;
    // In a live set the wanted value is normalised first, so a text "5" matches a stored number 5.
    // Paged sets are not live, so their values are compared as given, and the scan reads every
    // page in turn.
    const QVariant wanted = isLive() ? normalise(f, value) : value;
    for (int r = 0; r < rowCount(); ++r) {
        if (rowAt(r)[f] == wanted) {
            moveTo(r);
            return true;
        }
    }
    return false;
}

int Dataset::fieldIndex(const QString &name) const
{
    // Names match without regard to case, and the first match wins.
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

ColumnType Dataset::fieldType(int field) const
{
    return (field >= 0 && field < types_.size()) ? types_[field] : ColumnType::Text;
}

QVariant Dataset::valueAt(int row, int field) const
{
    if (row < 0 || row >= rowCount() || field < 0 || field >= fields_.size())
        return QVariant();
    return rowAt(row)[field];
}

QVariant Dataset::value(const QString &field) const
{
    const int f = fieldIndex(field);
    // An unknown field throws only on an open set; a closed set, like a set with no current row,
    // gives null.
    if (f < 0 && isOpen())
        throw StoreError(QStringLiteral("结果集中没有字段 %1。").arg(field), sql_);
    return valueAt(current_, f);
}

QString Dataset::text(const QString &field) const
{
    const QVariant v = value(field);
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(Qt::ISODate);
    return v.toString();
}

double Dataset::number(const QString &field) const
{
    return value(field).toDouble();
}

QDate Dataset::date(const QString &field) const
{
    const QVariant v = value(field);
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    // Values that are not QDate are parsed from their first ten characters; text that is no date
    // gives an invalid QDate.
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
}

QVariant Dataset::normalise(int field, const QVariant &value) const
{
    return normalised(fieldType(field), value, sql_);
}

void Dataset::setValue(const QString &field, const QVariant &value)
{
    if (!isEditing())
        throw StoreError(QStringLiteral("结果集不在编辑状态，不能修改字段 %1。").arg(field), sql_);
    const int f = fieldIndex(field);
    if (f < 0)
        throw StoreError(QStringLiteral("结果集中没有字段 %1。").arg(field), sql_);
    // Normalising may throw, leaving the row unchanged.
    const QVariant v = normalise(f, value);
    // Both equality and nullness must match, so setting a value over a null or clearing one counts
    // as a change; an unchanged value sends no rowChanged.
    if (rows_[current_][f] == v && rows_[current_][f].isNull() == v.isNull())
        return;
    rows_[current_][f] = v;
    Q_EMIT rowChanged(current_);
}

void Dataset::edit()
{
    requireLive("编辑");
    if (isEditing())
        return;
    if (current_ < 0)
        throw StoreError(QStringLiteral("没有可编辑的记录。"), sql_);
    // saved_ serves both cancel, which restores it, and post, which updates only the fields that
    // differ from it and guards the update with its values.
    saved_ = rows_[current_];
    setState(State::Edit);
}

void Dataset::append()
{
    requireLive("添加记录");
    // A pending edit is posted before the new row is added.
    if (isEditing())
        post();
    Q_EMIT aboutToReset();
    // The new row is all nulls with rowid 0 and always goes last, which cancel and remove rely on.
    rows_.append(QVector<QVariant>(fields_.size()));
    rowids_.append(0);
    current_ = rowCount() - 1;
    bof_ = eof_ = false;
    state_ = State::Insert;
    Q_EMIT reset();
    Q_EMIT stateChanged(state_);
    Q_EMIT currentChanged(current_);
}

QVector<QVariant> Dataset::readRow(qint64 rowid) const
{
    // Columns are matched by name and normalised; a row that is gone gives all nulls.
    const Rows rows = store_.select(QStringLiteral("select * from %1 where rowid=:rid").arg(table_),
                                    {{QStringLiteral("rid"), rowid}});
    QVector<QVariant> values(fields_.size());
    if (rows.rows.isEmpty())
        return values;
    for (int f = 0; f < fields_.size(); ++f) {
        const int c = rows.column(fields_[f]);
        values[f] = c >= 0 ? normalise(f, rows.rows.first()[c]) : QVariant();
    }
    return values;
}

void Dataset::post()
{
    if (!isEditing())
        return;
    QVector<QVariant> &row = rows_[current_];
    for (int f = 0; f < fields_.size(); ++f)
        store_.checkCapacity(table_, fields_[f], row[f]);

    if (state_ == State::Insert) {
        QStringList names, holders;
        Params params;
        for (int f = 0; f < fields_.size(); ++f) {
            // Null fields are left out of the insert so their columns take their defaults; with
            // none set the row is inserted with default values.
            if (row[f].isNull())
                continue;
            names << fields_[f];
            holders << QStringLiteral(":p%1").arg(f);
            params.insert(QStringLiteral("p%1").arg(f), row[f]);
        }
        const QString sql = names.isEmpty()
                                ? QStringLiteral("insert into %1 default values").arg(table_)
                                : QStringLiteral("insert into %1 (%2) values (%3)")
                                      .arg(table_, names.join(QLatin1Char(',')), holders.join(QLatin1Char(',')));
        rowids_[current_] = store_.insert(sql, params);
    } else {
        QStringList sets;
        // Only changed fields are set, bound as pN; the row is found by rid and must still hold
        // the saved_ values.
        Params params{{QStringLiteral("rid"), rowids_[current_]}};
        for (int f = 0; f < fields_.size(); ++f) {
            const bool same = row[f] == saved_[f] && row[f].isNull() == saved_[f].isNull();
            if (same)
                continue;
            sets << QStringLiteral("%1=:p%2").arg(fields_[f]).arg(f);
            params.insert(QStringLiteral("p%1").arg(f), row[f]);
        }
        if (!sets.isEmpty()) {
            // Only the row as it was read is changed: one another clerk changed or deleted since
            // is not overwritten.
            const int changed = store_.exec(QStringLiteral("update %1 set %2 where rowid=:rid%3")
                                                .arg(table_, sets.join(QLatin1Char(',')), asRead(saved_, params)),
                                            params);
            if (changed == 0) {
                // The state stays Edit with the edits in place; stale_ makes a later cancel
                // refresh the set.
                stale_ = true;
                throw changedByAnother();
            }
        }
    }
    saved_.clear();
    // Inside a transaction the row is not read back now: showWhenSettled refreshes the set after
    // commit or rollback.
    if (store_.inTransaction()) {
        setState(State::Browse);
        showWhenSettled();
        return;
    }
    // Read back, the row shows values the database set itself, such as the defaults of omitted
    // columns.
    row = readRow(rowids_[current_]);
    setState(State::Browse);
    Q_EMIT rowChanged(current_);
}

void Dataset::cancel()
{
    if (state_ == State::Edit) {
        rows_[current_] = saved_;
        saved_.clear();
        setState(State::Browse);
        Q_EMIT rowChanged(current_);
        if (stale_) {
            // The row changed under the edit: the grid shows it as it is now.
            stale_ = false;
            refresh();
        }
    } else if (state_ == State::Insert) {
        Q_EMIT aboutToReset();
        // The row being inserted is always the last, since append adds it there.
        rows_.removeLast();
        rowids_.removeLast();
        current_ = rowCount() - 1;
        eof_ = bof_ = rows_.isEmpty();
        state_ = State::Browse;
        Q_EMIT reset();
        Q_EMIT stateChanged(state_);
        Q_EMIT currentChanged(current_);
    }
}

Outcome Dataset::removeWhen(const std::function<Outcome()> &check)
{
    Outcome outcome;
    // check and remove run in one transaction, and remove runs only when the outcome is true; the
    // outcome is returned either way.
    store_.transaction([&] {
        outcome = check();
        if (outcome)
            remove();
    });
    return outcome;
}

void Dataset::remove()
{
    requireLive("删除记录");
    // A row not yet posted is only dropped from the set.
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    if (state_ == State::Edit)
        cancel();
    if (current_ < 0)
        throw StoreError(QStringLiteral("没有可删除的记录。"), sql_);
    Params params{{QStringLiteral("rid"), rowids_[current_]}};
    // The delete is guarded like post's update: a row changed or deleted since it was read is left
    // alone, and the set is refreshed before the error is thrown.
    if (store_.exec(QStringLiteral("delete from %1 where rowid=:rid%2").arg(table_, asRead(rows_[current_], params)),
                    params) == 0) {
        stale_ = true;
        refresh();
        stale_ = false;
        throw changedByAnother();
    }
    Q_EMIT aboutToReset();
    rows_.removeAt(current_);
    rowids_.removeAt(current_);
    // The next row slides into the same index; after the last row the new last row is current, and
    // an empty set has -1.
    const int row = qMin(current_, rowCount() - 1);
    current_ = row;
    eof_ = bof_ = rows_.isEmpty();
    Q_EMIT reset();
    Q_EMIT currentChanged(current_);
    // Inside a transaction the set is refreshed once it settles, showing a rollback's restored
    // row.
    if (store_.inTransaction())
        showWhenSettled();
}

} // namespace tolva
