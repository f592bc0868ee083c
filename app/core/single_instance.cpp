#include "app/core/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly::core {
namespace {

int heldFd = -1;
QString heldPath;

// A folder only this user can use: the runtime folder, or one of our own in /tmp that must be
// a real folder owned by us (not a link planted by someone else).
QString lockFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(QString::fromLocal8Bit(runtime)).isDir())
        return QString::fromLocal8Bit(runtime);
    const QString dir = QStringLiteral("/tmp/tessaly-%1").arg(getuid());
    const QByteArray d = QFile::encodeName(dir);
    ::mkdir(d.constData(), 0700);
    struct stat st {};
    if (::lstat(d.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077))
        return {};
    return dir;
}

} // namespace

QString Instance_Lock_Path(const QString& programFile)
{
    const QString folder = lockFolder();
    if (folder.isEmpty()) return {};
    QString canonical = QFileInfo(programFile).canonicalFilePath();
    if (canonical.isEmpty()) canonical = QFileInfo(programFile).absoluteFilePath();
    const QByteArray key = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return folder + QStringLiteral("/tessaly-") + QString::fromLatin1(key) + QStringLiteral(".lock");
}

bool Take_Instance_Lock(const QString& programFile)
{
    const QString path = Instance_Lock_Path(programFile);
    if (heldFd >= 0 && path == heldPath) return true;
    Release_Instance_Lock();
    // Without a private folder the test cannot be made; the program then starts.
    if (path.isEmpty()) return true;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    heldFd = fd;
    heldPath = path;
    return true;
}

void Release_Instance_Lock()
{
    if (heldFd >= 0) ::close(heldFd);
    heldFd = -1;
    heldPath.clear();
}

} // namespace tessaly::core
