#include "export/WorkFolders.h"

#include "platform/FileMoves.h"
#include "platform/Folders.h"
#include "platform/PartFiles.h"
#include "platform/PrivateFolder.h"
#include "platform/WholeFiles.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char kWorkFolderName[] = "tempjj32125";
const char kModuleTempPrefix[] = "tabrix-temp-";

QByteArray NativePath(const QString& path)
{
    return QFile::encodeName(path);
}

// Opens a folder for reading without following a link in its last component.
int OpenFolderNoFollow(int parentFd, const char* name)
{
    return ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Removes everything inside the open folder `fd` (which this takes over), relative to that folder,
// so a folder swapped for a link during the walk cannot redirect the deletion.
void EmptyFolder(int fd)
{
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    const int dirFd = ::dirfd(dir);
    for (const std::string& name : names) {
        const int sub = OpenFolderNoFollow(dirFd, name.c_str());
        if (sub >= 0) {
            EmptyFolder(sub);
            ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(dirFd, name.c_str(), 0); // files, links, FIFOs, sockets
        }
    }
    ::closedir(dir);
}

// Creates `path` as a private folder, or accepts it when it already is one.
bool MakePrivateFolder(const QString& path)
{
    QByteArray native = NativePath(path);
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    return ::MakePrivateFolder(native);
}

QMutex g_fallbackMutex;
QString g_fallbackFolder; // the private folder used when the usual name is taken

} // namespace

bool CreateFolderPath(const QString& path)
{
    if (!path.contains(QLatin1Char('/')))
        return false;
    // Usually the folder is there already: one look instead of a creation per level.
    struct stat st {};
    if (::stat(NativePath(path).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    for (qsizetype i = path.indexOf(QLatin1Char('/')); i >= 0; i = path.indexOf(QLatin1Char('/'), i + 1)) {
        const QString part = path.left(i);
        if (!part.isEmpty())
            ::mkdir(NativePath(part).constData(), 0777);
    }
    ::mkdir(NativePath(path).constData(), 0777);
    return true;
}

int DeleteFolderTree(const QString& folder)
{
    if (folder.isEmpty())
        return 0;
    QByteArray native = NativePath(folder);
    // A trailing separator would make the kernel follow a link in the last component.
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    const int fd = OpenFolderNoFollow(AT_FDCWD, native.constData());
    if (fd < 0)
        return 0;
    EmptyFolder(fd);
    return ::rmdir(native.constData()) == 0 ? 1 : 0;
}

bool EmptyFolderTree(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    QByteArray native = NativePath(folder);
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    const int fd = OpenFolderNoFollow(AT_FDCWD, native.constData());
    if (fd < 0)
        return false;
    EmptyFolder(fd);
    return true;
}

bool CreatePrivateFolder(const QString& path)
{
    return MakePrivateFolder(path);
}

QString GetWorkFolder(const QString& configuredFolder)
{
    if (!configuredFolder.isEmpty()) {
        CreateFolderPath(configuredFolder);
        return configuredFolder;
    }
    const QString temp = GetTempFolder();
    const QString folder = temp + QLatin1String(kWorkFolderName) + QLatin1Char('/');
    CreateFolderPath(temp);
    if (MakePrivateFolder(folder))
        return folder;

    // The usual name belongs to someone or something else: never write into it.
    QMutexLocker lock(&g_fallbackMutex);
    if (!g_fallbackFolder.isEmpty() && g_fallbackFolder.startsWith(temp)
        && IsPrivateFolder(NativePath(g_fallbackFolder.chopped(1))))
        return g_fallbackFolder;
    QByteArray pattern = NativePath(temp + QLatin1String(kWorkFolderName) + QLatin1String("-XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        return QString();
    g_fallbackFolder = QFile::decodeName(pattern) + QLatin1Char('/');
    return g_fallbackFolder;
}

QString GetModuleTempFolder()
{
    // Not beside the program, whose folder is read-only once installed, and never shared between users.
    const QString temp = GetTempFolder();
    const QString folder = temp + QLatin1String(kModuleTempPrefix) + QString::number(::geteuid()) + QLatin1Char('/');
    CreateFolderPath(temp);
    return MakePrivateFolder(folder) ? folder : QString();
}

QString GetEngineTempFolder(const QString& engineTitle, bool create)
{
    if (engineTitle.isEmpty() || engineTitle.contains(QLatin1Char('/')) || engineTitle == QLatin1String(".")
        || engineTitle == QLatin1String("..") || QFile::encodeName(engineTitle).size() > 200)
        return QString();
    const QString base = GetModuleTempFolder();
    if (base.isEmpty())
        return QString();
    const QString folder = base + engineTitle + QLatin1Char('/');
    return !create || MakePrivateFolder(folder) ? folder : QString();
}

bool CopyFileWhole(const QString& source, const QString& target, QString* failure, CopyTarget mode)
{
    const auto fail = [failure](const QString& why) {
        if (failure)
            *failure = why;
        return false;
    };
    if (mode == CopyTarget::New && (QFileInfo(target).exists() || QFileInfo(target).isSymLink()))
        return fail(FileWriteFailure(target, EEXIST));
    struct stat st {};
    if (::stat(NativePath(source).constData(), &st) != 0)
        return fail(FileReadFailure(source, errno));
    // Written beside the target under a part-file's name, and given the target's name once whole.
    CPartFile part; // locked until the file has its name, or is gone
    CFileWriter out;
    if (!part.Open(target, out))
        return fail(FileWriteFailure(target, part.Error()));
    const QString passing = part.Path();
    // Its failures are told by the target's name: the passing one is never seen.
    const auto why = [&] { return out.FailedReading() ? out.Failure() : FileWriteFailure(target, out.Error()); };
    if (!out.CopyFrom(source) || !out.Close())
        return fail(why());
    if (!part.SetPermissions(int(st.st_mode & 07777))) {
        const int error = errno;
        ::unlink(NativePath(passing).constData());
        return fail(FileWriteFailure(target, error));
    }
    const bool moved = mode == CopyTarget::Replace
                           ? ::rename(NativePath(passing).constData(), NativePath(target).constData()) == 0
                           : MoveWithoutReplacing(NativePath(passing), NativePath(target));
    if (!moved) {
        const int error = errno;
        ::unlink(NativePath(passing).constData());
        return fail(FileWriteFailure(target, error));
    }
    return true;
}
