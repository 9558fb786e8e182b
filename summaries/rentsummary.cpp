/*
 * Builds the rent summary in czbhz1 inside one transaction. The shared pass collects each
 * contract's rent, summed over its materials and rounded to cents, and the last contract's rent
 * per customer name is then kept in czbtem1. One row is written for each listed contract that has
 * figures, holding its money totals and the amount due.
 */
#include "rentsummary.h"

#include "store/format.h"

namespace tolva::summaries {

Outcome runRentSummary(Store &store, const QVector<Contract> &contracts, const QDate &cutoff, settlement::Method method,
                       const QString &material, const Progress &progress)
{
    const int n = int(contracts.size());
    store.transaction([&] {
        // The whole contract's rent, whatever customer names its working rows carry.
        QHash<QString, double> rents;
        summariseContracts(store, contracts, cutoff, method, material, QStringLiteral("czbhz1"), progress,
                           [&](const QString &numa, const QVector<settlement::MaterialFigures> &figures) {
            double rent = 0;
            for (const settlement::MaterialFigures &f : figures)
                rent += f.rent;
            // Rounding is applied to the sum, not to each material: 12.345 plus 0.001 gives
            // 12.346, stored as 12.35.
            rents.insert(numa, format::round(rent, 2));
        });
        // The working tables keep the last contract's rows and its rent per customer name.
        if (n > 0) {
            // With an empty list this is skipped, so czbtem1 keeps what it held before.
            store.exec(QStringLiteral("delete from czbtem1"));
            store.exec(QStringLiteral("insert into czbtem1(khm,a5) select khm,sum(a5) from czbtem group by khm"));
        }
        const MoneyTotals money(store);
        BulkInsert rows = store.bulkInsert(
            QStringLiteral("czbhz1"), {QStringLiteral("khm"), QStringLiteral("numa"), QStringLiteral("a1"),
                                       QStringLiteral("a2"), QStringLiteral("a3"), QStringLiteral("a4"),
                                       QStringLiteral("a5"), QStringLiteral("a6"), QStringLiteral("a7"),
                                       QStringLiteral("a8"), QStringLiteral("a9")});
        // One row a contract that took part, in the order of the list.
        for (const Contract &c : contracts) {
            const auto found = rents.constFind(c.numa);
            // Contracts without figures get no row; a number listed twice gets a row for each
            // entry.
            if (found == rents.cend())
                continue;
            const double rent = *found;
            const Money m = money.of(c.numa, c.khm);
            rows.add(c.khm);
            rows.add(c.numa);
            // These fill a1 to a8 in order, from rent to amount due, and jz goes into a9.
            for (double v : {rent, m.repairFees, m.scrapFees, m.depositsBank, m.depositsCash, m.receivedBank,
                             m.receivedCash, settlement::amountDue(rent, m.totals())})
                rows.add(v);
            rows.add(c.jz);
            rows.endRow();
        }
        rows.finish();
        // This closes the extra step that the shared pass left for the writing.
        reportProgress(progress, n + 1, n + 1, QString());
    });
    return Outcome::done();
}

} // namespace tolva::summaries
