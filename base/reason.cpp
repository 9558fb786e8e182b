/*
 * Turns an errno value into a short Chinese reason for the clerk. Numbers without their own text
 * are shown as "系统错误 N", and the system's own wording goes to the journal. noRoom tells whether an
 * error means the disk, quota or file size limit was reached.
 */
#include "reason.h"

#include "journal.h"

#include <cerrno>
#include <cstring>

namespace tolva {

QString systemReason(int errorNumber)
{
    switch (errorNumber) {
    // 0 means no error number was recorded at all.
    case 0:
        return QStringLiteral("原因不明");
    case ENOSPC:
        return QStringLiteral("磁盘已满");
#ifdef EDQUOT
    case EDQUOT:
        return QStringLiteral("超出了磁盘配额");
#endif
    case EFBIG:
        return QStringLiteral("文件太大（磁盘或账户所允许的最大文件）");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有权限");
    case EROFS:
        return QStringLiteral("磁盘是只读的");
    case EEXIST:
        return QStringLiteral("文件已存在");
    case ENOENT:
        return QStringLiteral("文件或文件夹不存在");
    case ENOTDIR:
        return QStringLiteral("路径中有一项不是文件夹");
    case EISDIR:
        return QStringLiteral("这是一个文件夹");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长");
    case EIO:
        return QStringLiteral("磁盘读写出错");
    case EMFILE:
    case ENFILE:
    case ENOMEM:
        return QStringLiteral("系统资源不足");
    default: {
        // For example 999 gives "系统错误 999"; the journal entry is lost when no log is open.
        const QString told = QStringLiteral("系统错误 %1").arg(errorNumber);
        journal::write(told, QString::fromLocal8Bit(std::strerror(errorNumber)));
        return told;
    }
    }
}

bool noRoom(int errorNumber)
{
#ifdef EDQUOT
    if (errorNumber == EDQUOT)
        return true;
#endif
    // EFBIG counts as no room as well, since the file has hit the largest size allowed.
    return errorNumber == ENOSPC || errorNumber == EFBIG;
}

} // namespace tolva
