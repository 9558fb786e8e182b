/*
 * Lets the user point the program at a PostgreSQL server (one or more hosts, a port and a
 * database) or switch back to the data folder's own file, and makes that choice take effect at
 * once. The constructor fills the fields from the store's address when it already works on a
 * server, otherwise from the address remembered in QSettings. It keeps that address's query aside
 * so the rebuilt address carries it unchanged. BitBtn1Click builds and reconnects to the server
 * address, while BitBtn3Click clears it. Either one records the result in address_ and in the
 * settings before accepting the dialog.
 */
#include "serversetup.h"
#include "ui_serversetup.h"

#include "store/server.h"
#include "widgets/context.h"
#include "widgets/guard.h"
#include "widgets/numerickey.h"
#include "widgets/screen.h"

#include <QIntValidator>
#include <QSettings>
#include <QUrl>

namespace tolva {

namespace {

// The settings key that both rememberedServer and rememberServer use, under the same organisation
// and application names.
const QString Key = QStringLiteral("server/address");

} // namespace

QString rememberedServer()
{
    return server::normalized(QSettings(QStringLiteral("tolva"), QStringLiteral("tolva")).value(Key).toString());
}

void rememberServer(const QString &address)
{
    QSettings settings(QStringLiteral("tolva"), QStringLiteral("tolva"));
    // An empty address removes the key instead of storing an empty value.
    if (address.isEmpty())
        settings.remove(Key);
    else
        settings.setValue(Key, address);
}

Tsbserver::Tsbserver(Context &context, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::Tsbserver>()), context_(context)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Only port numbers from 1 to 65535 can be typed, but the field can still be left empty;
    // BitBtn1Click falls back to 5432 then.
    ui->Edit2->setValidator(new QIntValidator(1, 65535, ui->Edit2));
    // Outside server mode this is the remembered address, which may be empty.
    const QUrl current(context.store().isServer() ? context.store().options().server : rememberedServer());
    // A server and its standby show as "主机1,主机2" (each with its port when it differs).
    QStringList hosts = server::hostsOf(current.toString());
    // With no port in the address this is ":5432"; a standby written "db2:5432" shows as "db2",
    // while "db2:5433" keeps its port.
    const QString ownPort = QLatin1Char(':') + QString::number(current.port(5432));
    for (QString &h : hosts)
        if (h.endsWith(ownPort))
            h.chop(ownPort.size());
    // An address with no host (nothing remembered yet) leaves the field blank rather than showing
    // the joined list.
    ui->Edit1->setText(current.host().isEmpty() ? QString() : hosts.join(QLatin1Char(',')));
    ui->Edit2->setText(QString::number(current.port(5432)));
    // The path "/ledger" gives "ledger"; an empty path proposes the default database name.
    ui->Edit3->setText(current.path().mid(1).isEmpty() ? QStringLiteral("tolva") : current.path().mid(1));
    // How the address says to reach the server (sslmode, the authority's certificate) stays with it.
    query_ = current.query();
    ui->Label4->setText(context.store().isServer()
                            ? QStringLiteral("现在使用服务器上的账本：%1").arg(context.store().location())
                            : QStringLiteral("现在使用本机的数据文件：%1").arg(context.store().location()));
    connectGuarded(ui->BitBtn1, &QPushButton::clicked, this, context.interaction(), &Tsbserver::BitBtn1Click);
    connectGuarded(ui->BitBtn3, &QPushButton::clicked, this, context.interaction(), &Tsbserver::BitBtn3Click);
    connectGuarded(ui->BitBtn2, &QPushButton::clicked, this, context.interaction(), &QDialog::reject);
    // F1: the help on the server.
    Screen::setHelpPage(this, QStringLiteral("server"));
    Screen::addHelpKey(context, this);
    // Enter moves on from host to port and from port to database; Enter in the database field
    // presses the OK button.
    EnterKeyFilter::moveFocusOn(ui->Edit1);
    EnterKeyFilter::moveFocusOn(ui->Edit2);
    EnterKeyFilter::press(ui->Edit3, ui->BitBtn1);
}

Tsbserver::~Tsbserver() = default;

void Tsbserver::BitBtn1Click()
{
    const QString host = ui->Edit1->text().trimmed();
    const QString database = ui->Edit3->text().trimmed();
    if (host.isEmpty()) {
        context_.interaction().message(this, QStringLiteral("请输入服务器地址！"));
        ui->Edit1->setFocus();
        return;
    }
    if (database.isEmpty()) {
        context_.interaction().message(this, QStringLiteral("请输入数据库名称！"));
        ui->Edit3->setFocus();
        return;
    }
    // Empty or non-numeric text converts to 0, which selects 5432.
    const int port = ui->Edit2->text().toInt() > 0 ? ui->Edit2->text().toInt() : 5432;
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setHost(host.section(QLatin1Char(','), 0, 0).section(QLatin1Char(':'), 0, 0).trimmed());
    url.setPort(port);
    url.setPath(QLatin1Char('/') + database);
    url.setQuery(query_);
    // Several hosts, a server and its standby: the session goes to the one that takes writes.
    url = QUrl(server::withHosts(url.toString(), host.split(QLatin1Char(','), Qt::SkipEmptyParts), port));
    if (!url.isValid()) {
        context_.interaction().message(this, QStringLiteral("服务器地址“%1”不正确！").arg(host));
        ui->Edit1->setFocus();
        return;
    }
    Store::Options options = context_.store().options();
    // Only the store gets the login form of the address; address_ and the settings keep the plain
    // URL.
    options.server = server::loginAddress(url.toString());
    context_.store().reconnect(options); // a refusal keeps the ledger in use and the window open
    address_ = url.toString();
    rememberServer(address_);
    accept();
}

void Tsbserver::BitBtn3Click()
{
    Store::Options options = context_.store().options();
    // An empty server sends the store back to the folder's file, and the remembered setting is
    // removed as well.
    options.server.clear();
    context_.store().reconnect(options);
    address_.clear();
    rememberServer(QString());
    accept();
}

} // namespace tolva
