#pragma once

#include <QString>
#include <QStringList>

struct pg_conn;

namespace tolva::engine {
class PgEngine;
}

// One ledger on a database server and the roles that are its own. The ledger's owner role names
// them all, so that nothing the program makes or changes can reach a role of another ledger or of
// another application: the groups of the three rights, the role that keeps the clerks' logins, the
// mark every clerk's login carries, and each clerk's login. Seen only inside store/.
namespace tolva::server {

struct Ledger {
    // "tolva_" and eight hexadecimal digits: owns the tables and the functions that write them;
    // no login, no superuser.
    QString owner;

    bool isKnown() const { return !owner.isEmpty(); }
    // Makes, renames and drops the clerks' logins (the one role with CREATEROLE), through the two
    // functions it owns; it owns nothing else.
    QString logins() const { return owner + QStringLiteral("_logins"); }
    // The mark of a clerk's login: a role of the ledger's name that is no member of it is not ours.
    QString clerks() const { return owner + QStringLiteral("_clerk"); }
    // The group of a right ("查询", "录入", "管理").
    QString group(const QString &right) const { return owner + QLatin1Char('_') + right; }
    // The login of the clerk in the users table's row `rowid`. A clerk's name is his row's: renaming
    // him renames no role, and no name he is given can reach a role of anyone else.
    QString roleOf(qint64 rowid) const { return owner + QLatin1Char('.') + QString::number(rowid); }
};

// The ledger of the database `db` is connected to: the owner of its users table when that is a
// ledger's own role; unknown for a database set up before the ledgers had roles of their own.
Ledger ledgerOf(engine::PgEngine &db);

// A new ledger's roles, with a name no role of the server has.
Ledger newLedger(engine::PgEngine &db);

// The SCRAM verifier of `password`, computed here, so that no password travels as itself.
QString verifier(pg_conn *conn, const QString &role, const QString &password);

// The statements that make the ledger's roles (those missing) and put the server's rules in place
// over the tables of `database`: the functions and triggers, the unique keys, the grants. Run by a
// superuser; the functions and tables belong to the ledger's roles afterwards.
QStringList ledgerRoles(const Ledger &ledger);
QStringList ledgerRules(const Ledger &ledger, const QString &database);
// The rights on the database itself: temporary tables for the clerks' groups only.
QStringList databaseRights(const Ledger &ledger, const QString &database);

// The functions the logins role owns (the audit checks that it owns no other).
QStringList loginFunctions();

// The names of the users with a login, in the order of the users table.
QStringList userNames(engine::PgEngine &db);

// Sets the login password of the clerk `name` through the ledger's own function.
void setPassword(engine::PgEngine &db, const QString &name, const QString &password);

// The clerks' names of the login roles `roles` (a role of no clerk as it is).
QStringList clerkNames(engine::PgEngine &db, const QStringList &roles);

// Quoting for statements made here from names the program itself chose.
QString ident(const QString &name);
QString lit(const QString &text);

} // namespace tolva::server
