/*
 * Chooser window for a contract statement. The top grid lists contracts filtered by the search
 * text, the second grid shows each sp1 material with its editable price, and three date modes
 * decide the period. Choosing a contract copies its begin and end dates into d1 and d2. The add
 * button, or a double click, runs settlement::prepare under a progress dialog and opens a reused
 * Tczbcx statement window with the result. fillingPrices_ makes priceEdited ignore changes made
 * while the grid is filled, checkingPrices_ stops a nested price check, and shown_ separates the
 * first activation from a return.
 */
#include "chooserscreen.h"
#include "store/ledgerfacts.h"
#include "ui_chooser.h"

#include "statementrules.h"
#include "statementscreen.h"
#include "base/searchpattern.h"
#include "store/format.h"
#include "export/exportaction.h"
#include "widgets/context.h"
#include "widgets/numerickey.h"
#include "widgets/progressdialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>

namespace tolva {

using namespace settlement;

namespace {

// The price cell's editor takes the keys of a number, with one "." only.
class PriceDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Only a line editor gets the object name and the numeric key filter; any other editor is
        // returned untouched.
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            line->setObjectName(QStringLiteral("djEditor"));
            NumericKeyFilter::install(line);
        }
        return editor;
    }
};

} // namespace

Tczbcx1::Tczbcx1(Context &context, QWidget *parent)
    : Screen(context, parent), ui(std::make_unique<Ui::Tczbcx1>()), query1_(context.store()),
      querysp1_(context.store())
{
    ui->setupUi(this);
    excel::offerExport(context, this);
    setObjectName(QStringLiteral("czbcx1"));
    setUpFrame(nullptr, false, Closing::ExitButtonOnly);

    ui->DBGrid1->setColumns({{QStringLiteral("khm"), QStringLiteral("客户名称"), QString(), Qt::AlignLeft, 200},
                             {QStringLiteral("numa"), QStringLiteral("合同号"), QString(), Qt::AlignLeft, 110}});
    ui->DBGrid1->setDataset(&query1_);
    ui->DBGrid1->installEventFilter(this);

    ui->DBGrid2->setColumnCount(2);
    ui->DBGrid2->setHorizontalHeaderLabels({QStringLiteral("材料名称"), QStringLiteral("单价")});
    ui->DBGrid2->horizontalHeader()->setStretchLastSection(true);
    ui->DBGrid2->verticalHeader()->hide();
    // The price column gets the numeric editor; the grid is the delegate's parent and owns it.
    ui->DBGrid2->setItemDelegateForColumn(1, new PriceDelegate(ui->DBGrid2));
    ui->DBGrid2->installEventFilter(this);

    // Button ids 0, 1 and 2 are the date modes dateMode returns; d1 and d2 become editable only in
    // mode 2, see check2Click.
    modes_ = new QButtonGroup(this);
    modes_->addButton(ui->check2_0, 0);
    modes_->addButton(ui->check2_1, 1);
    modes_->addButton(ui->check2_2, 2);
    ui->d1->setEnabled(false);
    ui->d2->setEnabled(false);
    ui->d1->setDate(context.today());
    ui->d2->setDate(context.today());

    on(ui->Edit1, &QLineEdit::textChanged, &Tczbcx1::Edit1Change);
    on(ui->DBGrid1, &QAbstractItemView::clicked, &Tczbcx1::DBGrid1Click);
    on(ui->DBGrid1, &QAbstractItemView::doubleClicked, &Tczbcx1::DBGrid1DblClick);
    on(modes_, &QButtonGroup::idClicked, &Tczbcx1::check2Click);
    on(ui->DBGrid2, &QTableWidget::itemChanged, &Tczbcx1::priceEdited);
    on(ui->btn1_add, &QPushButton::clicked, &Tczbcx1::btn1_addClick);
    connect(ui->btn1_exit, &QPushButton::clicked, this, &QDialog::accept);
}

Tczbcx1::~Tczbcx1() = default;

int Tczbcx1::dateMode() const
{
    // With no button checked, checkedId is −1, which is read as mode 0.
    return qMax(0, modes_->checkedId());
}

void Tczbcx1::FormActivate()
{
    if (shown_) {
        // Back from the statement: the list its search shows, the contract that was open and the
        // period stay as the clerk left them.
        const QString numa = query1_.currentRow() >= 0 ? query1_.text(QStringLiteral("numa")) : QString();
        // Reopens with the current search text, then moves back to the contract that was current,
        // if one was.
        openContracts();
        if (!numa.isEmpty())
            query1_.locate(QStringLiteral("numa"), numa);
        showPrices();
        return;
    }
    shown_ = true;
    // First activation: the unfiltered list, the last contract made current and its dates shown.
    ledger::openContracts(query1_, QString(), true);
    if (!query1_.isEmpty()) {
        query1_.last();
        ui->d1->setDate(query1_.date(QStringLiteral("begina")));
        ui->d2->setDate(query1_.date(QStringLiteral("enda")));
    }
    // The end date is set to today regardless, overriding the contract's end just taken.
    ui->d2->setDate(context().today());
    showPrices();
    context().applyInputMethod({ui->Edit1});
    ui->Edit1->setFocus();
}

void Tczbcx1::showPrices()
{
    // The prices are reread each time; fillingPrices_ makes priceEdited ignore the itemChanged
    // signals that setItem raises here.
    querysp1_.close();
    querysp1_.open(QStringLiteral("select * from sp1"));
    fillingPrices_ = true;
    ui->DBGrid2->setRowCount(querysp1_.rowCount());
    for (int r = 0; r < querysp1_.rowCount(); ++r) {
        querysp1_.moveTo(r);
        auto *name = new QTableWidgetItem(querysp1_.text(QStringLiteral("namea")));
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        ui->DBGrid2->setItem(r, 0, name);
        auto *price = new QTableWidgetItem(
            format::number(querysp1_.value(QStringLiteral("dj")), QStringLiteral("#0.00000;-#0.00000;#")));
        price->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (!mayEdit()) // the prices are data: read-only without the right "录入"
            price->setFlags(price->flags() & ~Qt::ItemIsEditable);
        ui->DBGrid2->setItem(r, 1, price);
    }
    fillingPrices_ = false;
}

void Tczbcx1::priceEdited(QTableWidgetItem *item)
{
    // Only the price column is handled, and nothing while the grid is being filled.
    if (fillingPrices_ || item->column() != 1)
        return;
    guard([this, item] {
        // Grid rows follow the dataset rows in the order showPrices filled them, so the item's row
        // selects its material.
        querysp1_.moveTo(item->row());
        const Outcome outcome = setPrice(context().rights(), querysp1_, item->text());
        // On a refusal the edited cell becomes current again so the person can correct it.
        if (!accepted(outcome, ui->DBGrid2))
            ui->DBGrid2->setCurrentItem(item);
        // Blocked so that rewriting the cell does not re-enter priceEdited; the cell then shows
        // whatever the dataset holds, accepted or not.
        const QSignalBlocker block(ui->DBGrid2);
        item->setText(
            format::number(querysp1_.value(QStringLiteral("dj")), QStringLiteral("#0.00000;-#0.00000;#")));
    });
}

void Tczbcx1::leavePrices()
{
    // Prevents a nested check while one is still running.
    if (checkingPrices_)
        return;
    checkingPrices_ = true;
    guard([this] { accepted(checkPrices(context().store()), ui->DBGrid2); });
    checkingPrices_ = false;
}

bool Tczbcx1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->DBGrid1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter in the contract grid is consumed and closes the dialog.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            accept(); // Enter leaves the chooser, as "退出(&X)" does
            return true;
        }
    }
    // A key release refreshes the period like a click, so moving through the list with the
    // keyboard updates the dates.
    if (watched == ui->DBGrid1 && event->type() == QEvent::KeyRelease)
        DBGrid1Click();
    if (watched == ui->DBGrid2 && event->type() == QEvent::FocusOut) {
        // Leaving the grid, not moving into its own cell editor.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        QWidget *next = QApplication::focusWidget();
        // Popup focus changes and moves into a widget inside the grid, such as its cell editor,
        // are not a real leave and start no check.
        if (reason != Qt::PopupFocusReason && !(next && ui->DBGrid2->isAncestorOf(next)))
            leavePrices();
    }
    return Screen::eventFilter(watched, event);
}

void Tczbcx1::Edit1Change()
{
    guard([this] { openContracts(); });
}

void Tczbcx1::openContracts()
{
    // Same list as at first activation, now filtered by the search text.
    ledger::openContracts(query1_, ui->Edit1->text(), true);
}

void Tczbcx1::DBGrid1Click()
{
    guard([this] {
        // In mode 2 the typed end date is kept; check2Click then applies the mode.
        if (!query1_.isEmpty() && dateMode() != 2) {
            ui->d1->setDate(query1_.date(QStringLiteral("begina")));
            ui->d2->setDate(query1_.date(QStringLiteral("enda")));
        }
        check2Click();
    });
}

void Tczbcx1::DBGrid1DblClick()
{
    DBGrid1Click();
    btn1_addClick();
}

void Tczbcx1::check2Click()
{
    const int mode = dateMode();
    if (!query1_.isEmpty() && query1_.currentRow() >= 0) {
        // d1 is reset to the contract's start in every mode, including 2; mode 0 ends today, mode
        // 1 at the contract's end.
        ui->d1->setDate(query1_.date(QStringLiteral("begina")));
        if (mode == 0)
            ui->d2->setDate(context().today());
        else if (mode == 1)
            ui->d2->setDate(query1_.date(QStringLiteral("enda")));
    }
    // Only mode 2 lets the person type the period.
    ui->d1->setEnabled(mode == 2);
    ui->d2->setEnabled(mode == 2);
}

void Tczbcx1::btn1_addClick()
{
    // A period typed that is no date is told by its field; nothing is computed meanwhile.
    if (!ui->d1->takeTyped() || !ui->d2->takeTyped())
        return;
    guard([this] {
        Request request;
        request.mode = DateMode(dateMode());
        request.start = ui->d1->date();
        request.end = ui->d2->date();
        // Without a current contract numa and khm stay empty; prepare is also told whether the
        // list is empty at all.
        if (query1_.currentRow() >= 0) {
            request.numa = query1_.text(QStringLiteral("numa"));
            request.khm = query1_.text(QStringLiteral("khm"));
        }
        // The preparation shows its progress at once when it has much to clear first (after a
        // summary over the whole ledger), else only when it takes long.
        Preparation p;
        // 0 shows the progress at once; otherwise it shows only once the preparation has run 300
        // ms.
        const int showAfter = preparationClearsMuch(context().store()) ? 0 : 300;
        try {
            runWithProgress(this, {windowTitle(), QStringLiteral("正在准备……"), showAfter, QStringLiteral("progress")},
                            [&](const Progress &progress) {
                                p = prepare(context().store(), request, !query1_.isEmpty(), progress);
                            });
        } catch (const Cancelled &) {
            return; // the preparation left every table as it was
        }
        // Each refusal shows its message; a missing price also moves focus to the price grid, and
        // a missing contract clears and focuses the search field.
        switch (p.refusal) {
        case Refusal::None:
            break;
        case Refusal::PriceMissing:
            message(settlement::message(p.refusal));
            ui->DBGrid2->setFocus();
            return;
        case Refusal::NoContract:
            message(settlement::message(p.refusal));
            ui->Edit1->clear();
            ui->Edit1->setFocus();
            return;
        default:
            message(settlement::message(p.refusal));
            return;
        }
        // The statement window is created once and reused, and it is given query1_.
        if (!statement_)
            statement_ = std::make_unique<Tczbcx>(context(), query1_, this);
        statement_->setStatement(request, p);
        context().interaction().exec(statement_.get());
    });
}

} // namespace tolva
