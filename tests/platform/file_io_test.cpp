#include "platform/foundation/file_io.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>

#include "platform/appkit/image.hpp"
#include "platform/foundation/bundle.hpp"
#include "platform/foundation/byte_reader.hpp"
#include "platform/foundation/property_list.hpp"
#include "support/test_support.hpp"

using namespace platform;
namespace fs = std::filesystem;

namespace {

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Runs the check as an ordinary user: root may write any file, so a refusal that rests on the
// file's permissions can only be seen without root's rights. Under root the check runs in a child
// that has given them up; the folder is opened to that user first.
bool asOrdinaryUser(const fs::path& folder, const std::function<bool()>& check) {
    if (::geteuid() != 0) return check();
    constexpr uid_t kNobody = 65534;
    fs::permissions(folder, fs::perms::all);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const bool dropped = ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
        ::_exit(dropped && check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ReadWholeFile, RefusesWhatIsNoRegularFileAndWhatIsTooLarge) {
    yftest::TempDir dir;
    yftest::writeFile(dir / "ten", "0123456789");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(readWholeFile(dir / "ten"), "0123456789");
    EXPECT_EQ(readWholeFile(dir / "ten", 10), "0123456789") << "a file of exactly the cap is read";
    EXPECT_FALSE(readWholeFile(dir / "ten", 9)) << "a file past a lowered cap is refused";
    EXPECT_EQ(readFileHead(dir / "ten", 4), "0123");
    EXPECT_EQ(readFileHead(dir / "ten", 40), "0123456789");
    for (const fs::path& refused : {dir / "fifo", dir.path(), dir / "missing"}) {
        EXPECT_FALSE(readWholeFile(refused)) << refused;
        EXPECT_FALSE(readFileHead(refused, 4)) << refused;
    }
}

// Every reader of outside files opens through the helper: a FIFO without a writer would stall
// any of them for good, and none of them waits for one.
TEST(ReadWholeFile, NoReaderOfOutsideFilesWaitsOnAFifo) {
    yftest::TempDir dir;
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(FileByteSource::open(fifo));
    EXPECT_FALSE(propertyListFromFile(fifo));
    EXPECT_FALSE(Image::withContentsOfFile(fifo));
    // A string table that is a FIFO reads as no table.
    fs::create_directories(dir / "B.bundle/Contents/Resources/en.lproj");
    ASSERT_EQ(::mkfifo((dir / "B.bundle/Contents/Resources/en.lproj/Localizable.strings").c_str(), 0600), 0);
    EXPECT_EQ(Bundle(dir / "B.bundle").localizedString("key"), "key");
}

TEST(AtomicFileWriter, KeepsOldPermissionsAndGivesNewFilesTheUmasksMode) {
    yftest::TempDir dir;
    yftest::writeFile(dir / "old", "old");
    ASSERT_EQ(::chmod((dir / "old").c_str(), 0640), 0);
    ASSERT_TRUE(writeFileAtomically(dir / "old", "new"));
    EXPECT_EQ(yftest::readFile(dir / "old"), "new");
    EXPECT_EQ(modeOf(dir / "old"), 0640u);

    const mode_t previous = ::umask(027);
    const bool written = writeFileAtomically(dir / "fresh", "x");
    ::umask(previous);
    ASSERT_TRUE(written);
    EXPECT_EQ(modeOf(dir / "fresh"), 0640u) << "0666 less the umask";
}

TEST(AtomicFileWriter, FollowsLinksAsARedirectionDoes) {
    yftest::TempDir dir;
    yftest::writeFile(dir / "real", "old");
    fs::create_symlink("real", dir / "link");
    fs::create_symlink(dir / "made-by-writing", dir / "dangling");
    fs::create_symlink("loop-b", dir / "loop-a");
    fs::create_symlink("loop-a", dir / "loop-b");

    ASSERT_TRUE(writeFileAtomically(dir / "link", "through the link"));
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(yftest::readFile(dir / "real"), "through the link");

    ASSERT_TRUE(writeFileAtomically(dir / "dangling", "new file"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
    EXPECT_EQ(yftest::readFile(dir / "made-by-writing"), "new file");

    EXPECT_FALSE(writeFileAtomically(dir / "loop-a", "x"));
    EXPECT_TRUE(fs::is_symlink(dir / "loop-a"));
}

// A derived name (qlmanage's thumbnail, named after its file) is the target itself: a link there
// chooses no file to overwrite, a pipe holds nothing up, and only a folder is refused.
TEST(AtomicFileWriter, WhatHoldsADerivedNameIsReplacedWhole) {
    yftest::TempDir dir, elsewhere;
    const fs::path kept = elsewhere / "kept", made = elsewhere / "made", name = dir / "result.png";
    struct Case {
        const char* what;
        std::function<void()> make;
        mode_t mode;  // of the written file
    } cases[] = {
        {"nothing", [] {}, 0644},
        {"a file", [&] { yftest::writeFile(name, "old"), fs::permissions(name, fs::perms(0600)); }, 0600},
        {"a link to a file", [&] { fs::create_symlink(kept, name); }, 0644},
        {"a dangling link", [&] { fs::create_symlink(made, name); }, 0644},
        {"a link to itself", [&] { fs::create_symlink(name.filename(), name); }, 0644},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0); }, 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(name);
        yftest::writeFile(kept, "kept");
        ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
        c.make();
        // A reader at a pipe, so that a writer that opened it would write into it, not wait.
        const int reader = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const mode_t previous = ::umask(022);
        const bool written = writeFileAtomically(name, "new", Durability::Unsynced, DestinationName::Derived);
        ::umask(previous);
        if (reader >= 0) ::close(reader);
        EXPECT_TRUE(written);
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
        EXPECT_EQ(yftest::readFile(name), "new");
        EXPECT_EQ(modeOf(name), c.mode);
        EXPECT_EQ(yftest::readFile(kept), "kept");
        EXPECT_EQ(namesIn(elsewhere.path()), std::set<std::string>{"kept"});
        EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"result.png"}) << "no temporary file stays";
    }

    fs::remove(name);
    fs::create_directories(name / "inside");
    AtomicFileWriter folder(name, Durability::Unsynced, DestinationName::Derived);
    EXPECT_FALSE(folder.isOpen());
    EXPECT_EQ(errno, EISDIR);
    EXPECT_TRUE(fs::is_directory(name / "inside"));

    fs::remove_all(name);
    yftest::writeFile(name, "keep me");
    ASSERT_EQ(::chmod(name.c_str(), 0444), 0);
    EXPECT_TRUE(asOrdinaryUser(dir.path(), [&] {
        return !writeFileAtomically(name, "replaced", Durability::Unsynced, DestinationName::Derived);
    })) << "a file the user may not write is refused, as a redirection refuses it";
    EXPECT_EQ(yftest::readFile(name), "keep me");
}

TEST(AtomicFileWriter, RefusesAFileTheUserMayNotWrite) {
    yftest::TempDir dir;
    const fs::path locked = dir / "locked";
    yftest::writeFile(locked, "keep me");
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    // Renaming over the file needs only the folder's permission, which the user has.
    EXPECT_TRUE(asOrdinaryUser(dir.path(), [&] {
        AtomicFileWriter writer(locked);
        return !writer.isOpen() && !writer.commit("replaced");
    }));
    EXPECT_EQ(yftest::readFile(locked), "keep me");
    EXPECT_EQ(modeOf(locked), 0444u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(AtomicFileWriter, WritesDevicesInPlaceAndLeavesNothingWhenAbandoned) {
    ASSERT_TRUE(writeFileAtomically("/dev/null", "bytes"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    yftest::TempDir dir;
    yftest::writeFile(dir / "old", "old");
    {
        AtomicFileWriter abandoned(dir / "old");
        ASSERT_TRUE(abandoned.isOpen());
    }
    {
        AtomicFileWriter once(dir / "old");
        ASSERT_TRUE(once.commit("first"));
        EXPECT_FALSE(once.commit("second")) << "a writer commits once";
    }
    EXPECT_EQ(yftest::readFile(dir / "old"), "first");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    EXPECT_FALSE(writeFileAtomically(dir / "missing" / "file", "x"));
}

TEST(TemporaryFolder, IsMadeInTheTemporaryFolderAndGoesWithAllItHolds) {
    yftest::TempDir base;
    fs::path made;
    {
        yftest::ScopedEnv tmpdir("TMPDIR", base.path().c_str());
        TemporaryFolder folder("yf-test-");
        ASSERT_TRUE(folder.isOpen());
        made = folder.path();
        EXPECT_EQ(made.parent_path(), base.path());
        EXPECT_TRUE(made.filename().string().starts_with("yf-test-"));
        yftest::writeFile(made / "inner" / "file", "bytes");
    }
    EXPECT_FALSE(fs::exists(made));
    EXPECT_TRUE(fs::is_empty(base.path()));
}

TEST(AtomicFolderWriter, ReplacesWhatHeldTheNameOnlyOnCommit) {
    yftest::TempDir dir, elsewhere;
    yftest::writeFile(elsewhere / "kept", "kept");
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"nothing", [](const fs::path&) {}},
        {"an older folder", [](const fs::path& p) { yftest::writeFile(p / "old", "old"); }},
        {"a file", [](const fs::path& p) { yftest::writeFile(p, "old"); }},
        {"a link to a folder", [&](const fs::path& p) { fs::create_directory_symlink(elsewhere.path(), p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path destination = dir / "result";
        fs::remove_all(destination);
        c.make(destination);
        const std::set<std::string> before = namesIn(dir.path());
        {
            AtomicFolderWriter abandoned(destination);
            ASSERT_TRUE(abandoned.isOpen());
            yftest::writeFile(abandoned.path() / "new", "new");
        }
        EXPECT_EQ(namesIn(dir.path()), before) << "an uncommitted folder leaves no trace";

        AtomicFolderWriter writer(destination);
        yftest::writeFile(writer.path() / "new", "new");
        const mode_t previous = ::umask(027);
        const bool committed = writer.commit();
        ::umask(previous);
        ASSERT_TRUE(committed);
        EXPECT_FALSE(writer.commit()) << "a writer commits once";
        EXPECT_FALSE(fs::is_symlink(destination));
        EXPECT_EQ(namesIn(destination), std::set<std::string>{"new"});
        EXPECT_EQ(modeOf(destination), 0750u) << "0777 less the umask";
        EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"result"}) << "the older result is gone";
    }
    EXPECT_EQ(yftest::readFile(elsewhere / "kept"), "kept") << "a replaced link is not followed";
}

// A folder is abandoned once every process that held it has ended: a sweep removes exactly those,
// and looks at nothing else that bears the name.
TEST(TemporaryFolder, ASweepRemovesTheAbandonedOnesAndNothingElse) {
    yftest::TempDir base, elsewhere;
    yftest::ScopedEnv tmpdir("TMPDIR", base.path().c_str());
    yftest::writeFile(elsewhere / "kept", "kept");
    // A process makes a folder and ends without removing it; with `holder` a child of its own
    // keeps holding it (as the service holds the folder of a client that was killed). The folder
    // and that child's process id.
    auto madeByAnEndedProcess = [](bool holder) -> std::pair<fs::path, pid_t> {
        int report[2];
        if (::pipe(report) != 0) return {};
        const pid_t maker = ::fork();
        if (maker == 0) {
            const TemporaryFolder folder("yf-sweep-");
            const pid_t child = holder ? ::fork() : 0;
            if (holder && child == 0) {
                for (;;) ::pause();
            }
            const std::string line = std::to_string(child) + " " + folder.path().string();
            (void)!::write(report[1], line.data(), line.size());
            ::_exit(0);  // without removing it
        }
        ::close(report[1]);
        char text[4096];
        const ssize_t n = ::read(report[0], text, sizeof text);
        ::close(report[0]);
        ::waitpid(maker, nullptr, 0);
        const std::string line(text, n > 0 ? static_cast<std::size_t>(n) : 0);
        const auto space = line.find(' ');
        if (space == std::string::npos) return {};
        return {line.substr(space + 1), std::stoi(line.substr(0, space))};
    };
    const fs::path abandoned = madeByAnEndedProcess(false).first;
    const auto [inherited, holder] = madeByAnEndedProcess(true);
    struct EndAtLast {
        pid_t pid;
        ~EndAtLast() {
            if (pid > 0) ::kill(pid, SIGKILL);
        }
    } endHolder{holder};
    ASSERT_TRUE(fs::is_directory(abandoned) && fs::is_directory(inherited));
    fs::create_directory_symlink(elsewhere.path(), abandoned / "link");
    const TemporaryFolder ours("yf-sweep-");
    fs::create_directory_symlink(elsewhere.path(), base / "yf-sweep-link01");
    fs::create_directory(base / "yf-other-folder");
    fs::create_directory(base / "yf-sweep-named-otherwise");
    fs::create_directory(base / "yf-sweep-users1");
    const bool foreign = ::geteuid() == 0 && ::chown((base / "yf-sweep-users1").c_str(), 65534, 65534) == 0;

    removeAbandonedTemporaryFolders("yf-sweep-");
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_TRUE(fs::exists(inherited)) << "still held by the child that inherited it";
    EXPECT_TRUE(fs::exists(ours.path()));
    EXPECT_TRUE(fs::is_symlink(base / "yf-sweep-link01"));
    EXPECT_TRUE(fs::exists(base / "yf-other-folder"));
    EXPECT_TRUE(fs::exists(base / "yf-sweep-named-otherwise")) << "not named as a TemporaryFolder is";
    EXPECT_EQ(fs::exists(base / "yf-sweep-users1"), foreign) << "another user's folder is not ours to remove";
    EXPECT_EQ(yftest::readFile(elsewhere / "kept"), "kept") << "links are not followed";

    ::kill(holder, SIGKILL);
    for (int i = 0; i < 500 && fs::exists(inherited); ++i) {
        removeAbandonedTemporaryFolders("yf-sweep-");
        ::usleep(10000);
    }
    EXPECT_FALSE(fs::exists(inherited)) << "abandoned once its last holder has ended";
}

// Runs the check in a child process, given a minute: a check that waits for good fails instead of
// holding the test up, and one that leaves the process unfit to go on (callOffWrites) leaves it so
// only for the child.
bool inAChildProcess(const std::function<bool()>& check) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(60);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A signal that ends a program while it writes takes back, through callOffWrites, what is not
// finished: the temporary file of a writer not yet committed and a folder being built with all it
// holds. What was put in place stays, and so does what was there before.
TEST(CallOffWrites, TakesBackWhatIsUnfinishedAndLeavesWhatIsDone) {
    yftest::TempDir dir;
    yftest::writeFile(dir / "older.png", "older");
    yftest::writeFile(dir / "older.qlpreview" / "Preview.html", "older");
    EXPECT_TRUE(inAChildProcess([&] {
        // Checked here, in the child, as far as the parent cannot: the status says whether all held.
        AtomicFolderWriter done(dir / "done.qlpreview");
        const bool doneWritten =
            writeFileAtomically(dir / "done.png", "done", Durability::Unsynced, DestinationName::Derived) &&
            done.isOpen() && ::close(createFileInFolderBeingBuilt(done.path() / "Preview.html")) == 0 && done.commit();
        AtomicFileWriter file(dir / "older.png", Durability::Unsynced, DestinationName::Derived);
        AtomicFolderWriter folder(dir / "older.qlpreview");
        const int inside = createFileInFolderBeingBuilt(folder.path() / "Page_1.tiff");
        // The two results, the two older ones and the two unfinished writes.
        if (!doneWritten || !file.isOpen() || !folder.isOpen() || inside < 0 || namesIn(dir.path()).size() != 6)
            return false;
        callOffWrites();
        ::_exit(0);  // as the program would end: the writers, called off, wait for good
    }));
    EXPECT_EQ(namesIn(dir.path()),
              (std::set<std::string>{"done.png", "done.qlpreview", "older.png", "older.qlpreview"}));
    EXPECT_EQ(yftest::readFile(dir / "older.png"), "older");
    EXPECT_EQ(yftest::readFile(dir / "older.qlpreview" / "Preview.html"), "older");
    EXPECT_TRUE(fs::exists(dir / "done.qlpreview" / "Preview.html"));
}

// A sweep of abandoned folders in another process can find a fresh folder in the moment between its
// making and its holding, take its lock and be stopped there (Ctrl-Z). The maker must not wait for
// that lock: it leaves that folder to the sweep and makes another. Here the test stands where the
// sweep would, holding the lock of the first folder made.
int gSweepsHold = -1;
std::string gSweepsFolder;
void holdAsAStoppedSweepWould(const char* path) {
    if (gSweepsHold >= 0) return;
    gSweepsHold = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (gSweepsHold >= 0 && ::flock(gSweepsHold, LOCK_EX | LOCK_NB) == 0) gSweepsFolder = path;
}

TEST(HeldFolder, AFreshFolderWhoseLockASweepTookIsLeftToIt) {
    yftest::TempDir base;
    yftest::ScopedEnv tmpdir("TMPDIR", base.path().c_str());
    struct Maker {
        const char* what;
        std::function<fs::path()> make;  // the folder made, kept (static) until the child ends
    } makers[] = {
        {"TemporaryFolder",
         [] {
             static TemporaryFolder folder("yf-held-");
             return folder.path();
         }},
        {"AtomicFolderWriter",
         [&] {
             static AtomicFolderWriter folder(base / "result");
             return folder.path();
         }},
    };
    for (const auto& maker : makers) {
        SCOPED_TRACE(maker.what);
        EXPECT_TRUE(inAChildProcess([&] {
            gBeforeHoldingFreshFolder = holdAsAStoppedSweepWould;
            const fs::path made = maker.make();
            gBeforeHoldingFreshFolder = nullptr;
            const FileDescriptor other(::open(made.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            const bool held = ::flock(other.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            return !gSweepsFolder.empty() && !made.empty() && made != gSweepsFolder && held &&
                   fs::is_directory(gSweepsFolder);
        })) << "waited for the lock, or made no folder";
    }
}

// A writer to a destination first removes the folders that earlier writers to it were killed
// before taking back: real folders of this user named as its own, that nobody holds. A folder
// still being built elsewhere, links, files, other names and other users' folders stay.
TEST(AtomicFolderWriter, RemovesWhatKilledWritersLeftBesideItAndNothingElse) {
    yftest::TempDir dir, elsewhere;
    yftest::writeFile(elsewhere / "kept", "kept");
    const fs::path destination = dir / "Document.ai.qlpreview";
    // A writer in another process that has begun: `ends` kills it there, as SIGKILL would, else it
    // goes on building. Its folder.
    auto writerInAnotherProcess = [&](bool ends) -> std::pair<fs::path, pid_t> {
        int report[2];
        if (::pipe(report) != 0) return {};
        const pid_t pid = ::fork();
        if (pid == 0) {
            AtomicFolderWriter writer(destination);
            yftest::writeFile(writer.path() / "Page_1.tiff", "page");
            const std::string path = writer.path().string();
            (void)!::write(report[1], path.data(), path.size());
            ::close(report[1]);
            if (!ends) ::pause();
            ::_exit(0);  // taking back nothing
        }
        ::close(report[1]);
        char text[4096];
        const ssize_t n = ::read(report[0], text, sizeof text);
        ::close(report[0]);
        if (ends) ::waitpid(pid, nullptr, 0);
        return {std::string(text, n > 0 ? static_cast<std::size_t>(n) : 0), pid};
    };
    // The one still building first: a writer sweeps as it begins.
    const auto [building, builder] = writerInAnotherProcess(false);
    const fs::path killed = writerInAnotherProcess(true).first;
    struct EndAtLast {
        pid_t pid;
        ~EndAtLast() {
            if (pid > 0) ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
        }
    } endBuilder{builder};
    ASSERT_TRUE(fs::is_directory(killed) && fs::is_directory(building));
    fs::create_directory_symlink(elsewhere.path(), killed / "link");
    const std::set<std::string> stay = {
        ".Document.ai.qlpreview.link01",   // a link
        ".Document.ai.qlpreview.file01",   // a file
        ".Document.ai.qlpreview.longer1",  // not six random characters
        ".Document.ai.qlpreview.-dash-",   // not letters and digits
        ".Other.ai.qlpreview.abcdef",      // another destination's
        ".Document.ai.qlpreview.users1",   // another user's (when the test can make one)
    };
    fs::create_directory_symlink(elsewhere.path(), dir / ".Document.ai.qlpreview.link01");
    yftest::writeFile(dir / ".Document.ai.qlpreview.file01", "file");
    for (const char* name : {".Document.ai.qlpreview.longer1", ".Document.ai.qlpreview.-dash-",
                             ".Other.ai.qlpreview.abcdef", ".Document.ai.qlpreview.users1"})
        fs::create_directory(dir / name);
    const bool foreign =
        ::geteuid() == 0 && ::chown((dir / ".Document.ai.qlpreview.users1").c_str(), 65534, 65534) == 0;

    AtomicFolderWriter writer(destination);
    ASSERT_TRUE(writer.isOpen());
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(building)) << "still held by the writer building it";
    for (const std::string& name : stay)
        EXPECT_EQ(fs::exists(fs::symlink_status(dir / name)), name.ends_with("users1") ? foreign : true) << name;
    EXPECT_EQ(namesIn(elsewhere.path()), std::set<std::string>{"kept"}) << "links are not followed";
    EXPECT_TRUE(writer.commit());
}

}  // namespace
