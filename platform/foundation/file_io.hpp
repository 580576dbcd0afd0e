// Whole files in and out: the one place that opens an outside file to read it all, writes every
// byte to a descriptor, and replaces a file in one step. Nothing here throws; failures answer
// none or false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The largest file read whole. A request's memory follows what it makes, never what a file claims
// to be: no settings file, string table, picture or PostScript file we read whole comes near this,
// and a reader with a smaller need passes a lower cap.
inline constexpr std::uint64_t kDefaultMaxFileReadBytes = std::uint64_t{256} << 20;

// Opens an outside file for reading: without blocking (a FIFO with no writer or a device that
// waits must not stall the request), close-on-exec, and only when the opened file is a regular
// file (checked on the descriptor, so nothing can be swapped in between the check and the open).
// The descriptor, or -1. Reads of a regular file never wait, so it stays non-blocking.
int openRegularFileForReading(const std::filesystem::path& path);

// The whole file under the rules above. None when it cannot be opened so, when it is larger than
// maxBytes (or grows past it while it is read), or when a read fails.
std::optional<std::string> readWholeFile(const std::filesystem::path& path,
                                         std::uint64_t maxBytes = kDefaultMaxFileReadBytes);

// The first count bytes (all of a shorter file), under the same rules: for recognising a format.
std::optional<std::string> readFileHead(const std::filesystem::path& path, std::size_t count);

// Writes every byte, going on after interruptions and short writes. False when a write fails.
bool writeAll(int fd, std::string_view bytes);

// Whether a replacing write waits for its bytes to reach the disk before it renames. Synced: after a
// crash of the machine the file is the old one or the new one, whole. Unsynced, for results that
// are made again when lost (thumbnails, pictures written for a viewer): readers still see the old
// file or the new one whole, never a part, since the rename gives that whatever the disk holds;
// only a crash of the machine in the seconds after may leave an empty file in the new one's place.
// On ext4 a sync costs up to several milliseconds when the disk is busy: as much as making a
// thumbnail.
enum class Durability { Synced, Unsynced };

// Whose name a destination is, which decides what a symbolic link or another special file found
// there means.
enum class DestinationName {
    // A name the user gave (pictlet's or iconcast's destination): understood as a shell
    // redirection understands it (see AtomicFileWriter).
    UserNamed,
    // A name the program derived itself (qlmanage's "<folder>/<file name>.png"): whatever holds it,
    // a link (dangling or not), a pipe or a device, is replaced as a whole, never followed or
    // written through; a folder there is refused. Whoever can put a link in a shared output folder
    // must not choose the file that is written.
    Derived,
};

// Replaces a file in one step, so that a reader never sees half of it and a failure leaves the old
// file as it was: the bytes go to a temporary file beside the target, which is renamed over the
// target only when every byte is written (and synced, as durability asks). A name the user gave is
// understood as a shell redirection understands it:
// - a symbolic link (a dangling one too) is followed and the file it names is written; the link
//   stays;
// - an existing file the user may not write is refused, not replaced;
// - a device or a pipe is written directly (renaming over it would replace its name);
// - a replaced file keeps its permission bits; a new one gets 0666 less the process's umask.
// A derived name is the target itself (see DestinationName::Derived); a file the user may not write
// is refused there too, and a replaced regular file keeps its permission bits.
// Until it is committed or discarded the temporary file is one of the writes callOffWrites takes
// back. On failure errno tells why.
class AtomicFileWriter {
public:
    // Resolves the destination, checks it and makes the temporary file now, so that a target that
    // cannot be written is known before any work is done. Check isOpen().
    explicit AtomicFileWriter(const std::filesystem::path& destination, Durability durability = Durability::Synced,
                              DestinationName name = DestinationName::UserNamed);
    // Without a successful commit the target is left untouched and the temporary file removed.
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // The file that is written: the destination with its symbolic links resolved, or the
    // destination itself for a derived name.
    const std::filesystem::path& target() const { return target_; }

    // Writes the bytes and puts them in the target's place. A writer commits at most once.
    bool commit(std::string_view bytes);

private:
    void discard();

    std::filesystem::path target_;
    std::string temporary_;  // empty when writing a device or pipe directly
    int fd_ = -1;
    Durability durability_;
    DestinationName name_;
};

// One AtomicFileWriter, opened and committed.
bool writeFileAtomically(const std::filesystem::path& destination, std::string_view bytes,
                         Durability durability = Durability::Synced, DestinationName name = DestinationName::UserNamed);

// Builds a folder beside its final name and puts it in place in one step, so that a reader never
// sees half of it and a failure (a full disk, a deadline) leaves what was there before as it was.
// The folder is made now, empty and private, as "." + the name + "." + six random characters; fill
// it through path(), creating its files with createFileInFolderBeingBuilt. Unlike AtomicFileWriter,
// a symbolic link at the destination is replaced, not followed: the destination names a folder of
// results, not a file the user points elsewhere.
//
// The folder being built is held as a TemporaryFolder is (a lock on an open descriptor of it), and
// making one first removes the folders beside it that an earlier writer to the same destination
// was killed before removing (see removeAbandonedTemporaryFolders): abandoned ones, never one
// still held. Until it is committed or discarded it is one of the writes callOffWrites takes back.
class AtomicFolderWriter {
public:
    explicit AtomicFolderWriter(const std::filesystem::path& destination);
    // Without a successful commit the folder being built goes with everything in it.
    ~AtomicFolderWriter();
    AtomicFolderWriter(const AtomicFolderWriter&) = delete;
    AtomicFolderWriter& operator=(const AtomicFolderWriter&) = delete;

    bool isOpen() const { return !path_.empty(); }
    // The folder being built; empty when it could not be made or once committed.
    const std::filesystem::path& path() const { return path_; }

    // Gives the folder the mode a new folder gets (0777 less the umask) and puts it in the
    // destination's place, in one step where the file system can exchange two names. What was
    // there (a folder with all it holds, a file, a link) is removed after. At most once.
    bool commit();

private:
    void discard();

    std::filesystem::path destination_;
    std::filesystem::path path_;
    int fd_ = -1;  // holds path_
};

// Creates a new file for writing inside a folder that an AtomicFolderWriter is building: write
// only, close-on-exec, never through a symbolic link, mode 0644 (less the umask). The descriptor,
// or -1 (errno says why). Once writes are called off it waits, as every writer then does, so that
// no file appears in a folder after it has been taken back.
int createFileInFolderBeingBuilt(const std::filesystem::path& path);

// Calls off every write of this process that is under way, for a program that ends on a signal
// (Ctrl-C, a hang-up, a kill) and must take back what it has written so far, as a failure does:
// the temporary file of every AtomicFileWriter and the folder of every AtomicFolderWriter that is
// neither committed nor discarded are removed, with all they hold. A writer that has begun to put
// its result in place finishes first, so a result is there whole or not at all. From then on no
// writer makes, fills or commits anything: each waits for the caller to end the process, which it
// must do next. Not for a signal handler (removing a folder is not async-signal-safe): call it
// from a thread that takes the signals (sigwait).
void callOffWrites();

// An open descriptor, closed when its owner goes; -1 when there is none.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    // Closes the descriptor held, then holds fd.
    void reset(int fd = -1);
    // Gives the descriptor up to the caller, unclosed.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// A new folder of its own in the temporary folder (TMPDIR, else /tmp), named prefix + six random
// characters, removed with everything in it when the object goes. Check isOpen().
//
// While it exists the folder is held: an exclusive lock (flock) on an open descriptor of it. A copy
// of the descriptor that a child inherits holds it too, so the folder counts as in use until the
// last holder ends. A folder whose holders were all killed before they could remove it is left
// behind unheld, and removeAbandonedTemporaryFolders finds it so. Making one never waits for a
// lock: a fresh folder that a sweep took in the moment between its making and its holding is left
// to that sweep, and another name is tried.
class TemporaryFolder {
public:
    explicit TemporaryFolder(std::string_view prefix);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    bool isOpen() const { return !path_.empty(); }
    // Empty when the folder could not be made.
    const std::filesystem::path& path() const { return path_; }
    // The locked descriptor of the folder (close-on-exec), or -1.
    int descriptor() const { return fd_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

// Removes, with all they hold, the folders in the temporary folder named as a TemporaryFolder with
// that prefix names them (the prefix and six letters or digits) and that nobody holds any more.
// Only real folders of this user are looked at: a symbolic link or another user's folder of that
// name is left alone, and nothing inside is followed. A folder still held, or one whose lock
// cannot be asked for, stays. A sweep never waits: a lock that is held is left for a later one.
void removeAbandonedTemporaryFolders(std::string_view prefix);

// Removes the folder at path with everything in it, provided the name still leads to the folder
// open on descriptor: a name that another folder has taken in the meantime is never removed.
// Symbolic links inside are removed, never followed. False when nothing was removed or some of it
// stayed.
bool removeFolderOpenOn(int descriptor, const std::filesystem::path& path);

// For tests only: when set, called with a fresh folder's path between its making and its holding
// (TemporaryFolder, AtomicFolderWriter), the moment in which a sweep of another process can take it.
extern void (*gBeforeHoldingFreshFolder)(const char* path);

}  // namespace platform
