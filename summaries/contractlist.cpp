/*
 * Lists the unsettled contracts whose customer name or number matches a search, either into an
 * open result set or as plain Contract values, and runs the pass both summaries share.
 * summariseContracts checks the ledger, empties the caller's table and rebuilds the movements of
 * the listed numbers, handing each contract's figures as of the cut-off to the caller's callback.
 * Progress runs over one step more than the contracts, which the caller closes when it has written
 * its rows.
 */
#include "contractlist.h"
#include "store/ledgerfacts.h"

#include "base/searchpattern.h"
#include "settlement/methods.h"
#include "settlement/values.h"
#include "store/dataset.h"

namespace tolva::summaries {

namespace {

QString statement(const QString &typed, Params &params)
{
    // Every column of the contracts matching `typed`, with the search text bound into `params`
    // rather than written into the SQL.
    return ledger::contracts(QStringLiteral("*"), typed, true, params);
}

} // namespace

void openUnsettled(Dataset &list, const QString &search)
{
    Params params;
    const QString sql = statement(search.trimmed(), params);
    list.close();
    list.open(sql, params);
}

QVector<Contract> unsettledContracts(Store &store, const QString &search)
{
    Params params;
    QString sql = statement(search.trimmed(), params);
    // The three columns are then read by position, so this relies on the statement starting with
    // exactly "select *".
    sql.replace(QLatin1String("select *"), QLatin1String("select numa,khm,jz"));
    QVector<Contract> out;
    for (const auto &row : store.select(sql, params).rows)
        out.push_back({row[0].toString(), row[1].toString(), row[2].toString()});
    return out;
}

QVector<Contract> contractsOf(const Dataset &list)
{
    QVector<Contract> out;
    // Columns are looked up by name once, so the result does not depend on the column order of the
    // open list.
    const int numa = list.fieldIndex(QStringLiteral("numa"));
    const int khm = list.fieldIndex(QStringLiteral("khm"));
    const int jz = list.fieldIndex(QStringLiteral("jz"));
    out.reserve(list.rowCount());
    for (int r = 0; r < list.rowCount(); ++r)
        out.push_back({list.valueAt(r, numa).toString(), list.valueAt(r, khm).toString(), list.valueAt(r, jz).toString()});
    return out;
}

QString progressText(const QString &stage, int index, int count, const QString &khm)
{
    // The index is zero-based and shown one-based: stage "汇总", index 0 of 5 gives "汇总 第1/5个合同："
    // followed by the name.
    return QStringLiteral("%1 第%2/%3个合同：%4").arg(stage).arg(index + 1).arg(count).arg(khm);
}

void summariseContracts(Store &store, const QVector<Contract> &contracts, const QDate &cutoff,
                        settlement::Method method, const QString &material, const QString &table,
                        const Progress &progress, const ContractFigures &each)
{
    const int n = int(contracts.size());
    QStringList numbers;
    QHash<QString, QString> customer;
    numbers.reserve(n);
    for (const Contract &c : contracts) {
        numbers << c.numa;
        // A number listed twice keeps the customer name of its first entry.
        if (!customer.contains(c.numa))
            customer.insert(c.numa, c.khm);
    }
    settlement::checkLedger(store, settlement::Scope::openContracts());
    store.exec(QStringLiteral("delete from ") + table);
    // The figures as of the cut-off of each contract, in one place: the run of the summaries,
    // which also writes the working rows of the list's last contract (with its own customer name).
    const QString lastNuma = contracts.isEmpty() ? QString() : contracts.last().numa;
    const QString lastKhm = contracts.isEmpty() ? QString() : contracts.last().khm;
    bool lastSeen = false;
    settlement::rebuildMovementsInside(
        store, numbers,
        [&](int done, int, const QString &numa) {
            // The contracts in the order they are read, and one step more for the caller's writing.
            return !progress ||
                   progress(done, n + 1,
                            done < n ? progressText(QStringLiteral("汇总"), done, n, customer.value(numa)) : QString());
        },
        [&](const QString &numa, const QVector<settlement::Movement> &rows) {
            // The list's last contract takes its own entry's name even if its number appeared
            // earlier with another name.
            const bool last = numa == lastNuma;
            lastSeen = lastSeen || last;
            const QVector<settlement::MaterialFigures> figures = settlement::computeForSummary(
                store, numa, last ? lastKhm : customer.value(numa), method, cutoff, {}, material, last, &rows);
            // A contract with no figures never reaches the callback, so the caller writes no row
            // for it.
            if (!figures.isEmpty())
                each(numa, figures);
        });
    // The working rows would otherwise be left from some earlier contract, so they are emptied
    // when the last one took no part.
    if (n > 0 && !lastSeen)
        store.exec(QStringLiteral("delete from czbtem")); // the last contract has no working rows
}

} // namespace tolva::summaries
