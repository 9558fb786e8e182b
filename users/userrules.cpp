/*
 * Applies the rules of the users table sbpass to a Store and to live result sets, without widgets.
 * Most functions branch on store.isServer(): on a server a password belongs to the server login
 * (checkLogin, setPassword, logIn) and the row holds none; otherwise the password is a column,
 * compared and written like the others. Row writes go through edit or append, setValue and post,
 * and any exception cancels the pending row before it is rethrown. Refusals come back as an
 * Outcome; Pending::Discard tells the screen to put the typed change back. Position 0 of the
 * result set is the administrator's row, and leave() restores its right by the lowest rowid.
 */
#include "userrules.h"

#include "store/dataset.h"
#include "store/server.h"
#include "store/store.h"

namespace tolva::users {

namespace {

const QString Name = QStringLiteral("namea");
const QString Right = QStringLiteral("popedoma");
const QString Password = QStringLiteral("passa");

bool firstRow(const Dataset &users)
{
    // Only the position decides; the row's name or right is not looked at.
    return users.currentRow() == 0;
}

} // namespace

std::optional<QString> check(Store &store, const QString &name, const QString &password)
{
    // On a server the password is the clerk's own login's: the server checks it.
    if (store.isServer()) {
        // A failed server login returns no right before any table is read.
        if (!store.checkLogin(name, password))
            return std::nullopt;
        const Rows rows = store.select(QStringLiteral("select popedoma from sbpass where namea=:g1"),
                                       {{QStringLiteral("g1"), name}});
        if (rows.isEmpty())
            return std::nullopt;
        // The only selected column, popedoma, of the first matching row.
        return rows.rows.first().first().toString();
    }
    const Rows rows = store.select(QStringLiteral("select popedoma from sbpass where namea=:g1 and passa=:g2"),
                                   {{QStringLiteral("g1"), name}, {QStringLiteral("g2"), password}});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.rows.first().first().toString();
}

Outcome changePassword(Store &store, const QString &name, const QString &password, const QString &confirmation)
{
    // Refused only when both are blank: "" and " " give the blank message, while "" and "a" fall
    // through to the mismatch check.
    if (password.trimmed().isEmpty() && confirmation.trimmed().isEmpty())
        return Outcome::refused(QStringLiteral("密码栏不能为空或空格，请重新输入！"), QStringLiteral("edt_pass"));
    if (password != confirmation)
        return Outcome::refused(QStringLiteral("两次输入结果不一致！"), QStringLiteral("edt_pass"));
    store.transaction([&] { store.setPassword(name, password); });
    return Outcome::done();
}

Outcome nameFree(Store &store, const QString &name, const QString &own)
{
    // Trimmed, so " ann" and "ann " count as the same name.
    const QString wanted = name.trimmed();
    // A blank name is no user's name: such rows go when the administration is left.
    if (wanted.isEmpty() || wanted == own.trimmed())
        return Outcome::done();
    // trim(namea) on the stored side too, so a stored "ann " also holds "ann".
    const int holders = store.scalar(QStringLiteral("select count(*) from sbpass where trim(namea)=:g1"),
                                     {{QStringLiteral("g1"), wanted}})
                            .toInt();
    if (holders == 0)
        return Outcome::done();
    return Outcome::refused(QStringLiteral("用户名[") + wanted + QStringLiteral("]已经存在，用户名不能重复，请重新输入！"),
                            Name);
}

Outcome add(Dataset &users, const QString &name, const QString &right, const QString &password)
{
    // Discard lets the add screen leave its add mode; a taken name comes back without it, so the
    // row stays to be mended.
    if (name.trimmed().isEmpty() || right.trimmed().isEmpty() || password.trimmed().isEmpty())
        return Outcome::refused(QStringLiteral("数据输入不完整，无法保存！"), QStringLiteral("namea"),
                                Outcome::Pending::Discard);
    // The check and the write in one transaction: on a server no other clerk can take the name
    // between them.
    Outcome outcome;
    try {
        users.store().transaction([&] {
            // A taken name returns from the transaction before anything is appended.
            if (outcome = nameFree(users.store(), name); !outcome)
                return;
            users.append();
            users.setValue(Name, name);
            users.setValue(Right, right);
            // On a server the password is the new login's, never a value of the table.
            if (users.store().isServer()) {
                // The row is posted before the login's password is set, both inside the one
                // transaction.
                users.post();
                users.store().setPassword(name, password);
            } else {
                users.setValue(Password, password);
                users.post();
            }
        });
    } catch (...) {
        // Drops the appended row, if any, so the result set is not left in an insert.
        users.cancel();
        throw;
    }
    return outcome;
}

Outcome change(Dataset &users, const QString &field, const QString &value)
{
    if (users.currentRow() < 0)
        return Outcome::done(); // nothing to write into
    const bool protectedField = field.compare(Name, Qt::CaseInsensitive) == 0 ||
                                field.compare(Right, Qt::CaseInsensitive) == 0;
    if (firstRow(users) && protectedField) {
        // Writing the same value again, e.g. the right re-chosen unchanged, is accepted without a
        // message.
        if (users.text(field) == value)
            return Outcome::done();
        return Outcome::refused(QStringLiteral("系统管理员数据不能修改，但您可以修改密码！"), field,
                                Outcome::Pending::Discard);
    }
    if (field.compare(Name, Qt::CaseInsensitive) == 0)
        if (const Outcome free = nameFree(users.store(), value, users.text(Name)); !free)
            return free;
    if (field.compare(Password, Qt::CaseInsensitive) == 0 && users.store().isServer()) {
        // The login's password on the server; the row holds none.
        users.store().transaction([&] { users.store().setPassword(users.text(Name), value); });
        return Outcome::done();
    }
    users.edit();
    try {
        users.setValue(field, value);
        users.post();
    } catch (...) {
        users.cancel();
        throw;
    }
    return Outcome::done();
}

Outcome removable(const Dataset &users)
{
    // Checked before the emptiness test, so row 0 always gets the administrator message.
    if (firstRow(users))
        return Outcome::refused(QStringLiteral("这是管理员数据，系统无法删除！"));
    if (users.isEmpty() || users.currentRow() < 0)
        return Outcome::refused(QStringLiteral("无记录可删除！"));
    return Outcome::done();
}

bool leave(Store &store)
{
    bool restored = false;
    store.transaction([&] {
        // The first row here is the one with the lowest rowid.
        const Rows first = store.select(QStringLiteral("select rowid, popedoma from sbpass order by rowid limit 1"));
        // Compared exactly with administration(); any other text, an empty one included, is
        // replaced.
        if (!first.isEmpty() && first.rows[0][1].toString() != administration()) {
            store.exec(QStringLiteral("update sbpass set popedoma=:g1 where rowid=:g2"),
                       {{QStringLiteral("g1"), administration()}, {QStringLiteral("g2"), first.rows[0][0]}});
            restored = true;
        }
        // Runs after the restore: a first row with an empty right is restored and survives the
        // right test, but one with an empty name is still deleted, and restored stays true.
        store.exec(QStringLiteral("delete from sbpass where namea is null or namea='' or popedoma is null or popedoma=''"));
    });
    return restored;
}

void rememberNamePosition(Dataset &srf, int index)
{
    if (srf.isEmpty())
        return;
    srf.edit();
    try {
        // Stored as text, e.g. index 2 becomes "2".
        srf.setValue(QStringLiteral("a4"), QString::number(index));
        srf.post();
    } catch (...) {
        srf.cancel();
        throw;
    }
}

bool logIn(Dataset &currentUser, const QString &chosenName, const QString &password)
{
    // Closed first, so on any false return the result set holds no row.
    currentUser.close();
    Store &store = currentUser.store();
    if (store.isServer()) {
        // The session becomes the chosen clerk's own; a wrong password leaves the one it was.
        try {
            store.logIn(chosenName, password);
        } catch (const ConnectionError &e) {
            // Only a wrong password means false; other connection errors propagate.
            if (e.reason() != ConnectionError::Reason::Password)
                throw;
            return false;
        }
        currentUser.open(QStringLiteral("select * from sbpass where namea=:g1"), {{QStringLiteral("g1"), chosenName}});
        // A login that succeeds but has no sbpass row still gives false.
        return !currentUser.isEmpty();
    }
    currentUser.open(QStringLiteral("select namea from sbpass"));
    const int count = currentUser.rowCount();
    // With zero or one user only the password is matched, so the chosen name does not count.
    if (count < 2)
        currentUser.open(QStringLiteral("select * from sbpass where passa=:g1"), {{QStringLiteral("g1"), password}});
    else
        currentUser.open(QStringLiteral("select * from sbpass where namea=:g1 and passa=:g2"),
                         {{QStringLiteral("g1"), chosenName}, {QStringLiteral("g2"), password}});
    return !currentUser.isEmpty();
}

bool readRightAgain(Dataset &currentUser)
{
    Store &store = currentUser.store();
    // Nothing to read again off a server or before a login: true.
    if (!store.isServer() || !currentUser.isOpen() || currentUser.isEmpty())
        return true;
    const QString name = currentUser.text(QStringLiteral("namea"));
    try {
        currentUser.open(QStringLiteral("select * from sbpass where namea=:g1"), {{QStringLiteral("g1"), name}});
        if (!currentUser.isEmpty())
            return true;
    } catch (const StoreError &e) {
        // A lost connection or a server that does not answer is no removal: said as it is.
        if (!e.refusedRight())
            throw;
    }
    // Removed: the desk goes back to the login's role, which may only list the names.
    currentUser.close();
    Store::Options options = store.options();
    // Both arguments of withUser are namesRole().
    options.server = server::withUser(options.server, server::namesRole(), server::namesRole());
    store.reconnect(options);
    return false;
}

} // namespace tolva::users
