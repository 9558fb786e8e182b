/*
 * Provides the built-in help dialog and the ways into it. A contents list sits beside a text
 * browser that shows HTML pages from the program's resources, and each follows the other: picking
 * an item loads its page, and a link between pages selects its item. openHelp() prefers the
 * external help file and falls back to the dialog. installHelpKey() gives every window of the
 * context an F1 that opens the dialog on a page.
 */
#include "helpwindow.h"

#include "desktopseam.h"

#include "widgets/context.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTextBrowser>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <memory>

namespace tolva {

namespace {

// `page` is the base name of a resource page, read as Latin-1; `title` is the list text, read as
// UTF-8.
struct Entry {
    const char *page;
    const char *title;
};

// The contents in the order of the main menu.
const Entry contents[] = {
    {"index", "帮助目录"},
    {"N11", "数据录入"}, {"N23", "维修费结算单"}, {"N32", "报废赔偿结算单"}, {"N21", "合同号管理"},
    {"N7", "租赁材料名称管理"}, {"N61", "押金数据录入"}, {"N71", "租金数据录入"}, {"N81", "材料规格"},
    {"N14", "客户租赁结算单"}, {"N24", "材料分布表统计"}, {"N33", "租赁费结算汇总表"},
    {"N42", "客户租赁材料结余量汇总表"}, {"N41", "库存数据统计"}, {"N63", "客户租赁明细统计"},
    {"N01", "更换用户名"}, {"N17", "密码修改"}, {"N22", "选择输入法"}, {"N31", "单位名称设置"},
    {"N43", "选择明细表打印格式及计算方法"}, {"N62", "数据备份与恢复"}, {"N44", "操作日志查询"},
    {"N110", "帮助信息"}, {"N210", "软件操作步骤演示(带语音)"}, {"A1", "关于..."}, {"N35", "在线升级..."},
    {"N3", "退 出"}, {"methods", "三种计算方法"}, {"login", "登录"}, {"server", "服务器"},
    {"commandline", "命令行和菜单项"},
};

QUrl pageUrl(const QString &name)
{
    // "N14" becomes qrc:/help/pages/N14.html.
    return QUrl(QStringLiteral("qrc:/help/pages/%1.html").arg(name));
}

} // namespace

Thelp::Thelp(Context &context, const QString &note, QWidget *parent)
    : Screen(context, parent), contents_(new QListWidget), browser_(new QTextBrowser), note_(new QLabel(note))
{
    setObjectName(QStringLiteral("Thelp"));
    setWindowTitle(QStringLiteral("帮助信息"));
    setUpFrame(nullptr, false);
    resize(860, 600);

    contents_->setObjectName(QStringLiteral("contents"));
    browser_->setObjectName(QStringLiteral("browser"));
    note_->setObjectName(QStringLiteral("note"));
    note_->setVisible(!note.isEmpty());
    note_->setWordWrap(true);
    for (const Entry &e : contents) {
        auto *item = new QListWidgetItem(QString::fromUtf8(e.title), contents_);
        // Both signal handlers below read the page name back from UserRole.
        item->setData(Qt::UserRole, QString::fromLatin1(e.page));
    }
    auto *split = new QSplitter;
    split->addWidget(contents_);
    split->addWidget(browser_);
    split->setStretchFactor(1, 1);
    // The two widths add up to the 860 of the window's width.
    split->setSizes({220, 640});
    auto *back = new QPushButton(QStringLiteral("返回(&X)"));
    back->setObjectName(QStringLiteral("btn1_exit"));
    back->setAutoDefault(false);
    on(back, &QPushButton::clicked, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(back);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(note_);
    layout->addWidget(split, 1);
    layout->addLayout(buttons);

    on(contents_, &QListWidget::currentItemChanged, [this](QListWidgetItem *item) {
        // Nothing is reloaded when the item names the page already shown.
        if (item && page() != item->data(Qt::UserRole).toString())
            browser_->setSource(pageUrl(item->data(Qt::UserRole).toString()));
    });
    // Links between pages keep the contents in step.
    on(browser_, &QTextBrowser::sourceChanged, [this](const QUrl &source) {
        // "/help/pages/N14.html" gives "N14". A page with no entry leaves the selection as it was.
        const QString current = QFileInfo(source.path()).completeBaseName();
        for (int i = 0; i < contents_->count(); ++i)
            if (contents_->item(i)->data(Qt::UserRole).toString() == current) {
                // Blocked so the new row does not fire currentItemChanged and load the page a
                // second time.
                QSignalBlocker block(contents_);
                contents_->setCurrentRow(i);
            }
    });
    // Loading the index also selects its entry through sourceChanged.
    showPage(QStringLiteral("index"));
}

void Thelp::showPage(const QString &name)
{
    browser_->setSource(pageUrl(name));
}

QString Thelp::page() const
{
    return QFileInfo(browser_->source().path()).completeBaseName();
}

namespace help {

QString helpFile(const Context &context)
{
    return QDir(context.folder()).filePath(QStringLiteral("tolvahelp.chm"));
}

QDialog *openHelp(Context &context, QWidget *parent, DesktopSeam &desktop)
{
    const QString file = helpFile(context);
    const QString shown = QDir::toNativeSeparators(file);
    // A missing file gets the built-in help without a note; a file no viewer opens gets a note
    // with its native path.
    if (!QFileInfo::exists(file))
        return new Thelp(context, QString(), parent); // the program's own help is the help
    if (!desktop.openDocument(file))
        return new Thelp(context, QStringLiteral("这台电脑没有能打开帮助文件 %1 的程序，下面是程序内置的帮助。").arg(shown),
                         parent);
    return nullptr;
}

QDialog *openHelp(Context &context, QWidget *parent)
{
    // The overload without a desktop uses a DesktopSeam of its own for the one call.
    DesktopSeam desktop;
    return openHelp(context, parent, desktop);
}

bool hasPage(const QString &name)
{
    // The same resource path that pageUrl addresses through qrc:, so a true answer means showPage
    // can load it.
    return QFileInfo::exists(QStringLiteral(":/help/pages/%1.html").arg(name));
}

void installHelpKey(Context &context)
{
    // F1 while the help is open turns no page and opens no second help.
    auto open = std::make_shared<bool>(false);
    context.setHelpOpener([&context, open](QWidget *from, const QString &page) {
        // F1 pressed inside a help dialog is ignored as well.
        if (*open || qobject_cast<Thelp *>(from))
            return;
        *open = true;
        // The guard clears the flag however exec returns.
        const auto closed = qScopeGuard([open] { *open = false; });
        Thelp help(context, QString(), from);
        // A window without a page of its own gets the contents.
        help.showPage(hasPage(page) ? page : QStringLiteral("index"));
        context.interaction().exec(&help);
    });
}

} // namespace help
} // namespace tolva
