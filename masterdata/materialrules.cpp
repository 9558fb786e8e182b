/*
 * Rules for the material list sp1, without widgets, each returning an Outcome refused with a
 * message and, where given, the field to focus. mayAdd caps the count at MaxMaterials. save
 * validates a typed name, then checks duplicates and closed rows and writes, all inside one store
 * transaction, carrying a rename into the tables that copy the name. mayRemove and removeUnused
 * refuse to delete a material still used by movements or specifications.
 */
#include "materialrules.h"

#include "store/dataset.h"
#include "store/store.h"

namespace tolva::materials {

namespace {
const QString Name = QStringLiteral("namea");
}

Outcome mayAdd(Store &store)
{
    // The count is taken before the new row is posted, so the refusal comes once the table already
    // holds MaxMaterials rows.
    if (store.scalar(QStringLiteral("select count(*) from sp1")).toInt() >= MaxMaterials)
        return Outcome::refused(QStringLiteral("材料名称只能控制在15个以内,无法再添加！"));
    return Outcome::done();
}

Outcome save(Store &store, Dataset &materials, const Change &change)
{
    const QString name = change.name.trimmed();
    if (name.isEmpty())
        return Outcome::refused(QStringLiteral("没有输入数据，无法保存！"), Name);
    if (!change.adding) {
        // Only an edited row must carry a price: a null or zero dj refuses with focus on dj, and a
        // new row is not checked.
        const QVariant price = materials.value(QStringLiteral("dj"));
        if (price.isNull() || price.toDouble() == 0)
            return Outcome::refused(QStringLiteral("单价必须输入！"), QStringLiteral("dj"));
    }
    // The checks and the writes in one transaction: on a server no other clerk can add the
    // fifteenth material or take the name between them.
    Outcome outcome;
    store.transaction([&] {
        // Reset to done so that a path reaching the post returns success even though the lambda
        // assigns outcome only on refusals.
        outcome = Outcome::done();
        const int same = store.scalar(QStringLiteral("select count(*) from sp1 where namea=:g1"), {{"g1", name}}).toInt();
        if (change.adding) {
            if (same > 0) {
                outcome = Outcome::refused(QStringLiteral("有重复的数据存在，无法保存！"), QString(), Outcome::Pending::Discard);
                return;
            }
            // mayAdd is asked again inside the transaction, so the limit is checked against the
            // count at the moment of writing.
            if (outcome = mayAdd(store); !outcome)
                return;
            materials.setValue(Name, name);
            materials.setValue(QStringLiteral("numsb"), change.decimals);
            materials.post();
            return;
        }
        const QString stored = materials.text(Name).trimmed();
        // When editing, a match only matters if the name changed; with stored equal to name the
        // match is the row itself.
        if (same > 0 && stored != name) {
            outcome = Outcome::refused(QStringLiteral("有重复的数据，无法保存！"), QString(), Outcome::Pending::Discard);
            return;
        }
        if (stored != name) {
            // Renaming is refused while closed czbnow rows carry the old name, before any table is
            // touched.
            const QString closed = store.closedRefusal(QStringLiteral("材料[%1]").arg(stored), {QStringLiteral("czbnow")},
                                                       QStringLiteral("namea=:g1"), {{QStringLiteral("g1"), stored}});
            if (!closed.isEmpty()) {
                outcome = Outcome::refused(closed, Name);
                return;
            }
            const Params names{{QStringLiteral("g1"), name}, {QStringLiteral("g2"), stored}};
            // The rename is carried by the old name into czb1, czb2, sp5 and czbnow, so movements
            // and specifications keep matching the material.
            for (const char *table : {"czb1", "czb2", "sp5", "czbnow"})
                store.exec(QStringLiteral("update %1 set namea=:g1 where namea=:g2").arg(QLatin1String(table)), names);
        }
        materials.setValue(QStringLiteral("numsb"), change.decimals);
        materials.setValue(Name, name);
        materials.post();
    });
    return outcome;
}

Outcome mayRemove(Store &store, const QString &name)
{
    const Params p{{QStringLiteral("g1"), name}};
    // A material is removable only when neither a czbnow movement nor an sp5 specification uses
    // its name.
    if (store.scalar(QStringLiteral("select count(*) from czbnow where namea=:g1"), p).toInt() != 0 ||
        store.scalar(QStringLiteral("select count(*) from sp5 where namea=:g1"), p).toInt() != 0)
        return Outcome::refused(QStringLiteral("数据库中有数据存在，无法删除！"));
    return Outcome::done();
}

Outcome removeUnused(Store &store, Dataset &rows, const QString &name)
{
    return rows.removeWhen([&] { return mayRemove(store, name); });
}

} // namespace tolva::materials
