/*
 * Builds the SQL text of triggers for the ledger's tables, in two dialects: temporary triggers for
 * the embedded SQLite file, and functions with triggers for the PostgreSQL server. One set writes
 * each change into the log table rzb. The other refuses changes to movements, deposits and rent
 * received dated on or before the closing date. Both builders ask the ColumnsOf callback which
 * columns the database really has, so listed columns that are absent are dropped and a table left
 * with nothing to show gets no log trigger. The closing guard is built only when srf has a zzrq
 * column, and only for a closed table that has datea.
 */
#include "changelog.h"

namespace tolva::changelog {

// Each entry is a table name, the columns its log record shows (empty for every column it has),
// and the columns whose change makes an update worth logging (empty for the shown ones). For sp1,
// every column goes into the record, but only changes to the four listed count.
const QVector<LoggedTable> &loggedTables()
{
    static const QVector<LoggedTable> tables = {
        {QStringLiteral("sp1"), {}, {"namea", "dj", "kc", "numsb"}},
        {QStringLiteral("sp5"), {}, {}},
        {QStringLiteral("sp2"), {}, {}},
        {QStringLiteral("sp3"), {}, {}},
        {QStringLiteral("sp4"), {}, {}},
        {QStringLiteral("czbnow"), {}, {}},
        {QStringLiteral("czb1"), {}, {}},
        {QStringLiteral("czb2"), {}, {}},
        {QStringLiteral("sbpass"), {"namea", "popedoma"}, {}},
        // The settings row, every setting of it: the method and the print format change every
        // statement, the closing date (with the reason it was moved back) what may still change.
        // Not the program's own notes in it (that it ran, the login's list position, its file name).
        {QStringLiteral("srf"), {"srf", "b1", "b6", "b5", "b3", "b7", "b8", "b9", "b10", "zzrq", "zzly"}, {}},
    };
    return tables;
}

// Rows of these tables carry a datea and are frozen once that date is on or before the closing
// date.
const QStringList &closedTables()
{
    static const QStringList tables{QStringLiteral("czbnow"), QStringLiteral("sp3"), QStringLiteral("sp4")};
    return tables;
}

// %1 takes the closing date; the server builder turns it into format()'s %s.
QString closedPattern()
{
    return QStringLiteral("该日期的账已经结账（结账日期%1），不能修改。");
}

namespace {

// What a logged table's rows hold, and which of them count for an update, as the database has them.
struct Columns {
    QStringList shown, watched;
    bool hasNuma = false;
};

// Example: for sbpass, namea and popedoma are kept only if present, and with no watched list the
// watched columns are the shown ones. For sp1, shown is every present column in the callback's
// order, and watched is those of the four listed that are found among them.
Columns columnsOf(const LoggedTable &t, const ColumnsOf &actual)
{
    const QStringList present = actual(t.name);
    Columns c;
    if (t.shown.isEmpty()) {
        c.shown = present;
    } else {
        for (const QString &name : t.shown)
            if (present.contains(name))
                c.shown << name;
    }
    for (const QString &name : t.watched.isEmpty() ? c.shown : t.watched)
        if (c.shown.contains(name))
            c.watched << name;
    c.hasNuma = present.contains(QStringLiteral("numa"));
    return c;
}

// The columns of a closed table whose change is refused: every one, a row in a closed period
// stays as it was closed.
QStringList figures(const QStringList &present)
{
    QStringList out;
    for (const QString &name : present)
        if (name != QLatin1String("rowid"))
            out << name;
    return out;
}

// Applies term to each column and joins the results with by; an empty list gives an empty string.
QString joined(const QStringList &columns, const std::function<QString(const QString &)> &term, const QString &by)
{
    QStringList terms;
    for (const QString &c : columns)
        terms << term(c);
    return terms.join(by);
}

// A row of a table as a JSON object of its columns, in the embedded engine's words. A value no
// JSON holds (bytes another program wrote) is written in hexadecimal rather than refusing the change.
QString sqliteJson(const QStringList &columns, const QString &row)
{
    // Example: columns numa and datea with row "new" give
    // json_object('numa',iif(typeof(new.numa)='blob',hex(new.numa),new.numa),'datea',...). Column
    // names go into the SQL unquoted, which is why they are taken from the database's own column
    // list.
    return QStringLiteral("json_object(") +
           joined(columns,
                  [&](const QString &c) {
                      const QString v = row + QLatin1Char('.') + c;
                      return QStringLiteral("'%1',iif(typeof(%2)='blob',hex(%2),%2)").arg(c, v);
                  },
                  QStringLiteral(",")) +
           QLatin1Char(')');
}

// PostgreSQL's json_build_object is cast to text, so yjl and xjl receive text from both engines;
// there is no blob case on this side.
QString serverJson(const QStringList &columns, const QString &row)
{
    return QStringLiteral("json_build_object(") +
           joined(columns, [&](const QString &c) { return QStringLiteral("'%1',%2.%1").arg(c, row); },
                  QStringLiteral(",")) +
           QStringLiteral(")::text");
}

} // namespace

QStringList sqliteTriggers(const ColumnsOf &actual)
{
    QStringList out;
    // tolva_now and tolva_user must exist on the connection when a trigger fires. The last three
    // slots take SQL expressions, so an absent value is passed as the word null.
    const QString insertLog = QStringLiteral("insert into rzb(sj,yh,bm,cz,numa,yjl,xjl) values(tolva_now(),tolva_user(),'%1','%2',%3,%4,%5);");
    for (const LoggedTable &t : loggedTables()) {
        const Columns c = columnsOf(t, actual);
        if (c.shown.isEmpty())
            continue;
        // A table without numa logs a null contract.
        const QString numaOld = c.hasNuma ? QStringLiteral("old.numa") : QStringLiteral("null");
        const QString numaNew = c.hasNuma ? QStringLiteral("new.numa") : QStringLiteral("null");
        // SQLite's "is not" compares nulls as values, so a change from null to a value counts and
        // null to null does not.
        const QString changed =
            joined(c.watched, [](const QString &col) { return QStringLiteral("old.%1 is not new.%1").arg(col); },
                   QStringLiteral(" or "));
        // The settings row gets only an update trigger; its inserts and deletes are not logged on
        // this engine.
        if (t.name != QLatin1String("srf")) {
            out << QStringLiteral("create temp trigger rzb_%1_insert after insert on main.%1 begin ").arg(t.name) +
                       insertLog.arg(t.name, QStringLiteral("增加"), numaNew, QStringLiteral("null"),
                                     sqliteJson(c.shown, QStringLiteral("new"))) +
                       QStringLiteral(" end");
            out << QStringLiteral("create temp trigger rzb_%1_delete after delete on main.%1 begin ").arg(t.name) +
                       insertLog.arg(t.name, QStringLiteral("删除"), numaOld, sqliteJson(c.shown, QStringLiteral("old")),
                                     QStringLiteral("null")) +
                       QStringLiteral(" end");
        }
        // "after update of" fires only for statements that set a watched column, and the when
        // clause drops updates that wrote the same values back.
        out << QStringLiteral("create temp trigger rzb_%1_update after update of %2 on main.%1 when %3 begin ")
                       .arg(t.name, c.watched.join(QLatin1Char(',')), changed) +
                   insertLog.arg(t.name, QStringLiteral("修改"), numaNew, sqliteJson(c.shown, QStringLiteral("old")),
                                 sqliteJson(c.shown, QStringLiteral("new"))) +
                   QStringLiteral(" end");
    }

    const QStringList srf = actual(QStringLiteral("srf"));
    if (!srf.contains(QStringLiteral("zzrq")))
        return out;
    // The closing date is read each time a trigger fires, as the largest zzrq, so moving it takes
    // effect without rebuilding the triggers. With no srf row, or only null zzrq, closing is null,
    // every when condition is null, and nothing is refused.
    const QString closing = QStringLiteral("(select max(zzrq) from srf)");
    const QString refuse = QStringLiteral(" begin select tolva_closed(%1); end").arg(closing);
    for (const QString &table : closedTables()) {
        const QStringList present = actual(table);
        if (!present.contains(QStringLiteral("datea")))
            continue;
        const QString changed =
            joined(figures(present), [](const QString &col) { return QStringLiteral("old.%1 is not new.%1").arg(col); },
                   QStringLiteral(" or "));
        // Dates are yyyy-mm-dd text, so the text comparison follows the calendar, and a row dated
        // on the closing day itself is refused.
        out << QStringLiteral("create temp trigger zz_%1_insert before insert on main.%1 when new.datea<=%2")
                       .arg(table, closing) +
                   refuse;
        // Testing both dates keeps a row from being moved either into or out of the closed period.
        // Because datea is among the compared columns, changing only a closed row's date is
        // refused, while an update that writes every value back unchanged passes.
        out << QStringLiteral("create temp trigger zz_%1_update before update on main.%1 "
                              "when (old.datea<=%2 or new.datea<=%2) and (%3)")
                       .arg(table, closing, changed) +
                   refuse;
        out << QStringLiteral("create temp trigger zz_%1_delete before delete on main.%1 when old.datea<=%2")
                       .arg(table, closing) +
                   refuse;
    }
    return out;
}

QStringList serverTriggers(const ColumnsOf &actual, const QString &owner)
{
    QStringList out;
    // Doubles single quotes so the owner's name can sit inside a PL/pgSQL string literal.
    const auto literal = [](QString text) { return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\''); };
    // Example for the who block below: with owner ledger and session user ledger.12, the log names
    // the namea of sbpass row 12, or ledger.12 itself when no such row exists.
    const QString prefix = literal(owner + QLatin1Char('.'));
    // Only the ledger's own table fires the function: on anyone's other table (a temporary one of
    // the same columns) it refuses before it does anything.
    const QString ownTable = QStringLiteral(
        "  if TG_RELID <> 'public.%1'::regclass then\n"
        "    raise exception '这个函数只用于本账本的数据表 %1。' using errcode = '42501';\n"
        "  end if;\n");
    // The log's rows are written with the rights of the tables' owner: a clerk may read the log,
    // never write or change it himself. A clerk is named by his row of the users table, whatever
    // his session sets; the owner's side (set-up, command-line modes) by the user it set.
    const QString who = QStringLiteral(
                            "  if left(session_user, length(%1)) = %1 then\n"
                            "    select s.namea into who from public.sbpass s\n"
                            "      where s.rowid::text = substr(session_user, length(%1) + 1);\n"
                            "    who := coalesce(who, session_user);\n"
                            "  elsif pg_has_role(session_user, %2, 'member') then\n"
                            "    who := coalesce(nullif(current_setting('tolva.user', true), ''), session_user);\n"
                            "  else\n"
                            "    who := session_user;\n"
                            "  end if;\n")
                            .arg(prefix, literal(owner));
    // Unlike on SQLite, every table here, srf included, gets one function that fires on insert,
    // update and delete.
    for (const LoggedTable &t : loggedTables()) {
        const Columns c = columnsOf(t, actual);
        if (c.shown.isEmpty())
            continue;
        // PostgreSQL fires on every update, so comparing the watched columns with "is distinct
        // from" stands in for SQLite's update-of clause and when condition. An update touching
        // only unwatched columns returns before anything is logged.
        const QString row = joined(c.watched, [](const QString &col) { return QStringLiteral("old.") + col; },
                                   QStringLiteral(", "));
        const QString rowNew = joined(c.watched, [](const QString &col) { return QStringLiteral("new.") + col; },
                                      QStringLiteral(", "));
        // Security definer lets the insert into public.rzb run with the function owner's rights.
        // The fixed search_path resolves unqualified names only against pg_catalog and pg_temp,
        // which is why every table is written with public.
        QString body = QStringLiteral(
                           "create or replace function public.rzb_%1() returns trigger language plpgsql security definer "
                           "set search_path = pg_catalog, pg_temp as $f$\n"
                           "declare\n  who text;\n  contract text;\n  before text;\n  after text;\n  operation text;\n"
                           "begin\n")
                           .arg(t.name) +
                       ownTable.arg(t.name) +
                       QStringLiteral("  if TG_OP = 'UPDATE' then\n"
                                      "    if row(%1) is not distinct from row(%2) then return null; end if;\n"
                                      "  end if;\n")
                           .arg(row, rowNew) +
                       who;
        // An update records new.numa, so a row moved to another contract is logged under the new
        // one.
        body += QStringLiteral("  if TG_OP = 'INSERT' then\n"
                               "    operation := '增加'; after := %1; contract := %3;\n"
                               "  elsif TG_OP = 'UPDATE' then\n"
                               "    operation := '修改'; before := %2; after := %1; contract := %3;\n"
                               "  else\n"
                               "    operation := '删除'; before := %2; contract := %4;\n"
                               "  end if;\n")
                    .arg(serverJson(c.shown, QStringLiteral("new")), serverJson(c.shown, QStringLiteral("old")),
                         c.hasNuma ? QStringLiteral("new.numa") : QStringLiteral("null"),
                         c.hasNuma ? QStringLiteral("old.numa") : QStringLiteral("null"));
        // The time is written as text in the form YYYY-MM-DD HH24:MI:SS. The null returned is
        // ignored because this is an after row trigger.
        body += QStringLiteral("  insert into public.rzb(sj, yh, bm, cz, numa, yjl, xjl)\n"
                               "    values (to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS'), who, '%1', operation, "
                               "contract, before, after);\n"
                               "  return null;\nend\n$f$")
                    .arg(t.name);
        out << body;
        // Removes the execute right that every role has by default on a new function.
        out << QStringLiteral("revoke all on function public.rzb_%1() from public").arg(t.name);
        out << QStringLiteral("create trigger rzb_log after insert or update or delete on public.%1 for each row "
                              "execute function public.rzb_%1()")
                   .arg(t.name);
    }

    if (!actual(QStringLiteral("srf")).contains(QStringLiteral("zzrq")))
        return out;
    QString message = closedPattern();
    // PostgreSQL's format() fills %s, so the shared message keeps one wording for both engines.
    message.replace(QLatin1String("%1"), QLatin1String("%s"));
    for (const QString &table : closedTables()) {
        const QStringList present = actual(table);
        if (!present.contains(QStringLiteral("datea")))
            continue;
        const QStringList f = figures(present);
        const QString oldFigures = joined(f, [](const QString &col) { return QStringLiteral("old.") + col; },
                                          QStringLiteral(", "));
        const QString newFigures = joined(f, [](const QString &col) { return QStringLiteral("new.") + col; },
                                          QStringLiteral(", "));
        // This function is not security definer, so it reads public.srf with the rights of whoever
        // changes the table. A null closing leaves refused false, and an update compares every
        // column but rowid, as the SQLite triggers do. The raise with errcode TL001 aborts the
        // statement; otherwise returning old for a delete and new for the rest lets the row
        // through unchanged.
        out << QStringLiteral(
                   "create or replace function public.zz_%1() returns trigger language plpgsql "
                   "set search_path = pg_catalog, pg_temp as $f$\n"
                   "declare\n  closing date;\n  refused boolean := false;\n"
                   "begin\n").arg(table) +
                   ownTable.arg(table) +
                   QStringLiteral(
                       "  select max(s.zzrq) into closing from public.srf s;\n"
                       "  if closing is not null then\n"
                       "    if TG_OP = 'INSERT' then\n"
                       "      refused := new.datea <= closing;\n"
                       "    elsif TG_OP = 'DELETE' then\n"
                       "      refused := old.datea <= closing;\n"
                       "    elsif old.datea <= closing or new.datea <= closing then\n"
                       "      refused := row(%2) is distinct from row(%3);\n"
                       "    end if;\n"
                       "  end if;\n"
                       "  if refused then\n"
                       "    raise exception using message = format('%4', to_char(closing, 'YYYY-MM-DD')), errcode = 'TL001';\n"
                       "  end if;\n"
                       "  if TG_OP = 'DELETE' then return old; end if;\n"
                       "  return new;\n"
                       "end\n$f$")
                       .arg(oldFigures, newFigures, message);
        out << QStringLiteral("revoke all on function public.zz_%1() from public").arg(table);
        out << QStringLiteral("create trigger zz_closed before insert or update or delete on public.%1 "
                              "for each row execute function public.zz_%1()")
                   .arg(table);
    }
    return out;
}

} // namespace tolva::changelog
