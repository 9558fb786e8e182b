#include "login.h"
#include "mainmenu.h"
#include "splash.h"

#include "screens.h"
#include "servercli.h"
#include "startup.h"
#include "base/commandline.h"
#include "base/journal.h"
#include "backup/backupcli.h"
#include "backup/backupscreen.h"
#include "settlement/statementcli.h"
#include "printing/printaction.h"
#include "settings/inputmethods.h"
#include "summaries/summarycli.h"
#include "widgets/context.h"
#include "widgets/guard.h"
#include "widgets/interaction.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QStandardPaths>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <memory>

// Program entry: splash, the data folder (the one the program is started in, or from the desktop's
// menu the user's own; its tables created on the first start), the login, then the main menu.
namespace {

const char *const Usage =
    "用法：tolva [--desktop] [--database 地址]        打开程序的窗口（在当前文件夹的数据上）\n"
    "      tolva --help                              显示本说明\n"
    "      tolva --version                           显示版本\n"
    "\n"
    "不开窗口、在数据文件夹中运行的功能（成功时退出码为 0，失败时显示原因，退出码为 1）：\n"
    "  --statement 合同号 --pdf 文件 [--from 日期 --to 日期]\n"
    "        一个合同的结算单，例：tolva --statement HT00001 --pdf 结算单.pdf\n"
    "  --statement-all --pdf-folder 文件夹 [--from 日期 --to 日期]\n"
    "        每个未结账合同一份结算单，例：tolva --statement-all --pdf-folder 月底\n"
    "  --summary distribution --cutoff 日期 --pdf 文件\n"
    "        租赁材料分布表，例：tolva --summary distribution --cutoff 2024-06-30 --pdf 分布表.pdf\n"
    "  --summary rent --cutoff 日期 [--material 材料] --pdf 文件\n"
    "        租赁费结算汇总表，例：tolva --summary rent --cutoff 2024-06-30 --pdf 结算表.pdf\n"
    "  --backup 备份文件        备份数据，例：tolva --backup 月底备份.zip\n"
    "  --restore 备份文件       从备份恢复数据，例：tolva --restore 月底备份.zip\n"
    "  --setup-server 地址      在数据库服务器上建立账本，例：tolva --setup-server postgresql://postgres:密码@服务器/tolva\n"
    "  --copy-to 地址           把本文件夹的账本复制到服务器，例：tolva --copy-to postgresql://postgres:密码@服务器/tolva\n"
    "  --check-server 地址      检查服务器上账本的权限，例：tolva --check-server postgresql://postgres:密码@服务器/tolva\n"
    "  --database 地址          与以上任一功能一起用：使用服务器上的账本，例：--database postgresql://服务器/tolva\n"
    "日期写作 yyyy-mm-dd；没有文件夹的文件名在数据文件夹中。\n";

int refuse(const QString &why)
{
    std::fprintf(stderr, "%s\n%s", why.toLocal8Bit().constData(), Usage);
    return 1;
}

// What starts the program's window, and only it: an argument of no mode, "--desktop" once.
QString windowArgumentsRefusal(int argc, char *argv[])
{
    bool desktop = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--desktop") && !desktop) {
            desktop = true;
            continue;
        }
        return arg == QLatin1String("--desktop") ? QStringLiteral("参数 --desktop 给了不止一次。")
                                                 : QStringLiteral("不认识的参数 %1。").arg(arg);
    }
    return QString();
}

// A mode without a window says nothing of the session's runtime folder when run by a scheduler.
void privateRuntimeFolder()
{
#ifdef Q_OS_UNIX
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const QByteArray folder = QDir::tempPath().toLocal8Bit() + "/tolva-runtime-" + QByteArray::number(::getuid());
    ::mkdir(folder.constData(), 0700);
    struct stat st {};
    if (::lstat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
        (st.st_mode & 0077) == 0)
        qputenv("XDG_RUNTIME_DIR", folder);
#endif
}

} // namespace

int main(int argc, char *argv[])
{
    // Asked for the usage or the version: printed, nothing else done.
    if (tolva::startedWith(argc, argv, {"--help", "-h"})) {
        std::printf("%s", Usage);
        return 0;
    }
    if (tolva::startedWith(argc, argv, {"--version"})) {
        if (argc != 2)
            return refuse(QStringLiteral("--version 不能和其他参数一起用。"));
        std::printf("tolva %s\n", TOLVA_VERSION);
        return 0;
    }

    if (!tolva::takeDatabaseOption(argc, argv))
        return 1;
    privateRuntimeFolder();
    if (tolva::isServerCommand(argc, argv))
        return tolva::runServerCommand(argc, argv);

    // A command-line mode works on the folder like a program: not while another one is using it.
    // On a server the server keeps several at once apart; the folder holds only the outputs.
    if (tolva::isStatementCommand(argc, argv) || tolva::isBackupCommand(argc, argv) ||
        tolva::summaries::isSummaryCommand(argc, argv)) {
        QString refusal;
        std::unique_ptr<QLockFile> lock;
        if (tolva::Store::configured().server.isEmpty()) {
            lock = tolva::lockFolder(QDir::currentPath(), refusal);
            if (!lock) {
                std::fprintf(stderr, "%s\n", refusal.toLocal8Bit().constData());
                return 1;
            }
        }
        tolva::journal::open(QDir::currentPath());
        if (tolva::isBackupCommand(argc, argv))
            return tolva::runBackupCommand(argc, argv);
        if (tolva::summaries::isSummaryCommand(argc, argv))
            return tolva::summaries::runSummaryCommand(argc, argv);
        return tolva::runStatementCommand(argc, argv);
    }

    // Every other start opens the window: anything it does not know is refused before a file is
    // touched, and without a screen to show it on the program says so.
    if (const QString refusal = windowArgumentsRefusal(argc, argv); !refusal.isEmpty())
        return refuse(refusal);
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "%s\n", QStringLiteral("没有可以显示窗口的桌面（没有设置 DISPLAY），程序的窗口打不开。"
                                                     "不开窗口的功能见 tolva --help。")
                                          .toLocal8Bit()
                                          .constData());
        return 1;
    }
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tolva"));
    QApplication::setApplicationVersion(QStringLiteral(TOLVA_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.example.tolva"));
    QApplication::setQuitOnLastWindowClosed(false);
    tolva::speakChinese(app);
    tolva::DesktopInteraction interaction(QDir::currentPath());

    // The menu entry says where it started the program: a menu's start folder is nobody's data.
    if (tolva::startedWith(argc, argv, {"--desktop"})) {
        QString refusal;
        const QString folder =
            tolva::desktopFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), refusal);
        if (folder.isEmpty() || !QDir::setCurrent(folder)) {
            interaction.error(nullptr, refusal.isEmpty() ? QStringLiteral("无法进入数据文件夹“%1”。").arg(folder)
                                                         : refusal);
            return 1;
        }
    }

    tolva::Tsbstart splash;
    splash.show();
    app.processEvents();

    tolva::Opened run = tolva::openFolder(QDir::currentPath(), interaction);
    if (!run.ok()) {
        splash.close();
        interaction.error(nullptr, run.refusal);
        return 1;
    }
    tolva::Context &context = *run.context;
    context.setInputMethods(std::make_unique<tolva::DesktopInputMethods>());
    std::unique_ptr<tolva::Tsbpass> login;
    std::unique_ptr<tolva::Tsbmain> menu;
    const bool built = tolva::guard(interaction, nullptr, [&] {
        tolva::previewWindow(context); // the preview lives for the whole run
        login = std::make_unique<tolva::Tsbpass>(context);
        menu = std::make_unique<tolva::Tsbmain>(context);
        tolva::addScreens(*menu, context);
    });
    splash.close();
    if (!built)
        return 1;
    for (const QString &restored : run.restored)
        context.interaction().message(nullptr, restored);

    tolva::Tsbmain *main = menu.get();
    QObject::connect(login.get(), &tolva::Tsbpass::loggedIn, main, [main] {
        main->Timer1Timer();
        // The whole screen, also where no window manager maximises windows.
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            main->setGeometry(screen->availableGeometry());
        main->showMaximized();
        // It takes the keys, also where no window manager gives them to a new window.
        main->activateWindow();
        main->FormActivate();
    });

    login->show();
    const int code = app.exec();
    tolva::backupAtClose(context);
    // The windows go before the context and store they use.
    menu.reset();
    login.reset();
    return code;
}
