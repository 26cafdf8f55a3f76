// Replacing a file where the file system stands in the way: symlinks, permissions and
// owners, directories that take no new file, things planted at the side file's name, link
// loops, overlong paths, other users, hard links, and writes that fail or are killed.
#include <gtest/gtest.h>

#include <algorithm>
#include <errno.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iostream>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <map>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sstream>
#include <string.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "game/config.h"
#include "game/paths.h"
#include "game/replace_file.h"
#include "support/support.h"

namespace fs = std::filesystem;

namespace {

const uid_t NOBODY = 65534;
const int UNAVAILABLE = 77; // a child's exit code: this machine offers no such way

// A valid file whose values are in range (so loading repairs none) and differ on every
// line between the two variants.
std::string config_text(int variant, const char *end) {
    std::string text = std::string(CONFIG_VERSION) + end;
    for (int line = 2; line <= CONFIG_LINES; line++) {
        const bool flag = line == 8 || line == 9 || (line >= 20 && (line - 20) % 8 == 0);
        const int value = flag ? (line + variant) % 2 : 1 + (line + variant) % 4;
        text += std::to_string(value) + end;
    }
    return text;
}

// Line ends that a rewrite would not keep, so any rewrite shows.
const std::string OLD = config_text(0, "\r\n");
const std::string NEW = config_text(1, "\n");

// Replaces the file with NEW, as the game saves its settings.
bool save(const std::string &path) {
    return replace_file(path.c_str(), NEW.data(), int(NEW.size()));
}

void write_file(const std::string &path, const std::string &text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct stat lstat_of(const std::string &path) {
    struct stat st = {};
    lstat(path.c_str(), &st);
    return st;
}

std::string link_text(const std::string &path) {
    char buf[4096];
    ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    return n < 0 ? std::string() : std::string(buf, size_t(n));
}

// Every entry below dir: its kind, permissions and bytes or link text.
std::map<std::string, std::string> tree(const std::string &dir) {
    std::map<std::string, std::string> found;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(dir)) {
        const std::string p = e.path().string();
        const struct stat st = lstat_of(p);
        std::string what = std::to_string(st.st_mode);
        if (S_ISLNK(st.st_mode))
            what += " -> " + link_text(p);
        else if (S_ISREG(st.st_mode))
            what += " " + read_file(p);
        found[p] = what;
    }
    return found;
}

bool any_side_file(const std::string &dir) {
    for (const auto &entry : tree(dir)) {
        const std::string &p = entry.first;
        if (p.size() > 4 && p.compare(p.size() - 4, 4, ".new") == 0)
            return true;
    }
    return false;
}

// Runs fn in a child process; its result becomes the exit code, -1 when the child died.
int in_child(const std::function<int()> &fn) {
    fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0)
        _exit(fn());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Root may write anywhere, so as root the player is the user nobody.
bool root() {
    return geteuid() == 0;
}
uid_t player() {
    return root() ? NOBODY : geteuid();
}
gid_t player_group() {
    return root() ? NOBODY : getegid();
}
bool become_player() {
    return !root() || (setgroups(0, nullptr) == 0 && setresgid(NOBODY, NOBODY, NOBODY) == 0 &&
                       setresuid(NOBODY, NOBODY, NOBODY) == 0);
}
void give_to_player(const std::string &path) {
    if (root())
        lchown(path.c_str(), player(), player_group());
}

// True when a new file cannot be made in dir (checked by whoever will save there).
bool takes_no_new_file(const std::string &dir) {
    const std::string probe = dir + "/probe";
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return true;
    close(fd);
    unlink(probe.c_str());
    return false;
}

bool set_immutable(const std::string &path, bool on) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return done;
}

class ReplaceFile : public ::testing::Test {
  protected:
    ScratchDir scratch;
    std::string dir = scratch.path();
    std::string path = dir + "/Config.cfg";
    std::vector<std::string> immutable; // cleared again before the scratch is removed
    mode_t old_umask = umask(022);

    void SetUp() override {
        ASSERT_FALSE(dir.empty());
        chmod(dir.c_str(), 0755); // the player must reach in
    }
    void TearDown() override {
        for (const std::string &p : immutable)
            set_immutable(p, false);
        for (const fs::directory_entry &e : fs::recursive_directory_iterator(dir)) {
            if (e.is_directory() && !e.is_symlink())
                chmod(e.path().c_str(), 0755);
        }
        fs::remove_all(dir);
        umask(old_umask);
    }
    std::string make_dir(const std::string &name) {
        const std::string p = dir + "/" + name;
        fs::create_directories(p);
        return p;
    }
};

TEST_F(ReplaceFile, LinksStayLinksAndTheirTargetTakesTheSettings) {
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, std::string>> links; // "@" stands for the case's dir
    };
    const Case cases[] = {
        {"absolute", {{"Config.cfg", "@/real/settings.cfg"}}},
        {"relative", {{"Config.cfg", "real/settings.cfg"}}},
        {"two, relative then absolute", {{"Config.cfg", "hop"}, {"hop", "@/real/settings.cfg"}}},
        {"two, the second relative to its own directory",
         {{"Config.cfg", "sub/hop"}, {"sub/hop", "../real/settings.cfg"}}},
    };
    int n = 0;
    for (const Case &c : cases) {
        for (bool target_exists : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << c.what << (target_exists ? "" : ", the target missing"));
            const std::string at = make_dir("case" + std::to_string(n++));
            fs::create_directories(at + "/real");
            fs::create_directories(at + "/sub");
            std::vector<std::pair<std::string, std::string>> links;
            for (const auto &l : c.links) {
                std::string text = l.second[0] == '@' ? at + l.second.substr(1) : l.second;
                links.push_back({at + "/" + l.first, text});
                ASSERT_EQ(symlink(text.c_str(), links.back().first.c_str()), 0);
            }
            const std::string target = at + "/real/settings.cfg";
            if (target_exists)
                write_file(target, OLD, 0640);
            const ino_t inode = lstat_of(target).st_ino;

            save(at + "/Config.cfg");
            for (const auto &l : links) {
                EXPECT_TRUE(S_ISLNK(lstat_of(l.first).st_mode)) << l.first;
                EXPECT_EQ(link_text(l.first), l.second);
            }
            EXPECT_EQ(read_file(target), NEW);
            const struct stat st = lstat_of(target);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            // An existing target keeps its permissions; a new one takes the umask's.
            EXPECT_EQ(st.st_mode & 07777, target_exists ? 0640u : 0644u);
            // Replaced, not rewritten in place: the old one stood until the new was whole.
            if (target_exists) {
                EXPECT_NE(st.st_ino, inode);
            }
            EXPECT_FALSE(any_side_file(at));
        }
    }
}

TEST_F(ReplaceFile, PermissionsOwnerAndGroupAreKept) {
    struct Case {
        int mode; // of the file saved over; -1: there is none
        mode_t umask;
        unsigned expected;
    };
    const Case cases[] = {
        {0600, 022, 0600}, {0640, 022, 0640}, {0604, 077, 0604},
        {0666, 077, 0666}, {-1, 022, 0644},   {-1, 027, 0640},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << "mode " << c.mode << ", umask " << c.umask);
        unlink(path.c_str());
        uid_t owner = geteuid();
        gid_t group = getegid();
        if (c.mode >= 0) {
            write_file(path, OLD, mode_t(c.mode));
            // Root saving a user's file must leave it theirs.
            give_to_player(path);
            owner = player();
            group = player_group();
        }
        const ino_t inode = lstat_of(path).st_ino;
        umask(c.umask);
        save(path);
        umask(022);
        const struct stat st = lstat_of(path);
        EXPECT_EQ(read_file(path), NEW);
        EXPECT_EQ(st.st_mode & 07777, c.expected);
        EXPECT_EQ(st.st_uid, owner);
        EXPECT_EQ(st.st_gid, group);
        if (c.mode >= 0) {
            EXPECT_NE(st.st_ino, inode);
        }
    }
}

// An ACL as the kernel keeps it in its extended attribute: a version, then each entry's
// tag, permissions and user or group, in the order of their tags.
struct AclEntry {
    uint16_t tag;
    uint16_t perm;
    uint32_t id;
};
std::string acl_value(const std::vector<AclEntry> &entries) {
    std::string value;
    const auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; i++)
            value += char((v >> (8 * i)) & 0xff);
    };
    put(POSIX_ACL_XATTR_VERSION, 4);
    for (const AclEntry &e : entries) {
        put(e.tag, 2);
        put(e.perm, 2);
        put(e.id, 4);
    }
    return value;
}
const char *const ACCESS_ACL = "system.posix_acl_access";
const char *const DEFAULT_ACL = "system.posix_acl_default";
const uint32_t NO_ID = uint32_t(ACL_UNDEFINED_ID);
const uint16_t R = ACL_READ, RW = ACL_READ | ACL_WRITE, RWX = RW | ACL_EXECUTE;

// The attribute's value; empty when there is none.
std::string xattr_of(const std::string &path, const char *name) {
    char value[1024];
    const ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::string() : std::string(value, size_t(n));
}

// The ACL goes with the file, the mask and the mode's group bits being the same bits:
// entries for another user and group, a mask narrower than an entry, and no ACL where
// the directory's default would have given a new file one.
TEST_F(ReplaceFile, AccessControlListsAreKept) {
    const std::string for_player = acl_value({{ACL_USER_OBJ, RW, NO_ID},
                                              {ACL_USER, RW, NOBODY},
                                              {ACL_GROUP_OBJ, R, NO_ID},
                                              {ACL_MASK, RW, NO_ID},
                                              {ACL_OTHER, R, NO_ID}});
    struct Case {
        const char *what;
        std::string acl;         // of the file saved over; empty: none
        std::string default_acl; // of its directory
    };
    const Case cases[] = {
        {"a user who may write it", for_player, ""},
        {"a group entry that the mask narrows",
         acl_value({{ACL_USER_OBJ, RW, NO_ID},
                    {ACL_GROUP_OBJ, R, NO_ID},
                    {ACL_GROUP, RW, NOBODY},
                    {ACL_MASK, R, NO_ID},
                    {ACL_OTHER, 0, NO_ID}}),
         ""},
        {"none, in a directory whose default would give a new file one", "",
         acl_value({{ACL_USER_OBJ, RWX, NO_ID},
                    {ACL_USER, RWX, NOBODY},
                    {ACL_GROUP_OBJ, RWX, NO_ID},
                    {ACL_MASK, RWX, NO_ID},
                    {ACL_OTHER, RWX, NO_ID}})},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string at = make_dir("case" + std::to_string(n++));
        const std::string config = at + "/Config.cfg";
        write_file(config, OLD, 0644);
        const auto set = [](const std::string &p, const char *name, const std::string &v) {
            return v.empty() || setxattr(p.c_str(), name, v.data(), v.size(), 0) == 0;
        };
        if (!set(config, ACCESS_ACL, c.acl) || !set(at, DEFAULT_ACL, c.default_acl)) {
            if (errno == ENOTSUP)
                GTEST_SKIP() << "the scratch directory's file system has no ACLs";
            FAIL() << "cannot set an ACL: " << strerror(errno);
        }
        const struct stat before = lstat_of(config);
        save(config);
        const struct stat after = lstat_of(config);
        EXPECT_EQ(read_file(config), NEW);
        EXPECT_NE(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(xattr_of(config, ACCESS_ACL), c.acl);
        EXPECT_FALSE(any_side_file(at));
    }
    // The user of the first ACL still saves after it went with the file.
    if (!root())
        return;
    const std::string config = dir + "/case0/Config.cfg";
    write_file(config, OLD, 0664); // the mask stays rw-
    const int result = in_child([&] {
        if (!become_player())
            return UNAVAILABLE;
        save(config);
        return 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(read_file(config), NEW);
    EXPECT_EQ(xattr_of(config, ACCESS_ACL), for_player);
}

// Where no new file may take Config.cfg's place (the directory takes no new file, or
// refuses the rename) but the file itself may be written, it is rewritten in place. Each
// way is tried where the machine offers it.
TEST_F(ReplaceFile, RewrittenInPlaceWhereNoNewFileMayTakeItsPlace) {
    enum Way { PLAYER, IMMUTABLE, READ_ONLY_MOUNT, MOUNTED_FILE, STICKY };
    struct Case {
        Way way;
        const char *what;
        mode_t mode;
    };
    const Case cases[] = {
        {PLAYER, "a user who may write the file but not the directory", 0640},
        {IMMUTABLE, "root in an immutable directory", 0640},
        {READ_ONLY_MOUNT, "root in a read-only mount, the file mounted writable over it", 0640},
        {MOUNTED_FILE, "root, a file mounted over Config.cfg in a writable directory", 0640},
        {STICKY, "a user who may write root's file in a sticky world-writable directory", 0666},
    };
    std::vector<std::string> skipped;
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string at = make_dir("way" + std::to_string(n++));
        const std::string config = at + "/Config.cfg";
        // The file that the game sees as Config.cfg.
        const bool mounted = c.way == READ_ONLY_MOUNT || c.way == MOUNTED_FILE;
        const std::string seen = mounted ? at + ".mounted" : config;
        write_file(config, OLD, c.mode);
        write_file(seen, OLD, c.mode);
        const ino_t inode = lstat_of(seen).st_ino;
        // A private mount namespace in a child: its mounts go when it ends.
        const auto mount_file = [&] {
            return unshare(CLONE_NEWNS) == 0 &&
                   mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   (c.way != READ_ONLY_MOUNT ||
                    (mount(at.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                     mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                           nullptr) == 0)) &&
                   mount(seen.c_str(), config.c_str(), nullptr, MS_BIND, nullptr) == 0;
        };
        int result = UNAVAILABLE;
        if (c.way == PLAYER) {
            give_to_player(config);
            chmod(at.c_str(), 0555);
            result = in_child([&] {
                if (!become_player() || !takes_no_new_file(at))
                    return UNAVAILABLE;
                save(config);
                return 0;
            });
        } else if (c.way == IMMUTABLE && root() && set_immutable(at, true)) {
            immutable.push_back(at);
            if (takes_no_new_file(at)) {
                save(config);
                result = 0;
            }
            set_immutable(at, false);
        } else if (c.way == READ_ONLY_MOUNT && root()) {
            result = in_child([&] {
                if (!mount_file() || !takes_no_new_file(at))
                    return UNAVAILABLE;
                save(config);
                return 0;
            });
        } else if (c.way == MOUNTED_FILE && root()) {
            // The side file is made, but a mount point cannot be renamed over.
            result = in_child([&] {
                if (!mount_file() || takes_no_new_file(at))
                    return UNAVAILABLE;
                save(config);
                return 0;
            });
        } else if (c.way == STICKY && root()) {
            // Root is not held by the sticky bit, the player is: the side file is theirs,
            // but it may not replace a file of root's.
            chmod(at.c_str(), 01777);
            result = in_child([&] {
                if (!become_player() || takes_no_new_file(at))
                    return UNAVAILABLE;
                save(config);
                return 0;
            });
        }
        if (result == UNAVAILABLE) {
            skipped.push_back(c.what);
            continue;
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(read_file(seen), NEW);
        EXPECT_EQ(lstat_of(seen).st_ino, inode);
        EXPECT_EQ(lstat_of(seen).st_mode & 07777, c.mode);
        if (mounted) {
            EXPECT_EQ(read_file(config), OLD); // what lay under the mount
        }
        EXPECT_FALSE(any_side_file(dir));
    }
    for (const std::string &s : skipped)
        std::cout << "[ SKIPPED  ] not offered here: " << s << "\n";
    if (skipped.size() == std::size(cases))
        GTEST_SKIP() << "no way to keep a new file from Config.cfg's place here";
}

// In a directory that the player cannot write: what cannot be written stays as it was,
// and a link out of it still leads to a file that is replaced where it lies.
TEST_F(ReplaceFile, UnwritableDirectoryKeepsWhatCannotBeWritten) {
    struct Case {
        const char *what;
        std::function<void(const std::string &at)> set_up;
        bool replaced; // the settings reach at/open/settings.cfg by a new file
    };
    const auto link_out = [](const std::string &at, mode_t mode) {
        fs::create_directories(at + "/open");
        give_to_player(at + "/open");
        write_file(at + "/open/settings.cfg", OLD, mode);
        give_to_player(at + "/open/settings.cfg");
        symlink("open/settings.cfg", (at + "/Config.cfg").c_str());
    };
    const Case cases[] = {
        {"no file", [](const std::string &) {}, false},
        {"a read-only file",
         [](const std::string &at) {
             write_file(at + "/Config.cfg", OLD, 0444);
             give_to_player(at + "/Config.cfg");
         },
         false},
        {"a link to a writable file in a writable directory",
         [&](const std::string &at) { link_out(at, 0600); }, true},
        {"a link to a read-only file in a writable directory",
         [&](const std::string &at) { link_out(at, 0444); }, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string at = make_dir("case" + std::to_string(n++));
        c.set_up(at);
        chmod(at.c_str(), 0555);
        const auto before = tree(at);
        const ino_t inode = lstat_of(at + "/open/settings.cfg").st_ino;
        const int result = in_child([&] {
            if (!become_player() || !takes_no_new_file(at))
                return UNAVAILABLE;
            save(at + "/Config.cfg");
            return 0;
        });
        ASSERT_EQ(result, 0) << "could not run the save as a user who cannot write there";
        if (!c.replaced) {
            EXPECT_EQ(tree(at), before);
            continue;
        }
        const std::string target = at + "/open/settings.cfg";
        EXPECT_EQ(read_file(target), NEW);
        EXPECT_NE(lstat_of(target).st_ino, inode);
        EXPECT_EQ(lstat_of(target).st_mode & 07777, 0600u);
        EXPECT_EQ(link_text(at + "/Config.cfg"), "open/settings.cfg");
        EXPECT_FALSE(any_side_file(at));
    }
}

// The side file's name may hold what a crash left, or what someone planted there.
TEST_F(ReplaceFile, WhatLiesAtTheSideFilesNameIsNeverWrittenThrough) {
    const std::string side = path + ".new";
    const std::string victim = dir + "/victim";
    struct Case {
        const char *what;
        std::function<void()> plant;
        bool saved; // else nothing changes
    };
    const Case cases[] = {
        {"a file left by a crash", [&] { write_file(side, "0030\n1\n", 0666); }, true},
        {"a hard link to another file", [&] { link(victim.c_str(), side.c_str()); }, true},
        {"a symlink to another file", [&] { symlink(victim.c_str(), side.c_str()); }, false},
        {"a symlink to nothing yet", [&] { symlink((dir + "/planted").c_str(), side.c_str()); },
         false},
        {"a directory", [&] { mkdir(side.c_str(), 0755); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_file(victim, "not the settings\n");
        write_file(path, OLD, 0600);
        c.plant();
        const auto before = tree(dir);
        save(path);
        EXPECT_EQ(read_file(victim), "not the settings\n");
        if (c.saved) {
            EXPECT_EQ(read_file(path), NEW);
            EXPECT_EQ(lstat_of(path).st_mode & 07777, 0600u);
            EXPECT_FALSE(any_side_file(dir));
        } else {
            EXPECT_EQ(tree(dir), before);
        }
        fs::remove_all(side);
        unlink((dir + "/planted").c_str());
    }
}

// Nothing is written, and nothing hangs, when the links never end or lead to a name longer
// than the game's paths hold: a name cut short could be another file.
TEST_F(ReplaceFile, LinkLoopsAndOverlongTargetsWriteNothing) {
    // A directory in which "Config.cfg" makes a path one byte longer than the game's paths
    // hold, in components that each fit a file name; a link "L" in it still fits.
    const size_t length = PATH_SIZE - strlen("/Config.cfg");
    std::string name;
    for (size_t rest = length - dir.size(); rest > 0;) {
        size_t n = std::min<size_t>(rest - 1, 200);
        if (rest - 1 - n == 1)
            n--; // the next one would be a bare "/"
        name += (name.empty() ? "" : "/") + std::string(n, 'd');
        rest -= n + 1;
    }
    const std::string deep = make_dir(name);
    ASSERT_EQ(deep.size(), length);
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, std::string>> links;
        std::string saved;
    };
    // (An absolute target is never longer: the system keeps none that long.)
    const Case cases[] = {
        {"a link to itself", {{path, "Config.cfg"}}, path},
        {"two links to each other", {{path, "other"}, {dir + "/other", path}}, path},
        {"a relative target too long from its link's directory",
         {{deep + "/L", "Config.cfg"}},
         deep + "/L"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto &l : c.links)
            ASSERT_EQ(symlink(l.second.c_str(), l.first.c_str()), 0);
        const auto before = tree(dir);
        save(c.saved);
        EXPECT_EQ(tree(dir), before);
        for (const auto &l : c.links)
            unlink(l.first.c_str());
    }
    // A target that leaves room for the side file's ".new" still takes the settings.
    const std::string longest = deep + "/C.cfg";
    ASSERT_EQ(longest.size() + strlen(".new"), size_t(PATH_SIZE - 1));
    ASSERT_EQ(symlink(longest.c_str(), path.c_str()), 0);
    save(path);
    EXPECT_EQ(read_file(longest), NEW);
    EXPECT_EQ(link_text(path), longest);
}

// The extents of a file's data: each one's flags, or nothing when the file system does not
// tell.
std::vector<uint32_t> extent_flags(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY);
    const uint32_t room = 8;
    std::vector<uint64_t> buffer((sizeof(fiemap) + room * sizeof(fiemap_extent)) / 8);
    fiemap *map = reinterpret_cast<fiemap *>(buffer.data());
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_extent_count = room;
    std::vector<uint32_t> flags;
    if (fd >= 0 && ioctl(fd, FS_IOC_FIEMAP, map) == 0) {
        for (uint32_t i = 0; i < map->fm_mapped_extents; i++)
            flags.push_back(map->fm_extents[i].fe_flags);
    }
    if (fd >= 0)
        close(fd);
    return flags;
}

bool pending(const std::vector<uint32_t> &flags) {
    for (uint32_t f : flags) {
        if (f & FIEMAP_EXTENT_DELALLOC)
            return true;
    }
    return false;
}

// The new settings are on the disk before they take the old ones' place, so a crash right
// after a save finds them whole. Seen where the file system allocates blocks only when it
// writes the data out: a file just written has its data pending, one synced has none.
TEST_F(ReplaceFile, TheSettingsAreOnTheDiskWhenTheSaveReturns) {
    const std::string unsynced = dir + "/unsynced";
    write_file(unsynced, NEW);
    if (!pending(extent_flags(unsynced)))
        GTEST_SKIP() << "the scratch directory's file system shows no data pending a write";
    save(path);
    const std::vector<uint32_t> flags = extent_flags(path);
    EXPECT_EQ(read_file(path), NEW);
    EXPECT_FALSE(flags.empty());
    EXPECT_FALSE(pending(flags));
}

// Where the side file can be made, a write that fails leaves the old settings whole; once
// the cause is gone the same save succeeds.
TEST_F(ReplaceFile, FailedWriteNeverCutsTheOldSettingsShort) {
    enum Way { FILE_SIZE_LIMIT, FULL_DISK };
    const std::pair<Way, const char *> ways[] = {
        {FILE_SIZE_LIMIT, "a file size limit below the file's size"},
        {FULL_DISK, "a full file system (root: a small tmpfs in a mount namespace)"},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.second);
        const std::string at = make_dir(way.first == FULL_DISK ? "full" : "limited");
        // Exit codes: 0 kept then saved, 1 cut short, 2 side file left, 3 not saved after.
        const int result = in_child([&] {
            const std::string config = at + "/Config.cfg";
            const std::string filler = at + "/filler";
            if (way.first == FULL_DISK) {
                if (!root() || unshare(CLONE_NEWNS) != 0 ||
                    mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                    mount("tmpfs", at.c_str(), "tmpfs", 0, "size=64k") != 0)
                    return UNAVAILABLE;
            }
            write_file(config, OLD, 0640);
            rlimit limit = {};
            getrlimit(RLIMIT_FSIZE, &limit);
            const rlim_t usual = limit.rlim_cur;
            if (way.first == FULL_DISK) {
                const std::string block(4096, 'x');
                const int fd = open(filler.c_str(), O_WRONLY | O_CREAT, 0600);
                while (write(fd, block.data(), block.size()) > 0) {
                }
                close(fd);
            } else {
                signal(SIGXFSZ, SIG_IGN);
                limit.rlim_cur = 100;
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            save(config);
            if (read_file(config) != OLD)
                return 1;
            if (access((config + ".new").c_str(), F_OK) == 0)
                return 2;
            unlink(filler.c_str());
            limit.rlim_cur = usual;
            setrlimit(RLIMIT_FSIZE, &limit);
            save(config);
            return read_file(config) == NEW ? 0 : 3;
        });
        if (result == UNAVAILABLE) {
            std::cout << "[ SKIPPED  ] not offered here: " << way.second << "\n";
            continue;
        }
        EXPECT_EQ(result, 0) << "1: cut short; 2: side file left; 3: not saved afterwards";
    }
}

// Owns what no saver may touch; no such user need exist.
const uid_t STRANGER = 4242;

// Runs the helper, which replaces path with NEW in a process of its own: as the player,
// under strace with the given options when there are any (strace itself stays root and
// starts the helper as nobody), with a file size limit when limit is not 0. The helper's
// exit status; -1 when it was killed.
int run_helper(const std::string &path, const std::vector<std::string> &strace, bool as_player,
               rlim_t limit = 0) {
    return in_child([&] {
        std::vector<std::string> args;
        if (!strace.empty()) {
            args = {"strace", "-qq"};
            if (as_player && root())
                args.insert(args.end(), {"-u", "nobody"});
            args.insert(args.end(), strace.begin(), strace.end());
            args.push_back("--");
        } else if (as_player && !become_player()) {
            return UNAVAILABLE;
        }
        args.insert(args.end(), {REPLACE_FILE_HELPER, path, NEW});
        if (limit > 0) {
            signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
            rlimit fsize = {};
            getrlimit(RLIMIT_FSIZE, &fsize);
            fsize.rlim_cur = limit;
            setrlimit(RLIMIT_FSIZE, &fsize);
        }
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        return UNAVAILABLE;
    });
}

bool strace_works() {
    return in_child([] {
               execlp("strace", "strace", "-qq", "-o", "/dev/null", "true", (char *)nullptr);
               return UNAVAILABLE;
           }) == 0;
}

// In place, the text goes over the old one, the rest is cut off only once the text is on
// the disk, and after a failed write the old bytes go back: however the save fails or ends,
// the file holds the old text or the new one (with a tail of the old after it, which the
// reader of the settings ignores). On both ways a user's save goes in place: a directory
// that takes no new file, and a stranger's side file in a sticky directory.
TEST_F(ReplaceFile, RewriteInPlaceNeverLosesTheOldText) {
    if (!strace_works())
        GTEST_SKIP() << "strace cannot trace a process here";
    const std::string SHORT = std::string(CONFIG_VERSION) + "\r\n1\r\n";
    struct Failure {
        const char *what;
        const char *inject; // strace's fault on the helper's calls (write or pwrite, whichever
                            // writes the file); null: none
        rlim_t size_limit;  // 0: none
        std::string old, expected;
        int status; // the helper's; -1: killed
    };
    const Failure failures[] = {
        {"none", nullptr, 0, OLD, NEW, 0},
        {"EIO at the write", "write,pwrite64:error=EIO:when=1", 0, OLD, OLD, 1},
        {"ENOSPC at the write", "write,pwrite64:error=ENOSPC:when=1", 0, OLD, OLD, 1},
        {"killed at the write", "write,pwrite64:signal=KILL:when=1", 0, OLD, OLD, -1},
        {"EIO at the sync", "fsync:error=EIO:when=1", 0, OLD, OLD, 1},
        {"cut at 100 bytes by a file size limit", nullptr, 100, OLD, OLD, 1},
        {"a short file, the write cut past its end by a file size limit", nullptr, 100, SHORT,
         SHORT, 1},
        {"killed between the write and the cut", "ftruncate:signal=KILL:when=1", 0, OLD,
         NEW + OLD.substr(NEW.size()), -1},
    };
    enum Route { NO_NEW_FILE, STRANGERS_SIDE_FILE };
    const char *const stranger = "a stranger's\n";
    int n = 0;
    for (Route route : {NO_NEW_FILE, STRANGERS_SIDE_FILE}) {
        if (route == STRANGERS_SIDE_FILE && !root()) {
            std::cout << "[ SKIPPED  ] needs root: a stranger's side file in a sticky directory\n";
            continue;
        }
        for (const Failure &f : failures) {
            SCOPED_TRACE(testing::Message()
                         << (route == NO_NEW_FILE ? "a directory that takes no new file"
                                                  : "a stranger's side file in a sticky directory")
                         << ", failure: " << f.what);
            const std::string at = make_dir("case" + std::to_string(n++));
            const std::string config = at + "/Config.cfg";
            write_file(config, f.old, 0644);
            give_to_player(config);
            if (route == NO_NEW_FILE) {
                chmod(at.c_str(), 0555);
            } else {
                chmod(at.c_str(), 01777);
                write_file(config + ".new", stranger, 0644);
                ASSERT_EQ(lchown((config + ".new").c_str(), STRANGER, STRANGER), 0);
            }
            const struct stat before = lstat_of(config);
            std::vector<std::string> strace;
            if (f.inject)
                strace = {"-o", "/dev/null", "-e", std::string("inject=") + f.inject};
            EXPECT_EQ(run_helper(config, strace, true, f.size_limit), f.status);
            const struct stat after = lstat_of(config);
            EXPECT_EQ(read_file(config), f.expected);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
            if (route == NO_NEW_FILE) {
                EXPECT_FALSE(any_side_file(at));
            } else {
                EXPECT_EQ(read_file(config + ".new"), stranger);
            }
        }
    }
}

// A rename would give another user's file to the saver (who may not give the side file
// away) or part a file from its other names: such a file is rewritten in place and keeps its
// owner, group, mode, ACL and links. Saved in a directory where the saver may make files.
TEST_F(ReplaceFile, OthersFilesAndLinkedFilesAreRewrittenInPlace) {
    struct Case {
        const char *what;
        bool by_player; // else saved by the test's own user
        uid_t owner;
        gid_t group;
        mode_t mode;
        std::string acl; // empty: none
        bool second_link;
    };
    const std::string for_player = acl_value({{ACL_USER_OBJ, RW, NO_ID},
                                              {ACL_USER, RW, NOBODY},
                                              {ACL_GROUP_OBJ, 0, NO_ID},
                                              {ACL_MASK, RW, NO_ID},
                                              {ACL_OTHER, 0, NO_ID}});
    const Case cases[] = {
        {"another user's file that the saver may write", true, 0, 0, 0666, "", false},
        {"another user's private file whose ACL lets the saver write", true, 0, 0, 0600, for_player,
         false},
        {"the saver's own file, of a group the saver is not in", true, NOBODY, 0, 0660, "", false},
        {"a file with a second name", false, geteuid(), getegid(), 0640, "", true},
    };
    std::vector<std::string> skipped;
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.by_player && !root()) {
            skipped.push_back(std::string("needs root: ") + c.what);
            continue;
        }
        const std::string at = make_dir("case" + std::to_string(n++));
        const std::string config = at + "/Config.cfg";
        const std::string other = at + "/other-name.cfg";
        give_to_player(at);
        write_file(config, OLD, c.mode);
        ASSERT_EQ(lchown(config.c_str(), c.owner, c.group), 0);
        if (!c.acl.empty() &&
            setxattr(config.c_str(), ACCESS_ACL, c.acl.data(), c.acl.size(), 0) != 0) {
            skipped.push_back(std::string("no ACLs here: ") + c.what);
            continue;
        }
        if (c.second_link) {
            ASSERT_EQ(link(config.c_str(), other.c_str()), 0);
        }
        const struct stat before = lstat_of(config);
        if (c.by_player) {
            EXPECT_EQ(in_child([&] {
                          if (!become_player() || takes_no_new_file(at))
                              return UNAVAILABLE;
                          return save(config) ? 0 : 1;
                      }),
                      0);
        } else {
            EXPECT_TRUE(save(config));
        }
        const struct stat after = lstat_of(config);
        EXPECT_EQ(read_file(config), NEW);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_nlink, before.st_nlink);
        EXPECT_EQ(xattr_of(config, ACCESS_ACL), c.acl);
        if (c.second_link) {
            EXPECT_EQ(read_file(other), NEW);
        }
        EXPECT_FALSE(any_side_file(at));
    }
    for (const std::string &s : skipped)
        std::cout << "[ SKIPPED  ] " << s << "\n";
}

// Anyone may plant a link in a sticky world-writable directory: there a link is followed
// only where the kernel follows it, when it is the saver's or the directory owner's, and
// each link on the way is held to that. The saver is root, the directory the player's.
TEST_F(ReplaceFile, LinksInStickyDirectoriesAreFollowedOnlyWhereTheKernelWould) {
    if (!root())
        GTEST_SKIP() << "needs root, to plant a link of another user";
    struct Case {
        const char *what;
        mode_t shared_mode; // of the directory that holds the link
        uid_t link_owner;
        bool second_on_the_chain; // after a link of the saver's in a directory of its own
        bool followed;
    };
    const Case cases[] = {
        {"a stranger's link", 01777, STRANGER, false, false},
        {"the saver's own link", 01777, 0, false, true},
        {"a link of the directory's owner", 01777, NOBODY, false, true},
        {"a stranger's link where the directory is not sticky", 0777, STRANGER, false, true},
        {"a stranger's link second on the chain", 01777, STRANGER, true, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "case" + std::to_string(n++);
        const std::string at = make_dir(name);
        const std::string shared = make_dir(name + "/shared");
        const std::string target = make_dir(name + "/real") + "/settings.cfg";
        ASSERT_EQ(chown(shared.c_str(), NOBODY, NOBODY), 0);
        chmod(shared.c_str(), c.shared_mode);
        write_file(target, OLD, 0644);
        const std::string planted = shared + "/Config.cfg";
        ASSERT_EQ(symlink(target.c_str(), planted.c_str()), 0);
        ASSERT_EQ(lchown(planted.c_str(), c.link_owner, c.link_owner), 0);
        std::string saved = planted;
        if (c.second_on_the_chain) {
            saved = at + "/Config.cfg";
            ASSERT_EQ(symlink("shared/Config.cfg", saved.c_str()), 0);
        }
        const auto before = tree(at);
        EXPECT_EQ(save(saved), c.followed);
        if (!c.followed) {
            EXPECT_EQ(tree(at), before);
            continue;
        }
        EXPECT_EQ(read_file(target), NEW);
        EXPECT_EQ(link_text(planted), target);
        EXPECT_FALSE(any_side_file(at));
    }
}

// A save that returned survives a power cut: the side file is on the disk before the rename,
// and the rename in the directory of the file it replaced after it. Seen in the system calls
// of a saving process.
TEST_F(ReplaceFile, TheRenameIsSyncedWithItsDirectory) {
    if (!strace_works())
        GTEST_SKIP() << "strace cannot trace a process here";
    struct Case {
        const char *what;
        const char *link; // Config.cfg's text; null: no link
        bool old_exists;
    };
    const Case cases[] = {
        {"a file", nullptr, true},
        {"a new file", nullptr, false},
        {"a file that a link leads to in another directory", "real/settings.cfg", true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "case" + std::to_string(n++);
        const std::string at = make_dir(name);
        const std::string real = make_dir(name + "/real");
        const std::string config = at + "/Config.cfg";
        const std::string target = c.link ? at + "/" + c.link : config;
        if (c.old_exists)
            write_file(target, OLD);
        if (c.link) {
            ASSERT_EQ(symlink(c.link, config.c_str()), 0);
        }
        const std::string log = dir + "/strace" + std::to_string(n);
        // -y: each descriptor with the path it stands for.
        ASSERT_EQ(run_helper(config,
                             {"-y", "-o", log, "-e", "trace=fsync,rename,renameat,renameat2"},
                             false),
                  0);
        EXPECT_EQ(read_file(target), NEW);
        std::istringstream calls(read_file(log));
        const std::string side_synced = "<" + target + ".new>) = 0";
        const std::string dir_synced = "<" + (c.link ? real : at) + ">) = 0";
        enum { SIDE_FILE_SYNCED, RENAMED, DIRECTORY_SYNCED, DONE } next = SIDE_FILE_SYNCED;
        for (std::string call; std::getline(calls, call);) {
            const bool synced = call.compare(0, 6, "fsync(") == 0;
            const auto ends = [&](const std::string &end) {
                return call.size() >= end.size() &&
                       call.compare(call.size() - end.size(), end.size(), end) == 0;
            };
            if (next == SIDE_FILE_SYNCED && synced && ends(side_synced))
                next = RENAMED;
            else if (next == RENAMED && call.compare(0, 6, "rename") == 0 && ends(" = 0"))
                next = DIRECTORY_SYNCED;
            else if (next == DIRECTORY_SYNCED && synced && ends(dir_synced))
                next = DONE;
        }
        EXPECT_EQ(next, DONE) << "0: no sync of the side file, 1: no rename, 2: no sync of "
                              << (c.link ? real : at) << " after the rename; the calls:\n"
                              << read_file(log);
    }
}

} // namespace
