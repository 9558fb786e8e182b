#include "useradmin.h"
#include "ui_useradmin.h"

#include "userrules.h"
#include "widgets/context.h"
#include "widgets/datagrid.h"
#include "widgets/numerickey.h"

namespace tolva {

Tsbpassset::Tsbpassset(Context &context, QWidget *parent)
    : Screen(context, parent), ui(std::make_unique<Ui::Tsbpassset>()), query2_(context.store())
{
    ui->setupUi(this);
    // Once per opening: a message must not move the grid back to the first row.
    setUpFrame(nullptr, false, Closing::ExitButtonOnly, Activation::OncePerOpening);
    // A password shows to its own user alone; a server keeps them to itself, none is shown there.
    QList<GridColumn> columns{{QStringLiteral("Namea"), QStringLiteral("姓名"), QString(), Qt::AlignLeft, 110},
                              {QStringLiteral("Popedoma"), QStringLiteral("权限"), QString(), Qt::AlignLeft, 80}};
    if (!context.store().isServer())
        columns << GridColumn{QStringLiteral("Passa"), QStringLiteral("密码"), QString(), Qt::AlignLeft, 110,
                              [this](const Dataset &users, int row) { return !ownRow(users, row); }};
    ui->DBGrid1->setColumns(columns);
    ui->DBGrid1->setDataset(&query2_);
    ui->Edit1->setMaxLength(users::NameLength);
    ui->Edit2->setMaxLength(users::PasswordLength);
    ui->ComboBox1->setEditable(false);
    ui->ComboBox1->addItems({users::administration(), users::dataEntry(), users::query()});
    enterChain({ui->Edit1, ui->ComboBox1, ui->Edit2});

    on(ui->Edit1, &QLineEdit::textEdited, [this](const QString &text) { write(QStringLiteral("namea"), text); });
    on(ui->ComboBox1, &QComboBox::activated, [this] { write(QStringLiteral("popedoma"), ui->ComboBox1->currentText()); });
    on(ui->Edit2, &QLineEdit::textEdited, [this](const QString &text) { write(QStringLiteral("passa"), text); });
    on(&query2_, &Dataset::currentChanged, [this] {
        if (!adding_)
            showRow();
    });
    on(ui->btn_add, &QPushButton::clicked, &Tsbpassset::btn_addClick);
    on(ui->btn_del, &QPushButton::clicked, &Tsbpassset::btn_delClick);
    on(ui->btn_exit, &QPushButton::clicked, &Tsbpassset::btn_exitClick);
}

Tsbpassset::~Tsbpassset() = default;

void Tsbpassset::FormActivate()
{
    query2_.close();
    query2_.open(QStringLiteral("select * from sbpass"));
    showRow();
    ui->DBGrid1->setFocus();
    context().applyInputMethod({ui->DBGrid1, ui->Edit1});
}

void Tsbpassset::showRow()
{
    if (!query2_.isOpen() || query2_.currentRow() < 0)
        return;
    ui->Edit1->setText(query2_.text(QStringLiteral("namea")));
    ui->ComboBox1->setCurrentIndex(ui->ComboBox1->findText(query2_.text(QStringLiteral("popedoma"))));
    // A user without a password leaves the field as it was; another user's password is not shown
    // (the field is empty, for a new one to be typed), nor any on a server, which keeps them.
    if (!ownRow(query2_, query2_.currentRow()) || context().store().isServer())
        ui->Edit2->clear();
    else if (!query2_.isNull(QStringLiteral("passa")))
        ui->Edit2->setText(query2_.text(QStringLiteral("passa")));
}

bool Tsbpassset::ownRow(const Dataset &users, int row) const
{
    return row >= 0 && users.valueAt(row, users.fieldIndex(QStringLiteral("namea"))).toString().trimmed() ==
                           context().userName().trimmed();
}

void Tsbpassset::write(const QString &field, const QString &value)
{
    if (adding_)
        return;
    const Outcome outcome = users::change(query2_, field, value);
    if (!outcome) {
        message(outcome.message());
        if (outcome.discardsPending())
            showRow(); // the administrator's name and right come back
    }
}

void Tsbpassset::setAdding(bool adding)
{
    adding_ = adding;
    ui->btn_add->setText(adding ? QStringLiteral("保存(&S)") : QStringLiteral("添加(&A)"));
    ui->btn_del->setText(adding ? QStringLiteral("取消(&C)") : QStringLiteral("删除(&D)"));
    ui->DBGrid1->setEnabled(!adding);
    ui->btn_exit->setEnabled(!adding);
}

void Tsbpassset::btn_addClick()
{
    if (!adding_) {
        setAdding(true);
        ui->Edit1->clear();
        ui->Edit2->setText(Context::defaultPassword());
        ui->Edit1->setFocus();
        return;
    }
    const QString name = ui->Edit1->text(), right = ui->ComboBox1->currentText(), password = ui->Edit2->text();
    const Outcome outcome = users::add(query2_, name, right, password);
    if (!outcome && !outcome.discardsPending()) {
        // A name taken by another user: the typed row stays in the add mode, to be mended.
        message(outcome.message());
        ui->Edit1->setFocus();
        ui->Edit1->selectAll();
        return;
    }
    setAdding(false);
    query2_.refresh();
    if (!outcome) {
        // What was typed stays in the fields.
        ui->Edit1->setText(name);
        ui->ComboBox1->setCurrentIndex(ui->ComboBox1->findText(right));
        ui->Edit2->setText(password);
        message(outcome.message());
        return;
    }
    showRow();
}

void Tsbpassset::btn_delClick()
{
    if (adding_) {
        setAdding(false);
        query2_.refresh();
        showRow();
        return;
    }
    const Outcome outcome = users::removable(query2_);
    if (!outcome) {
        message(outcome.message());
    } else if (confirm(QStringLiteral("真的要删除[") + query2_.text(QStringLiteral("namea")) +
                       QStringLiteral("]这位数据吗？"))) {
        query2_.remove();
    }
    query2_.refresh();
    showRow();
}

void Tsbpassset::btn_exitClick()
{
    if (users::leave(context().store()))
        context().interaction().message(this, QStringLiteral("第一条记录的权限必须是管理人员，系统已自动代入！"),
                                        QString());
    query2_.close();
    accept();
}

} // namespace tolva
