#include "TrashRecord.h"

#include "DirSearch.h"
#include "Exceptions.h"
#include "PathChase.h"
#include "Sys.h"
#include "TextFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <sys/file.h>
#include <pwd.h>
#include <unistd.h>
#include <unordered_map>

// The record's text: a first line that names the form, then one line per fact, its fields
// separated by tabs, each field URL-escaped (so that no tab or line break is left in one):
//   Purgell trash record 1
//   job <TAB> JOBFILE            (empty for a job of options)
//   folders <TAB> FOLDER ...     (a job of options: its listed folders, then its masks)
//   masks <TAB> MASK ...
//   started <TAB> SECONDS
//   + <TAB> LOCATION <TAB> ENTRY <TAB> ORIGINAL <TAB> INFOPATH <TAB> DATE <TAB> DEV <TAB> INO <TAB> SECONDS
//   - <TAB> LOCATION <TAB> ENTRY  (withdrawn: its move did not happen)
//   gone <TAB> LOCATION <TAB> ENTRY
//   undone <TAB> SECONDS          (written before a run undone in part stayed undoable; not read)
namespace {

constexpr const char* FirstLine = "Purgell trash record 1";
constexpr const char* Prefix = "trash-";
constexpr const char* Suffix = ".record";
constexpr const char* LockName = "lock";

// flock(2) through the seam, again when a signal interrupts a wait.
bool TakeLock(const TFileHandle& File, int Operation) {
    int result;
    while ((result = Sys().Flock(File.Fd(), Operation)) != 0 && errno == EINTR) {
    }
    return result == 0;
}

std::string Escape(const std::string& Text) { return TTrash::EscapePath(Text); }

std::vector<std::string> Fields(std::string_view Line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = Line.find('\t', start)) != std::string_view::npos; start = tab + 1)
        fields.push_back(TTrash::UnescapePath(std::string(Line.substr(start, tab - start))));
    fields.push_back(TTrash::UnescapePath(std::string(Line.substr(start))));
    return fields;
}

template <class TNumber>
bool ToNumber(const std::string& Text, TNumber& Value) {
    if (Text.empty() || Text.size() > 20 || Text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    const unsigned long long value = std::strtoull(Text.c_str(), nullptr, 10);
    Value = static_cast<TNumber>(value);
    return errno == 0;
}

// A record's file name sorts by the moment its run started: UTC time to the nanosecond, then the
// process.
std::string RecordName() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm utc{};
    gmtime_r(&now.tv_sec, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%s%04d%02d%02dT%02d%02d%02d.%09ld-%ld%s", Prefix, utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<long>(now.tv_nsec),
                  static_cast<long>(getpid()), Suffix);
    return text;
}

// One write, so that a line is in the file whole as soon as the call returns.
bool WriteWholeLine(int Fd, const std::string& Line) {
    const std::string text = Line + "\n";
    ssize_t n;
    do n = Sys().Write(Fd, text.data(), text.size());
    while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(text.size())) return true;
    if (n >= 0) errno = ENOSPC;
    return false;
}

// Each of Values as a field of its own, a tab before each.
std::string JoinedFields(const std::vector<std::string>& Values) {
    std::string text;
    for (const std::string& value : Values) text += "\t" + Escape(value);
    return text;
}

std::string EntryKey(const std::string& Location, const std::string& Entry) {
    return Escape(Location) + "\t" + Escape(Entry);
}

}  // namespace

bool TTrashRecord::AnyLeft() const noexcept {
    return std::any_of(Entries.begin(), Entries.end(), [](const TTrashRecordEntry& E) { return E.Left; });
}

bool TTrashRecord::Of(const TTrashJob& Job) const {
    if (!Job.JobFile.empty()) return JobFile == Job.JobFile;
    return JobFile.empty() && !Folders.empty() && Folders == Job.Folders && Masks == Job.Masks;
}

std::string TrashRecordFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/purgell";  // a relative value is ignored
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/state/purgell";
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? std::string(entry->pw_dir) + "/.local/state/purgell" : std::string();
}

// ---- The folder --------------------------------------------------------------------------------

bool TTrashRecordFolder::Open(const std::string& Path, bool Make, std::string& Error) {
    FPath = Path;
    FDir.Reset();
    if (Path.empty()) {
        Error = "there is no folder for the records of trash runs (no home folder)";
        return false;
    }
    if (Make && !MakePrivateFolders(Path)) {
        Error = "cannot make the folder of the records of trash runs " + Path + ": " + std::strerror(errno);
        return false;
    }
    TChaseResult chased = ChasePath(Path);
    if (!chased.Handle && chased.Error == ENOENT && !Make) return true;
    if (const std::string reason = WhyUserMayNotTrust(chased, geteuid()); !reason.empty()) {
        Error = "refusing the folder of the records of trash runs " + Path + ": " + reason;
        return false;
    }
    if (chased.Handle)
        FDir = TFileHandle(Sys().OpenAt(chased.Handle.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (!FDir) {
        Error = "cannot open the folder of the records of trash runs " + Path + ": " +
                std::strerror(chased.Handle ? errno : chased.Error);
        return false;
    }
    return true;
}

std::vector<std::string> TTrashRecordFolder::RecordNames() const {
    std::vector<std::string> names;
    // A handle of its own, which reads from the start each time.
    const TFileHandle dir(FDir ? Sys().OpenAt(FDir.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0) : -1);
    if (!dir) return names;
    TDirectoryReader reader(dir);
    while (reader.Next())
        if (reader.NameView().starts_with(Prefix) && reader.NameView().ends_with(Suffix)) names.push_back(reader.Name());
    std::sort(names.begin(), names.end());
    return names;
}

TFileHandle TTrashRecordFolder::OpenRecord(const std::string& Name, bool ForNotes, std::string& Error) const {
    const int flags = (ForNotes ? O_RDWR | O_APPEND : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    TFileHandle file(FDir ? Sys().OpenAt(FDir.Fd(), Name.c_str(), flags, 0) : -1);
    struct stat st;
    if (!file || Sys().FStatAt(file.Fd(), "", &st, AT_EMPTY_PATH) != 0) {
        const int error = errno;
        Error = error == ELOOP ? std::string("it is a link") : std::strerror(error);
        errno = error;
        return TFileHandle();
    }
    Error = !S_ISREG(st.st_mode) ? "it is not a regular file" : WhyUserMayNotTrustEntry("it", st, geteuid());
    return Error.empty() ? std::move(file) : TFileHandle();
}

TFileHandle TTrashRecordFolder::LockRecord(const std::string& Name, bool Wait, std::string& Error) const {
    TFileHandle file = OpenRecord(Name, true, Error);
    if (!file || TakeLock(file, LOCK_EX | (Wait ? 0 : LOCK_NB))) return file;
    const int error = errno;
    Error = error == EWOULDBLOCK ? "it is in use by another run of Purgell" : std::strerror(error);
    errno = error;
    return TFileHandle();
}

TFileHandle TTrashRecordFolder::MakeRecord(std::string& Name) const {
    Name = RecordName();
    TFileHandle file(
        Sys().OpenAt(FDir.Fd(), Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
    // Nobody else knows the new name yet: the lock is free.
    if (file && !TakeLock(file, LOCK_EX | LOCK_NB)) file.Reset();
    return file;
}

TFileHandle TTrashRecordFolder::Lock(bool Exclusive, bool Wait) const {
    TFileHandle file(FDir ? Sys().OpenAt(FDir.Fd(), LockName, O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600) : -1);
    struct stat st;
    if (!file || Sys().FStatAt(file.Fd(), "", &st, AT_EMPTY_PATH) != 0) return TFileHandle();
    if (!S_ISREG(st.st_mode) || !WhyUserMayNotTrustEntry("it", st, geteuid()).empty()) {
        errno = EPERM;  // not this user's own: another could hold it
        return TFileHandle();
    }
    return TakeLock(file, (Exclusive ? LOCK_EX : LOCK_SH) | (Wait ? 0 : LOCK_NB)) ? std::move(file) : TFileHandle();
}

// ---- Writing ----------------------------------------------------------------------------------

TTrashRecordWriter::TTrashRecordWriter(std::string Folder, TTrashJob Job)
    : FFolderPath(std::move(Folder)), FJob(std::move(Job)) {
    // Without the lock (a folder that refuses it) the run goes on: no undo could take its lock either.
    if (FFolder.Open(FFolderPath, true, FFolderError)) FRunLock = FFolder.Lock(false, true);
}

TTrashRecordWriter::~TTrashRecordWriter() = default;

bool TTrashRecordWriter::Open(std::string& Error) {
    if (FRecord) return true;
    if (!FFolderError.empty()) {
        Error = FFolderError;
        return false;
    }
    std::string name;
    FRecord = FFolder.MakeRecord(name);
    const std::string file = FFolderPath + "/" + name;
    if (!FRecord) {
        Error = "cannot make the run's record " + file + ": " + std::strerror(errno);
        return false;
    }
    FFile = file;
    FFolder = TTrashRecordFolder();  // the record is made: its folder's handle is not needed
    std::string head = std::string(FirstLine) + "\njob\t" + Escape(FJob.JobFile);
    if (FJob.JobFile.empty()) head += "\nfolders" + JoinedFields(FJob.Folders) + "\nmasks" + JoinedFields(FJob.Masks);
    head += "\nstarted\t" + std::to_string(static_cast<long long>(Sys().Time()));
    if (WriteWholeLine(FRecord.Fd(), head)) return true;
    Error = "cannot write the run's record " + file + ": " + std::strerror(errno);
    return false;
}

bool TTrashRecordWriter::Entering(const TTrashCan& Can, const TTrashMoved& Entry, const std::string& RealPath,
                                  dev_t Device, ino_t Inode, std::string& Reason) {
    if (!Open(Reason)) return false;
    const std::string line = "+\t" + EntryKey(Can.Location(), Entry.Entry) + "\t" + Escape(RealPath) + "\t" +
                             Escape(Entry.InfoPath) + "\t" + Escape(Entry.DeletionDate) + "\t" +
                             std::to_string(static_cast<unsigned long long>(Device)) + "\t" +
                             std::to_string(static_cast<unsigned long long>(Inode)) + "\t" +
                             std::to_string(static_cast<long long>(Sys().Time()));
    if (WriteWholeLine(FRecord.Fd(), line)) return true;
    Reason = "cannot write the run's record " + FFile + ": " + std::strerror(errno);
    return false;
}

void TTrashRecordWriter::Withdrawn(const TTrashCan& Can, const TTrashMoved& Entry) {
    const int error = errno;  // the failed move's, which the caller reads after
    if (FRecord) WriteWholeLine(FRecord.Fd(), "-\t" + EntryKey(Can.Location(), Entry.Entry));
    errno = error;
}

// ---- Reading ----------------------------------------------------------------------------------

namespace {

bool IsAbsolutePath(const std::string& Path) {
    return Path.starts_with('/') && Path.find('\0') == std::string::npos;
}

// An entry line's fields, when they name an entry this user's undo and purge may act on: its name
// one plain name in its trash, the trash and the original path absolute, the latter ending in a
// plain name.
bool ReadEntry(const std::vector<std::string>& F, TTrashRecordEntry& Entry) {
    Entry.Location = F[1];
    Entry.Entry = F[2];
    Entry.OriginalPath = F[3];
    Entry.InfoPath = F[4];
    Entry.DeletionDate = F[5];
    return TTrash::IsEntryName(Entry.Entry) && IsAbsolutePath(Entry.Location) && IsAbsolutePath(Entry.OriginalPath) &&
           TTrash::IsEntryName(Entry.OriginalPath.substr(Entry.OriginalPath.rfind('/') + 1)) &&
           ToNumber(F[6], Entry.Device) && ToNumber(F[7], Entry.Inode) && ToNumber(F[8], Entry.Trashed);
}

}  // namespace

bool ReadTrashRecord(const TFileHandle& RecordFile, const std::string& File, TTrashRecord& Record,
                     std::string& Error) {
    std::string text;
    try {
        text = ReadOpenFileBytes(RecordFile, File, size_t{1} << 30);
    } catch (const EInOutError& e) {
        Error = e.Cause().empty() ? e.what() : e.Cause();
        return false;
    }
    // A last line without its line break was cut short by a kill: it is not read.
    const size_t end = text.rfind('\n');
    text.resize(end == std::string::npos ? 0 : end + 1);
    if (!text.starts_with(std::string(FirstLine) + "\n")) {
        Error = "it is not a record of a trash run";
        return false;
    }
    Record = TTrashRecord();
    Record.File = File;
    Record.Name = File.substr(File.rfind('/') + 1);
    std::unordered_map<std::string, size_t> latest;  // an entry's key: the index of its last "+" line
    std::vector<bool> withdrawn;
    const std::string_view all(text);
    size_t start = std::strlen(FirstLine) + 1;
    for (size_t lineEnd; (lineEnd = all.find('\n', start)) != std::string_view::npos; start = lineEnd + 1) {
        const std::vector<std::string> f = Fields(all.substr(start, lineEnd - start));
        if (f[0] == "job" && f.size() == 2) Record.JobFile = f[1];
        else if (f[0] == "folders") Record.Folders.assign(f.begin() + 1, f.end());
        else if (f[0] == "masks") Record.Masks.assign(f.begin() + 1, f.end());
        else if (f[0] == "started" && f.size() == 2) ToNumber(f[1], Record.Started);
        else if (f[0] == "+" && f.size() == 9) {
            TTrashRecordEntry entry;
            if (!ReadEntry(f, entry)) {
                // No run of this program wrote it: the whole record is not trusted.
                Error = "it names an entry that is not one plain name in its trash, or a path that is not "
                        "absolute (" + Escape(entry.Entry) + ")";
                return false;
            }
            latest[f[1] + '\t' + f[2]] = Record.Entries.size();
            Record.Entries.push_back(std::move(entry));
            withdrawn.push_back(false);
        } else if ((f[0] == "-" || f[0] == "gone") && f.size() == 3) {
            const auto found = latest.find(f[1] + '\t' + f[2]);
            if (found == latest.end()) continue;
            Record.Entries[found->second].Left = false;
            if (f[0] == "-") withdrawn[found->second] = true;
        }
    }
    size_t index = 0;
    std::erase_if(Record.Entries, [&](const TTrashRecordEntry&) { return withdrawn[index++]; });
    return true;
}

std::vector<TTrashRecord> ReadTrashRecords(const TTrashRecordFolder& Folder, std::vector<TIgnoredRecord>* Ignored) {
    std::vector<TTrashRecord> records;
    for (const std::string& name : Folder.RecordNames()) {
        const std::string file = Folder.Path() + "/" + name;
        std::string error;
        const TFileHandle opened = Folder.OpenRecord(name, false, error);
        if (!opened && errno == ENOENT) continue;  // removed since it was listed
        TTrashRecord record;
        if (opened && ReadTrashRecord(opened, file, record, error)) records.push_back(std::move(record));
        else if (Ignored) Ignored->push_back({file, error});
    }
    return records;
}

// ---- What became of the entries -------------------------------------------------------------

TTrashRecordNotes::TTrashRecordNotes(TTrashRecord& Record, const TTrashRecordFolder& Folder, TFileHandle File)
    : FRecord(Record), FFolder(Folder), FFile(std::move(File)) {}

TTrashRecordNotes::~TTrashRecordNotes() {
    // Removed while its lock is held, so that no purge reads it half way.
    if (!FRecord.AnyLeft()) Sys().UnlinkAt(FFolder.Dir().Fd(), FRecord.Name.c_str(), 0);
}

void TTrashRecordNotes::Append(const std::string& Line) {
    if (FFile) WriteWholeLine(FFile.Fd(), Line);
}

void TTrashRecordNotes::Gone(TTrashRecordEntry& Entry) {
    Entry.Left = false;
    Append("gone\t" + EntryKey(Entry.Location, Entry.Entry));
}
