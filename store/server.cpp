#include "server.h"
#include "changelog.h"
#include "engine.h"
#include "pgdialect.h"
#include "pgengine.h"
#include "serverledger.h"
#include "store.h"
#include "base/rights.h"

#include <QDate>
#include <QUrl>
#include <QUrlQuery>

#include <libpq-fe.h>

namespace tolva::server {

namespace {

// Quotes `name` as an SQL identifier with libpq's escaping for this connection, so a database name
// can be put into statements that take no parameters; libpq's buffer is freed only after it has
// been copied into the QString.
QString quoted(PGconn *conn, const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    char *q = PQescapeIdentifier(conn, utf8.constData(), size_t(utf8.size()));
    const QString out = QString::fromUtf8(q);
    PQfreemem(q);
    return out;
}

// Runs a statement with $n parameters given as texts and drops its result; the statement itself is
// the text a failure shows.
void run(engine::PgEngine &db, const QString &sql, const QVector<QString> &values = {})
{
    PQclear(db.run(sql, values, sql));
}

} // namespace

bool isAddress(const QString &text)
{
    return text.startsWith(QLatin1String("postgresql://")) || text.startsWith(QLatin1String("postgres://"));
}

namespace {

// "host[:port]" split; a bracketed IPv6 address keeps its colons.
QPair<QString, QString> hostAndPort(const QString &item)
{
    const QString t = item.trimmed();
    const int close = t.startsWith(QLatin1Char('[')) ? int(t.indexOf(QLatin1Char(']'))) : -1;
    const int colon = int(t.lastIndexOf(QLatin1Char(':')));
    // "db:5433" has one colon and no bracket, so it splits into ("db", "5433"); "[::1]:5433" has
    // close=4 and colon=5, giving ("[::1]", "5433"); "[::1]" has its last colon before the
    // bracket, and a bare "::1" has two colons, so both come back whole with no port.
    if (colon > close && (close >= 0 || t.count(QLatin1Char(':')) == 1))
        return {t.left(colon), t.mid(colon + 1)};
    return {t, QString()};
}

} // namespace

// The first usable host becomes the URL's own host and port. When there are several, every host
// also goes into host= and port= in matching order, and a read-write session is asked for unless
// the address already sets target_session_attrs. A host without its own port takes `port`.
// Example: {"a", "b:5433"} with 5432 gives host a, port 5432 and host=a,b&port=5432,5433. When no
// usable name is left, `address` comes back unchanged, old host items included.
QString withHosts(const QString &address, const QStringList &hosts, int port)
{
    QUrl url(address);
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("host"));
    query.removeAllQueryItems(QStringLiteral("port"));
    QStringList names, ports;
    for (const QString &h : hosts) {
        const auto [name, given] = hostAndPort(h);
        if (name.isEmpty())
            continue;
        names << name;
        ports << (given.isEmpty() ? QString::number(port) : given);
    }
    if (names.isEmpty())
        return address;
    QString first = names.first();
    // Only the URL's host loses the brackets; the host= list keeps them as given.
    if (first.startsWith(QLatin1Char('[')))
        first = first.mid(1, first.size() - 2);
    url.setHost(first);
    url.setPort(ports.first().toInt());
    if (names.size() > 1) {
        query.addQueryItem(QStringLiteral("host"), names.join(QLatin1Char(',')));
        query.addQueryItem(QStringLiteral("port"), ports.join(QLatin1Char(',')));
        if (!query.hasQueryItem(QStringLiteral("target_session_attrs")))
            query.addQueryItem(QStringLiteral("target_session_attrs"), QStringLiteral("read-write"));
    }
    url.setQuery(query);
    return url.toString();
}

QString normalized(const QString &address)
{
    if (!isAddress(address))
        return address;
    const int from = int(address.indexOf(QLatin1String("://"))) + 3;
    int to = from;
    while (to < address.size() && address[to] != QLatin1Char('/') && address[to] != QLatin1Char('?'))
        ++to;
    const QString authority = address.mid(from, to - from);
    // The last '@' ends the user info. Without one, `at` is -1, so the whole authority is hosts
    // and no user info is copied.
    const int at = int(authority.lastIndexOf(QLatin1Char('@')));
    const QString hosts = authority.mid(at + 1);
    if (!hosts.contains(QLatin1Char(',')))
        return address;
    const QString first = hosts.section(QLatin1Char(','), 0, 0);
    const QString single = address.left(from) + authority.left(at + 1) + first + address.mid(to);
    return withHosts(single, hosts.split(QLatin1Char(',')), 5432);
}

// Each host as "host:port": from the host= list when the address has one, else from the URL's host
// with 5432 as the default port. A host with no port of its own at its position takes the list's
// first port.
QStringList hostsOf(const QString &address)
{
    const QUrl url(address);
    const QUrlQuery query(url);
    if (query.hasQueryItem(QStringLiteral("host"))) {
        const QStringList names = query.queryItemValue(QStringLiteral("host")).split(QLatin1Char(','));
        const QStringList ports = query.queryItemValue(QStringLiteral("port")).split(QLatin1Char(','));
        QStringList out;
        for (int i = 0; i < names.size(); ++i)
            out << names[i] + QLatin1Char(':') +
                       (i < ports.size() && !ports[i].isEmpty() ? ports[i] : ports.value(0, QStringLiteral("5432")));
        return out;
    }
    return {url.host() + QLatin1Char(':') + QString::number(url.port(5432))};
}

QString withDatabase(const QString &address, const QString &database)
{
    QUrl url(address);
    url.setPath(QLatin1Char('/') + database);
    return url.toString();
}

// Puts the given user and password into the address's user info, in place of any it had.
QString withUser(const QString &address, const QString &user, const QString &password)
{
    QUrl url(address);
    url.setUserName(user);
    url.setPassword(password);
    return url.toString();
}

// The shared role through which the login window reads the clerks' names. loginAddress and
// signInAddress connect as it, with its own name as the password, and putRulesInPlace gives it
// that password when it has none.
QString namesRole()
{
    return QStringLiteral("tolva_login");
}

// An address that already names a user is kept as it is. Otherwise it connects as the names role.
QString loginAddress(const QString &address)
{
    QUrl url(address);
    if (!url.userName().isEmpty())
        return address;
    url.setUserName(namesRole());
    url.setPassword(namesRole());
    return url.toString();
}

namespace {

// First column of the first row as text. It is a null QString when there are no rows or the value
// is SQL null, so callers compare it with the server's own text forms such as "0" or "t".
QString scalar(engine::PgEngine &db, const QString &sql, const QVector<QString> &values = {})
{
    PGresult *r = db.run(sql, values, sql);
    const QString v = PQntuples(r) > 0 && !PQgetisnull(r, 0, 0) ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QString();
    PQclear(r);
    return v;
}

// Every row as texts. An SQL null reads as an empty string, since PQgetvalue gives "" for it.
QVector<QStringList> rowsOf(engine::PgEngine &db, const QString &sql, const QVector<QString> &values = {})
{
    PGresult *r = db.run(sql, values, sql);
    QVector<QStringList> out;
    for (int i = 0; i < PQntuples(r); ++i) {
        QStringList row;
        for (int c = 0; c < PQnfields(r); ++c)
            row << QString::fromUtf8(PQgetvalue(r, i, c));
        out << row;
    }
    PQclear(r);
    return out;
}

QHash<QString, QVector<ColumnInfo>> tablesOf(engine::PgEngine &db)
{
    return db.tables();
}

// The change log's and the closed period's functions, made anew over the tables as they are.
void logTriggers(engine::PgEngine &db, const Ledger &ledger)
{
    // Dropping with cascade also drops the triggers that use these functions. serverTriggers can
    // then make both anew over the columns the tables have now.
    for (const changelog::LoggedTable &t : changelog::loggedTables())
        run(db, QStringLiteral("drop function if exists public.rzb_%1() cascade").arg(t.name));
    for (const QString &t : changelog::closedTables())
        run(db, QStringLiteral("drop function if exists public.zz_%1() cascade").arg(t));
    const QHash<QString, QVector<ColumnInfo>> tables = tablesOf(db);
    // Gives serverTriggers each table's current column names; a table the database lacks gives an
    // empty list.
    const auto columnsOf = [&](const QString &table) {
        QStringList names;
        for (const ColumnInfo &c : tables.value(table))
            names << c.name;
        return names;
    };
    for (const QString &statement : changelog::serverTriggers(columnsOf, ledger.owner))
        run(db, statement);
}

// Every function of the ledger's schema belongs to its owner, but the two that keep the logins.
void ownFunctions(engine::PgEngine &db, const Ledger &ledger)
{
    // Casting oid to regprocedure gives the name together with its argument types, which alter
    // function needs to pick one overload.
    const auto functions = rowsOf(db, QStringLiteral(
        "select p.oid::regprocedure::text, p.proname from pg_catalog.pg_proc p "
        "join pg_catalog.pg_namespace n on n.oid = p.pronamespace where n.nspname = 'public'"));
    for (const QStringList &f : functions) {
        // The functions loginFunctions() names go to the ledger's logins role; every other
        // function of schema public goes to its owner.
        const QString owner = loginFunctions().contains(f[1]) ? ledger.logins() : ledger.owner;
        run(db, QStringLiteral("alter function %1 owner to %2").arg(f[0], ident(owner)));
    }
}

// The keys the server keeps unique and given: what of them the rows break, a line each.
QStringList brokenKeys(engine::PgEngine &db)
{
    QStringList out;
    // Each entry is a table, the SQL expression compared, the column that must not be blank (none
    // for sbpass), and the label the report shows. Rows whose key is blank are left out of the
    // duplicate count, so two sp2 rows " A1" and "A1 " give one line counting 2.
    const struct {
        const char *table, *key, *given, *shown;
    } keys[] = {{"sp2", "btrim(numa)", "numa", "合同号"},
                {"sp1", "btrim(namea)", "namea", "材料名称"},
                {"sp5", "btrim(namea) || ' ' || btrim(coalesce(gg, ''))", "namea", "材料规格"},
                {"sbpass", "btrim(namea)", nullptr, "用户名"}};
    for (const auto &k : keys) {
        const QString table = QLatin1String(k.table), key = QLatin1String(k.key), shown = QString::fromUtf8(k.shown);
        for (const QStringList &row : rowsOf(db, QStringLiteral("select %1, count(*) from public.%2 where btrim(%1) <> '' "
                                                                 "group by 1 having count(*) > 1 order by 1")
                                                      .arg(key, table)))
            out << QStringLiteral("%1（%2）“%3”有 %4 条").arg(shown, table, row[0], row[1]);
        if (!k.given)
            continue;
        // Counts the rows whose `given` column is null or only blanks. Any count but "0" adds a
        // line.
        const QString empty = scalar(db, QStringLiteral("select count(*) from public.%1 where btrim(coalesce(%2, '')) = ''")
                                             .arg(table, QLatin1String(k.given)));
        if (empty != QLatin1String("0"))
            out << QStringLiteral("%1（%2）有 %3 条是空的").arg(shown, table, empty);
    }
    return out;
}

// The roles and rules of `ledger` over the tables the database holds now.
void putRulesInPlace(engine::PgEngine &db, const Ledger &ledger, const QString &database)
{
    for (const QString &statement : ledgerRoles(ledger))
        run(db, statement);
    // The login window's role gets its password when it is made; one the server had keeps its own.
    if (scalar(db, QStringLiteral("select rolpassword is null from pg_catalog.pg_authid where rolname = 'tolva_login'")) ==
        QLatin1String("t"))
        run(db, QStringLiteral("alter role tolva_login password %1")
                    .arg(lit(verifier(db.connection(), namesRole(), namesRole()))));
    // Checked before ledgerRules runs: the throw reports every broken key at once, and the
    // caller's rollback then undoes the roles made above.
    const QStringList broken = brokenKeys(db);
    if (!broken.isEmpty())
        throw StoreError(QStringLiteral("数据表中有重复或空的编号，服务器不能为它们建立唯一的索引，没有改动数据库：\n") +
                         broken.join(QLatin1Char('\n')));
    for (const QString &statement : ledgerRules(ledger, database))
        run(db, statement);
}

// A ledger set up before the ledgers had roles of their own: its users were logins of the whole
// server, in groups every ledger of the server shared. It gets its own roles; each user a login of
// it with the password his old login had (when the server kept it as a SCRAM verifier, else "1").
// The old logins and groups stay: other ledgers of the server may still use them.
QStringList moveToOwnRoles(engine::PgEngine &db, const QString &database)
{
    // A database with tables but no sbpass is not taken for a ledger, and is refused before
    // anything changes.
    if (!tablesOf(db).contains(QStringLiteral("sbpass")))
        throw StoreError(QStringLiteral("数据库中已经有数据表，但不是本程序的账本，没有改动它。请换用一个新建的空数据库。"));
    const Ledger ledger = newLedger(db);
    QStringList done;
    QStringList old;
    // Each shared group, and the names role, loses every right it had on this database and its
    // public objects. Roles the server lacks are skipped. Only the groups are reported as old,
    // since the names role is still used.
    for (const QString &role : {Rights::query(), Rights::dataEntry(), Rights::administration(), namesRole()}) {
        if (scalar(db, QStringLiteral("select count(*) from pg_catalog.pg_roles where rolname = $1"), {role}) == QLatin1String("0"))
            continue;
        for (const char *kind : {"tables", "sequences", "functions"})
            run(db, QStringLiteral("revoke all on all %1 in schema public from %2").arg(QLatin1String(kind), ident(role)));
        run(db, QStringLiteral("revoke all on database %1 from %2").arg(ident(database), ident(role)));
        if (role != namesRole())
            old << role;
    }
    // Read before putRulesInPlace and before the passwords are cleared. Each name comes with its
    // old server login's stored verifier, matched on the trimmed name, or "" when the server has
    // no such login.
    const QVector<QStringList> users = rowsOf(
        db, QStringLiteral("select s.namea, coalesce(a.rolpassword, '') from public.sbpass s "
                           "left join pg_catalog.pg_authid a on a.rolname = btrim(s.namea) "
                           "where btrim(coalesce(s.namea, '')) <> '' order by s.rowid"));
    putRulesInPlace(db, ledger, database);
    // From here a password lives only in the login's verifier, not in the table.
    run(db, QStringLiteral("update public.sbpass set passa = null"));
    QStringList logins;
    for (const QStringList &user : users) {
        // A SCRAM-SHA-256 verifier is handed on unchanged, so the user keeps his password. Any
        // other stored form, or none, gets a fresh verifier for "1".
        const bool kept = user[1].startsWith(QLatin1String("SCRAM-SHA-256$"));
        run(db, QStringLiteral("select public.tolva_set_password($1, $2)"),
            {user[0], kept ? user[1] : verifier(db.connection(), ledger.owner, QStringLiteral("1"))});
        done << (kept ? QStringLiteral("登录用户“%1”：本账本自己的登录，密码不变").arg(user[0])
                      : QStringLiteral("登录用户“%1”：本账本自己的登录，密码改为 1（原来的密码服务器没有按 SCRAM 保存）").arg(user[0]));
        logins << user[0];
    }
    logTriggers(db, ledger);
    ownFunctions(db, ledger);
    done.prepend(QStringLiteral("本账本自己的角色 %1 及用户组和它们的权限（原来的用户组不再有本账本的权限）").arg(ledger.owner));
    if (!old.isEmpty() || !logins.isEmpty())
        done << QStringLiteral("服务器上原来的用户组（%1）和登录用户（%2）没有删除：服务器上的其他账本可能还在用；本账本已不再用它们")
                    .arg(old.join(QStringLiteral("、")), logins.join(QStringLiteral("、")));
    return done;
}

// Drops the logins of `ledger` whose users are gone.
void dropStray(engine::PgEngine &db, const Ledger &ledger)
{
    // A ledger's logins are named owner, '.', and the sbpass rowid. With owner "x", role "x.7" is
    // dropped once no row has rowid 7. The prefix is compared with left() rather than like, so a
    // '_' or '%' in the owner's name is not read as a wildcard.
    for (const QStringList &role : rowsOf(db, QStringLiteral(
             "select r.rolname from pg_catalog.pg_roles r where left(r.rolname, length($1)) = $1 "
             "and not exists (select 1 from public.sbpass s where $1 || s.rowid::text = r.rolname)"),
             {ledger.owner + QLatin1Char('.')}))
        run(db, QStringLiteral("drop role if exists %1").arg(ident(role[0])));
}

} // namespace

// Chooses one of three cases by what the database holds: no tables (a new ledger), a ledger whose
// roles are known (rules made anew), or an older ledger (moved to its own roles). Returns a line
// for each thing made, and throws with everything rolled back on failure.
QStringList setUp(const QString &address)
{
    engine::PgEngine db(address);
    // The database name is the URL path without its leading '/'.
    const QString database = QUrl(address).path().mid(1);
    QStringList made;
    // Read before begin(): an empty result is what marks a new database.
    const QHash<QString, QVector<ColumnInfo>> before = db.tables();
    db.begin();
    try {
        if (before.isEmpty()) {
            const Ledger ledger = newLedger(db);
            // The tables first; their starting rows once the rules below stand, so that the
            // starting users get their logins through the same rule as any other.
            QStringList inserts;
            for (const QString &statement : engine::schemaStatements()) {
                if (statement.trimmed().startsWith(QLatin1String("insert"), Qt::CaseInsensitive)) {
                    inserts << statement;
                    continue;
                }
                // Each schema statement goes through Store::translate and then into the server's
                // dialect; only its text is run, with no values bound.
                const engine::PgEngine::Prepared p = db.translate(Store::translate(statement));
                run(db, p.sql);
            }
            // The column the start-up would add, made here so that clerks need no right to change tables.
            run(db, QStringLiteral("alter table srf add column qhsoftnow varchar(100) collate \"C\""));
            putRulesInPlace(db, ledger, database);
            for (const QString &statement : inserts) {
                const engine::PgEngine::Prepared p = db.translate(Store::translate(statement));
                run(db, p.sql);
            }
            // The starting users' password, as the folder's file has it.
            for (const QStringList &user : rowsOf(db, QStringLiteral("select namea from public.sbpass order by rowid")))
                run(db, QStringLiteral("select public.tolva_set_password($1, $2)"), {user[0],
                    verifier(db.connection(), ledger.owner, QStringLiteral("1"))});
            logTriggers(db, ledger);
            ownFunctions(db, ledger);
            made << QStringLiteral("数据表和起始数据");
            made << QStringLiteral("操作日志和结账日期");
            made << QStringLiteral("本账本自己的角色 %1 及用户组 %2、%3、%4 和它们的权限")
                        .arg(ledger.owner, ledger.group(Rights::query()), ledger.group(Rights::dataEntry()),
                             ledger.group(Rights::administration()));
            // Lists each starting user with his right and the login name roleOf makes from his
            // rowid.
            for (const QStringList &user : rowsOf(db, QStringLiteral("select namea, popedoma, rowid from public.sbpass order by rowid")))
                made << QStringLiteral("登录用户“%1”（%2，登录名 %3，新建时密码为 1）")
                            .arg(user[0], user[1], ledger.roleOf(user[2].toLongLong()));
        } else if (const Ledger ledger = ledgerOf(db); ledger.isKnown()) {
            // Set up before: its rules are made anew, as this program words them.
            putRulesInPlace(db, ledger, database);
            dropStray(db, ledger);
            logTriggers(db, ledger);
            ownFunctions(db, ledger);
            made << QStringLiteral("本账本（角色 %1）的权限、函数和触发器已按本版本重新建立").arg(ledger.owner);
        } else {
            // Tables but no known ledger: an older ledger, moved to its own roles or refused when
            // it is not this program's.
            made << moveToOwnRoles(db, database);
        }
        db.commit();
    } catch (...) {
        db.rollback();
        throw;
    }
    return made;
}

namespace {

// The tables whose rows are the ledger itself: a server that holds any of them is no longer new.
const QStringList &ledgerTables()
{
    // Only these tables decide whether copyTo finds the database already filled. Other tables,
    // such as sbpass with setUp's starting users, may hold rows and are emptied by the copy.
    static const QStringList t{QStringLiteral("sp1"),  QStringLiteral("sp2"),  QStringLiteral("sp3"),
                               QStringLiteral("sp4"),  QStringLiteral("sp5"),  QStringLiteral("czbnow"),
                               QStringLiteral("czb1"), QStringLiteral("czb2")};
    return t;
}

// Cuts a value to 20 characters plus "…" for a report line, so 25 characters show as the first 20.
// Binary data shows a label instead of its bytes.
QString shown(const QVariant &v)
{
    QString text = v.typeId() == QMetaType::QByteArray ? QStringLiteral("（二进制数据）") : v.toString();
    if (text.size() > 20)
        text = text.left(20) + QStringLiteral("…");
    return text;
}

// Why the server will not hold `v` in a column of `type`, or nothing.
QString refusalOf(const QVariant &v, const ColumnInfo &column)
{
    // Null fits any column. A number column takes only double or qlonglong values, so the text
    // "12" is refused. A date column takes only a 10-character text that parses as an ISO date. A
    // text column refuses binary data and, when capacity is above 0, anything longer than capacity
    // QString characters.
    if (v.isNull())
        return QString();
    switch (column.type) {
    case ColumnType::Number:
    case ColumnType::Integer:
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong)
            return QString();
        return QStringLiteral("“%1”不是数值").arg(shown(v));
    case ColumnType::Date: {
        const QString text = v.toString();
        if (v.typeId() == QMetaType::QString && text.size() == 10 && QDate::fromString(text, Qt::ISODate).isValid())
            return QString();
        return QStringLiteral("“%1”不是 yyyy-mm-dd 格式的日期").arg(shown(v));
    }
    case ColumnType::Text:
        if (v.typeId() == QMetaType::QByteArray)
            return QStringLiteral("是二进制数据，不是文字");
        if (column.capacity > 0 && v.toString().size() > column.capacity)
            return QStringLiteral("“%1”超过了 %2 个字的长度").arg(shown(v)).arg(column.capacity);
        return QString();
    }
    return QString();
}

// The server type for a column the folder has and the server lacks. Text uses the same "C"
// collation as the column setUp adds.
QString declaredType(const ColumnInfo &c)
{
    switch (c.type) {
    case ColumnType::Number:
        return QStringLiteral("double precision");
    case ColumnType::Integer:
        return QStringLiteral("bigint");
    case ColumnType::Date:
        return QStringLiteral("date");
    case ColumnType::Text:
        break;
    }
    return c.capacity > 0 ? QStringLiteral("varchar(%1) collate \"C\"").arg(c.capacity) : QStringLiteral("text collate \"C\"");
}

} // namespace

namespace {

// What of the keys the server keeps unique and given (compared without the blanks around them)
// the rows of `table` break.
QStringList keyProblems(const QString &table, const Rows &rows)
{
    // The folder-side check for the keys brokenKeys checks on the server: trimmed key parts joined
    // by one space. A row whose first part is blank is reported, except in sbpass, and is kept out
    // of the duplicate check. A repeat names the first row with that key, rows counted from 1.
    // Example: sp5 rows 1 and 3 both "rod" and " 6 " give "rod 6", and row 3 is reported against
    // row 1.
    static const QHash<QString, QStringList> keys = {
        {QStringLiteral("sp2"), {QStringLiteral("numa")}},
        {QStringLiteral("sp1"), {QStringLiteral("namea")}},
        {QStringLiteral("sp5"), {QStringLiteral("namea"), QStringLiteral("gg")}},
        {QStringLiteral("sbpass"), {QStringLiteral("namea")}},
    };
    if (!keys.contains(table))
        return {};
    QVector<int> columns;
    for (const QString &k : keys.value(table))
        columns << rows.column(k);
    // A table without one of its key columns has nothing to check.
    if (columns.contains(-1))
        return {};
    QStringList out;
    QHash<QString, int> first;
    for (int r = 0; r < rows.rows.size(); ++r) {
        QStringList parts;
        for (int c : columns)
            parts << rows.rows[r].value(c).toString().trimmed();
        const QString key = parts.join(QLatin1Char(' '));
        if (parts.first().isEmpty()) {
            if (table != QLatin1String("sbpass"))
                out << QStringLiteral("%1 第 %2 行 %3：是空的").arg(table).arg(r + 1).arg(keys.value(table).first());
            continue;
        }
        if (first.contains(key))
            out << QStringLiteral("%1 第 %2 行 %3：“%4”与第 %5 行重复").arg(table).arg(r + 1).arg(keys.value(table).join(QLatin1Char('/')), key).arg(first.value(key) + 1);
        else
            first.insert(key, r);
    }
    return out;
}

} // namespace

// Copies the folder store `from` into a database setUp has made and that holds no ledger rows.
// Value and key problems are appended to `problems`, and when there are any, an empty list comes
// back with nothing written. Otherwise returns a line for each table copied and each login set.
QStringList copyTo(Store &from, const QString &address, QStringList &problems)
{
    engine::PgEngine db(address);
    const QHash<QString, QVector<ColumnInfo>> target = db.tables();
    QStringList missing;
    for (const QString &table : engine::schemaTables())
        if (!target.contains(table))
            missing << table;
    // The message names at most the first five missing tables.
    if (!missing.isEmpty())
        throw StoreError(QStringLiteral("服务器上的数据库还没有建立数据表（缺少 %1）。请先运行 tolva --setup-server。")
                             .arg(missing.mid(0, 5).join(QStringLiteral("、"))));
    for (const QString &table : ledgerTables()) {
        // The table name is what a failure shows, not the statement.
        PGresult *r = db.run(QStringLiteral("select count(*) from %1").arg(table), {}, table);
        const int rows = QByteArray(PQgetvalue(r, 0, 0)).toInt();
        PQclear(r);
        if (rows > 0)
            throw StoreError(QStringLiteral("服务器上的数据库已经有数据（%1 有 %2 条记录），没有改动它。"
                                            "请换用一个用 --setup-server 新建的数据库。")
                                 .arg(table)
                                 .arg(rows));
    }
    // The logins below need the ledger's own roles, so a database from before them is refused.
    const Ledger ledger = ledgerOf(db);
    if (!ledger.isKnown())
        throw StoreError(QStringLiteral("服务器上的数据库是用以前的版本建立的，本账本还没有自己的角色。"
                                        "请先用同一地址运行 tolva --setup-server，再复制。"));

    // Every table of the folder, read first: nothing is written until every value is known to fit.
    struct Table {
        QString name;
        QVector<ColumnInfo> columns;
        Rows rows;
    };
    QVector<Table> tables;
    const QStringList names = engine::schemaTables();
    for (const QString &name : names) {
        if (!from.hasTable(name))
            continue;
        Table t{name, from.columns(name), {}};
        QStringList list;
        for (const ColumnInfo &c : t.columns)
            list << c.name;
        t.rows = from.select(QStringLiteral("select %1 from %2 order by rowid").arg(list.join(QLatin1Char(',')), name));
        // Where the server already has the column, its type and capacity decide what fits.
        // Otherwise the folder's own column does, since that column is added with declaredType of
        // it.
        const QVector<ColumnInfo> &serverColumns = target.value(name);
        for (int c = 0; c < t.columns.size(); ++c) {
            const ColumnInfo *server = nullptr;
            for (const ColumnInfo &sc : serverColumns)
                if (sc.name == t.columns[c].name)
                    server = &sc;
            const ColumnInfo &rule = server ? *server : t.columns[c];
            for (int r = 0; r < t.rows.rows.size(); ++r) {
                const QString why = refusalOf(t.rows.rows[r][c], rule);
                if (!why.isEmpty())
                    problems << QStringLiteral("%1 第 %2 行 %3：%4").arg(name).arg(r + 1).arg(rule.name, why);
            }
        }
        problems << keyProblems(t.name, t.rows);
        tables << t;
    }
    // Every table is checked before this return, so `problems` lists all faults at once. The list
    // is only appended to, never cleared here.
    if (!problems.isEmpty())
        return {};

    QStringList copied;
    db.begin();
    try {
        // The rows come as the folder holds them, its change log with them: the copy itself is no
        // change of the ledger, and its closed period is no reason to refuse it. The server's other
        // rules (the users' logins) hold for the copy as for any change.
        const auto logTriggers = [&](const char *action) {
            for (const changelog::LoggedTable &t : changelog::loggedTables())
                run(db, QStringLiteral("alter table %1 %2 trigger rzb_log").arg(t.name, QLatin1String(action)));
            for (const QString &table : changelog::closedTables())
                run(db, QStringLiteral("alter table %1 %2 trigger zz_closed").arg(table, QLatin1String(action)));
        };
        logTriggers("disable");
        for (const Table &t : tables) {
            const QVector<ColumnInfo> &serverColumns = target.value(t.name);
            QStringList list;
            for (const ColumnInfo &c : t.columns) {
                // A password goes to the server as its login's verifier, never as a value.
                if (t.name == QLatin1String("sbpass") && c.name == QLatin1String("passa"))
                    continue;
                bool has = false;
                for (const ColumnInfo &sc : serverColumns)
                    has = has || sc.name == c.name;
                // A column only the folder has is added with its folder type before the rows
                // arrive.
                if (!has)
                    run(db, QStringLiteral("alter table %1 add column %2 %3").arg(t.name, c.name, declaredType(c)));
                list << c.name;
            }
            // Clears rows the table may already hold, such as setUp's starting users in sbpass, so
            // the folder's rows replace them.
            run(db, QStringLiteral("delete from %1").arg(t.name));
            auto insert = db.appender(t.name, list);
            for (const auto &row : t.rows.rows) {
                // `c` indexes the folder's columns, and passa is skipped here as it is in `list`,
                // so each value meets its column.
                for (int c = 0; c < row.size(); ++c) {
                    if (t.name == QLatin1String("sbpass") && t.columns[c].name == QLatin1String("passa"))
                        continue;
                    const QVariant &v = row[c];
                    if (v.isNull()) {
                        insert->addNull();
                    } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong) {
                        insert->add(v.toDouble());
                    } else {
                        const QByteArray utf8 = v.toString().toUtf8();
                        insert->add(utf8.constData(), int(utf8.size()));
                    }
                }
                insert->endRow();
            }
            insert->finish();
            copied << QStringLiteral("%1：%2 条记录").arg(t.name).arg(t.rows.rows.size());
        }
        // Back on before the logins are set, so those changes pass the triggers as any change
        // would.
        logTriggers("enable");
        // Each user logs in to the server with his own login of this ledger and his password.
        for (const Table &t : tables) {
            if (t.name != QLatin1String("sbpass"))
                continue;
            const int n = t.rows.column(QStringLiteral("namea")), p = t.rows.column(QStringLiteral("passa"));
            for (const auto &row : t.rows.rows) {
                const QString user = row.value(n).toString().trimmed();
                if (user.isEmpty())
                    continue;
                // The folder's password, or "1" when it is empty or the column is missing.
                const QString password = p >= 0 && !row.value(p).toString().isEmpty() ? row.value(p).toString()
                                                                                        : QStringLiteral("1");
                run(db, QStringLiteral("select public.tolva_set_password($1, $2)"),
                    {user, verifier(db.connection(), ledger.owner, password)});
                copied << QStringLiteral("登录用户“%1”").arg(user);
            }
        }
        db.commit();
    } catch (...) {
        db.rollback();
        throw;
    }
    return copied;
}

// Creates the database on a session of `address`, outside any transaction. Names are quoted by
// quoted() because they cannot be bound as parameters. The inner block ends that session before
// the copy is reached.
void createDatabase(const QString &address, const QString &name, const QString &from)
{
    {
        engine::PgEngine db(address);
        QString sql = QStringLiteral("create database ") + quoted(db.connection(), name);
        if (!from.isEmpty())
            sql += QStringLiteral(" template ") + quoted(db.connection(), from);
        run(db, sql);
    }
    if (from.isEmpty())
        return;
    // A database's own rights do not come with its copy: a ledger's copy gets the ledger's.
    engine::PgEngine copy(withDatabase(address, name));
    const Ledger ledger = ledgerOf(copy);
    // Only a copy that is a ledger of this program gets the ledger's rights on the new database.
    if (ledger.isKnown())
        for (const QString &statement : databaseRights(ledger, name))
            run(copy, statement);
}

// Does nothing when the database holds no known ledger.
void dropStrayLogins(const QString &address)
{
    engine::PgEngine db(address);
    const Ledger ledger = ledgerOf(db);
    if (ledger.isKnown())
        dropStray(db, ledger);
}


void dropDatabase(const QString &address, const QString &name)
{
    engine::PgEngine db(address);
    // "if exists" makes a missing database no error, and "with (force)" ends other sessions on it
    // so the drop can go ahead.
    run(db, QStringLiteral("drop database if exists %1 with (force)").arg(quoted(db.connection(), name)));
}

void setLogin(const QString &address, const QString &user, const QString &password, const QString &right)
{
    engine::PgEngine db(address);
    const Ledger ledger = ledgerOf(db);
    if (!ledger.isKnown())
        throw StoreError(QStringLiteral("这个数据库不是本程序的账本。"));
    // Set on the session before begin(), so notices below error level stay quiet for the rest of
    // this session.
    run(db, QStringLiteral("set client_min_messages to error"));
    db.begin();
    try {
        // The row's right, and through it the login's group; the login is made when it is missing.
        PQclear(db.run(QStringLiteral("update public.sbpass set popedoma = $1 where btrim(namea) = btrim($2)"),
                       {right, user}, user));
        run(db, QStringLiteral("select public.tolva_set_password($1, $2)"),
            {user, verifier(db.connection(), ledger.owner, password)});
        db.commit();
    } catch (...) {
        db.rollback();
        throw;
    }
}

// Turns a clerk's name in the address into his login of this ledger. The names role reads the
// names through tolva_names(), and the first role name in order is taken when several rows match.
// An address with no user, or the names role itself, comes back unchanged.
QString signInAddress(const QString &address)
{
    QUrl url(address);
    const QString user = url.userName();
    if (user.isEmpty() || user == namesRole())
        return address;
    // The clerk's name, as the login window lists it, stands for his login of this ledger.
    try {
        engine::PgEngine names(withUser(address, namesRole(), namesRole()));
        const QString role = scalar(names, QStringLiteral("select rolname from public.tolva_names() where btrim(namea) = btrim($1) "
                                                          "order by rolname limit 1"),
                                    {user});
        if (!role.isEmpty())
            url.setUserName(role);
    } catch (const StoreError &) {
        // No ledger of this program's roles there: the address names a login of the server itself.
    }
    return url.toString();
}

} // namespace tolva::server
