// Moving files to the trash: the home trash and a second file system's trashes, checked by a real
// trash client (trash-list, trash-restore), name collisions, trash folders that are links, lack
// the sticky bit or belong to another user, and failures at every step, which never lose a file.
#include "DirSearch.h"
#include "Safety.h"
#include "Sys.h"
#include "TempTree.h"
#include "Trash.h"
#include "TrashClient.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <regex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using trashtest::Names;

// The explicit length 35 keeps the embedded NUL and everything after it, which a plain const char*
// constructor would cut off. With CR LF, NUL and 70000 more bytes, the payload checks that a file
// travels byte for byte.
const std::string Payload = std::string("first line\r\nsecond\0with a NUL byte\n", 35) + std::string(70000, 'z');

// Trashes Tree/Relative (a file or a link) through the trash Trash; returns the result, or Refused
// with Error set when its file system has no usable trash.
TTrashResult TrashEntry(TTrash& Trash, const std::string& Path, std::string* Error = nullptr) {
    // Path must contain a '/'. Its parent is opened as a handle, and Trash.For picks the trash can
    // for that folder's file system, or returns null with a reason. The path handed to Move is
    // rebuilt from RealPath of the handle, not taken from Path as given.
    const std::string dirPath = Path.substr(0, Path.rfind('/'));
    const std::string name = Path.substr(Path.rfind('/') + 1);
    const TFileHandle dir = OpenListedDirectory(dirPath);
    std::string error;
    const TTrashCan* can = Trash.For(dir, error);
    if (Error) *Error = error;
    if (!can) return TTrashResult::Refused;
    return can->Move(dir, name.c_str(), TTrash::RealPath(dir) + "/" + name);
}

// An info file is named after the name the entry got in files/, plus ".trashinfo".
std::string InfoOf(const std::string& Trash, const std::string& Name) {
    return ReadWholeFile(Trash + "/info/" + Name + ".trashinfo");
}

// regex_match must cover the whole text, so the info file must be exactly these three
// newline-terminated lines. The deletion date has the form YYYY-MM-DDThh:mm:ss with no zone.
void ExpectInfo(const std::string& Info, const std::string& Path) {
    const std::regex form("\\[Trash Info\\]\nPath=([^\n]*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(Info, match, form)) << "not a valid info file:\n" << Info;
    EXPECT_EQ(match[1].str(), Path);
}

// ---- The home trash -------------------------------------------------------------------------

class HomeTrash : public ::testing::Test {
protected:
    std::string Trash() const { return dataHome + "/Trash"; }

    TTempTree tree;
    // Members initialise in declaration order: tree exists before dataHome is derived from it, and
    // dataHome before trash is built from it.
    const std::string dataHome = tree.Path("data");
    TTrash trash{dataHome, getuid()};
};

// The name holds a space, a percent sign and a UTF-8 ü, which Path= must carry as %20, %25 and
// %C3%BC. The root is canonicalised because the recorded path is the resolved one.
TEST_F(HomeTrash, AFileGoesToTheHomeTrashWithAnAbsolutePathAndTheClientRestoresItWhole) {
    const std::string name = "a b%c\xc3\xbc.tmp";
    const std::string path = tree.File("work/" + name, Payload);
    ASSERT_EQ(TrashEntry(trash, path), TTrashResult::Trashed);
    EXPECT_FALSE(tree.Exists("work/" + name)) << "the file is still in place";
    EXPECT_EQ(ReadWholeFile(Trash() + "/files/" + name), Payload);
    ExpectInfo(InfoOf(Trash(), name), TTrash::EscapePath(fs::canonical(tree.Root()).string()) + "/work/a%20b%25c%C3%BC.tmp");
    // The empty string checks the Trash folder itself, then files and info; each must have mode
    // exactly 0700.
    for (const char* folder : {"", "/files", "/info"}) {
        struct stat st;
        ASSERT_EQ(stat((Trash() + folder).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u) << "the trash folder " << folder << " is open to others";
    }
    // The trash's own checks above have already run; only the listing and restore by the client
    // need trash-cli.
    if (!trashtest::ClientInstalled()) GTEST_SKIP() << "trash-cli is not installed (scripts/setup.sh tests)";
    EXPECT_EQ(trashtest::Listed(dataHome, tree.Root()), std::vector<std::string>{path});
    trashtest::RestoreOnly(tree.Path("work"), dataHome, tree.Root());
    EXPECT_EQ(ReadWholeFile(path), Payload) << "the restored file is not the file that was trashed";
    EXPECT_EQ(Names(Trash() + "/files"), std::vector<std::string>{});
    EXPECT_EQ(Names(Trash() + "/info"), std::vector<std::string>{});
}

// Collisions append a counter to the whole name, extension included: a.tmp, then a.tmp.2, then
// a.tmp.3. Each copy keeps its own content and its own original path.
TEST_F(HomeTrash, TheSameNameTrashedAgainGetsANameOfItsOwnAndEveryCopyIsRestored) {
    const std::string one = tree.File("one/a.tmp", "from one");
    const std::string two = tree.File("two/a.tmp", "from two");
    ASSERT_EQ(TrashEntry(trash, one), TTrashResult::Trashed);
    ASSERT_EQ(TrashEntry(trash, two), TTrashResult::Trashed);
    tree.File("one/a.tmp", "from one, again");
    ASSERT_EQ(TrashEntry(trash, one), TTrashResult::Trashed);
    EXPECT_EQ(Names(Trash() + "/files"), (std::vector<std::string>{"a.tmp", "a.tmp.2", "a.tmp.3"}));
    EXPECT_EQ(ReadWholeFile(Trash() + "/files/a.tmp"), "from one");
    EXPECT_EQ(ReadWholeFile(Trash() + "/files/a.tmp.2"), "from two");
    EXPECT_EQ(ReadWholeFile(Trash() + "/files/a.tmp.3"), "from one, again");
    if (!trashtest::ClientInstalled()) GTEST_SKIP() << "trash-cli is not installed (scripts/setup.sh tests)";
    EXPECT_EQ(trashtest::Listed(dataHome, tree.Root()), (std::vector<std::string>{one, one, two}));
    // Restoring from the two folder must bring back only the copy trashed from there.
    trashtest::RestoreOnly(tree.Path("two"), dataHome, tree.Root());
    EXPECT_EQ(ReadWholeFile(two), "from two");
}

// A name in files/ counts as taken even without an info file, so the new file becomes a.tmp.2 and
// the stray entry is untouched.
TEST_F(HomeTrash, AnEntryInFilesWithoutItsInfoFileIsLeftAlone) {
    tree.File("data/Trash/files/a.tmp", "stray");
    tree.Dir("data/Trash/info");
    ASSERT_EQ(TrashEntry(trash, tree.File("work/a.tmp", "new")), TTrashResult::Trashed);
    EXPECT_EQ(ReadWholeFile(Trash() + "/files/a.tmp"), "stray");
    EXPECT_EQ(ReadWholeFile(Trash() + "/files/a.tmp.2"), "new");
    EXPECT_EQ(Names(Trash() + "/info"), std::vector<std::string>{"a.tmp.2.trashinfo"});
}

// The name plus ".tmp" is exactly NAME_MAX long. The info name adds ".trashinfo", and a second
// copy needs a counter too, so both trash names must be shortened. Each Path= must still record
// the full original path.
TEST_F(HomeTrash, ANameAsLongAsTheSystemAllowsIsTrashedTwiceUnderShortenedNames) {
    const std::string name(NAME_MAX - 4, 'n');
    const std::string path = tree.File("work/" + name + ".tmp");
    ASSERT_EQ(TrashEntry(trash, path), TTrashResult::Trashed);
    tree.File("work/" + name + ".tmp");
    ASSERT_EQ(TrashEntry(trash, path), TTrashResult::Trashed);
    EXPECT_EQ(Names(Trash() + "/files").size(), 2u);
    for (const std::string& info : Names(Trash() + "/info"))
        ExpectInfo(ReadWholeFile(Trash() + "/info/" + info),
                   TTrash::EscapePath(fs::canonical(tree.Root()).string() + "/work/" + name + ".tmp"));
}

// The link itself is moved: the target keeps its content, and files/link.tmp is still a symlink.
TEST_F(HomeTrash, ALinkIsMovedAsALinkAndItsTargetStaysWhereItIs) {
    const std::string target = tree.File("outside/precious", "keep");
    tree.Link("work/link.tmp", target);
    ASSERT_EQ(TrashEntry(trash, tree.Path("work/link.tmp")), TTrashResult::Trashed);
    EXPECT_EQ(ReadWholeFile(target), "keep");
    EXPECT_TRUE(fs::is_symlink(Trash() + "/files/link.tmp"));
}

// Each case gets a fresh tree and a TTrash built with the case's uid. With me + 1, folders the
// test made count as another user's. The reason text must appear in the error, and the file must
// stay put.
TEST_F(HomeTrash, TrashFoldersThatAreLinksBelongToAnotherUserOrMayBeWrittenByOthersAreNotUsed) {
    struct TCase {
        const char* What;
        std::function<void(TTempTree&)> Prepare;
        uid_t Uid;
        const char* Reason;
    };
    const uid_t me = getuid();
    const TCase cases[] = {
        {"Trash is a link", [](TTempTree& T) { T.Link("data/Trash", T.Dir("elsewhere")); }, me, "is a link"},
        {"files/ is a link", [](TTempTree& T) { T.Dir("data/Trash"); T.Link("data/Trash/files", T.Dir("elsewhere")); },
         me, "is a link"},
        {"info/ is a link", [](TTempTree& T) { T.Dir("data/Trash/files"); T.Link("data/Trash/info", T.Dir("elsewhere")); },
         me, "is a link"},
        {"Trash is a file", [](TTempTree& T) { T.File("data/Trash"); }, me, "not a folder"},
        {"Trash belongs to another user", [](TTempTree& T) { T.Dir("data/Trash/files"); }, me + 1, "another user"},
        {"Trash may be written by its group",
         [](TTempTree& T) { chmod(T.Dir("data/Trash").c_str(), 0770); }, me, "may be written by other users (mode 0770)"},
        {"files/ may be written by others",
         [](TTempTree& T) { chmod(T.Dir("data/Trash/files").c_str(), 0703); }, me, "may be written by other users"},
        {"info/ may be written by others",
         [](TTempTree& T) { chmod(T.Dir("data/Trash/info").c_str(), 0777); }, me, "may be written by other users"},
    };
    // Names of elsewhere must stay empty, showing no link was followed into it.
    for (const TCase& c : cases) {
        TTempTree local;
        c.Prepare(local);
        TTrash other(local.Path("data"), c.Uid);
        const std::string file = local.File("work/a.tmp", "mine");
        std::string error;
        EXPECT_EQ(TrashEntry(other, file, &error), TTrashResult::Refused) << c.What;
        EXPECT_NE(error.find(c.Reason), std::string::npos) << c.What << ": " << error;
        EXPECT_EQ(ReadWholeFile(file), "mine") << c.What << ": the file left its place";
        EXPECT_EQ(Names(local.Path("elsewhere")), std::vector<std::string>{}) << c.What << ": a link was followed";
    }
}

// Holds tells whether a folder lies inside this trash: the Trash folder, files, a folder under
// files and info are held, while work and the data folder above Trash are not.
TEST_F(HomeTrash, AFolderInsideTheTrashIsHeldByItAndAnOrdinaryOneIsNot) {
    ASSERT_EQ(TrashEntry(trash, tree.File("work/a.tmp")), TTrashResult::Trashed);
    tree.Dir("data/Trash/files/deeper");
    for (const char* inside : {"data/Trash", "data/Trash/files", "data/Trash/files/deeper", "data/Trash/info"})
        EXPECT_TRUE(trash.Holds(OpenListedDirectory(tree.Path(inside)))) << inside;
    for (const char* outside : {"work", "data"})
        EXPECT_FALSE(trash.Holds(OpenListedDirectory(tree.Path(outside)))) << outside;
}

// Folders of 200 characters are made and opened one at a time through the previous handle, so no
// system call ever gets a path longer than PATH_MAX. The loop stops once the rebuilt path exceeds
// PATH_MAX.
TEST_F(HomeTrash, AFileWhosePathIsLongerThanPathMaxIsRefusedWithTheReason) {
    TFileHandle dir = OpenListedDirectory(tree.Dir("work"));
    std::string path = TTrash::RealPath(dir);
    const std::string level(200, 'd');
    for (; path.size() <= PATH_MAX; path += "/" + level) {
        ASSERT_EQ(mkdirat(dir.Fd(), level.c_str(), 0700), 0);
        dir = OpenSubdirectory(dir, level.c_str());
        ASSERT_TRUE(dir);
    }
    const int fd = openat(dir.Fd(), "a.tmp", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
    std::string error;
    const TTrashCan* can = trash.For(dir, error);
    ASSERT_NE(can, nullptr) << error;
    struct stat st;
    ASSERT_EQ(fstatat(dir.Fd(), "a.tmp", &st, AT_SYMLINK_NOFOLLOW), 0);
    // This form of Move takes the device and inode of the file as examined, here read with fstatat
    // without following links.
    const TTrashMoved moved = can->Move(dir, "a.tmp", path + "/a.tmp", st.st_dev, st.st_ino);
    EXPECT_EQ(moved.Result, TTrashResult::Refused) << "a file no trash tool can restore was trashed";
    EXPECT_NE(moved.Reason.find("longer than"), std::string::npos) << moved.Reason;
    EXPECT_EQ(fstatat(dir.Fd(), "a.tmp", &st, AT_SYMLINK_NOFOLLOW), 0) << "the file left its place";
    EXPECT_EQ(Names(Trash() + "/info"), std::vector<std::string>{});
}

// Unreserved ASCII letters, digits, "/", "~", "-", "_" and "." stay as they are. Every other byte,
// including newline, bytes of 0x80 and above, and "=;?#&+", becomes % and two upper-case hex
// digits. A relative path stays relative.
TEST(TrashPath, IsEscapedAsAUrlPath) {
    const std::pair<std::string, std::string> cases[] = {
        {"/home/me/a.tmp", "/home/me/a.tmp"},
        {"/x/a b", "/x/a%20b"},
        {"/x/100%", "/x/100%25"},
        {"/x/\xc3\xa9t\xc3\xa9", "/x/%C3%A9t%C3%A9"},
        {"/x/line\nbreak", "/x/line%0Abreak"},
        {"/x/a=b;c?d#e&f+g", "/x/a%3Db%3Bc%3Fd%23e%26f%2Bg"},
        {"rel/~-_.", "rel/~-_."},
        {"/x/\xff", "/x/%FF"},
    };
    for (const auto& [path, escaped] : cases) EXPECT_EQ(TTrash::EscapePath(path), escaped) << path;
}

// ---- Failures at each step: the file stays, no info file is left -------------------------------

struct TFault {
    // Each hook, while set, replaces the matching call in the Sys() table; while null, the Hook
    // functions pass straight through to RealSysCalls.
    static inline std::function<int(int, const char*, int, mode_t)> OpenAt;
    static inline std::function<ssize_t(int, const void*, size_t)> Write;
    static inline std::function<int(int, const char*, int, const char*, unsigned)> RenameAt2;

    static int HookOpenAt(int D, const char* P, int F, mode_t M) {
        return OpenAt ? OpenAt(D, P, F, M) : RealSysCalls().OpenAt(D, P, F, M);
    }
    static ssize_t HookWrite(int Fd, const void* B, size_t S) {
        return Write ? Write(Fd, B, S) : RealSysCalls().Write(Fd, B, S);
    }
    static int HookRenameAt2(int A, const char* B, int C, const char* D, unsigned F) {
        return RenameAt2 ? RenameAt2(A, B, C, D, F) : RealSysCalls().RenameAt2(A, B, C, D, F);
    }
};

// Fails the way a system call does: errno is set, then -1 is returned.
int Fail(int Error) {
    errno = Error;
    return -1;
}

// Every case expects Refused, and afterwards the file must be in place with both trash folders
// empty. Each case installs all three hooks inside its own TSysCallsOverride, which restores Sys()
// when the iteration ends.
TEST_F(HomeTrash, AStepThatFailsLeavesTheFileInPlaceAndNoInfoFile) {
    struct TCase {
        const char* What;
        std::function<void()> Inject;
        TTrashResult Expected;
    };
    // O_TMPFILE contains the O_DIRECTORY bit, so the test masks all of its bits to avoid matching
    // ordinary directory opens. An unnamed temporary info file and a named .trashinfo are both
    // refused; every other open passes.
    const auto infoCreate = [](int Error) {
        return [Error] {
            TFault::OpenAt = [Error](int D, const char* P, int F, mode_t M) {
                const bool info = (F & O_TMPFILE) == O_TMPFILE || std::string(P).ends_with(".trashinfo");
                return info ? Fail(Error) : RealSysCalls().OpenAt(D, P, F, M);
            };
        };
    };
    // Every renameat2 fails with the given errno, whichever entry it moves.
    const auto rename = [](int Error) {
        return [Error] { TFault::RenameAt2 = [Error](int, const char*, int, const char*, unsigned) { return Fail(Error); }; };
    };
    const TCase cases[] = {
        {"the info file cannot be made (read-only)", infoCreate(EROFS), TTrashResult::Refused},
        {"the info file cannot be made (permissions)", infoCreate(EACCES), TTrashResult::Refused},
        {"the disk is full while writing the info file",
         [] { TFault::Write = [](int, const void*, size_t) -> ssize_t { return Fail(ENOSPC); }; }, TTrashResult::Refused},
        {"the move crosses file systems", rename(EXDEV), TTrashResult::Refused},
        {"the move is not permitted", rename(EPERM), TTrashResult::Refused},
        {"the move finds no entry though the file is in place", rename(ENOENT), TTrashResult::Refused},
    };
    for (const TCase& c : cases) {
        TSysCallsOverride restore;
        Sys().OpenAt = TFault::HookOpenAt;
        Sys().Write = TFault::HookWrite;
        Sys().RenameAt2 = TFault::HookRenameAt2;
        const std::string file = tree.File("work/a.tmp", "mine");
        c.Inject();
        EXPECT_EQ(TrashEntry(trash, file), c.Expected) << c.What;
        // The statics outlive the iteration, so they are cleared here; otherwise a hook set by one
        // case would still be active in the next, which sets only its own.
        TFault::OpenAt = nullptr;
        TFault::Write = nullptr;
        TFault::RenameAt2 = nullptr;
        EXPECT_EQ(ReadWholeFile(file), "mine") << c.What << ": the file left its place";
        EXPECT_EQ(Names(Trash() + "/info"), std::vector<std::string>{}) << c.What << ": an info file was left";
        EXPECT_EQ(Names(Trash() + "/files"), std::vector<std::string>{}) << c.What;
    }
}

// renameat2 returning EINVAL is how a file system without the no-replace flag answers. The move
// must still succeed, so another way of moving is used.
TEST_F(HomeTrash, AFileSystemWithoutNoReplaceRenamesStillMovesTheFile) {
    TSysCallsOverride restore;
    Sys().RenameAt2 = [](int, const char*, int, const char*, unsigned) { return Fail(EINVAL); };
    ASSERT_EQ(TrashEntry(trash, tree.File("work/a.tmp", "mine")), TTrashResult::Trashed);
    EXPECT_EQ(ReadWholeFile(Trash() + "/files/a.tmp"), "mine");
}

// Another entry takes a.tmp just before the move into files/. The move must not overwrite it: the
// file becomes a.tmp.2, and no info file for a.tmp is left behind.
TEST_F(HomeTrash, ANameTakenInFilesBetweenTheCheckAndTheMoveIsNeverReplaced) {
    TSysCallsOverride restore;
    // The hook lambdas capture nothing, so the path they need is kept in a static.
    static std::string intruder;
    intruder = Trash() + "/files/a.tmp";
    Sys().RenameAt2 = [](int A, const char* B, int C, const char* D, unsigned F) {
        if (std::string(D) == "a.tmp" && !fs::exists(intruder)) WriteWholeFile(intruder, "theirs");
        return RealSysCalls().RenameAt2(A, B, C, D, F);
    };
    ASSERT_EQ(TrashEntry(trash, tree.File("work/a.tmp", "mine")), TTrashResult::Trashed);
    EXPECT_EQ(ReadWholeFile(Trash() + "/files/a.tmp"), "theirs");
    EXPECT_EQ(ReadWholeFile(Trash() + "/files/a.tmp.2"), "mine");
    EXPECT_EQ(Names(Trash() + "/info"), std::vector<std::string>{"a.tmp.2.trashinfo"});
}

// Each write records any name ending in .trashinfo that is already visible in info/. There must be
// none, so the info file only gets its final name once written. At the move into files/, its
// content must already be complete and valid.
TEST_F(HomeTrash, AnInfoFileAppearsOnlyWholeSoThatARunKilledAtAnyMomentLeavesNoneEmpty) {
    TSysCallsOverride restore;
    static std::string info;
    static std::vector<std::string> visibleWhileWriting;
    static std::string atMove;
    info = Trash() + "/info";
    visibleWhileWriting.clear();
    atMove.clear();
    Sys().Write = [](int Fd, const void* B, size_t S) -> ssize_t {
        for (const std::string& name : Names(info))
            if (name.ends_with(".trashinfo")) visibleWhileWriting.push_back(name);
        return RealSysCalls().Write(Fd, B, S);
    };
    Sys().RenameAt2 = [](int A, const char* B, int C, const char* D, unsigned F) {
        if (std::string(D) == "a.tmp") atMove = ReadWholeFile(info + "/a.tmp.trashinfo");
        return RealSysCalls().RenameAt2(A, B, C, D, F);
    };
    const std::string file = tree.File("work/a.tmp", "mine");
    ASSERT_EQ(TrashEntry(trash, file), TTrashResult::Trashed);
    EXPECT_EQ(visibleWhileWriting, std::vector<std::string>{})
        << "the info file had its name before it was written: a kill then leaves it empty";
    ExpectInfo(atMove, TTrash::EscapePath(fs::canonical(tree.Root()).string()) + "/work/a.tmp");
    // Only the final info file may remain: no draft or temporary name is left in info/.
    EXPECT_EQ(Names(info), std::vector<std::string>{"a.tmp.trashinfo"}) << "a draft of the info file was left";
}

// Counts the calls that try a name in the trash for "a.tmp".
struct TNameTries {
    static inline long Count = 0;
    static bool Counts(const char* Name) { return std::string_view(Name).starts_with("a.tmp"); }
    static int OpenAt(int D, const char* P, int F, mode_t M) {
        Count += Counts(P);
        return RealSysCalls().OpenAt(D, P, F, M);
    }
    static int FStatAt(int D, const char* P, struct stat* S, int F) {
        Count += Counts(P);
        return RealSysCalls().FStatAt(D, P, S, F);
    }
    static int LinkAt(int A, const char* B, int C, const char* D, int F) {
        Count += Counts(D);
        return RealSysCalls().LinkAt(A, B, C, D, F);
    }
};

// Trying a.tmp, a.tmp.2 and so on from the start each time would take about 300 × 301 / 2 = 45150
// tries for 300 copies. The bound of 8 × 300 = 2400 therefore requires the search not to start
// over for every file.
TEST_F(HomeTrash, ManyFilesOfOneNameEachFindAFreeNameInAFewTries) {
    constexpr int Files = 300;
    TSysCallsOverride restore;
    Sys().OpenAt = TNameTries::OpenAt;
    Sys().FStatAt = TNameTries::FStatAt;
    Sys().LinkAt = TNameTries::LinkAt;
    TNameTries::Count = 0;
    for (int i = 0; i < Files; ++i) ASSERT_EQ(TrashEntry(trash, tree.File("work/a.tmp", std::to_string(i))), TTrashResult::Trashed);
    EXPECT_LE(TNameTries::Count, 8 * Files) << "each file tried about as many names as there were copies before it";
    TNameTries::Count = 0;
    // A new TTrash has no memory of names given earlier, yet must find a free name in at most 40
    // tries among 300 taken.
    TTrash later(dataHome, getuid());  // a later run, which knows nothing of the names given
    ASSERT_EQ(TrashEntry(later, tree.File("work/a.tmp", "last")), TTrashResult::Trashed);
    EXPECT_LE(TNameTries::Count, 40) << "a later run tried every name taken";
    EXPECT_EQ(Names(Trash() + "/files").size(), Files + 1u);
    EXPECT_EQ(Names(Trash() + "/info").size(), Files + 1u);
}

// Between the examination and the move, the hook moves the file aside and puts the folder keep
// under its name, so the real rename moves the folder. The hook fires only while keep exists, so
// the move that puts the folder back is not intercepted again.
TEST_F(HomeTrash, AFolderSwappedInForTheExaminedFileIsPutBackAndTheFileRefused) {
    const std::string file = tree.File("work/a.tmp", "mine");
    tree.File("work/keep/excluded.log", "theirs");
    const TFileHandle dir = OpenListedDirectory(tree.Path("work"));
    std::string error;
    const TTrashCan* can = trash.For(dir, error);
    ASSERT_NE(can, nullptr) << error;
    struct stat examined;
    ASSERT_EQ(lstat(file.c_str(), &examined), 0);
    // Between the examination and the move, the file is moved aside and a folder takes its name.
    static std::string work;
    work = tree.Path("work");
    TSysCallsOverride restore;
    Sys().RenameAt2 = [](int A, const char* B, int C, const char* D, unsigned F) {
        if (std::string(B) == "a.tmp" && fs::exists(work + "/keep")) {
            fs::rename(work + "/a.tmp", work + "/aside.tmp");
            fs::rename(work + "/keep", work + "/a.tmp");
        }
        return RealSysCalls().RenameAt2(A, B, C, D, F);
    };
    // Move compares what it moved with the examined device and inode. On a mismatch it must put
    // the entry back, refuse with a reason mentioning "put back", and leave no info file.
    const TTrashMoved moved = can->Move(dir, "a.tmp", TTrash::RealPath(dir) + "/a.tmp", examined.st_dev, examined.st_ino);
    EXPECT_EQ(moved.Result, TTrashResult::Refused) << "the folder swapped in was trashed";
    EXPECT_NE(moved.Reason.find("put back"), std::string::npos) << moved.Reason;
    EXPECT_EQ(ReadWholeFile(tree.Path("work/a.tmp/excluded.log")), "theirs") << "the folder is not back in its place";
    EXPECT_EQ(ReadWholeFile(tree.Path("work/aside.tmp")), "mine");
    EXPECT_EQ(Names(Trash() + "/files"), std::vector<std::string>{});
    EXPECT_EQ(Names(Trash() + "/info"), std::vector<std::string>{}) << "the info file of the refused move was left";
}

// ---- A second file system (a tmpfs, as root) ------------------------------------------------

class MountTrash : public ::testing::Test {
protected:
    // 8 << 20 is passed as the size of the tmpfs mounted at mnt; without the privilege to mount,
    // every test of this fixture is skipped.
    void SetUp() override {
        top = tree.Dir("mnt");
        if (!mount.Tmpfs(top, 8 << 20)) GTEST_SKIP() << "cannot mount a tmpfs (needs root): " << mount.Error;
    }

    // The user's own trash at the top of the mount is .Trash- followed by the numeric uid.
    std::string Own() const { return top + "/.Trash-" + std::to_string(getuid()); }

    // Trashes mnt/sub/x.tmp and checks that it landed in Trash with a relative Path= and that the
    // client lists it and restores it whole.
    void ExpectTrashedInto(const std::string& Trash) {
        // On this file system Path= is relative to the mount's top, "sub/x.tmp", unlike the
        // absolute paths in the home trash. The client must still list the canonical absolute
        // path.
        const std::string file = tree.File("mnt/sub/x.tmp", Payload);
        ASSERT_EQ(TrashEntry(trash, file), TTrashResult::Trashed);
        EXPECT_EQ(ReadWholeFile(Trash + "/files/x.tmp"), Payload);
        ExpectInfo(InfoOf(Trash, "x.tmp"), "sub/x.tmp");
        if (!trashtest::ClientInstalled()) GTEST_SKIP() << "trash-cli is not installed (scripts/setup.sh tests)";
        const std::string real = fs::canonical(top).string() + "/sub/x.tmp";
        EXPECT_EQ(trashtest::Listed(dataHome, tree.Root()), std::vector<std::string>{real});
        trashtest::RestoreOnly(fs::canonical(top).string() + "/sub", dataHome, tree.Root());
        EXPECT_EQ(ReadWholeFile(file), Payload) << "the restored file is not the file that was trashed";
    }

    TTempTree tree;
    const std::string dataHome = tree.Path("data");
    std::string top;
    TTrash trash{dataHome, getuid()};
    safety::TMount mount;  // declared last: unmounted before the tree is removed
};

// With no .Trash at the top, the per-user .Trash-uid is created there with mode 0700, and nothing
// goes to the home trash on the other file system.
TEST_F(MountTrash, WithoutASharedTrashTheUsersOwnTrashIsMadeAtTheTopWithMode0700) {
    ExpectTrashedInto(Own());
    struct stat st;
    ASSERT_EQ(stat(Own().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_FALSE(fs::exists(dataHome + "/Trash/files/x.tmp")) << "a file was moved to another file system's trash";
}

// Mode 01777 is sticky and writable by all, which makes .Trash usable as shared. The user's folder
// inside it is named by the bare uid.
TEST_F(MountTrash, AStickySharedTrashHoldsTheUsersFolder) {
    tree.Dir("mnt/.Trash");
    chmod((top + "/.Trash").c_str(), 01777);
    ExpectTrashedInto(top + "/.Trash/" + std::to_string(getuid()));
    EXPECT_FALSE(fs::exists(Own())) << "the user's own top trash was made though the shared one is usable";
}

// The first setup gives .Trash mode 0777 without the sticky bit. The second makes .Trash a link to
// a sticky folder. Both must fall back to .Trash-uid, and each iteration removes what it made
// before the next.
TEST_F(MountTrash, ASharedTrashThatIsALinkOrLacksTheStickyBitIsPassedOver) {
    const std::function<void()> prepare[] = {
        [this] {
            tree.Dir("mnt/.Trash");
            chmod((top + "/.Trash").c_str(), 0777);
        },
        [this] {
            tree.Dir("mnt/sticky");
            chmod((top + "/sticky").c_str(), 01777);
            tree.Link("mnt/.Trash", top + "/sticky");
        },
    };
    for (const auto& step : prepare) {
        step();
        const std::string file = tree.File("mnt/sub/x.tmp", "mine");
        TTrash fresh(dataHome, getuid());
        ASSERT_EQ(TrashEntry(fresh, file), TTrashResult::Trashed);
        EXPECT_EQ(ReadWholeFile(Own() + "/files/x.tmp"), "mine");
        EXPECT_FALSE(fs::exists(top + "/.Trash/" + std::to_string(getuid()))) << "the shared trash was used";
        fs::remove_all(Own());
        fs::remove(top + "/.Trash");
        fs::remove_all(top + "/sticky");
    }
}

// An own top trash that is a link, owned by another user or mode 0777 is refused outright. There
// is no fallback to the home trash, which is on another file system. chown to another uid relies
// on the root privilege the mount already needs.
TEST_F(MountTrash, AnOwnTopTrashThatIsALinkBelongsToAnotherUserOrMayBeWrittenByOthersIsNotUsed) {
    const std::function<void()> prepare[] = {
        [this] { tree.Link("mnt/.Trash-" + std::to_string(getuid()), tree.Dir("mnt/elsewhere")); },
        [this] {
            tree.Dir("mnt/.Trash-" + std::to_string(getuid()) + "/files");
            chown(Own().c_str(), getuid() + 1, getgid());
        },
        [this] { chmod(tree.Dir("mnt/.Trash-" + std::to_string(getuid())).c_str(), 0777); },
    };
    for (const auto& step : prepare) {
        step();
        const std::string file = tree.File("mnt/sub/x.tmp", "mine");
        TTrash fresh(dataHome, getuid());
        std::string error;
        EXPECT_EQ(TrashEntry(fresh, file, &error), TTrashResult::Refused);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(ReadWholeFile(file), "mine");
        EXPECT_EQ(Names(top + "/elsewhere"), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(dataHome + "/Trash/files/x.tmp")) << "a file was moved to another file system's trash";
        fs::remove_all(Own());
    }
}

TEST_F(MountTrash, AReadOnlyFileSystemHasNoUsableTrashAndKeepsTheFile) {
    const std::string file = tree.File("mnt/sub/x.tmp", "mine");
    // Remounting read-only makes the trash's creation fail with EROFS, whose message text must
    // appear in the error.
    if (::mount(nullptr, top.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        GTEST_SKIP() << "cannot remount read-only: " << std::strerror(errno);
    std::string error;
    EXPECT_EQ(TrashEntry(trash, file, &error), TTrashResult::Refused);
    EXPECT_NE(error.find("Read-only file system"), std::string::npos) << error;
    EXPECT_EQ(ReadWholeFile(file), "mine");
}

TEST_F(MountTrash, AFullFileSystemRefusesTheMoveAndLeavesNoInfoFile) {
    const std::string file = tree.File("mnt/sub/x.tmp", "mine");
    TTrash warm(dataHome, getuid());
    // The trash and its folders exist before the disk fills, so the later refusal comes from a
    // write during the move, not from making the trash.
    ASSERT_EQ(TrashEntry(warm, tree.File("mnt/sub/first.tmp")), TTrashResult::Trashed);  // makes the trash
    {
        const int fd = open((top + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
        const std::string block(1 << 16, 'f');
        // Writing 64 KiB blocks until one fails, then single bytes, uses up the last partly free
        // space as well.
        while (write(fd, block.data(), block.size()) > 0) {}
        while (write(fd, block.data(), 1) > 0) {}
        close(fd);
    }
    EXPECT_EQ(TrashEntry(trash, file), TTrashResult::Refused);
    EXPECT_EQ(ReadWholeFile(file), "mine");
    EXPECT_EQ(Names(Own() + "/info"), std::vector<std::string>{"first.tmp.trashinfo"});
}

// .Trash-4242 is another uid's top trash, made by hand. For is called on a folder of the mount
// first, then Holds must cover both users' files folders but not the ordinary sub folder.
TEST_F(MountTrash, EveryTopTrashIsHeldWhoeverItBelongsTo) {
    ASSERT_EQ(TrashEntry(trash, tree.File("mnt/sub/x.tmp")), TTrashResult::Trashed);
    tree.Dir("mnt/.Trash-4242/files");
    TTrash fresh(dataHome, getuid());
    std::string error;
    ASSERT_NE(fresh.For(OpenListedDirectory(tree.Path("mnt/sub")), error), nullptr) << error;
    for (const std::string inside : {Own() + "/files", top + "/.Trash-4242/files"})
        EXPECT_TRUE(fresh.Holds(OpenListedDirectory(inside))) << inside;
    EXPECT_FALSE(fresh.Holds(OpenListedDirectory(top + "/sub")));
}

}  // namespace
