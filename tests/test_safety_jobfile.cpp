// Job files are never lost and bad ones never do harm: a save that fails at any step (a full file
// system, a read-only folder, a process killed half way) leaves the earlier file exactly as it was
// and returns 3; hostile job files load or fail by the reading rules, and the command line names
// the cause.
#include "Exceptions.h"
#include "Purgell.h"
#include "Safety.h"
#include "Sys.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <random>
#include <sys/stat.h>

namespace {

std::vector<std::string> Entries(const std::string& Folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(Folder.c_str())) {
        while (const dirent* e = readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Lines(const TStrings& List) {
    std::vector<std::string> out;
    for (int i = 0; i < List.Count(); ++i) out.push_back(List.Get(i));
    return out;
}

std::vector<std::string> MasksOf(const TPurgell& Job) {
    TStringList masks;
    Job.GetMasks(masks);
    return Lines(masks);
}

std::vector<std::string> DirectoriesOf(const TPurgell& Job) {
    TStringList dirs;
    Job.GetDirectories(dirs);
    return Lines(dirs);
}

// ---- Saving over an existing job ------------------------------------------------------------

// State for the injected faults below (the seam takes plain functions).
struct TFault {
    static inline int Calls = 0;
};

class JobFileNeverLost : public ::testing::Test {
protected:
    void SetUp() override {
        FormatSettings() = TFormatSettings();
        TFault::Calls = 0;
        work = tree.Dir("work");
        tree.Dir("jobs");
    }

    // Saves the earlier job at Path and remembers its bytes.
    void SaveEarlierJob(const std::string& Path) {
        jobPath = Path;
        TPurgell earlier;
        earlier.AddDirectory(work);
        earlier.AddMask("*.tmp");
        earlier.AddMask("*.bak");
        earlier.SetRecursive(true);
        earlier.SetFileName(jobPath);
        ASSERT_EQ(earlier.SaveJob(), 0) << "the earlier job could not be saved";
        earlierBytes = ReadWholeFile(jobPath);
        ASSERT_FALSE(earlierBytes.empty());

        // The job whose save is to fail: different in every part, and much longer.
        job.AddDirectory(work);
        for (int i = 0; i < 2000; ++i) job.AddMask("replacement-" + std::to_string(i) + ".log");
        job.SetPreview(true);
        job.SetAdvanced(true);
        job.SetFileName(jobPath);
    }

    void ExpectEarlierJobWhole(bool LeftoversAllowed = false) {
        EXPECT_EQ(ReadWholeFile(jobPath), earlierBytes) << "the earlier job file was changed by a save that failed";
        TPurgell reloaded;
        reloaded.SetFileName(jobPath);
        ASSERT_EQ(reloaded.LoadJob(), 0) << "the earlier job no longer loads: " << reloaded.LoadFailureReason();
        EXPECT_EQ(MasksOf(reloaded), (std::vector<std::string>{"*.tmp", "*.bak"}));
        EXPECT_EQ(DirectoriesOf(reloaded), std::vector<std::string>{work});
        EXPECT_TRUE(reloaded.GetRecursive());
        EXPECT_FALSE(reloaded.GetPreview());
        const std::string folder = jobPath.substr(0, jobPath.rfind('/'));
        const std::string name = jobPath.substr(jobPath.rfind('/') + 1);
        for (const std::string& entry : Entries(folder)) {
            if (entry == name) continue;
            if (LeftoversAllowed && entry[0] == '.') continue;  // a hidden temporary of a killed save
            ADD_FAILURE() << "a failed save left " << entry << " beside the job file";
        }
    }

    TTempTree tree;
    TSysCallsOverride restoreSys;
    std::string work, jobPath, earlierBytes;
    TPurgell job;
};

struct TInjectedFault {
    const char* What;
    void (*Inject)();
};

const TInjectedFault InjectedFaults[] = {
    {"the disk is full at the first write",
     [] { Sys().Write = [](int, const void*, size_t) -> ssize_t { errno = ENOSPC; return -1; }; }},
    {"the disk fills after part of the file is written",
     [] {
         Sys().Write = [](int Fd, const void* Buffer, size_t Size) -> ssize_t {
             if (TFault::Calls++ == 0) return RealSysCalls().Write(Fd, Buffer, Size / 2);
             errno = ENOSPC;
             return -1;
         };
     }},
    {"the quota is exceeded while writing",
     [] { Sys().Write = [](int, const void*, size_t) -> ssize_t { errno = EDQUOT; return -1; }; }},
    {"flushing to the disk fails", [] { Sys().FSync = [](int) { errno = EIO; return -1; }; }},
    {"the rename is refused",
     [] { Sys().RenameAt = [](int, const char*, int, const char*) { errno = EACCES; return -1; }; }},
    {"no temporary file can be created",
     [] {
         Sys().OpenAt = [](int Dir, const char* Path, int Flags, mode_t Mode) {
             if (Flags & O_CREAT) {
                 errno = ENOSPC;
                 return -1;
             }
             return RealSysCalls().OpenAt(Dir, Path, Flags, Mode);
         };
     }},
};

TEST_F(JobFileNeverLost, ASaveThatFailsAtAnyStepLeavesTheEarlierFileWhole) {
    SaveEarlierJob(tree.Path("jobs/nightly.pjf"));
    for (const TInjectedFault& fault : InjectedFaults) {
        SCOPED_TRACE(fault.What);
        TSysCallsOverride restore;
        TFault::Calls = 0;
        fault.Inject();
        EXPECT_EQ(job.SaveJob(), 3) << "a save that failed must return 3";
        Sys() = RealSysCalls();
        ExpectEarlierJobWhole();
    }
}

// An administrator's save of another user's job keeps its owner; when the owner cannot be kept for
// a reason other than being refused it (EPERM, the save then belongs to the saver), the save fails.
TEST_F(JobFileNeverLost, ASaveThatCannotKeepTheOwnerOfAnotherUsersJobFailsAndLeavesItWhole) {
    if (geteuid() != 0) GTEST_SKIP() << "giving the job to another user needs root";
    SaveEarlierJob(tree.Path("jobs/nightly.pjf"));
    ASSERT_EQ(chown(jobPath.c_str(), 4242, 4242), 0);
    Sys().FChown = [](int, uid_t, gid_t) { errno = EIO; return -1; };
    EXPECT_EQ(job.SaveJob(), 3) << "the owner was not kept, and the save said it succeeded";
    ExpectEarlierJobWhole();
    struct stat st;
    ASSERT_EQ(stat(jobPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4242u);

    Sys().FChown = [](int, uid_t, gid_t) { errno = EPERM; return -1; };
    EXPECT_EQ(job.SaveJob(), 0) << "a save refused the owner (EPERM) goes on: " << job.SaveFailureReason();
    ASSERT_EQ(stat(jobPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << "a save refused the owner belongs to its saver";
}

TEST_F(JobFileNeverLost, SavingIntoAFullFileSystem) {
    const std::string small = tree.Dir("small");
    safety::TMount mount;
    if (!mount.Tmpfs(small, 64 * 1024)) GTEST_SKIP() << "mounting a small tmpfs is not permitted here: " << mount.Error;
    SaveEarlierJob(small + "/nightly.pjf");
    {
        // Fill the file system to the last byte.
        const int fd = open((small + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        while (write(fd, block.data(), block.size()) > 0) {}
        while (write(fd, block.data(), 1) > 0) {}
        close(fd);
    }
    EXPECT_EQ(job.SaveJob(), 3) << "a save into a full file system must return 3";
    unlink((small + "/filler").c_str());
    ExpectEarlierJobWhole();
}

TEST_F(JobFileNeverLost, SavingIntoAReadOnlyFolder) {
    SaveEarlierJob(tree.Path("jobs/nightly.pjf"));
    ASSERT_EQ(chmod(tree.Path("jobs").c_str(), 0555), 0);
    // In a child bound by the folder's permissions even when the tests run as root.
    EXPECT_EQ(safety::InChildBoundByPermissions([&] { return job.SaveJob(); }), 3)
        << "a save into a read-only folder must return 3";
    chmod(tree.Path("jobs").c_str(), 0755);
    ExpectEarlierJobWhole();
}

TEST_F(JobFileNeverLost, SavingOverAReadOnlyJobFile) {
    SaveEarlierJob(tree.Path("jobs/nightly.pjf"));
    ASSERT_EQ(chmod(jobPath.c_str(), 0444), 0);
    EXPECT_EQ(job.SaveJob(), 3) << "a job file marked read-only must not be replaced, not even by root";
    ExpectEarlierJobWhole();
}

TEST_F(JobFileNeverLost, SavingIntoAReadOnlyFileSystem) {
    SaveEarlierJob(tree.Path("jobs/nightly.pjf"));
    safety::TMount mount;
    if (!mount.ReadOnlyBind(tree.Path("jobs")))
        GTEST_SKIP() << "a read-only bind mount is not permitted here: " << mount.Error;
    EXPECT_EQ(job.SaveJob(), 3) << "a save into a read-only file system must return 3";
    ExpectEarlierJobWhole();
}

// The process is killed at each step of a save; the earlier job must survive every one.
struct TKillPoint {
    const char* What;
    void (*Arm)();
};

const TKillPoint KillPoints[] = {
    {"half way through writing",
     [] {
         Sys().Write = [](int Fd, const void* Buffer, size_t Size) -> ssize_t {
             RealSysCalls().Write(Fd, Buffer, Size / 2);
             raise(SIGKILL);
             return -1;
         };
     }},
    {"after writing, before flushing", [] { Sys().FSync = [](int) { raise(SIGKILL); return -1; }; }},
    {"after flushing, before renaming",
     [] { Sys().RenameAt = [](int, const char*, int, const char*) { raise(SIGKILL); return -1; }; }},
};

TEST_F(JobFileNeverLost, AProcessKilledDuringASaveLeavesTheEarlierFileWhole) {
    SaveEarlierJob(tree.Path("jobs/nightly.pjf"));
    for (const TKillPoint& point : KillPoints) {
        SCOPED_TRACE(point.What);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            point.Arm();
            job.SaveJob();
            _exit(0);  // not reached when the kill point was hit
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save was not stopped at that step";
        ExpectEarlierJobWhole(/*LeftoversAllowed=*/true);
    }
}

TEST_F(JobFileNeverLost, SavesRacingEachOtherAlwaysLeaveOneWholeJob) {
    SaveEarlierJob(tree.Path("jobs/nightly.pjf"));
    constexpr int Savers = 4, SavesEach = 25;
    std::vector<pid_t> children;
    for (int saver = 0; saver < Savers; ++saver) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            TPurgell own;
            own.AddDirectory(work);
            own.AddMask("saver-" + std::to_string(saver) + ".tmp");
            own.SetFileName(jobPath);
            for (int i = 0; i < SavesEach; ++i)
                if (own.SaveJob() != 0) _exit(1);
            _exit(0);
        }
        children.push_back(pid);
    }
    // While they save, every read sees one whole job: the earlier one or one saver's.
    int reads = 0;
    for (bool running = true; running; ++reads) {
        TPurgell reader;
        reader.SetFileName(jobPath);
        ASSERT_EQ(reader.LoadJob(), 0) << "a job file read during saves did not load: " << reader.LoadFailureReason();
        ASSERT_EQ(MasksOf(reader).size(), MasksOf(reader)[0] == "*.tmp" ? 2u : 1u) << "a mixed or partial job";
        running = false;
        for (const pid_t pid : children) running = running || waitpid(pid, nullptr, WNOHANG) == 0;
    }
    for (const pid_t pid : children) waitpid(pid, nullptr, 0);
    TPurgell last;
    last.SetFileName(jobPath);
    ASSERT_EQ(last.LoadJob(), 0);
    EXPECT_TRUE(MasksOf(last)[0].starts_with("saver-")) << "the last save must be whole";
    EXPECT_EQ(Entries(tree.Path("jobs")), std::vector<std::string>{"nightly.pjf"}) << "saves left temporary files";
}

// ---- Hostile job files ----------------------------------------------------------------------

const std::string CrLf = "\r\n";

std::string Joined(const std::vector<std::string>& Lines, const std::string& End = CrLf) {
    std::string text;
    for (const std::string& line : Lines) text += line + End;
    return text;
}

// The lines of an ordinary job file for one directory and the given masks.
std::vector<std::string> JobLines(const std::string& Dir, const std::vector<std::string>& Masks = {"*.tmp"},
                                  const std::vector<std::string>& Options = {"RecursiveDirs=1", "PreviewMode=0"}) {
    std::vector<std::string> lines{"This is a generated file - Please DO NOT Edit!", "Generated on: 12/15/26 10:00:00",
                                   "", "[Directories]", Dir, "", "[FileNameMasks]"};
    lines.insert(lines.end(), Masks.begin(), Masks.end());
    lines.insert(lines.end(), {"", "[Options]"});
    lines.insert(lines.end(), Options.begin(), Options.end());
    return lines;
}

enum class TOutcome {
    Loads,   // LoadJob returns 0
    Fails,   // LoadJob returns 1, the lists and switches unchanged
    Raises,  // LoadJob raises the platform's error, the job unchanged
};

struct TBadFile {
    const char* Name;
    // Creates the job file at Path; Dir is an existing folder the file may list.
    std::function<void(const std::string& Path, const std::string& Dir)> Make;
    TOutcome Outcome;
    std::string Message;  // part of the failure reason or of the error's text; Dir stands for "{dir}"
    std::function<void(const TPurgell& Job, const std::string& Dir)> Check = nullptr;
    // For a file that loads: part of the command line's message when it refuses to run the job.
    std::string CliRefusal = "";
};

void Write(const std::string& Path, const std::string& Text) { WriteWholeFile(Path, Text); }

const TBadFile BadFiles[] = {
    {"BinaryGarbage",
     [](auto& p, auto&) {
         std::mt19937 random(6);
         std::string bytes(64 * 1024, '\0');
         for (char& c : bytes) c = static_cast<char>(random());
         Write(p, bytes);
     },
     TOutcome::Fails, "lists no directories"},
    {"NulBytesInAMask", [](auto& p, auto& d) { Write(p, Joined(JobLines(d, {std::string("*.t\0mp", 6)}))); },
     TOutcome::Loads, "",
     [](const TPurgell& job, auto&) {
         EXPECT_EQ(MasksOf(job), std::vector<std::string>{std::string("*.t\0mp", 6)}) << "the mask's bytes must be kept";
     }},
    {"NulByteInADirectoryLine",
     [](auto& p, auto& d) { Write(p, Joined(JobLines(d + std::string("\0/elsewhere", 11)))); },
     TOutcome::Fails, "listed on line 5 does not exist"},
    {"SixtyMegabyteLine",
     [](auto& p, auto& d) {
         auto lines = JobLines(d);
         lines.insert(lines.begin() + 1, std::string(60 * 1024 * 1024, 'x'));
         Write(p, Joined(lines));
     },
     TOutcome::Loads, "",
     [](const TPurgell& job, auto& d) { EXPECT_EQ(DirectoriesOf(job), std::vector<std::string>{d}); }},
    {"HundredMegabyteLine",
     [](auto& p, auto& d) {
         auto lines = JobLines(d);
         lines.insert(lines.begin() + 1, std::string(100 * 1024 * 1024, 'x'));
         Write(p, Joined(lines));
     },
     TOutcome::Raises, "it is larger than 64 MiB"},
    {"MillionLines",
     [](auto& p, auto& d) {
         const std::string filler = Joined(std::vector<std::string>(500000, "filler line"));
         Write(p, filler + Joined(JobLines(d)) + filler);
     },
     TOutcome::Loads, "",
     [](const TPurgell& job, auto&) {
         EXPECT_EQ(MasksOf(job), std::vector<std::string>{"*.tmp"});
         EXPECT_TRUE(job.GetRecursive());
     }},
    {"Utf8ByteOrderMark", [](auto& p, auto& d) { Write(p, "\xEF\xBB\xBF" + Joined(JobLines(d))); }, TOutcome::Loads,
     "", [](const TPurgell& job, auto& d) { EXPECT_EQ(DirectoriesOf(job), std::vector<std::string>{d}); }},
    {"ByteOrderMarkBeforeTheHeader",
     [](auto& p, auto& d) { Write(p, "\xEF\xBB\xBF" + Joined({"[Directories]", d, "", "[FileNameMasks]", "*.tmp"})); },
     TOutcome::Fails, "lists no directories"},
    {"InvalidUtf8",
     [](auto& p, auto& d) { Write(p, Joined(JobLines(d, {"\xFF\xFE*.tmp", "\xC3\x28", "\xED\xA0\x80"}))); },
     TOutcome::Loads, "",
     [](const TPurgell& job, auto&) {
         EXPECT_EQ(MasksOf(job), (std::vector<std::string>{"\xFF\xFE*.tmp", "\xC3\x28", "\xED\xA0\x80"}))
             << "masks that are not valid UTF-8 must be kept byte for byte";
     }},
    {"CarriageReturnsOnly", [](auto& p, auto& d) { Write(p, Joined(JobLines(d), "\r")); }, TOutcome::Loads, "",
     [](const TPurgell& job, auto&) { EXPECT_TRUE(job.GetRecursive()); }},
    // A file without CR ends its lines at LF, as Linux tools write them.
    {"LineFeedsOnly", [](auto& p, auto& d) { Write(p, Joined(JobLines(d), "\n")); }, TOutcome::Loads, "",
     [](const TPurgell& job, auto&) { EXPECT_TRUE(job.GetRecursive()); }},
    // One that mixes CR LF with LF alone keeps the CR rule: its first line holds all the rest.
    {"LineFeedsMixedIn",
     [](auto& p, auto& d) {
         std::vector<std::string> lines = JobLines(d);
         lines[3] += "\n" + lines[4];  // "[Directories]", LF, the directory: one line by the CR rule
         lines.erase(lines.begin() + 4);
         Write(p, Joined(lines));
     },
     TOutcome::Fails, "lists no directories",
     [](const TPurgell& job, auto&) { EXPECT_FALSE(job.GetAdvanced()) << "no advanced section: advanced off"; }},
    {"CtrlZInTheMiddle",
     [](auto& p, auto& d) {
         const std::string text = Joined(JobLines(d, {"*.tmp", "*.bak"}));
         const size_t cut = text.find("*.bak");
         Write(p, text.substr(0, cut) + '\x1a' + text.substr(cut));
     },
     TOutcome::Loads, "",
     [](const TPurgell& job, auto&) {
         EXPECT_EQ(MasksOf(job), std::vector<std::string>{"*.tmp"}) << "character 26 ends the file";
         EXPECT_FALSE(job.GetRecursive()) << "RecursiveDirs=1 lies after the end of the file";
     }},
    {"HundredThousandDirectories",
     [](auto& p, auto& d) {
         std::vector<std::string> lines{"[Directories]"};
         lines.insert(lines.end(), 100000, d);
         lines.insert(lines.end(), {"", "[FileNameMasks]", "*.tmp"});
         Write(p, Joined(lines));
     },
     TOutcome::Loads, "",
     [](const TPurgell& job, auto&) { EXPECT_EQ(DirectoriesOf(job).size(), 100000u) << "duplicates are kept"; }},
    {"HundredThousandDirectoriesTheLastMissing",
     [](auto& p, auto& d) {
         std::vector<std::string> lines{"[Directories]"};
         lines.insert(lines.end(), 99999, d);
         lines.insert(lines.end(), {d + "/gone", "", "[FileNameMasks]", "*.tmp"});
         Write(p, Joined(lines));
     },
     TOutcome::Fails, "{dir}/gone"},
    {"HugeSwitchNumber", [](auto& p, auto& d) { Write(p, Joined(JobLines(d, {"*"}, {"RecursiveDirs=99999999999"}))); },
     TOutcome::Raises, "'99999999999' is not a valid integer value"},
    {"SwitchOverflowByOne", [](auto& p, auto& d) { Write(p, Joined(JobLines(d, {"*"}, {"PreviewMode=2147483648"}))); },
     TOutcome::Raises, "'2147483648' is not a valid integer value"},
    {"HexadecimalOverflowInTheAdvancedPart",
     [](auto& p, auto& d) {
         Write(p, Joined(JobLines(d, {"*"}, {"RecursiveDirs=0", "", "[Advanced Options]", "UseFromDate=0x100000000"})));
     },
     TOutcome::Raises, "'0x100000000' is not a valid integer value",
     [](const TPurgell& job, auto&) { EXPECT_TRUE(job.GetAdvanced()) << "a conversion error must change nothing"; }},
    {"SwitchExtremesThatFit",
     [](auto& p, auto& d) { Write(p, Joined(JobLines(d, {"*"}, {"RecursiveDirs=$1", "PreviewMode=-2147483648"}))); },
     TOutcome::Loads, "",
     [](const TPurgell& job, auto&) {
         EXPECT_TRUE(job.GetRecursive()) << "$1 is hexadecimal 1";
         EXPECT_FALSE(job.GetPreview()) << "any value other than 1 is off";
     }},
    {"BlankBeforeTheEqualsSign",
     [](auto& p, auto& d) { Write(p, Joined(JobLines(d, {"*"}, {"RecursiveDirs =1", "PreviewMode= 1"}))); },
     TOutcome::Loads, "",
     [](const TPurgell& job, auto&) {
         EXPECT_FALSE(job.GetRecursive()) << "\"RecursiveDirs \" is another key";
         EXPECT_TRUE(job.GetPreview()) << "a blank after the = is skipped";
     }},
    {"BlankAfterTheValue", [](auto& p, auto& d) { Write(p, Joined(JobLines(d, {"*"}, {"RecursiveDirs=1 "}))); },
     TOutcome::Raises, "'1 ' is not a valid integer value"},
    {"HeadersRepeated",
     [](auto& p, auto& d) {
         Write(p, Joined({"[Directories]", d, "", "[FileNameMasks]", "*.first", "", "[Directories]", d + "/gone", "",
                          "[FileNameMasks]", "*.second", "", "[Options]", "RecursiveDirs=1", "RecursiveDirs=junk"}));
     },
     TOutcome::Loads, "",
     [](const TPurgell& job, auto& d) {
         EXPECT_EQ(DirectoriesOf(job), std::vector<std::string>{d}) << "the first header counts";
         EXPECT_EQ(MasksOf(job), std::vector<std::string>{"*.first"});
         EXPECT_TRUE(job.GetRecursive()) << "the first key counts";
     }},
    {"MaskEqualToTheOptionsHeader",
     [](auto& p, auto& d) { Write(p, Joined({"[Directories]", d, "[FileNameMasks]", "[Options]", "RecursiveDirs=1"})); },
     TOutcome::Loads, "",
     [](const TPurgell& job, auto&) {
         EXPECT_EQ(MasksOf(job), (std::vector<std::string>{"[Options]", "RecursiveDirs=1"}))
             << "the first line after the header is always a mask";
         EXPECT_TRUE(job.GetRecursive());
     }},
    {"UnreadableDate",
     [](auto& p, auto& d) {
         Write(p, Joined(JobLines(d, {"*"}, {"", "[Advanced Options]", "UseFromDate=1", "FromDate=31/31/31 99:99",
                                             "FromTime=\xFF", "UseToDate=0"})));
     },
     TOutcome::Loads, "",
     [](const TPurgell& job, auto&) {
         EXPECT_EQ(job.GetFromDate(), 0.0) << "a date that cannot be read loads as 30 December 1899";
         EXPECT_EQ(job.GetFromTime(), 0.0);
     },
     "FromDate='31/31/31 99:99', FromTime='\xFF'"},
    {"HeaderOnTheLastLine", [](auto& p, auto&) { Write(p, Joined({"[FileNameMasks]", "*.tmp", "", "[Directories]"})); },
     TOutcome::Fails, "lists no directories"},
    {"EmptyFile", [](auto& p, auto&) { Write(p, ""); }, TOutcome::Fails, "lists no directories",
     [](const TPurgell& job, auto&) { EXPECT_FALSE(job.GetAdvanced()); }},
    {"AFolder", [](auto& p, auto&) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); }, TOutcome::Fails, "is a directory"},
    {"AFifo", [](auto& p, auto&) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, TOutcome::Raises,
     "not a regular file"},
    {"ALinkToItself", [](auto& p, auto&) { ASSERT_EQ(symlink(p.c_str(), p.c_str()), 0); }, TOutcome::Fails,
     "there is no job file"},
    {"NoSuchFile", [](auto&, auto&) {}, TOutcome::Fails, "there is no job file"},
};

void PrintTo(const TBadFile& File, std::ostream* Out) { *Out << File.Name; }

std::string WithDir(std::string Text, const std::string& Dir) {
    const size_t at = Text.find("{dir}");
    if (at != std::string::npos) Text.replace(at, 5, Dir);
    return Text;
}

class HostileJobFile : public ::testing::TestWithParam<TBadFile> {
protected:
    void SetUp() override {
        FormatSettings() = TFormatSettings();
        dir = tree.Dir("work");
        tree.File("work/a.tmp");
        path = tree.Path("job.pjf");
        GetParam().Make(path, dir);
    }

    TTempTree tree;
    std::string dir, path;
};

TEST_P(HostileJobFile, LoadsOrFailsByTheReadingRules) {
    const TBadFile& file = GetParam();
    TPurgell job;
    job.AddDirectory(tree.Root());
    job.AddMask("earlier.mask");
    job.SetAdvanced(true);
    job.SetFileName(path);
    int result = -1;
    std::string error;
    try {
        result = job.LoadJob();
    } catch (const Exception& e) {
        error = e.what();
    }
    const std::string message = WithDir(file.Message, dir);
    switch (file.Outcome) {
        case TOutcome::Loads:
            EXPECT_EQ(result, 0) << "the file should load; it failed with: " << job.LoadFailureReason() << error;
            break;
        case TOutcome::Fails:
            EXPECT_EQ(result, 1) << "the file should not load" << error;
            EXPECT_NE(job.LoadFailureReason().find(message), std::string::npos)
                << "the reason should say \"" << message << "\", it says \"" << job.LoadFailureReason() << "\"";
            break;
        case TOutcome::Raises:
            EXPECT_NE(error.find(message), std::string::npos)
                << "loading should raise \"" << message << "\"; the error was \"" << error << "\", the result " << result;
            break;
    }
    if (file.Outcome != TOutcome::Loads) {
        EXPECT_EQ(MasksOf(job), std::vector<std::string>{"earlier.mask"}) << "a load that failed changed the masks";
        EXPECT_EQ(DirectoriesOf(job), std::vector<std::string>{tree.Root()}) << "a load that failed changed the folders";
    }
    if (file.Check) file.Check(job, dir);
}

TEST_P(HostileJobFile, TheCommandLineRunsItOrNamesTheCause) {
    const TBadFile& file = GetParam();
    const safety::TCliResult cli = safety::RunCli({"--preview", "--lenient", path}, tree.Root());
    if (file.Outcome == TOutcome::Loads && file.CliRefusal.empty()) {
        EXPECT_EQ(cli.Exit, 0) << "a job file that loads should run; stderr: " << cli.Err;
        return;
    }
    EXPECT_EQ(cli.Exit, 2) << "a job file that does not load or cannot run as loaded is exit status 2; stderr: " << cli.Err;
    const std::string message = WithDir(file.Outcome == TOutcome::Loads ? file.CliRefusal : file.Message, dir);
    EXPECT_NE(cli.Err.find(message), std::string::npos)
        << "the message should name the cause (\"" << message << "\"); it was: " << cli.Err;
    EXPECT_TRUE(cli.Out.empty()) << "nothing may run: " << cli.Out.substr(0, 200);
    EXPECT_TRUE(tree.Exists("work/a.tmp"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostileJobFile, ::testing::ValuesIn(BadFiles),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
