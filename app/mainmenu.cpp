/*
 * Builds the program's main window: a menu bar from a fixed table, a three-panel status bar
 * refreshed every second, and a title naming the folder or the server ledger in use. Menu items
 * start disabled, and setScreen enables each one when it registers a factory for it. Choosing an
 * item goes through open, which rechecks the clerk, applies that item's gates, builds the dialog
 * from its factory and runs it modally, then calls FormActivate to reread the settings. Closing
 * the window writes the program's file name into the settings row on a local folder, then ends the
 * program through endProgram.
 */
#include "mainmenu.h"
#include "store/server.h"
#include "users/userrules.h"

#include "widgets/context.h"
#include "widgets/guard.h"
#include "widgets/screen.h"
#include "widgets/statusmirror.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

namespace tolva {

namespace {

// One entry of menuTable. The name becomes the object name and the key in items_ and screens_; the
// caption is the UTF-8 text shown.
struct MenuItem {
    const char *name;
    const char *caption; // nullptr: a separator
};

// The menu bar, in order: each submenu with its items; "—" entries are separators.
const QList<QPair<MenuItem, QList<MenuItem>>> &menuTable()
{
    // A function-local static, built on the first call and shared by every Tsbmain. build walks it
    // in order, so the order here is the order on screen. Each {nullptr, nullptr} between items
    // becomes a separator.
    static const QList<QPair<MenuItem, QList<MenuItem>>> table = {
        {{"N1", "数据维护(&W)"},
         {{"N11", "(&1)数据录入"}, {nullptr, nullptr}, {"N23", "(&2)维修费结算单"}, {nullptr, nullptr},
          {"N32", "(&3)报废赔偿结算单"}, {nullptr, nullptr}, {"N21", "(&4)合同号管理"}, {nullptr, nullptr},
          {"N7", "(&5)租赁材料名称管理"}, {nullptr, nullptr}, {"N61", "(&6)押金数据录入"}, {nullptr, nullptr},
          {"N71", "(&7)租金数据录入"}, {nullptr, nullptr}, {"N81", "(&8)材料规格"}}},
        {{"T1", "数据统计(&T)"},
         {{"N14", "(&1)客户租赁结算单"}, {nullptr, nullptr}, {"N24", "(&2)材料分布表统计"}, {nullptr, nullptr},
          {"N33", "(&3)租赁费结算汇总表"}, {nullptr, nullptr}, {"N42", "(&4)客户租赁材料结余量汇总表"},
          {nullptr, nullptr}, {"N41", "(&5)库存数据统计"}, {nullptr, nullptr}, {"N63", "(&6)客户租赁明细统计"}}},
        {{"N15", "系统维护(&S)"},
         {{"N01", "(&0)更换用户名"}, {nullptr, nullptr}, {"N17", "(&1)密码修改"}, {nullptr, nullptr},
          {"N22", "(&2)选择输入法"}, {nullptr, nullptr}, {"N31", "(&3)单位名称设置"}, {nullptr, nullptr},
          {"N43", "(&4)选择明细表打印格式及计算方法"}, {nullptr, nullptr}, {"N62", "(&5)数据备份与恢复"},
          {nullptr, nullptr}, {"N44", "(&6)操作日志查询"}}},
        {{"H1", "帮助(&H)"},
         {{"N110", "(&1)帮助信息"}, {nullptr, nullptr}, {"N210", "(&2)软件操作步骤演示(带语音)"}, {nullptr, nullptr},
          {"A1", "(&3)关于..."}, {nullptr, nullptr}, {"N35", "(&4)在线升级..."}}},
    };
    return table;
}

} // namespace

Tsbmain::Tsbmain(Context &context, QWidget *parent)
    : QMainWindow(parent), context_(context), timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("sbmain"));
    // Which data the clerk works on, always in view.
    setWindowTitle(title(context));
    // exit(), not quit(): quit() first asks every window to close, and the hidden login refuses.
    endProgram = [] { QCoreApplication::exit(0); };
    // build runs before the status bar and timer exist; it needs only context_ for the guarded
    // connections.
    build();

    auto *bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(bar);
    // addPanels fills panels_, which Timer1Timer writes as indexes 0 to 2, so the timer is started
    // only after this.
    StatusMirror::addPanels(bar, panels_);

    // F1: the help's contents.
    tolva::Screen::addHelpKey(context_, this);

    timer_->setObjectName(QStringLiteral("Timer1"));
    timer_->setInterval(1000);
    // Timer1Timer runs every second through connectGuarded with the context's interaction, as
    // every slot in this file is connected.
    connectGuarded(timer_, &QTimer::timeout, this, context_.interaction(), &Tsbmain::Timer1Timer);
    timer_->start();
}

Tsbmain::~Tsbmain() = default;

void Tsbmain::build()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    for (const auto &[head, entries] : menuTable()) {
        QMenu *menu = bar->addMenu(QString::fromUtf8(head.caption));
        menu->setObjectName(QString::fromLatin1(head.name));
        // The submenu's name goes on both the QMenu and its menuAction, so a lookup by that name
        // finds either.
        menu->menuAction()->setObjectName(QString::fromLatin1(head.name));
        for (const MenuItem &entry : entries) {
            // A null name marks a separator; its caption is null too and is never read.
            if (!entry.name) {
                menu->addSeparator();
                continue;
            }
            QAction *action = menu->addAction(QString::fromUtf8(entry.caption));
            const QString name = QString::fromLatin1(entry.name);
            action->setObjectName(name);
            // The item stays disabled until setScreen registers a factory under the same name, so
            // an item never registered is visible but cannot be chosen.
            action->setEnabled(false);
            // Only the name is captured. open looks the factory up when the item is triggered, so
            // a later setScreen for the same item changes what it opens.
            connectGuarded(action, &QAction::triggered, this, context_.interaction(), [this, name] { open(name); });
            items_.insert(name, action);
        }
    }
    // Exit sits directly on the bar, not in a submenu. It closes the window, which runs closeEvent
    // and ends the program. It is enabled from the start and is kept in items_ so item finds it,
    // though it has no screen.
    QAction *exit = bar->addAction(QStringLiteral("退 出(&X)"));
    exit->setObjectName(QStringLiteral("N3"));
    connectGuarded(exit, &QAction::triggered, this, context_.interaction(), &QWidget::close);
    items_.insert(QStringLiteral("N3"), exit);
}

QAction *Tsbmain::item(const QString &name) const
{
    // An unknown name gives nullptr.
    return items_.value(name);
}

void Tsbmain::setScreen(const QString &item, Screen screen)
{
    // insert replaces an earlier screen for the same item. A name missing from the menu is still
    // stored but enables nothing.
    screens_.insert(item, std::move(screen));
    if (QAction *action = items_.value(item))
        action->setEnabled(true);
}

bool Tsbmain::contractsExist()
{
    // Any row in sp2 is enough; the rows are selected only to check that there is at least one.
    if (!context_.store().select(QStringLiteral("select * from sp2")).isEmpty())
        return true;
    context_.interaction().message(this, QStringLiteral("请进入合同号管理系统，将客户名称和相关资料输入后方可进入！"));
    return false;
}

bool Tsbmain::administrator()
{
    // Decided by the right that mayAdminister checks, not by the user's name.
    if (context_.mayAdminister())
        return true;
    context_.interaction().message(this, QStringLiteral("只有管理员才能进行数据备份与恢复！您不是管理员,无权使用本功能!") +
                                             QLatin1Char('\n') + QStringLiteral("请以管理员的身份登陆方可使用!"));
    return false;
}

void Tsbmain::open(const QString &given)
{
    bool opened = false;
    QString item = given;
    // The whole sequence runs inside guard, so an error while rereading the clerk or while
    // building or running the dialog is reported against this window.
    guard(context_.interaction(), this, [&] {
        // A clerk 管理员 removed meanwhile is told so and brought to the change of user.
        if (!users::readRightAgain(context_.currentUser())) {
            context_.interaction().message(this, removedText());
            // From here on the gates and the screen are those of N01, the change of user, whatever
            // item was chosen.
            item = QStringLiteral("N01");
        }
        // return leaves only the lambda; opened stays false, so FormActivate is skipped when a
        // gate refuses.
        if ((item == QLatin1String("N61") || item == QLatin1String("N71")) && !contractsExist())
            return;
        if (item == QLatin1String("N62") && !administrator())
            return;
        // The change log is for those who change data or administer them.
        if (item == QLatin1String("N44") && !context_.mayEdit() && !context_.mayAdminister()) {
            context_.interaction().message(this, QStringLiteral("只有录入或管理权限的用户才能查询操作日志！"));
            return;
        }
        const Screen screen = screens_.value(item);
        // An item with no registered screen does nothing, because value gives an empty
        // std::function.
        if (!screen)
            return;
        // A factory may return null to open nothing. The dialog is owned here and destroyed when
        // the lambda ends, after exec has returned.
        const std::unique_ptr<QDialog> dialog = screen(this);
        if (!dialog)
            return;
        // Set before exec, so FormActivate still runs after the dialog, even if exec throws.
        opened = true;
        // F1 there opens the help on the item's page.
        tolva::Screen::setHelpPage(dialog.get(), item);
        context_.interaction().exec(dialog.get());
    });
    // The menu is the active window again.
    if (opened)
        FormActivate();
}

QString Tsbmain::removedText()
{
    return QStringLiteral("管理员已删除了您的用户名，您已退出登录。请选择用户名重新登录。");
}

QString Tsbmain::title(Context &context)
{
    const Store &store = context.store();
    // On a local folder the title ends with the folder, written with the platform's separators.
    if (!store.isServer())
        return QStringLiteral("青禾软件开发中心—主菜单 — ") + QDir::toNativeSeparators(context.folder());
    // On a server: its hosts (a server and its standby) and the ledger's database.
    const QString address = store.options().server;
    // The hosts are joined with commas, then the address's path is added, so an address ending in
    // "/tolva" adds "/tolva". User and password are not part of either piece.
    return QStringLiteral("青禾软件开发中心—主菜单 — 服务器 ") + server::hostsOf(address).join(QLatin1Char(',')) +
           QUrl(address).path();
}

void Tsbmain::FormActivate()
{
    // The login may have chosen another ledger.
    setWindowTitle(title(context_));
    // A clerk signed out (removed meanwhile) reads nothing until he logs in again.
    if (context_.store().beforeLogin())
        return;
    guard(context_.interaction(), this, [this] {
        context_.reopenSettings();
        Dataset &srf = context_.settings();
        // Only a b1 above 2 is rewritten: 3 becomes 0, while 0, 1 and 2 are kept. An empty
        // settings row is left unchanged.
        if (!srf.isEmpty() && srf.number(QStringLiteral("b1")) > 2) {
            srf.edit();
            srf.setValue(QStringLiteral("b1"), 0);
            srf.post();
        }
    });
}

QString Tsbmain::clockText(const QDateTime &now)
{
    // Indexed by dayOfWeek() - 1: Qt numbers Monday 1 through Sunday 7, so Monday is index 0.
    static const char *const weekdays[] = {" 星期一", " 星期二", " 星期三", " 星期四", " 星期五", " 星期六", " 星期日"};
    const QDate d = now.date();
    const QTime t = now.time();
    // The fields are not zero-padded, so 9:05:03 shows as 9:5:3, followed by the weekday.
    return QStringLiteral("%1年%2月%3日  %4:%5:%6")
               .arg(d.year())
               .arg(d.month())
               .arg(d.day())
               .arg(t.hour())
               .arg(t.minute())
               .arg(t.second()) +
           QString::fromUtf8(weekdays[d.dayOfWeek() - 1]);
}

QString Tsbmain::fixedText()
{
    return QStringLiteral("专业从事财务,进销存,报表,仓库,工资,档案等软件开发业务.更新软件请访问:") + Context::webAddress();
}

void Tsbmain::Timer1Timer()
{
    StatusTexts s;
    s.user = QStringLiteral("当前用户名:") + context_.userName();
    s.fixed = fixedText();
    s.clock = clockText(context_.now());
    // The context keeps the same three texts that the panels show.
    context_.setStatus(s);
    panels_[0]->setFullText(s.user);
    panels_[1]->setFullText(s.fixed);
    panels_[2]->setFullText(s.clock);
}

void Tsbmain::closeEvent(QCloseEvent *event)
{
    // ending_ makes the settings write happen only once; a second close only accepts and ends
    // again.
    if (!ending_) {
        ending_ = true;
        // The online update finds the running program's file name here; a server's row is the
        // whole yard's, where one desk's file name means nothing.
        if (!context_.store().isServer()) {
            guard(context_.interaction(), this, [this] {
                context_.reopenSettings();
                Dataset &srf = context_.settings();
                // hasField skips data without that column, and an empty settings row is not
                // written.
                if (!srf.isEmpty() && srf.hasField(QStringLiteral("qhsoftnow"))) {
                    srf.edit();
                    srf.setValue(QStringLiteral("qhsoftnow"), Context::programFileName());
                    srf.post();
                }
            });
        }
    }
    // Always accepted, even when the write above failed inside guard, so the window closes and
    // endProgram runs.
    event->accept();
    if (endProgram)
        endProgram();
}

} // namespace tolva
