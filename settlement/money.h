#pragma once

#include "settlement.h"

#include <QHash>
#include <QPair>
#include <QString>

namespace tolva::settlement {

// The money of one contract (its numa and khm together), deposits and rent received split by the
// payment type: "银行" (trimmed of blanks) is the bank, anything else cash.
struct Money {
    double depositsBank = 0, depositsCash = 0;
    double receivedBank = 0, receivedCash = 0;
    double repairFees = 0, scrapFees = 0;
    double deposits() const { return depositsBank + depositsCash; }
    double received() const { return receivedBank + receivedCash; }
    // The four totals as the statement has them.
    Totals totals() const { return {deposits(), received(), repairFees, scrapFees}; }
};

// The money of the contracts, read once per table for a whole run: the one place where deposits,
// rent received and fees are summed, for the statement and the summaries alike.
class MoneyTotals {
public:
    // Of every contract, or of the contract `numa` only.
    explicit MoneyTotals(Store &store, const QString &numa = QString());
    // Throws settlement::BadValue when an amount of the contract is not a number.
    Money of(const QString &numa, const QString &khm) const;

private:
    Store &store_;
    QHash<QPair<QString, QString>, Money> money_;
    // Per contract, the first of its money rows whose amount is no number: table and rowid.
    QHash<QPair<QString, QString>, QPair<QString, qint64>> faults_;
};

} // namespace tolva::settlement
