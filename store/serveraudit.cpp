/*
 * Audits a server ledger by reading the PostgreSQL catalogs and turning each suspect row into a
 * line of text. rows() runs one query and copies every cell out as text, and check() runs a query
 * and hands each row to a formatter that writes the finding. audit() first finds the ledger's
 * roles with ledgerOf and stops with a single finding when the ledger is not known. It then runs
 * its checks in a fixed order, each adding zero or more lines, so the findings come grouped by
 * check. Every catalog check is confined to the public schema, and each statement it sends is a
 * select.
 */
#include "server.h"
#include "changelog.h"
#include "pgengine.h"
#include "serverledger.h"
#include "store.h"
#include "base/rights.h"

#include <libpq-fe.h>

namespace tolva::server {

namespace {

// Runs `sql` with `values` bound as $1, $2, … and returns every row as a list of its cells in text
// form, in the order the query returns them.
QVector<QStringList> rows(engine::PgEngine &db, const QString &sql, const QVector<QString> &values = {})
{
    PGresult *r = db.run(sql, values, sql);
    QVector<QStringList> out;
    for (int i = 0; i < PQntuples(r); ++i) {
        QStringList row;
        for (int c = 0; c < PQnfields(r); ++c)
            row << QString::fromUtf8(PQgetvalue(r, i, c));
        out << row;
    }
    // The result is freed here, after every cell has been copied into QStrings, so nothing
    // returned points into it.
    PQclear(r);
    return out;
}

// Each finding of a check: the rows its query returns, said by `say` from the row's columns.
void check(engine::PgEngine &db, QStringList &findings, const QString &sql, const QVector<QString> &values,
           const std::function<QString(const QStringList &)> &say)
{
    // One finding per returned row, so a check whose query returns no rows adds nothing.
    for (const QStringList &row : rows(db, sql, values))
        findings << say(row);
}

} // namespace

QStringList audit(const QString &address)
{
    engine::PgEngine db(address);
    QStringList findings;
    // The ledger names the owner, logins, clerks and group roles that every later check compares
    // against, so nothing can be checked until it is known.
    const Ledger l = ledgerOf(db);
    if (!l.isKnown()) {
        findings << QStringLiteral("数据库不是本版本建立的账本：用户表不属于账本自己的角色（请用超级用户的地址运行 tolva --setup-server）。");
        return findings;
    }
    // Clerk logins are named by this prefix plus a row id: with owner "acc", user row 17 logs in
    // as "acc.17".
    const QString prefix = l.owner + QLatin1Char('.');
    // The order is query, data entry, administration; groups[0] and groups[2] are singled out by
    // position further down.
    const QStringList groups{l.group(Rights::query()), l.group(Rights::dataEntry()), l.group(Rights::administration())};
    const QVector<QString> ledgerRoles{l.owner, l.logins(), l.clerks(), groups[0], groups[1], groups[2]};
    // Restricts every catalog check to objects in the public schema.
    const QString inPublic = QStringLiteral("n.nspname = 'public'");

    // Functions anyone may run (CIS: excessive function privileges).
    check(db, findings,
          QStringLiteral("select p.oid::regprocedure::text from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
                         "where %1 and exists (select 1 from aclexplode(coalesce(p.proacl, acldefault('f', p.proowner))) a "
                         "where a.grantee = 0 and a.privilege_type = 'EXECUTE') order by 1")
              .arg(inPublic),
          {}, [](const QStringList &r) { return QStringLiteral("函数 %1 任何角色（PUBLIC）都可以执行。").arg(r[0]); });
    // Functions that run with their owner's rights (CIS: SECURITY DEFINER use): a fixed path, a
    // check of their own, an owner of the ledger that is no superuser.
    check(db, findings,
          QStringLiteral("select p.oid::regprocedure::text from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
                         "where %1 and (p.prosecdef or p.prorettype = 'trigger'::regtype) and not coalesce("
                         "'search_path=pg_catalog, pg_temp' = any(p.proconfig), false) order by 1")
              .arg(inPublic),
          {}, [](const QStringList &r) {
              // The path must equal this exact text in proconfig, so a path that is written
              // differently is also reported.
              return QStringLiteral("函数 %1 没有固定的 search_path（应为 pg_catalog, pg_temp）。").arg(r[0]);
          });
    // A text search of the function source. In LIKE a doubled % matches like a single one, so any
    // trigger function whose body mentions "TG_RELID <> " passes.
    check(db, findings,
          QStringLiteral("select p.oid::regprocedure::text from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
                         "where %1 and p.prorettype = 'trigger'::regtype and p.prosrc not like '%%TG_RELID <> %%' order by 1")
              .arg(inPublic),
          {}, [](const QStringList &r) {
              return QStringLiteral("触发器函数 %1 没有检查它所在的表，可以用在别的表（例如临时表）上。").arg(r[0]);
          });
    // Also a text search: a definer function passes when its source mentions
    // pg_has_role(session_user anywhere.
    check(db, findings,
          QStringLiteral("select p.oid::regprocedure::text from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
                         "where %1 and p.prosecdef and p.prorettype <> 'trigger'::regtype "
                         "and p.prosrc not like '%%pg_has_role(session_user%%' order by 1")
              .arg(inPublic),
          {}, [](const QStringList &r) {
              return QStringLiteral("以所有者权限运行的函数 %1 没有检查调用它的用户。").arg(r[0]);
          });
    // Who owns what (CIS: object ownership).
    check(db, findings,
          QStringLiteral("select c.relname, r.rolname from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                         "join pg_roles r on r.oid = c.relowner where %1 and c.relkind in ('r', 'p', 'v', 'm', 'S') "
                         "and r.rolname <> $1 order by 1")
              .arg(inPublic),
          {l.owner}, [](const QStringList &r) {
              // Kinds r, p, v, m and S cover tables, partitioned tables, views, materialized views
              // and sequences; each must be owned by the ledger owner.
              return QStringLiteral("数据表 %1 属于 %2，不属于账本自己的角色。").arg(r[0], r[1]);
          });
    // tolva_users and tolva_set_password must belong to the logins role ($2), and every other
    // function must belong to the owner ($1).
    check(db, findings,
          QStringLiteral("select p.oid::regprocedure::text, r.rolname from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
                         "join pg_roles r on r.oid = p.proowner where %1 and r.rolname <> "
                         "case when p.proname in ('tolva_users', 'tolva_set_password') then $2 else $1 end order by 1")
              .arg(inPublic),
          {l.owner, l.logins()}, [](const QStringList &r) {
              return QStringLiteral("函数 %1 属于 %2，不属于账本自己的角色。").arg(r[0], r[1]);
          });
    // The ledger's own roles: no login, no superuser; only the logins role may make roles.
    check(db, findings,
          QStringLiteral("select rolname from pg_roles where rolname = any($1::text[]) and (rolcanlogin or rolsuper or "
                         "rolcreatedb or rolreplication or rolbypassrls or (rolcreaterole and rolname <> $2)) order by 1"),
          {QStringLiteral("{") + QStringList(ledgerRoles.begin(), ledgerRoles.end()).join(QLatin1Char(',')) +
               QLatin1Char('}'),
           l.logins()},
          [](const QStringList &r) { return QStringLiteral("账本自己的角色 %1 有不该有的属性（登录、超级用户或建库建角色）。").arg(r[0]); });
    // Members of the ledger's roles: only its clerks, each marked, each a row of the users table.
    check(db, findings,
          QStringLiteral("select distinct m.rolname, g.rolname from pg_auth_members a join pg_roles m on m.oid = a.member "
                         "join pg_roles g on g.oid = a.roleid where g.rolname = any($1::text[]) and not ("
                         "g.rolname <> $2 and g.rolname <> $3 and left(m.rolname, length($4)) = $4 "
                         "and substr(m.rolname, length($4) + 1) ~ '^[0-9]+$' and not m.rolsuper "
                         "and exists (select 1 from pg_auth_members c join pg_roles cr on cr.oid = c.roleid "
                         "where c.member = m.oid and cr.rolname = $5)) order by 1"),
          {QStringLiteral("{") + QStringList(ledgerRoles.begin(), ledgerRoles.end()).join(QLatin1Char(',')) +
               QLatin1Char('}'),
           l.owner, l.logins(), prefix, l.clerks()},
          [](const QStringList &r) {
              // A member passes only when all of these hold: the group is neither the owner nor
              // the logins role, the name is the prefix followed by digits only, the member is no
              // superuser, and it is also a member of the clerks role. With prefix "acc.",
              // "acc.17" passes, while "acc.x" or "bob" is reported.
              return QStringLiteral("角色 %1 是 %2 的成员，但它不是本账本带标记的用户登录。").arg(r[0], r[1]);
          });
    // Unlike the membership check, this looks at every login-capable role carrying the prefix.
    // "acc.17" passes only if sbpass has rowid 17 with a non-blank namea.
    check(db, findings,
          QStringLiteral("select r.rolname from pg_roles r where left(r.rolname, length($1)) = $1 and r.rolcanlogin "
                         "and not exists (select 1 from public.sbpass s where $1 || s.rowid::text = r.rolname "
                         "and btrim(coalesce(s.namea, '')) <> '') order by 1"),
          {prefix}, [](const QStringList &r) {
              return QStringLiteral("登录 %1 还能登录，但用户表中已经没有这个用户。").arg(r[0]);
          });
    // Temporary tables: the clerks' groups only.
    for (const QString &role : {QStringLiteral("public"), namesRole()}) {
        // For PUBLIC only an entry for grantee 0 in the database ACL counts, and a database whose
        // ACL was never set falls back to the default, which grants TEMPORARY to PUBLIC. For the
        // login window's role, has_database_privilege also counts rights reached through PUBLIC or
        // memberships.
        const bool has = rows(db, role == QLatin1String("public")
                                      ? QStringLiteral("select exists (select 1 from pg_database d, aclexplode(coalesce("
                                                       "d.datacl, acldefault('d', d.datdba))) a where d.datname = "
                                                       "current_database() and a.grantee = 0 and a.privilege_type = 'TEMPORARY')")
                                      : QStringLiteral("select has_database_privilege($1, current_database(), 'TEMPORARY')"),
                             role == QLatin1String("public") ? QVector<QString>{} : QVector<QString>{role})
                             .value(0)
                             .value(0) == QLatin1String("t");
        // An empty result yields an empty value, which compares unequal to "t", so a missing
        // answer counts as no privilege.
        if (has)
            findings << (role == QLatin1String("public") ? QStringLiteral("任何角色（PUBLIC）") : role + QLatin1Char(' ')) +
                            QStringLiteral("可以在账本的数据库中建临时表。");
    }
    // Grants to anyone (CIS: PUBLIC privileges).
    check(db, findings,
          QStringLiteral("select c.relname, a.privilege_type from pg_class c join pg_namespace n on n.oid = c.relnamespace, "
                         "aclexplode(coalesce(c.relacl, acldefault('r', c.relowner))) a where %1 and a.grantee = 0 "
                         "order by 1, 2")
              .arg(inPublic),
          {}, [](const QStringList &r) { return QStringLiteral("任何角色（PUBLIC）对数据表 %1 有 %2 权限。").arg(r[0], r[1]); });
    // The role name 'public' here stands for every role.
    if (rows(db, QStringLiteral("select has_schema_privilege('public', 'public', 'CREATE')")).value(0).value(0) ==
        QLatin1String("t"))
        findings << QStringLiteral("任何角色（PUBLIC）可以在 public 模式中建立对象。");
    // The login window's role: the names, nothing else.
    check(db, findings,
          QStringLiteral("select c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace where %1 "
                         "and c.relkind in ('r', 'p', 'v') and has_table_privilege($1, c.oid, "
                         "'select, insert, update, delete, truncate, references, trigger') order by 1")
              .arg(inPublic),
          {namesRole()}, [](const QStringList &r) { return QStringLiteral("登录窗口的角色 tolva_login 可以使用数据表 %1。").arg(r[0]); });
    // has_function_privilege counts EXECUTE reached through PUBLIC too, so a function reported by
    // the first check will also appear here.
    check(db, findings,
          QStringLiteral("select p.oid::regprocedure::text from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
                         "where %1 and p.proname <> 'tolva_names' and has_function_privilege($1, p.oid, 'execute') order by 1")
              .arg(inPublic),
          {namesRole()}, [](const QStringList &r) { return QStringLiteral("登录窗口的角色 tolva_login 可以执行函数 %1。").arg(r[0]); });
    // Returns at most one row, and none if the role does not exist. That is why the message below
    // names no role.
    check(db, findings,
          QStringLiteral("select rolname from pg_roles where rolname = $1 and (rolsuper or rolcreaterole or rolcreatedb or "
                         "rolreplication or rolbypassrls or exists (select 1 from pg_auth_members where member = oid))"),
          {namesRole()}, [](const QStringList &) {
              return QStringLiteral("登录窗口的角色 tolva_login 有不该有的属性或属于别的角色。");
          });
    // What each group may write: 查询 nothing, 录入 the data, nobody the log.
    check(db, findings,
          QStringLiteral("select c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace where %1 "
                         "and c.relkind in ('r', 'p') and has_table_privilege($1, c.oid, 'insert, update, delete, truncate') "
                         "order by 1")
              .arg(inPublic),
          {groups[0]}, [&](const QStringList &r) { return QStringLiteral("用户组 %1 可以修改数据表 %2。").arg(groups[0], r[0]); });
    // For every group the following is reported: any write right on rzb; TRUNCATE, TRIGGER or
    // REFERENCES on any table; writes to sbpass or sbbackup by any group except administration;
    // and on srf anything but UPDATE. Example: data entry holding UPDATE on srf passes, while
    // INSERT on srf is reported.
    for (const QString &g : groups)
        check(db, findings,
              QStringLiteral("select c.relname, priv from pg_class c join pg_namespace n on n.oid = c.relnamespace, "
                             "unnest(array['INSERT', 'UPDATE', 'DELETE', 'TRUNCATE', 'TRIGGER', 'REFERENCES']) priv where %1 "
                             "and c.relkind in ('r', 'p') and has_table_privilege($1, c.oid, priv) and (c.relname = 'rzb' "
                             "or priv in ('TRUNCATE', 'TRIGGER', 'REFERENCES') or ($1 <> $2 and c.relname in ('sbpass', 'sbbackup')) "
                             "or c.relname = 'srf' and priv <> 'UPDATE') order by 1, 2")
                  .arg(inPublic),
              {g, groups[2]}, [&](const QStringList &r) {
                  return QStringLiteral("用户组 %1 对数据表 %2 有 %3 权限。").arg(g, r[0], r[1]);
              });
    // UPDATE on srf is allowed above, but its column zzrq may be updated only by the
    // administration group, which is left out of this loop.
    for (const QString &g : {groups[0], groups[1]})
        if (rows(db, QStringLiteral("select has_column_privilege($1, 'public.srf', 'zzrq', 'update')"), {g}).value(0).value(0) ==
            QLatin1String("t"))
            findings << QStringLiteral("用户组 %1 可以修改结账日期。").arg(g);
    // The rules the server keeps in every changing statement: present and enabled.
    QStringList wanted;
    // Wanted triggers are spelled "table.trigger" so they can be compared directly with the names
    // read from the catalog below.
    for (const changelog::LoggedTable &t : changelog::loggedTables())
        wanted << t.name + QStringLiteral(".rzb_log");
    for (const QString &t : changelog::closedTables())
        wanted << t + QStringLiteral(".zz_closed");
    wanted << QStringLiteral("sbpass.tolva_users") << QStringLiteral("sp1.tolva_materials_limit")
           << QStringLiteral("srf.tolva_single_row") << QStringLiteral("dwm.tolva_single_row");
    // Internal triggers, such as those behind foreign keys, are skipped. Only state 'O' counts as
    // enabled, so a disabled trigger is reported as missing.
    const QVector<QStringList> present = rows(
        db, QStringLiteral("select c.relname || '.' || t.tgname from pg_trigger t join pg_class c on c.oid = t.tgrelid "
                           "join pg_namespace n on n.oid = c.relnamespace where %1 and not t.tgisinternal and t.tgenabled = 'O'")
                .arg(inPublic));
    QStringList enabled;
    for (const QStringList &r : present)
        enabled << r[0];
    // Only wanted triggers that are absent are reported; extra triggers go unnoticed. The split is
    // at the first dot, so "sp1.tolva_materials_limit" gives table sp1 and trigger
    // tolva_materials_limit.
    for (const QString &w : wanted)
        if (!enabled.contains(w))
            findings << QStringLiteral("数据表 %1 的触发器 %2 不在或没有启用。").arg(w.section(QLatin1Char('.'), 0, 0),
                                                                                    w.section(QLatin1Char('.'), 1));
    // An empty list means every check passed.
    return findings;
}

} // namespace tolva::server
