#include "replace_file.h"

#include <algorithm>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "paths.h"

// As many links as the kernel follows in one path.
static const int MAX_LINKS = 40;

static std::string directory_of(const char *path) {
    const char *slash = strrchr(path, '/');
    if (!slash)
        return ".";
    return slash == path ? "/" : std::string(path, size_t(slash - path));
}

// Anyone may plant a link in a sticky world-writable directory, so only one of the caller's
// or of the directory's owner is followed there, as the kernel follows them.
static bool may_follow(const char *link, const struct stat &st) {
    struct stat dir;
    if (stat(directory_of(link).c_str(), &dir) != 0)
        return false;
    const bool shared = (dir.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || st.st_uid == geteuid() || st.st_uid == dir.st_uid;
}

// Follows the chain of symlinks from path to the name it ends at; found tells whether
// anything is there, st what. False for a loop, a link that cannot be read or may not be
// followed, anything that cannot be looked at, or a name that does not fit PATH_SIZE: a path
// cut short could name another file.
static bool resolve_links(const char *path, char *target, struct stat *st, bool *found) {
    if (strlen(path) >= size_t(PATH_SIZE))
        return false;
    strcpy(target, path);
    for (int links = 0;; links++) {
        if (lstat(target, st) != 0) {
            *found = false;
            return errno == ENOENT;
        }
        *found = true;
        if (!S_ISLNK(st->st_mode))
            return true;
        if (links == MAX_LINKS || !may_follow(target, *st))
            return false;
        char link[PATH_SIZE];
        const ssize_t n = readlink(target, link, sizeof link);
        if (n < 0 || n >= PATH_SIZE) // filling the buffer may mean it was cut short
            return false;
        link[n] = '\0';
        // A relative link starts from the directory that holds the link.
        const char *slash = strrchr(target, '/');
        const size_t dir = link[0] == '/' || !slash ? 0 : size_t(slash - target + 1);
        if (dir + size_t(n) >= size_t(PATH_SIZE))
            return false;
        strcpy(target + dir, link);
    }
}

// For reading and writing: a file that the caller may not write stays as the user made it,
// and one it may not read could not be put back after a failed write in place.
// Non-blocking, so that a pipe swapped in meanwhile cannot hang the game.
static int open_existing(const char *path, struct stat *st) {
    const int fd = open(path, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

// How many of the size bytes went to the file's start: fewer where the system stopped.
static size_t write_at(int fd, const char *data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd, data + done, size - done, off_t(done));
        if (n > 0)
            done += size_t(n);
        else if (!(n < 0 && errno == EINTR))
            break;
    }
    return done;
}

// A file system that cannot sync has not failed to write.
static bool synced(int fd) {
    return fsync(fd) == 0 || (errno != EIO && errno != ENOSPC && errno != EDQUOT);
}

// The extended permissions (entries for further users and groups, and their mask); a file
// system without them has none to copy.
static const char *const ACCESS_ACL = "system.posix_acl_access";

static bool no_acl(int error) {
    return error == ENODATA || error == ENOTSUP;
}

static bool copy_acl(int fd, int model) {
    ssize_t size = fgetxattr(model, ACCESS_ACL, NULL, 0);
    if (size < 0) {
        if (!no_acl(errno))
            return false;
        // Nor may the new file keep one that it took from its directory's default.
        return fremovexattr(fd, ACCESS_ACL) == 0 || no_acl(errno);
    }
    std::vector<char> acl(static_cast<size_t>(size));
    size = fgetxattr(model, ACCESS_ACL, acl.data(), acl.size());
    return size >= 0 && fsetxattr(fd, ACCESS_ACL, acl.data(), size_t(size), 0) == 0;
}

// One left by a save that was cut short is removed first; anything else of that name is
// not ours and stays (a symlink there is never written through). Private until it has the
// old file's permissions, where there is one.
static int create_side_file(const char *side, bool private_mode) {
    struct stat st;
    if (lstat(side, &st) == 0 && S_ISREG(st.st_mode) && unlink(side) != 0)
        return -1;
    return open(side, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                private_mode ? 0600 : 0666);
}

// Text written aside, synced and moved over the old file (old_file, -1 where there is none).
// 0 when done; otherwise the side file is gone again and the result says why: the errno of
// the step that failed before anything was written, or -1 after a failed write.
static int replace_by_side_file(const char *target, int old_file, const struct stat &old,
                                const char *text, int size) {
    const std::string side = std::string(target) + ".new";
    const int fd = create_side_file(side.c_str(), old_file >= 0);
    if (fd < 0)
        return errno;
    int result = 0;
    // The owner first, whose change clears the set-id bits; then the mode and the ACL, which
    // sets the permission bits from its entries (its mask as the group's), as in the old file.
    if (old_file >= 0 && fchown(fd, old.st_uid, old.st_gid) != 0)
        result = errno;
    else if (old_file >= 0 && (fchmod(fd, old.st_mode & 07777) != 0 || !copy_acl(fd, old_file)))
        result = -1;
    else if (write_at(fd, text, size_t(size)) != size_t(size) || !synced(fd))
        result = -1;
    if (close(fd) != 0 && result == 0)
        result = -1;
    if (result == 0 && rename(side.c_str(), target) != 0)
        result = errno;
    if (result != 0)
        unlink(side.c_str());
    return result;
}

// No side file can stand in for the old one, while the old one itself may still be written:
// no new file in the directory (no permission, an immutable directory, a read-only mount, a
// name too long), a stranger's left-over side file in a sticky directory that the caller
// may not remove, a side file that may not be given to the old one's owner, or a rename
// refused (a mount on the file itself, a file of another user's in a sticky directory).
// A full disk or a failed write is none of these: in place would fare no better.
static bool side_file_refused(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == ENAMETOOLONG ||
           error == EBUSY || error == EXDEV;
}

// The text over the old file's start, the rest cut off only once the text is on the disk;
// after a failed write the bytes that it covered go back and what it added is cut off.
static bool rewrite_in_place(int fd, const struct stat &old, const char *text, int size) {
    // Only what the text covers is needed to put the old back, so a large file costs nothing
    // more; a file that cannot be read is not written.
    const size_t covered = size_t(std::min<off_t>(old.st_size, size));
    std::vector<char> kept(covered);
    if (pread(fd, kept.data(), covered, 0) != ssize_t(covered))
        return false;
    const size_t written = write_at(fd, text, size_t(size));
    if (written == size_t(size) && synced(fd)) {
        if (old.st_size > size && ftruncate(fd, size) != 0) {
            // The new text is whole; the reader of the settings ignores the old tail after it.
        }
        return true;
    }
    write_at(fd, kept.data(), std::min(written, covered));
    if (off_t(written) > old.st_size && ftruncate(fd, old.st_size) != 0) {
        // Nothing more to try; the old text is back at its start.
    }
    synced(fd);
    return false;
}

// The rename on the disk too, so that a power cut cannot bring the old file back.
static bool sync_directory(const char *target) {
    const int fd = open(directory_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool done = synced(fd);
    close(fd);
    return done;
}

bool replace_file(const char *path, const char *text, int size) {
    char target[PATH_SIZE];
    struct stat st;
    bool found;
    if (!resolve_links(path, target, &st, &found))
        return false;
    int old_file = -1;
    if (found && (old_file = open_existing(target, &st)) < 0)
        return false;

    // A rename would leave the file's other names with the old text.
    bool in_place = old_file >= 0 && st.st_nlink > 1;
    bool saved = false;
    if (!in_place) {
        const int result = replace_by_side_file(target, old_file, st, text, size);
        saved = result == 0 && sync_directory(target);
        in_place = result != 0 && old_file >= 0 && side_file_refused(result);
    }
    if (in_place)
        saved = rewrite_in_place(old_file, st, text, size);
    if (old_file >= 0)
        close(old_file);
    return saved;
}
