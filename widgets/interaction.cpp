#include "interaction.h"

#include "base/outputfile.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QUrl>

#include <algorithm>

namespace tolva {

namespace {

// A file dialog's starting size.
constexpr int DialogWidth = 760;
constexpr int DialogHeight = 460;

// Room a title bar takes beside its caption: the window's icon and its buttons, with margins.
constexpr int CaptionRoom = 140;

// Runs a window to its end and makes the window that was active before it active again. A window
// manager does that on its own; without one (a bare X server) no window would be active and the
// next Alt+X would type an "x" into a field instead of closing its window.
int runAndReturn(QDialog &dialog)
{
    // Started from a context menu that just closed, no window may be active: the window the
    // dialog belongs to takes the keys back then.
    QPointer<QWidget> before = QApplication::activeWindow();
    if (!before && dialog.parentWidget())
        before = dialog.parentWidget()->window();
    const int result = dialog.exec();
    const QWidget *now = QApplication::activeWindow();
    if (before && before->isVisible() && (!now || !now->isVisible()))
        before->activateWindow();
    return result;
}

// Icons and type names told by the name alone. The desktop's provider opens a file to read its
// first bytes when the name leaves its type open (a ledger's "tolva.db", its journals).
class NameIcons : public QFileIconProvider {
public:
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo &info) const override
    {
        if (info.isRoot())
            return QFileIconProvider::icon(Drive);
        return QFileIconProvider::icon(info.isDir() ? Folder : File);
    }
    QString type(const QFileInfo &info) const override
    {
        if (info.isRoot())
            return QStringLiteral("驱动器");
        if (info.isDir())
            return QStringLiteral("文件夹");
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("文件") : suffix.toUpper() + QStringLiteral(" 文件");
    }
};

// Leaves the data folder's own files out of a file dialog's lists: none of them is a document to
// open or a file to write over. Sizes and dates are shown in Chinese whatever the desktop's
// language ("12 字节", "2026-12-12 09:30"), as the rest of the dialog is.
class HideDataFiles : public QSortFilterProxyModel {
public:
    HideDataFiles(const QString &dataFolder, QObject *parent)
        : QSortFilterProxyModel(parent), folder_(QFileInfo(dataFolder).canonicalFilePath())
    {
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (!files || role != Qt::DisplayRole || (index.column() != SizeColumn && index.column() != DateColumn))
            return QSortFilterProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == DateColumn)
            return files->lastModified(source).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        if (files->isDir(source))
            return QString();
        return sizeText(files->size(source));
    }

    static QString sizeText(qint64 bytes)
    {
        if (bytes < 1024)
            return QStringLiteral("%1 字节").arg(bytes);
        const char *const units[] = {"KB", "MB", "GB", "TB"};
        double value = bytes / 1024.0;
        int unit = 0;
        while (value >= 1024 && unit < 3) {
            value /= 1024;
            ++unit;
        }
        return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
    }

private:
    // QFileSystemModel's columns: name, size, type, date modified.
    static constexpr int SizeColumn = 1;
    static constexpr int DateColumn = 3;

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (!files || folder_.isEmpty())
            return true;
        const QModelIndex index = files->index(row, 0, parent);
        if (files->isDir(index) || !dataFileNames().contains(files->fileName(index)))
            return true;
        return QFileInfo(files->filePath(parent)).canonicalFilePath() != folder_;
    }

private:
    QString folder_;
};

// The program's own file dialog: a name that is one of the data folder's files (typed, or a link
// or a second name of one) is refused at once with the reason, and the dialog stays open for
// another name, before it would ask whether to replace the file.
class RefusingFileDialog : public QFileDialog {
public:
    RefusingFileDialog(QWidget *parent, const QString &title, const QString &start, const QString &filter,
                       const QString &dataFolder)
        : QFileDialog(parent, title, start, filter), dataFolder_(dataFolder)
    {
    }

    void accept() override
    {
        const QString chosen = selectedFiles().value(0);
        if (!chosen.isEmpty() && !dataFolder_.isEmpty() && isDataFile(chosen, dataFolder_)) {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("提醒您!!"),
                            QStringLiteral("“%1”是本程序的数据文件，不能用在这里。请换一个文件名。")
                                .arg(QFileInfo(chosen).fileName()),
                            QMessageBox::Ok, this);
            box.exec();
            return;
        }
        QFileDialog::accept();
    }

private:
    QString dataFolder_;
};

// A message box is as wide as its text asks; a short text under a longer caption ("提醒您!!")
// would leave the title bar too narrow to show the caption. The box is widened to show it whole
// beside the title bar's buttons.
void showWholeCaption(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    const int wanted = box.fontMetrics().horizontalAdvance(box.windowTitle()) + CaptionRoom;
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

} // namespace

// Gives every file dialog of the program, also those Qt opens on its own (the print dialog's
// "print to file"), the icons that never open a file and the list without the data files, before
// it lists anything.
struct DesktopInteraction::Guard : QObject {
    explicit Guard(const QString &dataFolder) : dataFolder(dataFolder) {}

    void protect(QFileDialog &dialog)
    {
        if (dialog.iconProvider() != &icons)
            dialog.setIconProvider(&icons);
        if (!dialog.proxyModel())
            dialog.setProxyModel(new HideDataFiles(dataFolder, &dialog));
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *dialog = qobject_cast<QFileDialog *>(watched))
                protect(*dialog);
        return false;
    }

    QString dataFolder;
    NameIcons icons;
};

DesktopInteraction::DesktopInteraction(const QString &dataFolder)
    : guard_(std::make_unique<Guard>(dataFolder))
{
    // A desktop's native file dialog runs in this process too and reads files to tell their types.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(guard_.get());
}

DesktopInteraction::~DesktopInteraction() = default;

QString DesktopInteraction::fileName(QWidget *parent, const QString &title, const QString &start,
                                     const QString &filter, bool save)
{
    RefusingFileDialog dialog(parent, title, start, filter, guard_->dataFolder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    guard_->protect(dialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Wide enough for a long proposed name and the list's dates whole.
    dialog.resize(std::max(dialog.width(), DialogWidth), std::max(dialog.height(), DialogHeight));
    if (auto *list = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        const QFontMetrics metrics = list->fontMetrics();
        const QStringList widest = {QStringLiteral("999.9 KB"), QStringLiteral("XLSX 文件"), QStringLiteral("2026-12-12 09:30")};
        for (int column = 1; column <= widest.size(); ++column)
            list->header()->resizeSection(column, metrics.horizontalAdvance(widest[column - 1]) + 24);
        // The name takes the room that is left.
        list->header()->setStretchLastSection(false);
        list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    return runAndReturn(dialog) == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

void DesktopInteraction::message(QWidget *parent, const QString &text, const QString &title)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    showWholeCaption(box);
    runAndReturn(box);
}

void DesktopInteraction::error(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, caption(), text, QMessageBox::Ok, parent);
    showWholeCaption(box);
    runAndReturn(box);
}

bool DesktopInteraction::confirm(QWidget *parent, const QString &text, const QString &title)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok | QMessageBox::Cancel, parent);
    showWholeCaption(box);
    return runAndReturn(box) == QMessageBox::Ok;
}

QString DesktopInteraction::openFileName(QWidget *parent, const QString &title, const QString &folder,
                                         const QString &filter)
{
    return fileName(parent, title, folder, filter, false);
}

QString DesktopInteraction::saveFileName(QWidget *parent, const QString &title, const QString &file,
                                         const QString &filter)
{
    return fileName(parent, title, file, filter, true);
}

int DesktopInteraction::exec(QDialog *dialog)
{
    return runAndReturn(*dialog);
}

void DesktopInteraction::open(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

} // namespace tolva
