/*
 * Keeps the log's path behind one mutex, so open, close and write can come from any thread; an
 * empty path means no log, and write then does nothing.
 */
#include "journal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>

namespace tolva::journal {

namespace {

// 1 << 20 is 1,048,576 bytes, checked before each entry.
constexpr qint64 Largest = 1 << 20;

QMutex mutex;
QString path;

} // namespace

void open(const QString &folder)
{
    const QMutexLocker lock(&mutex);
    path = QDir(folder).filePath(QStringLiteral("tolva.log"));
}

void close()
{
    const QMutexLocker lock(&mutex);
    path.clear();
}

QString file()
{
    const QMutexLocker lock(&mutex);
    return path;
}

void write(const QString &told, const QString &behind)
{
    const QMutexLocker lock(&mutex);
    if (path.isEmpty())
        return;
    QFile log(path);
    // The full log becomes tolva.log.1, replacing any earlier one; `log` still names the original
    // path, so the open below starts a new empty file.
    if (log.size() > Largest) {
        QFile::remove(path + QStringLiteral(".1"));
        QFile::rename(path, path + QStringLiteral(".1"));
    }
    // A log that cannot be written (a full disk, a read-only folder) costs the clerk nothing.
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    QString entry = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + told + QLatin1Char('\n');
    // Empty lines of `behind` are dropped and each remaining line is indented four spaces under
    // the timed line.
    for (const QString &line : behind.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        entry += QStringLiteral("    ") + line + QLatin1Char('\n');
    log.write(entry.toUtf8());
}

} // namespace tolva::journal
