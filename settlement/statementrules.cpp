/*
 * Applies the edits and reads behind the statement window and chooser: material prices, the
 * contract's other charge, its name and remark, and the print settings in the srf row. Each setter
 * asks the rights first and returns their refusal unchanged, then validates the text, and only
 * then writes. Field edits go through the local store helper, which posts at once and cancels the
 * edit if posting throws. Settings are written straight to srf with an update that has no where
 * clause. The readers, methodOf and statementSettings, turn stored values into defaults and
 * clamped ranges, so an odd stored value still gives a usable setting.
 */
#include "statementrules.h"

#include "values.h"
#include "store/dataset.h"
#include "store/store.h"

#include <cmath>

namespace tolva::settlement {

namespace {

const QString PriceMissing = QStringLiteral("材料单价不能为空,请重新输入！");

// Surrounding blanks are accepted, but any result that is not finite, such as an infinity or NaN,
// is refused.
bool toNumber(const QString &text, double &value)
{
    bool ok = false;
    value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value);
}

// Writes one field of the current row and posts it; a failed post leaves the row as it was.
void store(Dataset &rows, const QString &field, const QVariant &value)
{
    // With no current row nothing is written and no error is raised.
    if (rows.currentRow() < 0)
        return;
    // A row that is already being edited is reused, so its earlier unposted changes go out in the
    // same post.
    if (!rows.isEditing())
        rows.edit();
    rows.setValue(field, value);
    try {
        rows.post();
    } catch (...) {
        // Cancelling drops the half-made change, so the result set keeps its stored value, and the
        // error still reaches the caller.
        rows.cancel();
        throw;
    }
}

} // namespace

Outcome checkPrices(Store &store)
{
    // Prices that are not numbers are reported first, with priceFault's message naming the
    // material; only numeric prices reach the zero test.
    if (const QString fault = priceFault(store); !fault.isEmpty())
        return Outcome::refused(fault, QStringLiteral("dj"));
    for (const auto &row : store.select(QStringLiteral("select dj from sp1")).rows)
        if (row[0].isNull() || row[0].toDouble() == 0)
            return Outcome::refused(PriceMissing, QStringLiteral("dj"));
    return Outcome::done();
}

Outcome setPrice(const Rights &rights, Dataset &materials, const QString &text)
{
    if (const Outcome allowed = rights.toEdit(); !allowed)
        return allowed;
    // With no current material there is nothing to change, and that counts as done.
    if (materials.currentRow() < 0)
        return Outcome::done();
    double price = 0;
    // Empty input is refused with the missing-price message instead of being stored as zero.
    if (text.trimmed().isEmpty())
        return Outcome::refused(PriceMissing, QStringLiteral("dj"));
    if (!toNumber(text, price))
        return Outcome::refused(QStringLiteral("单价必须是数字,请重新输入！"), QStringLiteral("dj"));
    store(materials, QStringLiteral("dj"), price);
    return Outcome::done();
}

Outcome setOtherCharge(const Rights &rights, Dataset &contract, const QString &text)
{
    if (const Outcome allowed = rights.toEdit(); !allowed)
        return allowed;
    double amount = 0;
    // Empty text leaves amount at 0, so clearing the field stores 0; any other text must parse.
    if (!text.trimmed().isEmpty() && !toNumber(text, amount))
        return Outcome::refused(QStringLiteral("其它收费金额必须是数字,请重新输入！"), QStringLiteral("a2"));
    store(contract, QStringLiteral("a2"), amount);
    return Outcome::done();
}

Outcome setOtherName(const Rights &rights, Dataset &contract, const QString &text)
{
    if (const Outcome allowed = rights.toEdit(); !allowed)
        return allowed;
    const QString name = text.trimmed();
    // A blank name is stored as null, not as an empty string.
    store(contract, QStringLiteral("a1"), name.isEmpty() ? QVariant() : QVariant(name));
    return Outcome::done();
}

Outcome setRemark(const Rights &rights, Dataset &contract, const QString &text)
{
    if (const Outcome allowed = rights.toEdit(); !allowed)
        return allowed;
    const QString remark = text.trimmed();
    store(contract, QStringLiteral("bz"), remark.isEmpty() ? QVariant() : QVariant(remark));
    return Outcome::done();
}

OtherCharge otherChargeForPrint(const Rights &rights, Dataset &contract)
{
    OtherCharge c;
    if (contract.currentRow() < 0)
        return c;
    const QString other = QStringLiteral(" 其它 ");
    // Defaults are written back only for a user who may edit; for anyone else they serve the
    // printout alone.
    if (rights.mayEdit()) {
        if (contract.text(QStringLiteral("a1")).isEmpty())
            store(contract, QStringLiteral("a1"), other);
        if (contract.isNull(QStringLiteral("a2")))
            store(contract, QStringLiteral("a2"), 0.0);
    }
    c.name = contract.text(QStringLiteral("a1"));
    if (c.name.isEmpty())
        c.name = other;
    c.amount = contract.number(QStringLiteral("a2"));
    return c;
}

Method methodOf(const QVariant &b1)
{
    // 0, 1 or 2; anything else is 0, as the main menu puts it back.
    const double m = b1.toDouble();
    // Only exactly 1 and 2 choose another method; 1.5, -1, null and text that reads as 0 all give
    // StartDayFree.
    return m == 1 ? Method::EndDayFree : m == 2 ? Method::BothDays : Method::StartDayFree;
}

Method chosenMethod(Store &store)
{
    return methodOf(store.scalar(QStringLiteral("select b1 from srf")));
}

StatementSettings statementSettings(Store &store)
{
    StatementSettings s;
    const Rows rows = store.select(QStringLiteral("select b1,b6,b5,b8,b3 from srf"));
    // With no settings row, the struct's defaults stand.
    if (rows.rows.isEmpty())
        return s;
    const auto &r = rows.rows.first();
    s.method = methodOf(r[0]);
    // A layout outside 0 to 2 is clamped, so 5 reads as 2 and -1 reads as 0.
    s.layout = qBound(0, r[1].toInt(), 2);
    s.moneyBlock = r[2].toInt() == 1;
    // A null height keeps the default in the struct.
    if (!r[3].isNull())
        s.rowHeight = r[3].toDouble();
    if (!r[4].isNull())
        s.totalHeight = r[4].toDouble();
    return s;
}

Outcome setRowHeight(const Rights &rights, Store &store, const QString &column, int height)
{
    if (const Outcome allowed = rights.toChangeSettings(); !allowed)
        return allowed;
    static const QStringList heights{QStringLiteral("b8"), QStringLiteral("b9"), QStringLiteral("b10")};
    // Only these three column names ever reach the text of the update.
    if (!heights.contains(column))
        return Outcome::refused(QStringLiteral("没有这项打印设置。"));
    // The range is checked before writing: 9 and 1000 are refused, and nothing is stored.
    if (height < 10 || height > 999)
        return Outcome::refused(QStringLiteral("打印表格高度应在10到999之间！"), column);
    store.exec(QStringLiteral("update srf set %1=:g1").arg(column), {{QStringLiteral("g1"), double(height)}});
    return Outcome::done();
}

Outcome setMoneyBlock(const Rights &rights, Store &store, bool printed)
{
    if (const Outcome allowed = rights.toChangeSettings(); !allowed)
        return allowed;
    // Both columns change in one statement, so the block flag and the band height are written
    // together.
    store.exec(QStringLiteral("update srf set b5=:b5, b3=:b3"),
               {{QStringLiteral("b5"), printed ? 1.0 : 0.0}, {QStringLiteral("b3"), printed ? 21.0 : 43.0}});
    return Outcome::done();
}

MaterialDecimals::MaterialDecimals(Store &store)
{
    for (const auto &r : store.select(QStringLiteral("select namea,numsb from sp1")).rows) {
        const QString key = r[0].toString().trimmed().toLower();
        // When names repeat in different letter case, the first row read for a name wins; decimals
        // are clamped to 0 to 4, so 7 becomes 4.
        if (!decimals_.contains(key))
            decimals_.insert(key, qBound(0, r[1].toInt(), 4));
    }
}

int MaterialDecimals::of(const QString &material) const
{
    // A name that sp1 does not hold gets Default, 2.
    return decimals_.value(material.trimmed().toLower(), Default);
}

} // namespace tolva::settlement
