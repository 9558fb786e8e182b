/*
 * Opens the contract list for the typed search text through the ledger helper, with its third
 * argument false.
 */
#include "contractsearch.h"
#include "store/ledgerfacts.h"

#include "base/searchpattern.h"
#include "store/dataset.h"

namespace tolva {

void openContracts(Dataset &contracts, const QString &text)
{
    ledger::openContracts(contracts, text, false);
}

} // namespace tolva
