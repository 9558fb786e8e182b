/*
 * Holds the contract that entries are made against, read from the current row of a contracts
 * dataset (khm, numa, begina, enda). banner puts khm and numa, trimmed and quoted, into a
 * sentence. covers tests a date against the span. openUnsettled opens the contracts through
 * ledger::openContracts with true.
 */
#include "contract.h"
#include "store/ledgerfacts.h"

#include "base/searchpattern.h"
#include "store/dataset.h"

namespace tolva {

Contract Contract::current(const Dataset &contracts)
{
    return {contracts.text(QStringLiteral("khm")), contracts.text(QStringLiteral("numa")),
            contracts.date(QStringLiteral("begina")), contracts.date(QStringLiteral("enda"))};
}

QString Contract::banner() const
{
    const QChar quote(QLatin1Char('"'));
    return QStringLiteral("现在录入的是") + quote + khm.trimmed() + quote + QStringLiteral("合同号是") + quote +
           numa.trimmed() + quote + QStringLiteral("的数据");
}

// An invalid date is never covered; an unset begin or end leaves that side of the span open.
bool Contract::covers(const QDate &date) const
{
    if (!date.isValid())
        return false;
    return (!begina.isValid() || date >= begina) && (!enda.isValid() || date <= enda);
}

namespace contracts {

void openUnsettled(Dataset &contracts, const QString &text)
{
    ledger::openContracts(contracts, text, true);
}

} // namespace contracts
} // namespace tolva
