/*
 * Sums each contract's deposits, rent received, repair fees and scrap fees with one grouped query
 * per table, keyed by numa and khm, splitting deposits and receipts by whether the payment type is
 * the bank. The same queries note, per contract, a row whose amount is no number. The constructor
 * does all reading; of() only looks up, and throws for a contract only when asked for it.
 */
#include "money.h"
#include "values.h"

namespace tolva::settlement {

MoneyTotals::MoneyTotals(Store &store, const QString &numa) : store_(store)
{
    const QString bank = QStringLiteral("银行");
    // Fees have no payment type: their rows group under an empty one. The same pass finds a row
    // whose amount is no number; it stops the run only of a contract that takes part.
    auto read = [&](const char *table, const char *column, auto add) {
        // Of the four tables read, only sp3 and sp4 start with 's', so only they group by lx.
        const bool typed = table[0] == 's';
        const QString t = QLatin1String(table);
        // An empty numa reads every contract; the bound value then goes unused.
        const QString of = numa.isEmpty() ? QString() : QStringLiteral(" where numa=:numa");
        const Rows rows = store.select(
            (typed ? QStringLiteral("select numa,khm,lx,coalesce(sum(%1),0),max(case when %3 then rowid end) from %2%4 "
                                    "group by numa,khm,lx")
                   : QStringLiteral("select numa,khm,'',coalesce(sum(%1),0),max(case when %3 then rowid end) from %2%4 "
                                    "group by numa,khm"))
                .arg(QLatin1String(column), t, moneyFault(store, t), of),
            {{QStringLiteral("numa"), numa}});
        for (const auto &row : rows.rows) {
            const QPair<QString, QString> contract{row[0].toString(), row[1].toString()};
            add(money_[contract], row[2].toString().trimmed() == bank, row[3].toDouble());
            // Kept once per contract, so a fault in an earlier table (sp3 before sp4, then czb1,
            // czb2) wins.
            if (!row[4].isNull() && !faults_.contains(contract))
                faults_.insert(contract, {t, row[4].toLongLong()});
        }
    };
    read("sp3", "a1", [](Money &m, bool isBank, double v) { (isBank ? m.depositsBank : m.depositsCash) += v; });
    read("sp4", "a1", [](Money &m, bool isBank, double v) { (isBank ? m.receivedBank : m.receivedCash) += v; });
    read("czb1", "a4", [](Money &m, bool, double v) { m.repairFees += v; });
    read("czb2", "a4", [](Money &m, bool, double v) { m.scrapFees += v; });
}

Money MoneyTotals::of(const QString &numa, const QString &khm) const
{
    const auto fault = faults_.constFind({numa, khm});
    if (fault != faults_.cend())
        badMoney(store_, fault->first, fault->second);
    // A contract with no money rows gets an all-zero Money.
    return money_.value({numa, khm});
}

} // namespace tolva::settlement
