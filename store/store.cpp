/*
 * Routes the program's statements to one engine, chosen from the options: the folder's SQLite
 * file, or a server. Each statement is rewritten by translate() and the engine's dialect on the
 * way. A nesting depth makes inner transactions savepoints, and only the end of the outermost one
 * runs the callbacks queued by whenSettled(). Construction, reopen() and reconnect() each bring
 * the ledger's tables up to date and start the change log before any use. Result sets register
 * through attach() and are re-read after a restore, reopen or reconnect. A restore replaces the
 * rows table by table in one transaction, with the settings row last.
 */
#include "store.h"
#include "changelog.h"
#include "dataset.h"
#include "engine.h"
#include "pgengine.h"
#include "server.h"
#include "serverledger.h"
#include "sqliteengine.h"
#include "sqlitefile.h"
#include "dialect.h"

#include "base/journal.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QSet>
#include <QUrl>

#include <exception>
#include <memory>

namespace tolva {

// The journal is written only when a statement or detail is given, so a message-only error leaves
// no log entry; with both, the detail comes first and the statement on the next line.
StoreError::StoreError(const QString &message, const QString &statement, const QString &detail, const QString &state)
    : Error(message), message_(message), statement_(statement), detail_(detail), state_(state)
{
    if (!statement.isEmpty() || !detail.isEmpty())
        journal::write(message, detail.isEmpty() ? statement : detail + QLatin1Char('\n') + statement);
}

// A linear search that returns the first name matching case-insensitively, so with duplicate
// column names the earliest wins; -1 when none matches.
int Rows::column(const QString &name) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

namespace {

// An empty server setting picks the SQLite file folder/tolva.db with the configured busy timeout;
// any other value connects to the server's sign-in address instead.
std::unique_ptr<engine::Engine> engineFor(const QString &folder, const Store::Options &options)
{
    if (options.server.isEmpty())
        return std::make_unique<engine::SqliteEngine>(QDir(folder).filePath(QLatin1String(Store::FileName)),
                                                      options.busyTimeoutMs);
    return std::make_unique<engine::PgEngine>(server::signInAddress(options.server));
}

// The keys the file keeps itself, whatever program writes to it: contract numbers, material names,
// specifications and user names unique compared without the blanks around them, and no contract
// number or material name empty. A file whose rows already break a key keeps working without
// that key's index: the check of the ledger's values names those rows.
void keepKeys(engine::Engine &e)
{
    struct Key {
        const char *name, *statement;
    };
    // Each key is created only when no index or trigger of its name exists yet, so running this at
    // every open costs one query and never fails on a key already there. The indexes compare
    // trimmed values, so a number with blanks around it collides with the same number without
    // them.
    static const Key keys[] = {
        {"sp2_numa_unique", "create unique index sp2_numa_unique on sp2(trim(numa))"},
        {"sp1_namea_unique", "create unique index sp1_namea_unique on sp1(trim(namea))"},
        {"sp5_namea_gg_unique", "create unique index sp5_namea_gg_unique on sp5(trim(namea), trim(coalesce(gg,'')))"},
        {"sbpass_namea_unique", "create unique index sbpass_namea_unique on sbpass(trim(namea)) where trim(namea)<>''"},
        {"sp2_numa_given_insert", "create trigger sp2_numa_given_insert before insert on sp2 "
                                  "when trim(coalesce(new.numa,''))='' begin select raise(abort,'合同号不能为空，数据没有保存。'); end"},
        {"sp2_numa_given_update", "create trigger sp2_numa_given_update before update of numa on sp2 "
                                  "when trim(coalesce(new.numa,''))='' begin select raise(abort,'合同号不能为空，数据没有保存。'); end"},
        {"sp1_namea_given_insert", "create trigger sp1_namea_given_insert before insert on sp1 "
                                   "when trim(coalesce(new.namea,''))='' begin select raise(abort,'材料名称不能为空，数据没有保存。'); end"},
        {"sp1_namea_given_update", "create trigger sp1_namea_given_update before update of namea on sp1 "
                                   "when trim(coalesce(new.namea,''))='' begin select raise(abort,'材料名称不能为空，数据没有保存。'); end"},
        {"sp5_namea_given_insert", "create trigger sp5_namea_given_insert before insert on sp5 "
                                   "when trim(coalesce(new.namea,''))='' begin select raise(abort,'材料规格的材料名称不能为空，数据没有保存。'); end"},
        {"sp5_namea_given_update", "create trigger sp5_namea_given_update before update of namea on sp5 "
                                   "when trim(coalesce(new.namea,''))='' begin select raise(abort,'材料规格的材料名称不能为空，数据没有保存。'); end"},
    };
    // Names of every index and trigger in the file, on any table; a key is matched by name alone,
    // not by its definition.
    QStringList present;
    for (const auto &row : e.select(QStringLiteral("select name from sqlite_master where type in ('index','trigger')"), {},
                                    QStringLiteral("sqlite_master"))
                               .rows)
        present << row.value(0).toString();
    for (const Key &k : keys) {
        if (present.contains(QLatin1String(k.name)))
            continue;
        const QString statement = QString::fromUtf8(k.statement);
        // A create that fails (rows already break the key) is swallowed so the file still opens,
        // and the remaining keys are still tried; only StoreError is caught here.
        try {
            e.exec(statement, {}, statement);
        } catch (const StoreError &) {
            // Rows that break the key already: they stay, and are named where they are read.
        }
    }
}

// The tables and columns that ledgers made before the change log lack, made in one transaction
// where the program may change the tables' structure (the folder's file; a server is set up with
// them), then the log on the connection.
void startLog(engine::Engine &e, bool server)
{
    // Structure is changed only on the folder's file; on a server only the log is started.
    if (!server) {
        const QHash<QString, QVector<ColumnInfo>> tables = e.tables();
        QStringList missing;
        // Picks from the schema's statements just the create table statements whose table name
        // starts with rzb and that the file lacks.
        for (const QString &statement : engine::schemaStatements()) {
            static const QRegularExpression made(QStringLiteral("^\\s*create\\s+table\\s+(\\w+)"),
                                                 QRegularExpression::CaseInsensitiveOption);
            const auto m = made.match(statement);
            // Only the log's own tables: a file without another table is no ledger of ours.
            const QString table = m.captured(1).toLower();
            if (m.hasMatch() && table.startsWith(QLatin1String("rzb")) && !tables.contains(table))
                missing << statement;
        }
        // Looks in the column list read before any change, so it reports srf as it was when
        // startLog began.
        const auto has = [&](const QString &column) {
            for (const ColumnInfo &c : tables.value(QStringLiteral("srf")))
                if (c.name == column)
                    return true;
            return false;
        };
        // zzrq holds the closing date that closingDate() reads; zzly is added beside it.
        if (tables.contains(QStringLiteral("srf"))) {
            if (!has(QStringLiteral("zzrq")))
                missing << QStringLiteral("alter table srf add column zzrq date");
            if (!has(QStringLiteral("zzly")))
                missing << QStringLiteral("alter table srf add column zzly varchar(100)");
        }
        // czb had an index that every rebuild kept up and nothing read.
        if (!e.select(QStringLiteral("select name from sqlite_master where type='index' and name='czb_numa'"), {},
                      QStringLiteral("sqlite_master"))
                 .rows.isEmpty())
            missing << QStringLiteral("drop index czb_numa");
        // All the missing pieces go in one transaction: any failure rolls every one back and
        // rethrows, so the open fails with the file unchanged.
        if (!missing.isEmpty()) {
            e.begin();
            try {
                for (const QString &statement : std::as_const(missing))
                    e.exec(statement, {}, statement);
                e.commit();
            } catch (...) {
                e.rollback();
                throw;
            }
        }
        // The keys are made after that transaction, each statement on its own, so a key that
        // cannot be made leaves the added tables in place.
        keepKeys(e);
    }
    // Runs for both kinds of engine, after the structure steps.
    e.startLog();
}

} // namespace

Store::Store(const QString &folder) : Store(folder, Options()) {}

// folder_ is declared before engine_, so it is already absolute when engineFor() reads it.
Store::Store(const QString &folder, const Options &options)
    : folder_(QDir(folder).absolutePath()), options_(options),
      engine_(engineFor(folder_, options))
{
    // The user and clock are handed over before startLog(), so the log starts with this store's
    // session.
    engine_->setSession(logUser_, clock_);
    tolva::startLog(*engine_, isServer());
}

void Store::setLogUser(const QString &user)
{
    // Every change is passed on at once, so rows the log writes from now on name the new user.
    logUser_ = user;
    engine_->setSession(logUser_, clock_);
}

void Store::setClock(std::function<QDateTime()> clock)
{
    // An empty clock is passed on as is; now() falls back to the current time for it.
    clock_ = std::move(clock);
    engine_->setSession(logUser_, clock_);
}

QDate Store::closingDate()
{
    // A file whose srf lacks zzrq has no closing date: null without querying.
    if (!column(QStringLiteral("srf"), QStringLiteral("zzrq")))
        return QDate();
    // max() gives null when srf has no row or every zzrq is null; only the first ten characters
    // are parsed, so a stored value of the form "yyyy-mm-dd hh:mm:ss" reads as its day.
    const QVariant v = scalar(QStringLiteral("select max(zzrq) from srf"));
    return v.isNull() ? QDate() : QDate::fromString(v.toString().left(10), Qt::ISODate);
}

QString Store::closedForRestore()
{
    // The backup's rows would rewrite the closed period: the period is opened first, by its window.
    const QDate closing = closingDate();
    if (!closing.isValid())
        return QString();
    return QStringLiteral("账已经结到%1，恢复备份会改写已结账的数据。请先在“(&4)选择明细表打印格式及计算方法”中"
                          "取消结账（或把结账日期改回去），再恢复。")
        .arg(closing.toString(Qt::ISODate));
}

// `condition` is spliced into the statement as given, and its parameters come from `params` plus
// closing_, which overrides a caller's key of that name. Tables are counted in order and the first
// with a row dated on or before the closing date gives the refusal.
QString Store::closedRefusal(const QString &what, const QStringList &tables, const QString &condition,
                             const Params &params)
{
    const QDate closing = closingDate();
    if (!closing.isValid())
        return QString();
    Params p = params;
    p.insert(QStringLiteral("closing_"), closing);
    for (const QString &table : tables)
        if (scalar(QStringLiteral("select count(*) from %1 where (%2) and datea<=:closing_").arg(table, condition), p).toInt() > 0)
            return QStringLiteral("%1在结账日期%2以前（含当天）有已结账的数据，结账的数据不能修改。"
                                  "要修改，请先由“管理”权限的用户把结账日期改到它们以前。")
                .arg(what, closing.toString(Qt::ISODate));
    return QString();
}

QString Store::closedMessage(const QDate &closing)
{
    // The same pattern text the change log uses, filled with the ISO closing date.
    return changelog::closedPattern().arg(closing.toString(Qt::ISODate));
}

Store::Options Store::configured()
{
    Options options;
    // An unset or blank variable leaves server empty, which means the folder's file.
    options.server = server::normalized(qEnvironmentVariable("TOLVA_DATABASE").trimmed());
    return options;
}

QString Store::location() const
{
    // For the file, the path with the platform's separators; for a server, the URL with only the
    // password taken out.
    if (!isServer())
        return QDir::toNativeSeparators(filePath());
    // The clerk's name as he knows it, not his login's role; never the password.
    return QUrl(options_.server).adjusted(QUrl::RemovePassword).toString();
}

void Store::requireWritable(const QString &folder)
{
    sqlitefile::requireWritable(folder, QLatin1String(FileName));
}

bool Store::isMarked(const QString &path)
{
    return sqlitefile::marked(path);
}

Store::~Store()
{
    // Each registered result set is told the store is going, since it holds a pointer to it.
    for (Dataset *d : std::as_const(datasets_))
        d->detachedFromStore();
}

engine::Engine &Store::engine() const
{
    return *engine_;
}

bool Store::isOpen() const
{
    return engine_->isOpen();
}

void Store::close()
{
    // Refused while any transaction level is open; the engine is not touched then.
    if (depth_ > 0)
        throw StoreError(QStringLiteral("数据正在修改中，不能关闭数据文件。"));
    engine_->close();
    // The column cache is dropped so it is read again from whatever file is opened next.
    columnsLoaded_ = false;
}

// Reopening runs startLog() again, so a file put in place since close() gets the missing tables,
// keys and log like a newly opened one.
void Store::reopen()
{
    if (isOpen())
        close();
    engine_->open();
    columnsLoaded_ = false;
    tolva::startLog(*engine_, isServer());
    // Every result set is re-read, also when one of them fails (the file put in place may lack
    // what it asks for); the first failure is reported.
    refreshDatasets();
}


// The new engine is fully prepared (session, tables, log) before engine_ is replaced: if
// engineFor() or startLog() throws, the store keeps its old engine and options. Move-assigning
// engine_ destroys the old engine.
void Store::reconnect(const Options &options)
{
    if (depth_ > 0)
        throw StoreError(QStringLiteral("数据正在修改中，不能更换数据库。"));
    std::unique_ptr<engine::Engine> next = engineFor(folder_, options);
    next->setSession(logUser_, clock_);
    tolva::startLog(*next, !options.server.isEmpty());
    engine_ = std::move(next);
    options_ = options;
    columnsLoaded_ = false;
    // Before a login to a server the session reads no table: what was open waits for the login.
    if (beforeLogin()) {
        // Iterates over a copy, so the loop stays valid should datasets_ change while a dataset
        // closes.
        for (Dataset *d : QVector<Dataset *>(datasets_))
            d->close();
        return;
    }
    refreshDatasets();
}

// A wrong password throws from reconnect() before anything is replaced, so the old session stays.
void Store::logIn(const QString &user, const QString &password)
{
    if (!isServer())
        throw StoreError(QStringLiteral("只有数据库服务器上的账本要用服务器的用户登录。"));
    Options signedIn = options_;
    QUrl url(options_.server);
    url.setUserName(user);
    url.setPassword(password);
    signedIn.server = url.toString();
    reconnect(signedIn);
}

// The engine lives only inside the try block and is closed at its end; only a Password refusal
// becomes false, any other connection failure is rethrown.
bool Store::checkLogin(const QString &user, const QString &password) const
{
    if (!isServer())
        throw StoreError(QStringLiteral("只有数据库服务器上的账本要用服务器的用户登录。"));
    QUrl url(options_.server);
    url.setUserName(user);
    url.setPassword(password);
    try {
        engine::PgEngine check(server::signInAddress(url.toString()));
        return true;
    } catch (const ConnectionError &e) {
        if (e.reason() == ConnectionError::Reason::Password)
            return false;
        throw;
    }
}

bool Store::beforeLogin() const
{
    // The session is before login while the server URL still names the role that may only list
    // names.
    return isServer() && QUrl(options_.server).userName() == server::namesRole();
}

// On the file, select() appends order by rowid, so the names come in the users table's stored
// order.
QStringList Store::userNames()
{
    if (isServer())
        return server::userNames(static_cast<engine::PgEngine &>(*engine_));
    QStringList names;
    const Rows rows = select(QStringLiteral("select namea from sbpass"));
    for (const auto &row : rows.rows)
        names << row.value(0).toString();
    return names;
}

void Store::setPassword(const QString &name, const QString &password)
{
    // The capacity is checked before either kind of store writes the password.
    checkCapacity(QStringLiteral("sbpass"), QStringLiteral("passa"), password);
    if (isServer()) {
        server::setPassword(static_cast<engine::PgEngine &>(*engine_), name, password);
        return;
    }
    exec(QStringLiteral("update sbpass set passa=:g1 where namea=:g2"),
         {{QStringLiteral("g1"), password}, {QStringLiteral("g2"), name}});
}

void Store::attach(Dataset *dataset)
{
    // Appended without a check, so attaching twice lists a dataset twice; detach() removes every
    // occurrence.
    datasets_.append(dataset);
}

void Store::detach(Dataset *dataset)
{
    datasets_.removeAll(dataset);
}

void Store::snapshot(const QString &path)
{
    // Refused inside a transaction so the copy never holds half a change of this session.
    if (depth_ > 0)
        throw StoreError(QStringLiteral("数据正在修改中，不能复制数据文件。"));
    engine_->snapshot(path);
}

QString Store::filePath() const
{
    return QDir(folder_).filePath(QLatin1String(FileName));
}

int Store::exec(const QString &sql, const Params &params)
{
    // The engine gets the translated, dialect-adjusted text; the caller's own text is passed as
    // the statement to show in errors.
    const int changed = engine_->exec(engine_->dialect(translate(sql)), params, sql);
    // The first six characters decide whether the column cache is stale: "alter table", "create
    // ..." and "drop table" reset it, while "drop index" leaves it.
    const QString head = sql.trimmed().left(6).toLower();
    if (head == QLatin1String("alter ") || head == QLatin1String("create") || head == QLatin1String("drop t"))
        columnsLoaded_ = false;
    return changed;
}

qint64 Store::insert(const QString &sql, const Params &params)
{
    return engine_->insert(engine_->dialect(translate(sql)), params, sql);
}

// A plain select with no group by, order by, union, limit or distinct gets " order by rowid"
// appended, so "select * from sp2 where x=1" returns rows in stored order.
Rows Store::select(const QString &sql, const Params &params)
{
    QString translated = translate(sql);
    static const QRegularExpression ordered(QStringLiteral("\\b(group|order)\\s+by\\b|\\b(union|limit|distinct)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (dialect::isPlainSelect(translated) && !translated.contains(ordered))
        translated += QStringLiteral(" order by rowid");
    return engine_->select(engine_->dialect(translated), params, sql);
}

QVariant Store::scalar(const QString &sql, const Params &params)
{
    const Rows rows = select(sql, params);
    // Null when the query gives no row, or a row without columns.
    if (rows.rows.isEmpty() || rows.rows.first().isEmpty())
        return QVariant();
    return rows.rows.first().first();
}

BulkInsert::BulkInsert(std::unique_ptr<engine::Appender> appender) : appender_(std::move(appender)) {}
BulkInsert::~BulkInsert() = default;
// The move constructor is defaulted while copying is disabled, so bulkInsert() can return one by
// value.
BulkInsert::BulkInsert(BulkInsert &&) noexcept = default;

void BulkInsert::addNull()
{
    appender_->addNull();
}

void BulkInsert::add(double value)
{
    appender_->add(value);
}

void BulkInsert::add(const QString &text)
{
    // A null QString adds null, while an empty but non-null one adds an empty text.
    if (text.isNull()) {
        appender_->addNull();
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    // Passed on as UTF-8 bytes with their length cast to int.
    appender_->add(utf8.constData(), int(utf8.size()));
}

void BulkInsert::add(const std::string &utf8)
{
    // The bytes go on unchanged; this form has no null case.
    appender_->add(utf8.data(), int(utf8.size()));
}

bool Store::isStoredNumber(const QVariant &stored)
{
    // Integer and floating types count as numbers; bool, text and dates go in as text.
    switch (stored.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

void BulkInsert::add(const QVariant &value)
{
    // toStored() runs first, so a date arrives as yyyy-mm-dd text; every number is then written as
    // a double.
    const QVariant v = Store::toStored(value);
    if (v.isNull()) {
        addNull();
        return;
    }
    if (Store::isStoredNumber(v))
        add(v.toDouble());
    else
        add(v.toString());
}

void BulkInsert::endRow()
{
    appender_->endRow();
}

void BulkInsert::finish()
{
    appender_->finish();
}

BulkInsert Store::bulkInsert(const QString &table, const QStringList &columns, const QStringList &zeros)
{
    return BulkInsert(engine_->appender(table, columns, zeros));
}

void Store::insertRows(const QString &table, const QStringList &columns, const QVector<QVector<QVariant>> &rows)
{
    // No rows makes no appender at all.
    if (rows.isEmpty())
        return;
    BulkInsert insert = bulkInsert(table, columns);
    for (const auto &row : rows) {
        for (int i = 0; i < columns.size(); ++i)
            insert.add(row.value(i));
        insert.endRow();
    }
    insert.finish();
}

QStringList Store::restoreSingleRows()
{
    const struct {
        const char *table;
        const char16_t *told;
    } single[] = {
        {"srf", u"设置表（srf）中的设置行不见了，已按初始设置补上（计算方法、打印格式、输入法、打印行高等），"
                u"请到“系统维护”中核对。"},
        {"dwm", u"单位名称表（dwm）中的记录不见了，已按初始值补上（单位名称和各报表的打印标题），"
                u"请到“系统维护”的“单位名称设置”中核对。"},
    };
    QStringList told;
    // A server keeps the two rows itself: neither can be removed there.
    if (isServer())
        return told;
    const QStringList statements = engine::schemaStatements();
    transaction([&] {
        for (const auto &s : single) {
            const QString table = QLatin1String(s.table);
            // A table the ledger lacks, or one holding any row, is left alone; only an empty srf
            // or dwm is refilled.
            if (!hasTable(table) || scalar(QStringLiteral("select count(*) from ") + table).toInt() > 0)
                continue;
            // The \b keeps the match to that exact table name, so another table whose name merely
            // begins with it is not replayed.
            const QRegularExpression starting(QStringLiteral("^\\s*insert\\s+into\\s+") + table + QStringLiteral("\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
            for (const QString &statement : statements)
                if (starting.match(statement).hasMatch())
                    exec(statement);
            // A sentence is added only for a table actually refilled, so the list is empty when
            // both rows were present.
            told << QString::fromUtf16(s.told);
        }
    });
    return told;
}

QString Store::notANumber(const QString &column) const
{
    return engine_->notANumber(column);
}

QString Store::emptyNumber(const QString &column) const
{
    return engine_->emptyNumber(column);
}

QString Store::notADate(const QString &column) const
{
    return engine_->notADate(column);
}

QVariant Store::dataVersion()
{
    return engine_->dataVersion();
}

QStringList Store::otherSessions()
{
    return engine_->otherSessions();
}

void Store::replaceWith(Store &source)
{
    // Refused inside a transaction, on both kinds of store.
    if (depth_ > 0)
        throw StoreError(QStringLiteral("数据正在修改中，不能恢复数据。"));
    if (!isServer()) {
        if (const QString refusal = closedForRestore(); !refusal.isEmpty())
            throw StoreError(refusal);
        replaceRows(source);
        refreshDatasets();
        return;
    }
    // On a server the ledger is this session's alone until the rows are in: the clerks still
    // working are named and the restore refused, and nobody starts to work while it runs.
    auto &server = static_cast<engine::PgEngine &>(*engine_);
    // workAlone() comes before the closing check, and workTogether() runs on both the failing and
    // the succeeding path; the result sets are re-read only after that.
    server.workAlone();
    try {
        if (const QString refusal = closedForRestore(); !refusal.isEmpty())
            throw StoreError(refusal);
        replaceRows(source);
    } catch (...) {
        server.workTogether();
        throw;
    }
    server.workTogether();
    refreshDatasets();
}

void Store::replaceRows(Store &source)
{
    // The change log stays the ledger's own and logs the restore like any change; the settings row
    // goes in last, so that the backup's closing date holds only once its rows are in.
    QStringList order = source.tables();
    // The change log rzb is never copied; srf is moved to the end only when the backup has it.
    order.removeAll(QStringLiteral("rzb"));
    if (order.removeAll(QStringLiteral("srf")) > 0)
        order << QStringLiteral("srf");
    // Only columns both sides have are copied: a backup column the ledger lacks is dropped, and a
    // ledger column the backup lacks gets its default.
    const auto common = [&](const QString &table) {
        QStringList names;
        for (const ColumnInfo &c : source.columns(table))
            if (column(table, c.name))
                names << c.name;
        return names;
    };
    transaction([&] {
        if (isServer()) {
            // A write another clerk's own SQL tool makes now waits until the restore is in.
            QStringList locked;
            // The working tables are skipped because on a server each session has its own; the
            // others are locked in exclusive mode inside this transaction, so the lock is held
            // until it ends.
            for (const QString &table : std::as_const(order))
                if (hasTable(table) && !workingTables().contains(table))
                    locked << QStringLiteral("public.") + table;
            if (!locked.isEmpty()) {
                const QString lock = QStringLiteral("lock table %1 in exclusive mode").arg(locked.join(QStringLiteral(", ")));
                static_cast<engine::PgEngine &>(*engine_).runPlain(lock);
            }
        }
        for (const QString &table : std::as_const(order)) {
            // Tables the ledger lacks are skipped; a table with no common column is only emptied.
            if (!hasTable(table))
                continue;
            const QStringList names = common(table);
            if (isServer() && (table == QLatin1String("srf") || table == QLatin1String("dwm"))) {
                replaceSingleRow(source, table, names);
                continue;
            }
            if (isServer() && table == QLatin1String("sbpass")) {
                replaceUsers(source);
                continue;
            }
            exec(QStringLiteral("delete from ") + table);
            if (names.isEmpty())
                continue;
            // Rows are read in the backup's stored order and appended in that order.
            const Rows rows = source.select(QStringLiteral("select %1 from %2 order by rowid")
                                                .arg(names.join(QLatin1Char(',')), table));
            insertRows(table, names, rows.rows);
        }
    });
}

void Store::replaceSingleRow(Store &source, const QString &table, const QStringList &names)
{
    // The server keeps the settings and the titles one row each: the row takes the backup's values.
    QStringList columns;
    // qhsoftnow and rowid are never copied into the kept row.
    for (const QString &name : names)
        if (name != QLatin1String("qhsoftnow") && name != QLatin1String("rowid"))
            columns << name;
    if (columns.isEmpty())
        return;
    // Only the backup's first row by rowid is used; with no such row the ledger's row is left
    // unchanged.
    const Rows rows = source.select(QStringLiteral("select %1 from %2 order by rowid limit 1")
                                        .arg(columns.join(QLatin1Char(',')), table));
    if (rows.isEmpty())
        return;
    QStringList sets;
    Params params;
    for (int c = 0; c < columns.size(); ++c) {
        sets << QStringLiteral("%1=:v%2").arg(columns[c]).arg(c);
        params.insert(QStringLiteral("v%1").arg(c), rows.rows[0][c]);
    }
    // The update has no where clause, so it sets every row, the server holding one per table.
    exec(QStringLiteral("update %1 set %2").arg(table, sets.join(QLatin1Char(','))), params);
}

void Store::replaceUsers(Store &source)
{
    // Each user is a login of the server: one the backup has keeps his login and password and takes
    // the backup's right; one it lacks goes, with his login; one only the backup has comes with the
    // password the backup holds for him (or the starting one). The first row, the administrator's,
    // stays the first.
    const Rows mine = select(QStringLiteral("select rowid, namea from sbpass order by rowid"));
    const Rows theirs = source.select(QStringLiteral("select * from sbpass order by rowid"));
    // A column the backup lacks gives -1, and row.value(-1) is null, so a missing right reads as
    // empty text and a missing password as none.
    const int name = theirs.column(QStringLiteral("namea")), right = theirs.column(QStringLiteral("popedoma")),
              password = theirs.column(QStringLiteral("passa"));
    QHash<QString, QVariant> kept;
    for (int r = 0; r < mine.rows.size(); ++r)
        kept.insert(mine.rows[r][1].toString().trimmed(), mine.rows[r][0]);
    const QString first = mine.isEmpty() ? QString() : mine.rows[0][1].toString().trimmed();
    QSet<QString> wanted;
    for (const auto &row : theirs.rows) {
        const QString user = row.value(name).toString().trimmed();
        // Empty names and repeats are skipped: the first row naming a user decides his right.
        if (user.isEmpty() || wanted.contains(user))
            continue;
        wanted.insert(user);
        const QString popedoma = row.value(right).toString();
        if (user == first) {
            // The administrator's right changes only where the server lets this session change it.
            try {
                // Run as a nested transaction, a savepoint, so when the server's rule refuses it
                // only this update is undone and the restore goes on.
                transaction([&] {
                    exec(QStringLiteral("update sbpass set popedoma=:g1 where rowid=:g2"),
                         {{QStringLiteral("g1"), popedoma}, {QStringLiteral("g2"), kept.value(user)}});
                });
            } catch (const ConflictError &e) {
                if (e.kind() != ConflictError::Kind::Rule)
                    throw;
            }
            continue;
        }
        if (kept.contains(user)) {
            exec(QStringLiteral("update sbpass set popedoma=:g1 where rowid=:g2"),
                 {{QStringLiteral("g1"), popedoma}, {QStringLiteral("g2"), kept.value(user)}});
            continue;
        }
        exec(QStringLiteral("insert into sbpass(namea,popedoma) values(:g1,:g2)"),
             {{QStringLiteral("g1"), user}, {QStringLiteral("g2"), popedoma}});
        // A new user gets the backup's password, or "1" when the backup has none for him.
        const QString typed = password >= 0 ? row.value(password).toString() : QString();
        setPassword(user, typed.isEmpty() ? QStringLiteral("1") : typed);
    }
    // Starts at the second row, so the first user is never deleted, even when the backup lacks
    // him.
    for (int r = 1; r < mine.rows.size(); ++r)
        if (!wanted.contains(mine.rows[r][1].toString().trimmed()))
            exec(QStringLiteral("delete from sbpass where rowid=:g1"), {{QStringLiteral("g1"), mine.rows[r][0]}});
}

void Store::emptyTable(const QString &table)
{
    if (!hasTable(table))
        throw StoreError(QStringLiteral("没有数据表 %1。").arg(table));
    // The name is lower-cased only for the delete, after hasTable() has accepted it.
    exec(QStringLiteral("delete from ") + table.toLower());
}

void Store::compact()
{
    // Refused inside a transaction before the engine is asked.
    if (depth_ > 0)
        throw StoreError(QStringLiteral("数据正在修改中，不能压缩数据表。"));
    engine_->compact();
}

QString Store::integrity()
{
    return engine_->integrity();
}

void Store::begin()
{
    // The outermost level begins a real transaction; each inner one is a savepoint named after the
    // depth before it: begins at depth 0, 1 and 2 run BEGIN, sp1 and sp2.
    if (depth_ == 0)
        engine_->begin();
    else
        engine_->savepoint(QStringLiteral("sp%1").arg(depth_));
    ++depth_;
}

// Commit at depth 0 does nothing. At depth 3 it releases sp2, the savepoint the begin at depth 2
// made.
void Store::commit()
{
    if (depth_ == 0)
        return;
    if (depth_ > 1) {
        engine_->release(QStringLiteral("sp%1").arg(depth_ - 1));
        --depth_;
        return;
    }
    // depth_ drops to 0 before the engine commits, so even a failed commit leaves the store
    // outside a transaction, with the callbacks told false and the error rethrown.
    depth_ = 0;
    try {
        engine_->commit();
    } catch (...) {
        settle(false);
        throw;
    }
    settle(true);
}

void Store::rollback()
{
    if (depth_ == 0)
        return;
    // The depth drops first, so depth 3 rolls back to sp2, the savepoint made when depth was 2.
    --depth_;
    if (depth_ == 0) {
        engine_->rollback();
        settle(false);
        return;
    }
    // A false answer means the engine lost the whole transaction, so every level is closed at once
    // and the waiting callbacks are told false.
    if (!engine_->rollbackTo(QStringLiteral("sp%1").arg(depth_))) {
        // The whole transaction is gone: the outer levels have nothing left to undo.
        depth_ = 0;
        settle(false);
    }
}

void Store::whenSettled(std::function<void(bool committed)> f)
{
    // Outside a transaction f runs now with true, and whatever it throws reaches the caller.
    if (depth_ == 0) {
        f(true);
        return;
    }
    settled_.push_back(std::move(f));
}

void Store::refreshDatasets()
{
    std::exception_ptr first;
    // Iterates over a copy of the list; closed result sets are skipped, and one in edit mode is
    // cancelled, its pending change dropped, before it re-reads.
    for (Dataset *d : QVector<Dataset *>(datasets_)) {
        if (!d->isOpen())
            continue;
        try {
            if (d->isEditing())
                d->cancel();
            d->refresh();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

void Store::settle(bool committed)
{
    // Each waiting result set re-reads what the file now holds; the first failure is reported
    // after all have run (after a rollback, the error that caused it is the one that counts).
    auto waiting = std::move(settled_);
    settled_.clear();
    std::exception_ptr first;
    for (auto &f : waiting) {
        try {
            f(committed);
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    // After a rollback the callbacks' failures are dropped, so the caller's own error is the one
    // that propagates.
    if (first && committed)
        std::rethrow_exception(first);
}

} // namespace tolva
