/*
 * Sets up and uses a ledger's PostgreSQL side. It finds the ledger's owner role or picks a new
 * one, and builds the SQL that creates the ledger's roles, database rights, trimmed unique keys,
 * checks, triggers and functions. Names go into that SQL through ident and lit, and the
 * %OWNER%-style placeholders are replaced by filled from a Ledger's role names. The statements of
 * ledgerRules name the roles made by ledgerRoles, so those roles must exist before they run. At
 * run time, userNames, clerkNames and setPassword call the installed tolva_names and
 * tolva_set_password functions.
 */
#include "serverledger.h"
#include "pgengine.h"
#include "store.h"
#include "base/rights.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <libpq-fe.h>

namespace tolva::server {

// Quotes a name as an SQL identifier by doubling each double quote inside it and wrapping it in
// double quotes, so a"b becomes "a""b". Case is kept as given, because quoted identifiers are not
// folded.
QString ident(const QString &name)
{
    QString out = name;
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// Quotes text as an SQL string literal by doubling each single quote inside it and wrapping it in
// single quotes, so O'Neil becomes 'O''Neil'. Every name spliced into the generated SQL as a value
// passes through here.
QString lit(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

namespace {

// Returns the first column of the first row as text. It returns an empty QString when there are no
// rows or that value is NULL, so callers cannot tell NULL from an empty string. The SQL text
// doubles as the statement's name for db.run.
QString scalarOf(engine::PgEngine &db, const QString &sql, const QVector<QString> &values = {})
{
    PGresult *r = db.run(sql, values, sql);
    // The row count is checked before PQgetisnull, so an empty result is never indexed.
    const QString v = PQntuples(r) > 0 && !PQgetisnull(r, 0, 0) ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QString();
    PQclear(r);
    return v;
}

// The names of a ledger's statements filled in: each placeholder stands for a literal.
QString filled(QString sql, const Ledger &l)
{
    // Each value is already quoted by lit, so a placeholder turns into a complete SQL literal.
    // Example: %PREFIX% for owner tolva_0a1b2c3d becomes 'tolva_0a1b2c3d.'.
    const QList<QPair<QString, QString>> names = {
        {QStringLiteral("%OWNER%"), lit(l.owner)},
        {QStringLiteral("%LOGINS%"), lit(l.logins())},
        {QStringLiteral("%CLERK%"), lit(l.clerks())},
        {QStringLiteral("%PREFIX%"), lit(l.owner + QLatin1Char('.'))},
        {QStringLiteral("%QUERY%"), lit(l.group(Rights::query()))},
        {QStringLiteral("%ENTRY%"), lit(l.group(Rights::dataEntry()))},
        {QStringLiteral("%ADMIN%"), lit(l.group(Rights::administration()))},
        {QStringLiteral("%PRELOGIN%"), lit(QStringLiteral("tolva_login"))},
    };
    // Every occurrence of each placeholder is replaced, in list order. Text without placeholders
    // comes back unchanged.
    for (const auto &n : names)
        sql.replace(n.first, n.second);
    return sql;
}

// True, in SQL, for a login of this ledger's clerks: its name, its mark, no superuser.
const char *const Ours = R"(exists (select 1 from pg_catalog.pg_auth_members m
        join pg_catalog.pg_roles r on r.oid = m.member join pg_catalog.pg_roles c on c.oid = m.roleid
        where c.rolname = %CLERK% and r.rolname = %1 and not r.rolsuper
          and left(r.rolname, length(%PREFIX%)) = %PREFIX%))";

// Fills the %1 of Ours with the given SQL expression, usually the plpgsql variable login. The
// %CLERK% and %PREFIX% inside it stay as they are until filled runs over the whole function text.
QString ours(const QString &role)
{
    return QString::fromUtf8(Ours).arg(role);
}

// The functions that keep the clerks' logins: run with the rights of the ledger's logins role, the
// only one that may make roles, and each checks who calls it and on what.
QStringList loginFunctionStatements()
{
    // The sbpass trigger function. Rows whose session user is a member of the owner role count as
    // trusted, and they skip the first-row, password and admin checks. Each row's login is the
    // prefix plus its rowid, so row 7 of owner tolva_0a1b2c3d maps to tolva_0a1b2c3d.7. Deleting
    // drops that login, or else disables it. Inserting or updating creates the login and leaves it
    // in exactly one group, chosen from popedoma.
    const QString users = QStringLiteral(R"SQL(
create function public.tolva_users() returns trigger
language plpgsql security definer set search_path = pg_catalog, pg_temp as $f$
declare
    trusted constant boolean := pg_has_role(session_user, %OWNER%, 'member');
    login text;
    first_row bigint;
    want text;
    g text;
begin
    if TG_RELID <> 'public.sbpass'::regclass then
        raise exception '这个函数只管本账本的用户表。' using errcode = '42501';
    end if;
    if not trusted and not pg_has_role(session_user, %ADMIN%, 'member') then
        raise exception '只有“管理”权限的用户才能修改用户。' using errcode = 'TL002';
    end if;
    if TG_OP = 'UPDATE' and new.rowid is distinct from old.rowid then
        raise exception '用户的行号不能修改。' using errcode = 'TL002';
    end if;
    if TG_OP <> 'INSERT' and not trusted then
        select min(s.rowid) into first_row from public.sbpass s;
        if old.rowid = first_row then
            if TG_OP = 'DELETE' then
                raise exception '这是管理员数据，系统无法删除！' using errcode = 'TL002';
            end if;
            if btrim(coalesce(new.namea, '')) <> btrim(coalesce(old.namea, ''))
               or (btrim(coalesce(new.popedoma, '')) <> btrim(coalesce(old.popedoma, ''))
                   and btrim(coalesce(new.popedoma, '')) <> '管理') then
                raise exception '系统管理员数据不能修改，但您可以修改密码！' using errcode = 'TL002';
            end if;
        end if;
    end if;
    if TG_OP <> 'DELETE' and new.passa is not null then
        -- The owner's side (set-up, copy) may bring rows that held passwords: they set the logins'
        -- passwords themselves, the table keeps none.
        if not trusted and (TG_OP = 'INSERT' or new.passa is distinct from old.passa) then
            raise exception '服务器上的密码是各用户自己的登录密码，不写入用户表；请用修改密码的功能。' using errcode = 'TL002';
        end if;
        new.passa := null;
    end if;
    login := %PREFIX% || (case when TG_OP = 'DELETE' then old.rowid else new.rowid end)::text;
    if exists (select 1 from pg_catalog.pg_roles where rolname = login) and not OURS(login) then
        raise exception '服务器上的登录名“%”不属于本账本，没有改动它。', login using errcode = 'TL002';
    end if;
    if TG_OP = 'DELETE' then
        if login = session_user then
            raise exception '不能删除自己正在使用的用户。' using errcode = 'TL002';
        end if;
        if exists (select 1 from pg_catalog.pg_roles where rolname = login) then
            begin
                execute format('drop role %I', login);
            exception when others then
                -- Still holding something: it stays, but nobody logs in with it any more.
                execute format('alter role %I nologin password null', login);
                foreach g in array array[%QUERY%, %ENTRY%, %ADMIN%] loop
                    if pg_has_role(login, g, 'member') then
                        execute format('revoke %I from %I', g, login);
                    end if;
                end loop;
            end;
        end if;
        return old;
    end if;
    if not exists (select 1 from pg_catalog.pg_roles where rolname = login) then
        execute format('create role %I login in role %I', login, %CLERK%);
    elsif TG_OP = 'INSERT' then
        -- Left from a user removed before: the new one starts without its password.
        execute format('alter role %I login password null', login);
    end if;
    want := case btrim(coalesce(new.popedoma, '')) when '管理' then %ADMIN% when '录入' then %ENTRY% else %QUERY% end;
    foreach g in array array[%QUERY%, %ENTRY%, %ADMIN%] loop
        if g = want then
            if not pg_has_role(login, g, 'member') then
                execute format('grant %I to %I', g, login);
            end if;
        elsif pg_has_role(login, g, 'member') then
            execute format('revoke %I from %I', g, login);
        end if;
    end loop;
    return new;
end $f$)SQL");
    // Sets a clerk's password from a verifier made on the client. The clerk is looked up by
    // trimmed, non-blank name, and only that login, an admin member or an owner member may call
    // it. The verifier must match the SCRAM-SHA-256 shape, so a plain password sent here is
    // refused.
    const QString password = QStringLiteral(R"SQL(
create function public.tolva_set_password(clerk text, verifier text) returns void
language plpgsql security definer set search_path = pg_catalog, pg_temp as $f$
declare
    row_id bigint;
    login text;
begin
    select s.rowid into row_id from public.sbpass s
        where btrim(coalesce(s.namea, '')) = btrim(coalesce(clerk, '')) and btrim(coalesce(s.namea, '')) <> '';
    if row_id is null then
        raise exception '没有用户“%”。', clerk using errcode = 'TL002';
    end if;
    login := %PREFIX% || row_id::text;
    if session_user <> login and not pg_has_role(session_user, %ADMIN%, 'member')
       and not pg_has_role(session_user, %OWNER%, 'member') then
        raise exception '只能修改自己的密码。' using errcode = 'TL002';
    end if;
    if not OURS(login) then
        raise exception '服务器上的登录名“%”不属于本账本，没有改动它。', login using errcode = 'TL002';
    end if;
    if verifier is null or verifier !~ '^SCRAM-SHA-256\$[0-9]+:[A-Za-z0-9+/=]+\$[A-Za-z0-9+/=]+:[A-Za-z0-9+/=]+$' then
        raise exception '密码要在本机加密后再交给服务器。' using errcode = 'TL002';
    end if;
    execute format('alter role %I password %L', login, verifier);
end $f$)SQL");
    QStringList out;
    // The loop variable is a copy, so the replacement changes only the text that goes into out.
    for (QString s : {users, password}) {
        // The OURS(login) marker is expanded to the membership test before filled runs, so the
        // placeholders inside Ours get filled together with the rest of the function.
        s.replace(QLatin1String("OURS(login)"), ours(QStringLiteral("login")));
        out << s;
    }
    return out;
}

} // namespace

// The two functions built by loginFunctionStatements, under their SQL names.
QStringList loginFunctions()
{
    return {QStringLiteral("tolva_users"), QStringLiteral("tolva_set_password")};
}

// Recognises an existing ledger from the database. The owner of public.sbpass must have the tolva_
// plus 8 hex digits form, and both its _logins and _clerk roles must exist as non-superuser,
// non-login roles. If either check fails, an empty Ledger is returned.
Ledger ledgerOf(engine::PgEngine &db)
{
    // to_regclass yields NULL when sbpass is missing, so the join finds no row and owner comes
    // back empty, which then fails the form check.
    const QString owner =
        scalarOf(db, QStringLiteral("select r.rolname from pg_catalog.pg_class c join pg_catalog.pg_roles r on r.oid = c.relowner "
                                    "where c.oid = to_regclass('public.sbpass')"));
    static const QRegularExpression form(QStringLiteral("^tolva_[0-9a-f]{8}$"));
    if (!form.match(owner).hasMatch())
        return {};
    const QString marked = scalarOf(
        db, QStringLiteral("select count(*) from pg_catalog.pg_roles where rolname in ($1, $2) and not rolsuper and not rolcanlogin"),
        {owner + QStringLiteral("_logins"), owner + QStringLiteral("_clerk")});
    // The count comes back as text, so "2" means both marked roles were found.
    return marked == QLatin1String("2") ? Ledger{owner} : Ledger{};
}

// Draws random owner names until one is free. The loop only ends when no existing role name starts
// with the candidate. That keeps clear of the owner itself and of every role derived from it by
// suffix.
Ledger newLedger(engine::PgEngine &db)
{
    for (;;) {
        // A 32-bit random value in lowercase hex, zero-padded to 8 digits, so 0xa1b2 gives
        // tolva_0000a1b2, which is the same form ledgerOf accepts.
        const QString owner =
            QStringLiteral("tolva_%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
        const QString taken = scalarOf(db, QStringLiteral("select count(*) from pg_catalog.pg_roles where rolname like $1"),
                                       {owner + QLatin1Char('%')});
        if (taken == QLatin1String("0"))
            return Ledger{owner};
    }
}

// Encrypts the password on the client with the connection's libpq into a SCRAM-SHA-256 verifier,
// so the plain password never reaches the server.
QString verifier(pg_conn *conn, const QString &role, const QString &password)
{
    const QByteArray r = role.toUtf8(), p = password.toUtf8();
    char *v = PQencryptPasswordConn(conn, p.constData(), r.constData(), "scram-sha-256");
    // A null result means encryption failed. The connection's error message is then raised as a
    // StoreError.
    if (!v)
        throw StoreError(QStringLiteral("密码无法加密：") + QString::fromUtf8(PQerrorMessage(conn)).trimmed());
    const QString out = QString::fromUtf8(v);
    // The string from libpq must be released with PQfreemem after it is copied into a QString.
    PQfreemem(v);
    return out;
}

QStringList userNames(engine::PgEngine &db)
{
    // Lists the ledger's user names through tolva_names, ordered by rowid. Blank names are already
    // left out by that function.
    PGresult *r = db.run(QStringLiteral("select namea from public.tolva_names()"), {}, QStringLiteral("tolva_names()"));
    QStringList out;
    for (int i = 0; i < PQntuples(r); ++i)
        out << QString::fromUtf8(PQgetvalue(r, i, 0));
    PQclear(r);
    return out;
}

// Maps login role names to the users' names, and returns the input when it is empty. Any role with
// no match comes back as itself. Example: tolva_0a1b2c3d.3 becomes the namea of sbpass row 3.
QStringList clerkNames(engine::PgEngine &db, const QStringList &roles)
{
    if (roles.isEmpty())
        return roles;
    QHash<QString, QString> names;
    // When the tolva_names call fails with a StoreError, names stays empty, so every role is
    // returned unchanged.
    try {
        PGresult *r = db.run(QStringLiteral("select rolname, namea from public.tolva_names()"), {}, QStringLiteral("tolva_names()"));
        for (int i = 0; i < PQntuples(r); ++i)
            names.insert(QString::fromUtf8(PQgetvalue(r, i, 0)), QString::fromUtf8(PQgetvalue(r, i, 1)));
        PQclear(r);
    } catch (const StoreError &) {
        // A ledger set up before its clerks had logins of its own: the roles are the names.
    }
    QStringList out;
    for (const QString &role : roles)
        out << names.value(role, role);
    return out;
}

// Turns the password into a verifier first, then lets the server function decide whether the
// caller may set it for that name. The result is cleared at once because it carries nothing.
void setPassword(engine::PgEngine &db, const QString &name, const QString &password)
{
    PQclear(db.run(QStringLiteral("select public.tolva_set_password($1, $2)"),
                   {name, verifier(db.connection(), name, password)}, QStringLiteral("tolva_set_password")));
}

// Builds the statements that create the ledger's roles. Each role gets a guarded create followed
// by an alter, so running them again also resets the attributes of roles that already exist.
QStringList ledgerRoles(const Ledger &l)
{
    QStringList out;
    // The literal form of the name is used in the existence query and the identifier form in the
    // DDL, so names with quotes stay correct in both.
    const auto make = [&](const QString &role, const QString &attributes) {
        out << QStringLiteral("do $$ begin if not exists (select 1 from pg_catalog.pg_roles where rolname = %1) then "
                              "create role %2 %3; end if; end $$")
                   .arg(lit(role), ident(role), attributes);
        out << QStringLiteral("alter role %1 %2").arg(ident(role), attributes);
    };
    const QString plain = QStringLiteral("nologin nosuperuser nocreatedb nocreaterole noreplication nobypassrls");
    make(l.owner, plain);
    // Only the logins role gets createrole. The functions it owns run with its rights to create,
    // alter and drop the clerks' logins.
    make(l.logins(), QStringLiteral("nologin nosuperuser nocreatedb createrole noreplication nobypassrls"));
    make(l.clerks(), plain);
    for (const QString &right : {Rights::query(), Rights::dataEntry(), Rights::administration()})
        make(l.group(right), plain);
    // The login window's role, one for every ledger of the server: it may list the names of the
    // users and nothing else. Its password is the program's and no secret.
    out << QStringLiteral("do $$ begin if not exists (select 1 from pg_catalog.pg_roles where rolname = 'tolva_login') then "
                          "create role tolva_login login nosuperuser nocreatedb nocreaterole noreplication nobypassrls; "
                          "end if; end $$");
    return out;
}

// Takes temporary-table rights on the database away from public and gives connect and temporary to
// the three groups. tolva_login gets connect only.
QStringList databaseRights(const Ledger &l, const QString &database)
{
    const QString db = ident(database);
    const QString groups = QStringList{ident(l.group(Rights::query())), ident(l.group(Rights::dataEntry())),
                                       ident(l.group(Rights::administration()))}
                               .join(QStringLiteral(", "));
    return {QStringLiteral("revoke temporary on database %1 from public").arg(db),
            QStringLiteral("grant temporary, connect on database %1 to %2").arg(db, groups),
            QStringLiteral("grant connect on database %1 to tolva_login").arg(db)};
}

// Builds the ledger's schema rules in an order that matters. Ownership comes first, then old
// functions (with their triggers, through cascade) and old indexes are dropped before they are
// made again. The functions, triggers and grants follow, so the list can run again on a ledger
// already set up.
QStringList ledgerRules(const Ledger &l, const QString &database)
{
    QStringList out;
    // Every table of the ledger's schema and its identity sequences belong to the owner.
    out << filled(QStringLiteral(R"SQL(do $$ declare t record; begin
    for t in select c.relname from pg_catalog.pg_class c join pg_catalog.pg_namespace n on n.oid = c.relnamespace
             where n.nspname = 'public' and c.relkind in ('r', 'p') loop
        execute format('alter table public.%I owner to %I', t.relname, %OWNER%);
    end loop;
end $$)SQL"),
                  l);
    // What set-ups before left: functions running with a superuser's rights, keys compared untrimmed.
    for (const char *f : {"tolva_users()", "tolva_materials_limit()", "tolva_names()", "tolva_set_password(text, text)",
                          "tolva_single_row()"})
        out << QStringLiteral("drop function if exists public.%1 cascade").arg(QLatin1String(f));
    // Indexes are dropped and rebuilt rather than kept. That way an older index with the same name
    // but another definition does not survive.
    for (const char *i : {"sp2_numa_unique", "sp1_namea_unique", "sp5_namea_gg_unique", "sbpass_namea_unique"})
        out << QStringLiteral("drop index if exists public.%1").arg(QLatin1String(i));

    // Keys compare as the program compares them, without the blanks around them, and none is empty.
    out << QStringLiteral("create unique index sp2_numa_unique on public.sp2 (btrim(numa))");
    out << QStringLiteral("create unique index sp1_namea_unique on public.sp1 (btrim(namea))");
    out << QStringLiteral("create unique index sp5_namea_gg_unique on public.sp5 (btrim(namea), btrim(coalesce(gg, '')))");
    // Only names that are non-blank after trimming must be unique, so any number of sbpass rows
    // with a blank name may exist.
    out << QStringLiteral("create unique index sbpass_namea_unique on public.sbpass (btrim(namea)) where btrim(namea) <> ''");
    // Each key column must be non-null and non-blank after trimming. The constraint is dropped
    // first so it can be added again.
    for (const auto &[table, column, name] :
         {std::tuple{"sp2", "numa", "sp2_numa_given"}, {"sp1", "namea", "sp1_namea_given"}, {"sp5", "namea", "sp5_namea_given"}}) {
        const QString t = QLatin1String(table), c = QLatin1String(column), n = QLatin1String(name);
        out << QStringLiteral("alter table public.") + t + QStringLiteral(" drop constraint if exists ") + n;
        out << QStringLiteral("alter table public.") + t + QStringLiteral(" add constraint ") + n +
                   QStringLiteral(" check (") + c + QStringLiteral(" is not null and btrim(") + c + QStringLiteral(") <> '')");
    }

    // The fifteen materials, counted in the ledger's own table one writer at a time.
    out << QStringLiteral(R"SQL(create function public.tolva_materials_limit() returns trigger
language plpgsql set search_path = pg_catalog, pg_temp as $f$
begin
    if TG_RELID <> 'public.sp1'::regclass then
        raise exception '这个函数只管本账本的材料表。' using errcode = '42501';
    end if;
    -- One writer of materials at a time. A serializable transaction (the program's) does not
    -- wait for another: it is refused as a conflict and run again; any other waits its turn.
    if current_setting('transaction_isolation') = 'serializable' then
        if not pg_try_advisory_xact_lock(1416588406, 15) then
            raise exception '另一位操作员正在添加材料。' using errcode = '40001';
        end if;
    else
        perform pg_advisory_xact_lock(1416588406, 15);
    end if;
    if (select count(*) from public.sp1) >= 15 then
        raise exception '材料名称只能控制在15个以内,无法再添加！' using errcode = 'TL002';
    end if;
    return new;
end $f$)SQL");
    // Fires before each inserted row, so a multi-row insert is refused at the row that would make
    // 16.
    out << QStringLiteral("create trigger tolva_materials_limit before insert on public.sp1 for each row execute function "
                          "public.tolva_materials_limit()");
    // The settings and the titles are one row each: it changes, it is never added or removed (but
    // by the owner's own set-up and copy).
    out << filled(QStringLiteral(R"SQL(create function public.tolva_single_row() returns trigger
language plpgsql set search_path = pg_catalog, pg_temp as $f$
begin
    if TG_RELID <> 'public.srf'::regclass and TG_RELID <> 'public.dwm'::regclass then
        raise exception '这个函数只管本账本的设置表。' using errcode = '42501';
    end if;
    if not pg_has_role(session_user, %OWNER%, 'member') then
        raise exception '设置表只有一条记录，不能添加或删除，只能修改。' using errcode = 'TL002';
    end if;
    if TG_OP = 'DELETE' then return old; end if;
    return new;
end $f$)SQL"),
                  l);
    // Only insert and delete are guarded, so updates of these rows pass without this check.
    for (const char *t : {"srf", "dwm"})
        out << QStringLiteral("create trigger tolva_single_row before insert or delete on public.%1 for each row "
                              "execute function public.tolva_single_row()")
                   .arg(QLatin1String(t));

    // The names the login window lists, with each clerk's login: the one thing the login's role may do.
    out << filled(QStringLiteral(R"SQL(create function public.tolva_names(out namea text, out rolname text) returns setof record
language plpgsql stable security definer set search_path = pg_catalog, pg_temp as $f$
begin
    if not (pg_has_role(session_user, %PRELOGIN%, 'member') or pg_has_role(session_user, %CLERK%, 'member')
            or pg_has_role(session_user, %OWNER%, 'member')) then
        raise exception '只有本账本的用户才能读取用户名。' using errcode = '42501';
    end if;
    return query select s.namea::text, %PREFIX% || s.rowid::text from public.sbpass s
        where btrim(coalesce(s.namea, '')) <> '' order by s.rowid;
end $f$)SQL"),
                  l);
    // The two login functions get their placeholders filled here. Their OURS markers were already
    // expanded.
    for (const QString &f : loginFunctionStatements())
        out << filled(f, l);
    // The trigger covers insert, update and delete, so every change to sbpass passes through
    // tolva_users.
    out << QStringLiteral("create trigger tolva_users before insert or update or delete on public.sbpass for each row "
                          "execute function public.tolva_users()");
    // Security definer functions run with their owner's rights, so handing them to the logins role
    // gives them exactly the rights they need to manage roles.
    out << QStringLiteral("alter function public.tolva_users() owner to %1").arg(ident(l.logins()));
    out << QStringLiteral("alter function public.tolva_set_password(text, text) owner to %1").arg(ident(l.logins()));
    // The logins role must be able to read sbpass, because both functions select from it while
    // running with that role's rights.
    out << QStringLiteral("grant select on public.sbpass to %1").arg(ident(l.logins()));
    // Functions are executable by public by default. Removing that leaves only the execute grants
    // made at the end.
    for (const char *f : {"tolva_users()", "tolva_materials_limit()", "tolva_single_row()", "tolva_names()",
                          "tolva_set_password(text, text)"})
        out << QStringLiteral("revoke all on function public.%1 from public").arg(QLatin1String(f));

    // What each group may do: 查询 reads, 录入 changes the data and the settings, 管理 the settings,
    // the closing date, the users and (for a restore) every table. Nobody else may do anything.
    const QString q = ident(l.group(Rights::query())), e = ident(l.group(Rights::dataEntry())),
                  a = ident(l.group(Rights::administration()));
    // The three group roles, already quoted and comma-separated, so one grant can name all of
    // them.
    const QString groups = QStringList{q, e, a}.join(QStringLiteral(", "));
    out << QStringLiteral("revoke all on all tables in schema public from public");
    out << QStringLiteral("revoke all on all sequences in schema public from public");
    out << QStringLiteral("revoke all on all functions in schema public from public");
    // databaseRights runs inside the same list, so a rule set always carries its database grants.
    out << databaseRights(l, database);
    // Every group, query included, may read all tables. Writing is then granted group by group.
    out << QStringLiteral("grant select on all tables in schema public to %1").arg(groups);
    // The 录入 group may change the data tables. It gets no insert or delete on the settings rows.
    out << QStringLiteral("grant insert, update, delete on public.sp1, public.sp2, public.sp3, public.sp4, public.sp5, "
                          "public.czbnow, public.czb1, public.czb2 to %1")
               .arg(e);
    // Both 录入 and 管理 may update the titles row, while the single-row trigger blocks inserting and
    // deleting it.
    out << QStringLiteral("grant update on public.dwm to %1, %2").arg(e, a);
    // The closing date and its reason are 管理's alone; the program's file name is the desk's.
    out << QStringLiteral(R"SQL(do $$ declare cols text; begin
    select string_agg(quote_ident(attname), ', ') into cols from pg_catalog.pg_attribute
        where attrelid = 'public.srf'::regclass and attnum > 0 and not attisdropped
          and attname not in ('zzrq', 'zzly', 'qhsoftnow', 'rowid');
    execute format('grant update (%s) on public.srf to %I', cols, %1);
    select string_agg(quote_ident(attname), ', ') into cols from pg_catalog.pg_attribute
        where attrelid = 'public.srf'::regclass and attnum > 0 and not attisdropped and attname not in ('qhsoftnow', 'rowid');
    execute format('grant update (%s) on public.srf to %I', cols, %2);
end $$)SQL")
               .arg(lit(l.group(Rights::dataEntry())), lit(l.group(Rights::administration())));
    // 管理 may write every table except rzb, srf and dwm, so a restore can refill them. srf and dwm
    // keep their narrower column and update grants.
    out << filled(QStringLiteral(R"SQL(do $$ declare t record; begin
    for t in select c.relname from pg_catalog.pg_class c join pg_catalog.pg_namespace n on n.oid = c.relnamespace
             where n.nspname = 'public' and c.relkind in ('r', 'p') and c.relname not in ('rzb', 'srf', 'dwm') loop
        execute format('grant insert, update, delete on public.%I to %I', t.relname, %ADMIN%);
    end loop;
end $$)SQL"),
                  l);
    // Identity sequences need usage rights for inserts by the groups that may write.
    out << QStringLiteral("grant usage on all sequences in schema public to %1, %2").arg(e, a);
    // tolva_login may call only tolva_names, which lets the login window list users before anyone
    // logs in.
    out << QStringLiteral("grant execute on function public.tolva_names() to tolva_login, %1").arg(groups);
    out << QStringLiteral("grant execute on function public.tolva_set_password(text, text) to %1").arg(groups);
    return out;
}

} // namespace tolva::server
