/*
 * Writes and reads purgell plans, which are JSON Lines files. The first line records the format,
 * version, creation time, job and listed folders with device and inode; then come one line per
 * folder, each followed by a line per file in it. WritePlan and WritePlansByOwner lay out a
 * preview's kept files with TPlanLayout and write them through TFolderWrite, which puts the target
 * in place only after the full text is flushed. TPlanReader checks the header and reads the whole
 * body once in its constructor, then rewinds. Each NextGroup call then returns one folder with its
 * files, rebuilt from its listed folder down the names of its way. Paths that are not UTF-8 carry
 * an extra base64 field, which reading prefers to the JSON string.
 */
#include "PlanFile.h"

#include "JsonWriter.h"
#include "Owners.h"
#include "PathChase.h"
#include "RunJson.h"
#include "Sha256.h"
#include "Sys.h"
#include "TrustedFolder.h"
#include "Exceptions.h"
#include "Units.h"
#include "Wildcard.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---- Reading JSON --------------------------------------------------------------------------------

struct TJsonField;

// One JSON value of a plan's line: the kinds a plan holds (numbers are whole).
struct TJson {
    enum class TKind { Null, Bool, Number, String, Array, Object } Kind = TKind::Null;
    bool Bool = false;
    int64_t Number = 0;
    std::string Text;
    std::vector<TJson> Items;
    // A named struct, not std::pair: clang with libstdc++ cannot instantiate a pair of this
    // still incomplete type.
    std::vector<TJsonField> Fields;

    // A linear search by name; ReadObject refuses a name given twice, so at most one field can
    // match.
    const TJson* Get(std::string_view Name) const;
};

struct TJsonField {
    std::string Name;
    TJson Value;
};

const TJson* TJson::Get(std::string_view Name) const {
    for (const TJsonField& field : Fields)
        if (field.Name == Name) return &field.Value;
    return nullptr;
}

class TJsonReader {
public:
    // Text is held as a view, so the text must outlive the reader.
    explicit TJsonReader(std::string_view Text) : FText(Text) {}

    // The whole text as one value; false when it is not JSON of the kinds above.
    bool ReadAll(TJson& Value) {
        if (!ReadValue(Value, 0)) return false;
        SkipBlanks();
        // Anything but blanks after the value makes the line fail, e.g. two objects on one line.
        return FAt == FText.size();
    }

private:
    void SkipBlanks() {
        while (FAt < FText.size() && (FText[FAt] == ' ' || FText[FAt] == '\t' || FText[FAt] == '\r')) ++FAt;
    }
    bool Take(char Ch) {
        SkipBlanks();
        if (FAt >= FText.size() || FText[FAt] != Ch) return false;
        ++FAt;
        return true;
    }
    // No blanks are skipped before the word; ReadValue has already skipped them.
    bool Word(std::string_view W) {
        if (FText.substr(FAt, W.size()) != W) return false;
        FAt += W.size();
        return true;
    }
    bool ReadValue(TJson& Value, int Depth) {
        // Nesting deeper than eight levels is refused, which bounds the recursion whatever the
        // input.
        if (Depth > 8) return false;  // a plan nests three deep
        SkipBlanks();
        if (FAt >= FText.size()) return false;
        const char ch = FText[FAt];
        if (ch == '{') return ReadObject(Value, Depth);
        if (ch == '[') return ReadArray(Value, Depth);
        if (ch == '"') {
            Value.Kind = TJson::TKind::String;
            return ReadString(Value.Text);
        }
        if (ch == 't' || ch == 'f') {
            Value.Kind = TJson::TKind::Bool;
            Value.Bool = ch == 't';
            return Word(ch == 't' ? "true" : "false");
        }
        // Kind is left as it is, which is Null for the freshly made values that callers pass in.
        if (ch == 'n') return Word("null");
        // Any other first character goes to ReadNumber, which fails unless digits follow.
        return ReadNumber(Value);
    }
    bool ReadNumber(TJson& Value) {
        const size_t start = FAt;
        if (FAt < FText.size() && FText[FAt] == '-') ++FAt;
        const size_t digits = FAt;
        while (FAt < FText.size() && FText[FAt] >= '0' && FText[FAt] <= '9') ++FAt;
        // Only whole numbers are read, with no fraction or exponent; a lone '-' or more than 19
        // digits fails, and strtoll's ERANGE catches 19-digit values past INT64_MAX such as
        // 9999999999999999999.
        if (FAt == digits || FAt - digits > 19) return false;
        errno = 0;
        const std::string number(FText.substr(start, FAt - start));
        Value.Number = std::strtoll(number.c_str(), nullptr, 10);
        Value.Kind = TJson::TKind::Number;
        return errno == 0;
    }
    bool ReadHex4(uint32_t& Code) {
        if (FAt + 4 > FText.size()) return false;
        Code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = FText[FAt++];
            Code <<= 4;
            if (c >= '0' && c <= '9') Code |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') Code |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') Code |= static_cast<uint32_t>(c - 'A' + 10);
            else return false;
        }
        return true;
    }
    // Encodes a code point up to U+10FFFF; ReadString has already paired or refused surrogates
    // before calling.
    static void AppendUtf8(std::string& Out, uint32_t Code) {
        if (Code < 0x80) {
            Out += static_cast<char>(Code);
        } else if (Code < 0x800) {
            Out += static_cast<char>(0xC0 | (Code >> 6));
            Out += static_cast<char>(0x80 | (Code & 0x3F));
        } else if (Code < 0x10000) {
            Out += static_cast<char>(0xE0 | (Code >> 12));
            Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
            Out += static_cast<char>(0x80 | (Code & 0x3F));
        } else {
            Out += static_cast<char>(0xF0 | (Code >> 18));
            Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
            Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
            Out += static_cast<char>(0x80 | (Code & 0x3F));
        }
    }
    bool ReadString(std::string& Out) {
        ++FAt;  // the opening quote
        Out.clear();
        while (FAt < FText.size()) {
            const char ch = FText[FAt++];
            if (ch == '"') return true;
            // Raw control bytes must come escaped; all other bytes, UTF-8 or not, are copied
            // unchanged.
            if (static_cast<unsigned char>(ch) < 0x20) return false;
            if (ch != '\\') {
                Out += ch;
                continue;
            }
            if (FAt >= FText.size()) return false;
            const char esc = FText[FAt++];
            switch (esc) {
                case '"': Out += '"'; break;
                case '\\': Out += '\\'; break;
                case '/': Out += '/'; break;
                case 'b': Out += '\b'; break;
                case 'f': Out += '\f'; break;
                case 'n': Out += '\n'; break;
                case 'r': Out += '\r'; break;
                case 't': Out += '\t'; break;
                case 'u': {
                    uint32_t code = 0;
                    if (!ReadHex4(code)) return false;
                    if (code >= 0xD800 && code < 0xDC00) {
                        uint32_t low = 0;
                        if (!Word("\\u") || !ReadHex4(low) || low < 0xDC00 || low >= 0xE000) return false;
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else if (code >= 0xDC00 && code < 0xE000) {
                        // A low surrogate on its own is refused.
                        return false;
                    }
                    AppendUtf8(Out, code);
                    break;
                }
                default: return false;
            }
        }
        return false;
    }
    bool ReadArray(TJson& Value, int Depth) {
        ++FAt;
        Value.Kind = TJson::TKind::Array;
        // An empty array closes at once; otherwise values are read until no comma follows.
        if (Take(']')) return true;
        do {
            Value.Items.emplace_back();
            if (!ReadValue(Value.Items.back(), Depth + 1)) return false;
        } while (Take(','));
        return Take(']');
    }
    bool ReadObject(TJson& Value, int Depth) {
        ++FAt;
        Value.Kind = TJson::TKind::Object;
        if (Take('}')) return true;
        do {
            SkipBlanks();
            std::string name;
            if (FAt >= FText.size() || FText[FAt] != '"' || !ReadString(name) || !Take(':')) return false;
            // Refusing duplicates means Get never has to choose between two fields of one name.
            if (Value.Get(name) != nullptr) return false;  // a name given twice
            Value.Fields.push_back(TJsonField{std::move(name), TJson()});
            if (!ReadValue(Value.Fields.back().Value, Depth + 1)) return false;
        } while (Take(','));
        return Take('}');
    }

    std::string_view FText;
    size_t FAt = 0;
};

// Decodes the padded base64 that Base64 writes. The length must be a multiple of four, '=' may
// stand only in the last two places, and every other character must be in the alphabet.
bool DecodeBase64(std::string_view Text, std::string& Out) {
    static const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (Text.size() % 4 != 0) return false;
    Out.clear();
    uint32_t bits = 0;
    int count = 0;
    for (size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c == '=') {
            if (i + 2 < Text.size()) return false;
            continue;
        }
        const size_t value = alphabet.find(c);
        if (value == std::string_view::npos) return false;
        bits = (bits << 6) | static_cast<uint32_t>(value);
        count += 6;
        // A byte is emitted each time eight bits are gathered: "YWI=" yields 0x61 after W and 0x62
        // after I. Only the lowest count+8 bits are read, so bits shifted out of the top play no
        // part.
        if (count >= 8) {
            count -= 8;
            Out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return true;
}

// ---- Writing through a trusted folder -------------------------------------------------------------

// The folder Path, trusted as TTrustedFolder has it (the caller's or root's, written by no one
// else); Own: the caller's own.
TTrustedFolder OpenTrustedFolder(const std::string& Path, bool Own, const char* What) {
    try {
        TTrustedFolder folder = TTrustedFolder::Open(Path);
        struct stat st;
        // The owner is read from the open handle itself, so the folder checked is the one whose
        // handle is used for writing.
        if (Own && Sys().FStatAt(folder.Handle().Fd(), "", &st, AT_EMPTY_PATH) == 0 && st.st_uid != geteuid())
            throw TPlanError(std::string("refusing to write ") + What + " in " + Path + ": the folder belongs to " +
                             OwnerName(st.st_uid) + ", not to you");
        return folder;
    } catch (const EInOutError& e) {
        // Open's failure comes back as a TPlanError naming what was to be written and where.
        throw TPlanError(std::string("cannot write ") + What + " in " + Path + ": " +
                         (e.Cause().empty() ? std::string(e.what()) : e.Cause()));
    }
}

// One file written into a trusted folder in one step: a temporary file made there with
// O_EXCL|O_NOFOLLOW, written in large pieces, flushed and renamed over the target within the folder.
// A write that does not reach Commit leaves no temporary behind.
class TFolderWrite {
public:
    TFolderWrite(const TFileHandle& Dir, std::string Name, mode_t Mode, std::string Shown)
        : FDir(Dir), FName(std::move(Name)), FMode(Mode), FShown(std::move(Shown)) {
        // The temporary's name is '.', the target's name, '.' and a random number below 10^9, so
        // it is a hidden name beside the target.
        std::random_device seed;
        for (int attempt = 0; attempt < 100 && FFd < 0; ++attempt) {
            FTemp = "." + FName + "." + std::to_string(seed() % 1000000000u);
            FFd = Sys().OpenAt(FDir.Fd(), FTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            // A clash with an existing name tries another number, up to 100 times; any other error
            // ends the attempts at once.
            if (FFd < 0 && errno != EEXIST) break;
        }
        if (FFd < 0) Fail("cannot create a temporary file beside it");
    }
    TFolderWrite(const TFolderWrite&) = delete;
    TFolderWrite& operator=(const TFolderWrite&) = delete;
    // Runs when an exception leaves before Commit and removes the half-written temporary; once the
    // rename has succeeded, FDone keeps the target.
    ~TFolderWrite() {
        if (FFd >= 0) Sys().Close(FFd);
        if (!FDone && !FTemp.empty()) Sys().UnlinkAt(FDir.Fd(), FTemp.c_str(), 0);
    }

    void Line(const std::string& Text) {
        FBuffer += Text;
        FBuffer += '\n';
        // Lines are gathered and written once a mebibyte has built up, so a plan of many files
        // takes few writes.
        if (FBuffer.size() >= (size_t(1) << 20)) Flush();
    }

    // Owner: the file's owner afterwards (-1: the caller).
    void Commit(uid_t Owner = static_cast<uid_t>(-1), gid_t Group = static_cast<gid_t>(-1)) {
        Flush();
        // The file is given away and its mode set only after all its bytes are written through the
        // descriptor already open, so a final mode of 0400 does not stop the writing.
        if (Owner != static_cast<uid_t>(-1) && Sys().FChown(FFd, Owner, Group) != 0) Fail("cannot give it to its owner");
        if (fchmod(FFd, FMode) != 0) Fail("cannot set its mode");
        // Flushed before the rename, so the file's bytes reach the disk before it takes the
        // target's name.
        if (Sys().FSync(FFd) != 0) Fail("cannot flush it");
        Sys().Close(FFd);
        FFd = -1;
        // Renamed within the same folder handle, replacing any old target in one step.
        if (Sys().RenameAt(FDir.Fd(), FTemp.c_str(), FDir.Fd(), FName.c_str()) != 0) Fail("cannot rename it into place");
        FDone = true;
    }

private:
    void Flush() {
        size_t at = 0;
        while (at < FBuffer.size()) {
            const ssize_t n = Sys().Write(FFd, FBuffer.data() + at, FBuffer.size() - at);
            // A write interrupted by a signal is tried again; a short write goes on from where it
            // stopped.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) Fail("cannot write it");
            at += static_cast<size_t>(n);
        }
        FBuffer.clear();
    }
    [[noreturn]] void Fail(const std::string& What) const {
        // errno is read here, so Fail must come straight after the failing call.
        throw TPlanError("cannot write " + FShown + ": " + What + ": " + std::strerror(errno));
    }

    // A reference: the folder's handle must outlive this writer.
    const TFileHandle& FDir;
    std::string FName;
    const mode_t FMode;
    std::string FShown;
    std::string FTemp;
    int FFd = -1;
    bool FDone = false;
    std::string FBuffer;
};

// ---- The plan's lines ---------------------------------------------------------------------------

int64_t Nanoseconds(int64_t Seconds, uint32_t Nsec) { return Seconds * 1000000000 + Nsec; }

void AddPath(TJsonObject& Object, const char* Name, const std::string& Path) {
    Object.Add(Name, Path);
    // The JSON string replaces bytes that are not UTF-8 with U+FFFD, so NAME_base64 carries the
    // exact bytes; PathField prefers that field when reading.
    if (!IsValidUtf8(Path)) Object.Add((std::string(Name) + "_base64").c_str(), Base64(Path));
}

// The plan's folders that hold files, in the order of their paths, each with its files in the
// order kept (the first of two of one name only).
class TPlanLayout {
public:
    explicit TPlanLayout(const TPlanSource& Source) : FSource(Source), FListed(*Source.Listed) {
        // Details and the kept files are paired by index, so their counts must agree.
        if (Source.Details.size() != FListed.FileCount())
            throw TPlanError("cannot write the plan: the preview's details do not match what it kept");
        FPaths.resize(FListed.FolderCount());
        FRoots.resize(FListed.FolderCount());
        for (uint32_t f = 0; f < FListed.FolderCount(); ++f) {
            const TListedFiles::TFolder& folder = FListed.Folder(f);
            // A folder without a parent is a listed folder; its path is its name, and its FRoots
            // entry is its place in the header's "listed" array.
            if (folder.Parent == TListedFiles::NoFolder) {
                FPaths[f] = std::string(FListed.FolderName(f));
                FRoots[f] = static_cast<uint32_t>(FListedOrder.size());
                FListedOrder.push_back(f);
            } else {  // a parent is always kept before its folders
                // Built on the parent's path, which is already filled because parents come first:
                // parent "/srv" and name "a" give "/srv/a".
                FPaths[f] = FPaths[folder.Parent] + "/" + std::string(FListed.FolderName(f));
                FRoots[f] = FRoots[folder.Parent];
            }
        }
        FFilesOf.resize(FListed.FolderCount());
        for (size_t i = 0; i < FListed.FileCount(); ++i)
            if (FListed.File(i).Inode != 0) FFilesOf[FListed.File(i).Folder].push_back(i);
        for (uint32_t f = 0; f < FListed.FolderCount(); ++f)
            if (!FFilesOf[f].empty()) FOrder.push_back(f);
        // Folders are grouped under their listed folder in header order, then sorted by path text;
        // under one root, "/srv/a" comes before "/srv/a/b".
        std::stable_sort(FOrder.begin(), FOrder.end(), [&](uint32_t A, uint32_t B) {
            return FRoots[A] != FRoots[B] ? FRoots[A] < FRoots[B] : FPaths[A] < FPaths[B];
        });
        for (const std::string& mask : Source.Masks) FMasks.emplace_back(mask);
    }

    // The job is named by its file's path and the SHA-256 of its bytes, or by its text when there
    // is no file; each listed folder carries its device and inode.
    std::string Header() const {
        TJsonObject job;
        if (!FSource.Job.File.empty()) {
            AddPath(job, "file", FSource.Job.File);
            job.Add("sha256", Sha256Hex(FSource.Job.FileBytes));
        } else {
            job.Add("text", FSource.Job.Text);
        }
        std::vector<TJsonObject> listed;
        for (const uint32_t f : FListedOrder) {
            TJsonObject& object = listed.emplace_back();
            AddPath(object, "path", FPaths[f]);
            object.Add("device", static_cast<int64_t>(FListed.Folder(f).Device))
                .Add("inode", static_cast<int64_t>(FListed.Folder(f).Inode));
        }
        TJsonObject header;
        header.Add("format", "purgell-plan")
            .Add("version", PlanFormatVersion)
            .Add("created", IsoLocalTime(FSource.CreatedNs / 1000000000))
            .Add("created_ns", FSource.CreatedNs)
            .Add("job", job)
            .Add("listed", listed);
        return header.Text();
    }

    // Each folder's line and its files' lines, the files Wanted picks only (a folder without one
    // is left out).
    template <class TWanted, class TOut>
    void Body(TWanted Wanted, TOut Out) {
        for (const uint32_t f : FOrder) {
            bool first = true;
            std::set<std::string_view> names;
            for (const size_t i : FFilesOf[f]) {
                // Files that Wanted refuses are skipped, and so is a name met again in the same
                // folder, so only the first of two such files is written.
                if (!Wanted(FSource.Details[i]) || !names.insert(FListed.FileName(i)).second) continue;
                // The folder line goes out just before its first wanted file, so a per-owner plan
                // holds no folder in which that owner has no file.
                if (first) Out(FolderLine(f));
                first = false;
                Out(FileLine(f, i));
            }
        }
    }

private:
    std::string FolderLine(uint32_t Folder) const {
        std::vector<uint32_t> way;
        // Climbs from the folder up to, but not including, its listed folder, and the steps are
        // then reversed: listed /srv and folder /srv/a/b give the way a, then b.
        for (uint32_t at = Folder; FListed.Folder(at).Parent != TListedFiles::NoFolder; at = FListed.Folder(at).Parent)
            way.push_back(at);
        std::vector<TJsonObject> steps;
        for (auto at = way.rbegin(); at != way.rend(); ++at) {
            TJsonObject& step = steps.emplace_back();
            AddPath(step, "name", std::string(FListed.FolderName(*at)));
            step.Add("device", static_cast<int64_t>(FListed.Folder(*at).Device))
                .Add("inode", static_cast<int64_t>(FListed.Folder(*at).Inode));
        }
        TJsonObject line;
        AddPath(line, "folder", FPaths[Folder]);
        line.Add("listed", static_cast<int64_t>(FRoots[Folder])).Add("way", steps);
        return line.Text();
    }

    std::string FileLine(uint32_t Folder, size_t Index) {
        const TListedFiles::TFile& kept = FListed.File(Index);
        const TSearchRec& rec = FSource.Details[Index];
        const std::string name(FListed.FileName(Index));
        TJsonObject line;
        AddPath(line, "path", FPaths[Folder] + "/" + name);
        // The device is the folder's, and NextGroup refuses a file whose device differs from its
        // folder's; usage is Blocks times 512.
        line.Add("device", static_cast<int64_t>(FListed.Folder(Folder).Device))
            .Add("inode", static_cast<int64_t>(kept.Inode))
            .Add("size", kept.Size)
            .Add("usage", rec.Blocks * 512)
            .Add("atime_ns", Nanoseconds(rec.AccessTime, rec.AccessNsec))
            .Add("mtime_ns", kept.ModifiedNs)
            .Add("ctime_ns", Nanoseconds(rec.ChangeTime, rec.ChangeNsec))
            .Add("uid", static_cast<int64_t>(rec.Uid))
            .Add("user", User(rec.Uid))
            .Add("gid", static_cast<int64_t>(rec.Gid))
            .Add("group", Group(rec.Gid))
            .Add("rule", Rule(name));
        return line.Text();
    }

    std::string Rule(const std::string& Name) const {
        // The first mask that matches the name is named, e.g. "mask *.log", then the retention
        // text after a semicolon; a name that no mask matches gives "mask" alone.
        std::string rule = "mask";
        for (size_t k = 0; k < FMasks.size(); ++k)
            if (FMasks[k].Matches(Name)) {
                rule += " " + FSource.Masks[k];
                break;
            }
        if (!FSource.Retention.empty()) rule += "; " + FSource.Retention;
        return rule;
    }
    const std::string& User(uid_t Uid) {
        auto found = FUsers.find(Uid);
        // Each uid's name is looked up once per layout and kept for later lines.
        if (found == FUsers.end()) found = FUsers.emplace(Uid, UserName(Uid)).first;
        return found->second;
    }
    const std::string& Group(gid_t Gid) {
        auto found = FGroups.find(Gid);
        if (found == FGroups.end()) found = FGroups.emplace(Gid, GroupName(Gid)).first;
        return found->second;
    }

    const TPlanSource& FSource;
    const TListedFiles& FListed;
    std::vector<std::string> FPaths;      // each kept folder's path
    std::vector<uint32_t> FRoots;         // each kept folder's listed folder, by its place in the header
    std::vector<uint32_t> FListedOrder;   // the listed folders' indices
    std::vector<std::vector<size_t>> FFilesOf;
    std::vector<uint32_t> FOrder;         // the folders that hold files, by their paths
    std::vector<TWildcard> FMasks;
    std::map<uid_t, std::string> FUsers;
    std::map<gid_t, std::string> FGroups;
};

// The folder of Path and the name in it.
void SplitPath(const std::string& Path, std::string& Folder, std::string& Name) {
    const size_t slash = Path.find_last_of('/');
    // "plan.jsonl" gives "." and the name, "/plan.jsonl" gives "/", and a path ending in '/' gives
    // an empty name, which WritePlan refuses.
    Folder = slash == std::string::npos ? "." : slash == 0 ? "/" : Path.substr(0, slash);
    Name = slash == std::string::npos ? Path : Path.substr(slash + 1);
}

}  // namespace

void WritePlan(const std::string& Path, const TPlanSource& Source) {
    std::string folder, name;
    SplitPath(Path, folder, name);
    if (name.empty() || name == "." || name == "..") throw TPlanError("--plan " + Path + ": not a file name");
    // The plan's folder must be trusted but need not be the caller's own, unlike the folder of
    // plans by owner.
    const TTrustedFolder dir = OpenTrustedFolder(folder, false, "the plan");
    TPlanLayout layout(Source);
    // The plan can be read and written by its owner only.
    TFolderWrite out(dir.Handle(), name, 0600, "the plan " + Path);
    out.Line(layout.Header());
    // Every kept file is wanted here.
    layout.Body([](const TSearchRec&) { return true; }, [&](const std::string& Line) { out.Line(Line); });
    out.Commit();
}

void WritePlansByOwner(const std::string& Dir, const TPlanSource& Source) {
    // Own is true: the folder must belong to the caller, not merely be trusted.
    const TTrustedFolder dir = OpenTrustedFolder(Dir, true, "the plans by owner");
    TPlanLayout layout(Source);
    std::set<uid_t> owners;
    for (size_t i = 0; i < Source.Details.size(); ++i)
        if (Source.Listed->File(i).Inode != 0) owners.insert(Source.Details[i].Uid);
    // Every owner's plan carries the same header, built once.
    const std::string header = layout.Header();
    for (const uid_t owner : owners) {
        const std::string name = UserName(owner) + ".jsonl";
        // A user name holding '/' could lead out of the folder; a leading dot, which an empty user
        // name also gives, is refused too.
        if (name.find('/') != std::string::npos || name[0] == '.')
            throw TPlanError("cannot write the plan of " + UserName(owner) + ": the name is no file name");
        // Each plan is read-only (0400) and, at Commit, is handed to its owner with the group left
        // unchanged.
        TFolderWrite out(dir.Handle(), name, 0400, Dir + "/" + name);
        out.Line(header);
        layout.Body([&](const TSearchRec& Rec) { return Rec.Uid == owner; }, [&](const std::string& Line) { out.Line(Line); });
        out.Commit(owner, static_cast<gid_t>(-1));
    }
}

// ---- Reading a plan -------------------------------------------------------------------------------

namespace {

// A field that must be there with that kind.
const TJson& Field(const TJson& Object, const char* Name, TJson::TKind Kind, const std::string& Where) {
    const TJson* value = Object.Get(Name);
    // Messages start with Where, which carries the plan's path and line.
    if (value == nullptr || value->Kind != Kind) throw TPlanError(Where + "\"" + Name + "\" is missing or not of its kind");
    return *value;
}

int64_t Whole(const TJson& Object, const char* Name, const std::string& Where, int64_t Least = 0) {
    const int64_t value = Field(Object, Name, TJson::TKind::Number, Where).Number;
    // Least is 0 by default, so negative devices, indices, sizes and times are refused; inodes are
    // checked with 1.
    if (value < Least) throw TPlanError(Where + "\"" + Name + "\" is below " + std::to_string(Least));
    return value;
}

// A path field, its exact bytes from "NAME_base64" when that is given.
std::string PathField(const TJson& Object, const char* Name, const std::string& Where) {
    const std::string& text = Field(Object, Name, TJson::TKind::String, Where).Text;
    const TJson* exact = Object.Get(std::string(Name) + "_base64");
    if (exact == nullptr) return text;
    std::string bytes;
    // A base64 field that is present but broken fails, rather than falling back to the lossy
    // string.
    if (exact->Kind != TJson::TKind::String || !DecodeBase64(exact->Text, bytes))
        throw TPlanError(Where + "\"" + Name + "_base64\" is not base64");
    return bytes;
}

// Accepts one path component only: not empty, not "." or "..", with no slash and no NUL, so
// joining it to a folder cannot climb out.
bool PlainName(const std::string& Name) {
    return !Name.empty() && Name != "." && Name != ".." && Name.find('/') == std::string::npos &&
           Name.find('\0') == std::string::npos;
}

TJson ParseLine(const std::string& Line, const std::string& Where) {
    TJson value;
    // Anything but an object, such as a bare array or number, is refused.
    if (!TJsonReader(Line).ReadAll(value) || value.Kind != TJson::TKind::Object)
        throw TPlanError(Where + "it is not one JSON object");
    return value;
}

int64_t NowNs() {
    struct timespec now;
    // Wall-clock time, to compare with the creation time the plan records.
    clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now.tv_sec, static_cast<uint32_t>(now.tv_nsec));
}

}  // namespace

TPlanReader::TPlanReader(const std::string& Path, int64_t NotBefore) : FPath(Path) {
    const std::string refused = "refusing the plan " + Path + ": ";
    // The plan must pass WhyUserMayNotTrust for the caller's effective uid before it is opened.
    if (const std::string why = WhyUserMayNotTrust(Path, geteuid()); !why.empty())
        throw TPlanError(refused + why + " (another user could have written it)");
    FIn.open(Path, std::ios::binary);
    if (!FIn) throw TPlanError("cannot read the plan " + Path + ": " + std::strerror(errno));
    std::string line;
    if (!std::getline(FIn, line)) throw TPlanError(refused + "it is empty");
    const std::string at1 = refused + "line 1: ";
    const TJson header = ParseLine(line, at1);
    if (Field(header, "format", TJson::TKind::String, at1).Text != "purgell-plan")
        throw TPlanError(refused + "it is not a Purgell plan");
    const int64_t version = Whole(header, "version", at1);
    // Only this exact version is read; older and newer plans alike are refused.
    if (version != PlanFormatVersion)
        throw TPlanError(refused + "its format version " + std::to_string(version) +
                         " is unknown (this purgell reads version " + std::to_string(PlanFormatVersion) + ")");
    FCreatedNs = Whole(header, "created_ns", at1);
    for (const TJson& listed : Field(header, "listed", TJson::TKind::Array, at1).Items) {
        if (listed.Kind != TJson::TKind::Object) throw TPlanError(at1 + "a listed folder is not an object");
        const std::string path = PathField(listed, "path", at1);
        // A listed folder's path must be non-empty and free of NUL, since NextGroup builds every
        // folder path on it.
        if (path.empty() || path.find('\0') != std::string::npos) throw TPlanError(at1 + "a listed folder has no path");
        FListed.push_back({path, static_cast<dev_t>(Whole(listed, "device", at1)),
                           static_cast<ino_t>(Whole(listed, "inode", at1))});
    }
    if (NotBefore >= 0) {
        // Example: a plan created at 1000 s with --not-before 3600 is refused until 4600 s by the
        // wall clock.
        const int64_t due = FCreatedNs + NotBefore * 1000000000;
        if (NowNs() < due)
            throw TPlanError(refused + "it was made at " + IsoLocalTime(FCreatedNs / 1000000000) + ", less than " +
                             FormatTimeSpan(NotBefore) + " ago (--not-before); it may be applied from " +
                             IsoLocalTime(due / 1000000000));
    }
    // The whole plan is read once before anything is touched.
    TListedFiles check;
    // Remembered so that the body can be read again after the check.
    const std::streampos body = FIn.tellg();
    FLine = 1;
    while (NextGroup(check)) check.Clear();
    FCounting = false;
    // The pass ended at end of file, which sets the stream's eof and fail flags; they must be
    // cleared for the seek back to work.
    FIn.clear();
    FIn.seekg(body);
    FLine = 1;
    FPending.clear();
}

bool TPlanReader::NextGroup(TListedFiles& Into) {
    // A folder line read ahead by the previous call is used first.
    std::string line = std::move(FPending);
    FPending.clear();
    if (line.empty()) {
        while (std::getline(FIn, line)) {
            ++FLine;
            if (!line.empty()) break;
        }
        // Only empty lines remained, so there are no more groups.
        if (line.empty()) return false;
    }
    const std::string refused = "refusing the plan " + FPath + ": ";
    std::string where = refused + "line " + std::to_string(FLine) + ": ";
    const TJson folder = ParseLine(line, where);
    // Each group starts with a folder line; a file line here has no folder to belong to.
    if (folder.Get("folder") == nullptr) throw TPlanError(where + "a file comes before its folder's line");
    const std::string folderPath = PathField(folder, "folder", where);
    const int64_t listedIndex = Whole(folder, "listed", where);
    // Whole refuses negative indices, so only the upper bound needs checking.
    if (listedIndex >= static_cast<int64_t>(FListed.size())) throw TPlanError(where + "\"listed\" names no listed folder");
    const TListedFolder& listed = FListed[static_cast<size_t>(listedIndex)];
    uint32_t at = Into.AddFolder(TListedFiles::NoFolder, listed.Path, listed.Device, listed.Inode);
    std::string built = listed.Path;
    dev_t device = listed.Device;
    for (const TJson& step : Field(folder, "way", TJson::TKind::Array, where).Items) {
        if (step.Kind != TJson::TKind::Object) throw TPlanError(where + "a step of \"way\" is not an object");
        const std::string name = PathField(step, "name", where);
        // Each step must be one plain name, so the built path can only go down from the listed
        // folder.
        if (!PlainName(name)) throw TPlanError(where + "a step of \"way\" is no plain folder name");
        built += "/" + name;
        // device ends as the last step's, or as the listed folder's when the way is empty, and the
        // file lines are checked against it.
        device = static_cast<dev_t>(Whole(step, "device", where));
        at = Into.AddFolder(at, name, device, static_cast<ino_t>(Whole(step, "inode", where)));
    }
    // The folder is reached only from its listed folder, down the names of its way.
    if (built != folderPath)
        throw TPlanError(where + "the folder " + folderPath + " is not below its listed folder " + listed.Path +
                         " by the names of its way");
    while (std::getline(FIn, line)) {
        ++FLine;
        if (line.empty()) continue;
        where = refused + "line " + std::to_string(FLine) + ": ";
        TJson file = ParseLine(line, where);
        // A folder line ends this group and is kept in FPending for the next call.
        if (file.Get("folder") != nullptr) {
            FPending = std::move(line);
            --FLine;
            return true;
        }
        const std::string path = PathField(file, "path", where);
        // Example: folder /srv/a and path /srv/a/x.log give the name x.log; /srv/ab/x fails the
        // prefix check, and /srv/a/b/x gives b/x, which is no plain name.
        const std::string name = path.size() > folderPath.size() + 1 ? path.substr(folderPath.size() + 1) : "";
        if (path.compare(0, folderPath.size() + 1, folderPath + "/") != 0 || !PlainName(name))
            throw TPlanError(where + "the file " + path + " lies outside its folder " + folderPath +
                             ", and so outside the plan's listed folders");
        if (static_cast<dev_t>(Whole(file, "device", where)) != device)
            throw TPlanError(where + "the file " + path + " is on another file system than its folder");
        // Inodes must be at least 1, as the writer leaves out files whose inode is 0.
        Into.AddFile(at, name, static_cast<ino_t>(Whole(file, "inode", where, 1)), Whole(file, "size", where),
                     Field(file, "mtime_ns", TJson::TKind::Number, where).Number);
        // Files are counted only on the constructor's checking pass, so later passes do not count
        // them again.
        if (FCounting) ++FFiles;
    }
    return true;
}
