#pragma once

#include <QString>
#include <QStringList>

namespace tolva {
class Store;
}

// Work on a database server as a whole: setting a database up for the program, and the databases
// of the test runs. The tables themselves are reached through Store.
namespace tolva::server {

// True for an address of a server database ("postgresql://…").
bool isAddress(const QString &text);
// An address that names several hosts, a server and its standby ("postgresql://u:p@a:5432,b/db"),
// in the form the program keeps: the first host in the authority, all of them in the query
// (host=a,b&port=5432,5432), which the server's client library reads in their place, and the
// session asked of the one that takes writes (target_session_attrs=read-write, unless the address
// says otherwise). Any other text as it is.
QString normalized(const QString &address);
// The hosts an address names, each "host:port", in the order they are tried.
QStringList hostsOf(const QString &address);
// The address with these hosts ("host" or "host:port", a missing port being `port`) in place of
// its own, kept as normalized() keeps them.
QString withHosts(const QString &address, const QStringList &hosts, int port);
// The address with another database name.
QString withDatabase(const QString &address, const QString &database);
// The address with another user and password.
QString withUser(const QString &address, const QString &user, const QString &password);

// The role a login window signs in with to list the clerks' names before anyone has logged in. It
// may call the one function that lists them, nothing else; its password is no secret.
QString namesRole();
// The address with the clerk's name it may give (as the login window lists it) replaced by his
// login of that ledger; any other address as it is.
QString signInAddress(const QString &address);
// The address a window opens before the login: the address as given when it names a user,
// otherwise with namesRole().
QString loginAddress(const QString &address);

// Makes the tables with their starting rows in the empty database at `address` (a superuser's
// address, used for this step only), the ledger's own roles (an owner that is no superuser, the
// groups of the three rights, the keeper of the logins) and the starting users as logins of the
// ledger with the starting password. On a database set up before, the rules are made anew as this
// version has them; one set up before the ledgers had roles of their own is moved to its own roles.
// All or nothing. Returns what was made, a line each.
QStringList setUp(const QString &address);

// Copies the whole ledger of `from` into the set-up database at `address` whose tables hold no more
// than their starting rows, all or nothing: every table's rows replace the server's. A value the
// server will not hold (text in a number or date column, a text longer than its column) stops the
// copy before anything is written; `problems` then lists each. Users without a server login get
// one with their password. Returns what was copied, a line a table.
QStringList copyTo(Store &from, const QString &address, QStringList &problems);

// Audits the server ledger at `address` for what any role could do beyond its group: functions
// anyone may run, functions with their owner's rights that lack a fixed path or a check of their
// own, objects owned by another role, roles in the ledger's groups that are not its marked
// clerks, temporary tables for anyone, grants to everyone, the login window's role, the rules'
// triggers. Each finding a line; none on a ledger as the program sets it up.
QStringList audit(const QString &address);

// With a role that may create databases: a new database, copied from `from` when given.
void createDatabase(const QString &address, const QString &name, const QString &from = QString());
// Drops the logins of the ledger at `address` (a superuser's) whose users are gone: what users
// removed while they were still connected left, or the copies of the ledger made for the tests.
void dropStrayLogins(const QString &address);
// Drops a database, ending the sessions still on it.
void dropDatabase(const QString &address, const QString &name);
// With a superuser's address of a ledger: the user `user` of its users table gets the right
// `right` and his login the password `password` (made when it is missing).
void setLogin(const QString &address, const QString &user, const QString &password, const QString &right);

} // namespace tolva::server
