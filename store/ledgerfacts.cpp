/*
 * Builds the select over the contracts table sp2 and opens a dataset on it. contracts adds the
 * open-flag and search conditions and puts their values into params as it goes, so the same params
 * must go with the statement it returns.
 */
#include "ledgerfacts.h"
#include "dataset.h"

#include "base/searchpattern.h"

namespace tolva::ledger {

QString contracts(const QString &columns, const QString &search, bool openOnly, Params &params, const QString &alias)
{
    const QString typed = search.trimmed();
    const QString prefix = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    QStringList conditions;
    if (openOnly) {
        conditions << prefix + QStringLiteral("jz=:open");
        params.insert(QStringLiteral("open"), openFlag());
    }
    // A search of blanks adds no condition, so every contract is selected.
    if (!typed.isEmpty()) {
        conditions << contractContains(QStringLiteral("search"), alias);
        params.insert(QStringLiteral("search"), containsPattern(typed));
    }
    QString sql = QStringLiteral("select %1 from sp2").arg(columns);
    if (!alias.isEmpty())
        sql += QLatin1Char(' ') + alias;
    if (!conditions.isEmpty())
        sql += QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    return sql;
}

void openContracts(Dataset &list, const QString &search, bool openOnly)
{
    Params params;
    const QString sql = contracts(QStringLiteral("*"), search, openOnly, params);
    list.close();
    list.open(sql, params);
}

} // namespace tolva::ledger
