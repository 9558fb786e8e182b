/*
 * Shows a Dataset as a read-only table whose columns come from a GridColumn list, and keeps a
 * table view's current cell in step with the dataset's current row. mapFields turns each column's
 * field name into the dataset's field index, and it is redone whenever the dataset, the columns or
 * the dataset's rows are reset. DataGrid passes view moves to the dataset and dataset moves to the
 * view, and syncing_ stops each move from echoing back to the side it came from.
 */
#include "datagrid.h"

#include "store/format.h"

#include <QHeaderView>

namespace tolva {

DatasetModel::DatasetModel(QObject *parent) : QAbstractTableModel(parent) {}

void DatasetModel::setDataset(Dataset *dataset)
{
    // The reset is opened before the old connections go, so views never read the old dataset while
    // the new one is being attached.
    beginResetModel();
    for (const auto &c : connections_)
        disconnect(c);
    connections_.clear();
    dataset_ = dataset;
    if (dataset_) {
        // The dataset's own reset is bracketed by a model reset, and the fields are remapped
        // before it closes because their indexes may have changed.
        connections_ << connect(dataset_, &Dataset::aboutToReset, this, [this] { beginResetModel(); });
        connections_ << connect(dataset_, &Dataset::reset, this, [this] {
            mapFields();
            endResetModel();
        });
        connections_ << connect(dataset_, &Dataset::rowChanged, this, [this](int row) {
            // Rows outside the model and a grid with no columns are skipped, since index(row, -1)
            // would be invalid.
            if (row >= 0 && row < rowCount() && columnCount() > 0)
                Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
        });
        // A destroyed dataset detaches itself, so dataset_ never points at a freed object.
        connections_ << connect(dataset_, &QObject::destroyed, this, [this] { setDataset(nullptr); });
    }
    // Runs with no dataset too, giving each column -1.
    mapFields();
    endResetModel();
}

void DatasetModel::setColumns(const QList<GridColumn> &columns)
{
    beginResetModel();
    columns_ = columns;
    mapFields();
    endResetModel();
}

void DatasetModel::setRowColour(std::function<QColor(const Dataset &, int)> rule)
{
    rowColour_ = std::move(rule);
    // Repaints only backgrounds, and only when there are cells, since index(-1, -1) would be
    // invalid.
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
}

void DatasetModel::mapFields()
{
    fields_.clear();
    for (const GridColumn &c : columns_)
        fields_ << (dataset_ ? dataset_->fieldIndex(c.field) : -1);
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !dataset_ ? 0 : dataset_->rowCount();
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QString DatasetModel::text(int row, int column) const
{
    if (!dataset_ || column < 0 || column >= columns_.size())
        return QString();
    const QVariant v = dataset_->valueAt(row, fields_[column]);
    // A null value shows empty even in a masked column.
    if (v.isNull())
        return QString();
    if (columns_[column].masked && columns_[column].masked(*dataset_, row))
        return QStringLiteral("******");
    const QString &pattern = columns_[column].format;
    // Dates are always formatted through format::date, with a default pattern when the column
    // gives none.
    if (v.typeId() == QMetaType::QDate)
        return format::date(v.toDate(), pattern.isEmpty() ? QStringLiteral("yyyy-mm-dd") : pattern);
    if (!pattern.isEmpty() && (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int ||
                               v.typeId() == QMetaType::LongLong))
        return format::number(v.toDouble(), pattern);
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !dataset_ || index.row() >= rowCount() || index.column() >= columnCount())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return text(index.row(), index.column());
    case Qt::TextAlignmentRole: {
        // A column aligned only across is centred down its row, as every other column is.
        Qt::Alignment a = columns_[index.column()].alignment;
        if (!(a & Qt::AlignVertical_Mask))
            a |= Qt::AlignVCenter;
        return QVariant::fromValue(a);
    }
    case Qt::BackgroundRole:
        if (rowColour_) {
            const QColor c = rowColour_(*dataset_, index.row());
            // An invalid colour from the rule leaves the view's own background.
            if (c.isValid())
                return c;
        }
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections beyond the columns fall back to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return columns_[section].title;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    if (role == Qt::ForegroundRole && titleColour_.isValid())
        return titleColour_;
    return QVariant();
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    // There is no ItemIsEditable flag, so cells are never edited in place.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

DataGrid::DataGrid(QWidget *parent) : QTableView(parent), model_(new DatasetModel(this))
{
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    QPalette p = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Highlight, colours::selected());
        p.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    setPalette(p);
    // When the user moves the view to another row, the dataset follows. syncing_ stops the
    // followDataset call this triggers from moving the view again.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        Dataset *ds = model_->dataset();
        if (syncing_ || !ds || !current.isValid() || current.row() == ds->currentRow())
            return;
        syncing_ = true;
        ds->moveTo(current.row());
        syncing_ = false;
    });
}

void DataGrid::setDataset(Dataset *dataset)
{
    // Drops the previous dataset's currentChanged connection before a new one is bound.
    disconnect(currentConnection_);
    model_->setDataset(dataset);
    if (dataset) {
        currentConnection_ = connect(dataset, &Dataset::currentChanged, this, [this] { followDataset(); });
        // UniqueConnection keeps repeated setDataset calls from stacking modelReset handlers on
        // the same model.
        connect(model_, &QAbstractItemModel::modelReset, this, &DataGrid::followDataset, Qt::UniqueConnection);
    }
    followDataset();
}

void DataGrid::setColumns(const QList<GridColumn> &columns)
{
    model_->setColumns(columns);
    // Widths are set by position; a width of 0 leaves the view's own.
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].width > 0)
            setColumnWidth(i, columns[i].width);
}

void DataGrid::followDataset()
{
    Dataset *ds = model_->dataset();
    // With no current row or no columns there is no valid index to move to.
    if (syncing_ || !ds || ds->currentRow() < 0 || model_->columnCount() == 0)
        return;
    syncing_ = true;
    // Keeps the column: with the cursor in column 2 and the dataset moving to row 7, the view
    // lands on (7, 2).
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    setCurrentIndex(model_->index(ds->currentRow(), column));
    syncing_ = false;
}

} // namespace tolva
