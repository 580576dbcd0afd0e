#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/appkit/image.hpp"
#include "platform/appkit/image_formats.hpp"
#include "platform/uti/type_identifiers.hpp"
#include "support/request_time_limits.hpp"
#include "support/test_support.hpp"

using namespace platform;
namespace fs = std::filesystem;

namespace {

const fs::path kTestGenerators = YF_TEST_GENERATORS_DIR;
std::string qlmanage() { return (yftest::binDir() / "qlmanage").string(); }
std::string generator(const std::string& name) { return (kTestGenerators / (name + ".qlgenerator")).string(); }

// The names in a folder that begin with a dot: a folder being built, a temporary file.
std::vector<std::string> hiddenNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".")) names.push_back(entry.path().filename());
    return names;
}

// A preview of a many-page corpus file into out: writing its 60 files takes a good part of a
// second, so that a signal can be sent while it writes.
fs::path manyPageFile() { return yftest::corpusDir() / "ai" / "ibm_examplebank_icons.ai"; }
std::vector<std::string> manyPagePreview(const fs::path& out) {
    return {qlmanage(), "-p", "-o", out.string(), "-g", YF_BUNDLE_DIR, manyPageFile().string()};
}
const std::string kManyPagePreviewName = "ibm_examplebank_icons.ai.qlpreview";

// Waits until the folder being built shows in out, or the run has ended: whether it showed.
bool waitForTheFolderBeingBuilt(const fs::path& out, pid_t run) {
    using namespace std::chrono_literals;
    for (int i = 0; i < 60'000; ++i) {  // a minute
        if (!hiddenNames(out).empty()) return true;
        if (::kill(run, 0) != 0) return false;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

class Qlmanage : public ::testing::Test {
protected:
    yftest::ScopedRequestTimeLimits limits;
    yftest::TempDir dir;
    fs::path document = dir / "Document.yftimage";
    fs::path out = dir / "out";
    void SetUp() override {
        yftest::writeFile(document, "content");
        fs::create_directory(out);
    }
};

}  // namespace

TEST_F(Qlmanage, ThumbnailIsWrittenAsPngScaledDownButNeverUp) {
    struct Case {
        const char* size;
        int width, height;
    } cases[] = {{"128", 3, 2}, {"2", 2, 1}};
    for (const auto& c : cases) {
        auto r = yftest::run({qlmanage(), "-t", "-s", c.size, "-o", out.string(), "-g", generator("noisy"),
                              document.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find("noise"), std::string::npos) << r.out;
        auto png = decodePNG(yftest::readFile(out / "Document.yftimage.png"));
        ASSERT_TRUE(png) << c.size;
        EXPECT_EQ(png->width, c.width);
        EXPECT_EQ(png->height, c.height);
    }
}

TEST_F(Qlmanage, PreviewWritesThePageAndSafelyNamedAttachmentsBesideIt) {
    auto r = yftest::run({qlmanage(), "-p", "-o", out.string(), "-g", generator("image"), document.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    fs::path folder = out / "Document.yftimage.qlpreview";
    std::string page = yftest::readFile(folder / "Preview.html");
    // A real TIFF is shown through its PNG copy; the attachment itself is written as it came.
    EXPECT_NE(page.find("src=\"Page_1.tiff.png\""), std::string::npos) << page;
    const auto tiff = decodeTIFF(yftest::readFile(folder / "Page_1.tiff"));
    const auto copy = decodePNG(yftest::readFile(folder / "Page_1.tiff.png"));
    ASSERT_TRUE(tiff && copy);
    EXPECT_EQ(copy->pixels, tiff->pixels);
    EXPECT_NE(page.find("src=\"Page_10.tiff\""), std::string::npos) << page;
    EXPECT_NE(page.find("src=\"odd%20name.png\""), std::string::npos) << page;
    EXPECT_NE(page.find("cid:../escape.tiff"), std::string::npos) << page;  // not written, not rewritten
    EXPECT_EQ(yftest::readFile(folder / "Page_10.tiff"), "ten");
    EXPECT_EQ(yftest::readFile(folder / "odd name.png"), "odd");
    EXPECT_FALSE(fs::exists(out / "escape.tiff"));
    EXPECT_FALSE(fs::exists(dir / "escape.tiff"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 5);
}

TEST_F(Qlmanage, FailuresAndBadCommandLines) {
    yftest::ScopedEnv timeout("QL_SERVICE_TIMEOUT", "1");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"-t", "-o", out.string(), "-g", generator("crash"), document.string()}, 1, "no thumbnail for"},
        {{"-p", "-o", out.string(), "-g", generator("hang"), document.string()}, 1, "no preview for"},
        {{"-t", "-o", out.string(), (dir / "missing.yftimage").string()}, 1, "no thumbnail for"},
        {{"-o", out.string(), document.string()}, 2, "usage"},
        {{"-t", "-o", out.string()}, 2, "usage"},
        {{"-t", "-s", "0", document.string()}, 2, "invalid size"},
        {{"-t", "-o", (dir / "nowhere").string(), document.string()}, 2, "no such folder"},
        {{"-t", "-g", (dir / "none.qlgenerator").string(), document.string()}, 2, "no such generator"},
    };
    for (auto& c : cases) {
        std::vector<std::string> argv{qlmanage()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto r = yftest::run(argv);
        EXPECT_EQ(r.status, c.status) << argv.back();
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// On a full file system (a small tmpfs, mounted in a mount namespace of its own and filled before
// qlmanage runs) nothing of a result is written: no empty thumbnail, no preview folder of empty
// files, and an older result stays as it was.
TEST_F(Qlmanage, AFullDiskLeavesNothingBehindAndOlderResultsAsTheyWere) {
    if (yftest::run({"/usr/bin/unshare", "-rm", "true"}).status != 0)
        GTEST_SKIP() << "\n*** SKIPPED: no mount namespace of our own here (unshare -rm) ***\n";
    const std::string script = R"sh(
        mount -t tmpfs -o size=64k tmpfs "$1" || exit 99
        mkdir "$1/out"
        if [ "$2" = old ]; then
            printf old > "$1/out/Document.yftimage.png"
            mkdir "$1/out/Document.yftimage.qlpreview"
            printf old > "$1/out/Document.yftimage.qlpreview/Preview.html"
        fi
        cat /dev/zero > "$1/filler" 2> /dev/null
        folder=$1
        shift 2
        "$@" > /dev/null
        echo "status $?"
        cd "$folder/out" && find . -mindepth 1 | sort
        for f in $(find . -type f | sort); do echo "$f: $(cat "$f")"; done
    )sh";
    const std::string old = "./Document.yftimage.png\n./Document.yftimage.qlpreview\n"
                            "./Document.yftimage.qlpreview/Preview.html\n"
                            "./Document.yftimage.png: old\n./Document.yftimage.qlpreview/Preview.html: old\n";
    for (const char* mode : {"-t", "-p"}) {
        for (const bool older : {false, true}) {
            SCOPED_TRACE(std::string(mode) + (older ? " over an older result" : ""));
            yftest::TempDir mountPoint;
            auto r = yftest::run({"/usr/bin/unshare", "-rm", "/bin/sh", "-c", script, "sh", mountPoint.path().string(),
                                  older ? "old" : "none", qlmanage(), mode, "-o", (mountPoint / "out").string(),
                                  "-g", generator("image"), document.string()});
            ASSERT_EQ(r.out.find("status 99"), std::string::npos) << "the tmpfs could not be mounted: " << r.err;
            EXPECT_EQ(r.out, "status 1\n" + (older ? old : std::string())) << r.err;
            EXPECT_NE(r.err.find("qlmanage: cannot write"), std::string::npos) << r.err;
        }
    }
}

// One deadline covers the whole request, what the client does with the answer included. Here the
// client is held up (stopped) while the service answers and goes on only after the deadline: it
// writes nothing and says why.
TEST_F(Qlmanage, AnAnswerHandledPastTheDeadlineGivesNoResultAndSaysSo) {
    using namespace std::chrono_literals;
    yftest::TempDir temporary;
    const fs::path gate = dir / "gate";
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    const auto started = std::chrono::steady_clock::now();
    yftest::BackgroundRun client(
        {qlmanage(), "-p", "-o", out.string(), "-g", generator("image"), document.string()},
        {"QL_SERVICE_TIMEOUT=2", "YF_TEST_GATE=" + gate.string(), "TMPDIR=" + temporary.path().string()});
    // The generator is at work once it has the gate open for reading.
    int held = -1;
    for (int i = 0; i < 2000 && held < 0; ++i) {
        held = ::open(gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (held < 0) std::this_thread::sleep_for(5ms);
    }
    ASSERT_GE(held, 0) << "the generator never reached the gate";
    ::kill(client.pid(), SIGSTOP);
    ::close(held);
    // The service answers and ends while the client stands still.
    for (int i = 0; i < 2000 && !yftest::runningProcessesWithTemporaryFolderIn(temporary.path()).empty(); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(yftest::runningProcessesWithTemporaryFolderIn(temporary.path()), std::vector<std::string>{});
    std::this_thread::sleep_until(started + 3s);
    ::kill(client.pid(), SIGCONT);
    const auto r = client.finish();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("qlmanage: no preview for " + document.string() + ": the request took longer than 2 s"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(fs::is_empty(out));
}

TEST(QlmanageProductBundle, ABundleNamedWithGHandlesTheTypesItDeclares) {
    YF_REQUIRE_CORPUS();
    yftest::ScopedRequestTimeLimits limits;
    yftest::TempDir out;
    const fs::path file = yftest::corpusDir() / "ai" / "gophervector_gopher.ai";
    // No search path: only -g tells the service about the bundle and its document types.
    auto r = yftest::run({qlmanage(), "-t", "-s", "128", "-o", out.path().string(), "-g", YF_BUNDLE_DIR, file.string()},
                         {}, {"QL_SERVICE_TRACE=1", "QL_GENERATOR_PATH=", "HOME=" + out.path().string()});
    EXPECT_NE(r.err.find("ql-service: GenerateThumbnailForURL returned 0"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(out / "gophervector_gopher.ai.png")) << r.err;
}

// The output names are qlmanage's own, made from the file's name: whatever holds one is replaced
// whole, never followed or written through, so a link left in a shared output folder chooses no
// file to overwrite. Links and pipes at the thumbnail's name, links at the preview folder's name
// and inside an older preview folder.
TEST_F(Qlmanage, WhatHoldsAnOutputNameIsReplacedNeverWrittenThrough) {
    yftest::TempDir elsewhere;
    const fs::path kept = elsewhere / "kept";
    const fs::path made = elsewhere / "made";
    const fs::path thumbnail = out / "Document.yftimage.png", preview = out / "Document.yftimage.qlpreview";
    struct Case {
        const char* what;
        const char* mode;
        fs::path name;
        std::function<void()> make;
    } cases[] = {
        {"a link to a file at the thumbnail's name", "-t", thumbnail, [&] { fs::create_symlink(kept, thumbnail); }},
        {"a dangling link at the thumbnail's name", "-t", thumbnail, [&] { fs::create_symlink(made, thumbnail); }},
        {"a pipe at the thumbnail's name", "-t", thumbnail, [&] { ASSERT_EQ(::mkfifo(thumbnail.c_str(), 0644), 0); }},
        {"a link to a folder at the preview's name", "-p", preview,
         [&] { fs::create_directory_symlink(elsewhere.path(), preview); }},
        {"a link to a file at the preview's name", "-p", preview, [&] { fs::create_symlink(kept, preview); }},
        {"a dangling link at the preview's name", "-p", preview, [&] { fs::create_symlink(made, preview); }},
        {"a link inside an older preview", "-p", preview,
         [&] {
             fs::create_directory(preview);
             fs::create_symlink(kept, preview / "Preview.html");
             fs::create_symlink(made, preview / "Page_1.tiff");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(out);
        fs::create_directory(out);
        fs::remove(made);
        yftest::writeFile(kept, "kept");
        c.make();
        // A reader at the pipe, so that a writer that opens it is not held up but writes into it.
        const int reader = ::open(thumbnail.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const auto r =
            yftest::run({qlmanage(), c.mode, "-o", out.string(), "-g", generator("image"), document.string()});
        if (reader >= 0) ::close(reader);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(yftest::readFile(kept), "kept");
        EXPECT_FALSE(fs::exists(fs::symlink_status(made)));
        EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere.path()), fs::directory_iterator()), 1);
        if (c.name == thumbnail) {
            const bool file = fs::is_regular_file(fs::symlink_status(thumbnail));
            EXPECT_TRUE(file);
            if (file) {  // reading a pipe would hold the test up
                EXPECT_TRUE(decodePNG(yftest::readFile(thumbnail)));
            }
        } else {
            EXPECT_TRUE(fs::is_directory(fs::symlink_status(preview)));
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(preview / "Preview.html")));
        }
        EXPECT_EQ(hiddenNames(out), std::vector<std::string>{});
    }

    // A folder cannot be replaced as a file is: it stays, and qlmanage says why it wrote nothing.
    fs::remove_all(out);
    fs::create_directories(thumbnail / "inside");
    const auto r = yftest::run({qlmanage(), "-t", "-o", out.string(), "-g", generator("image"), document.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "qlmanage: cannot write " + thumbnail.string() + ": Is a directory\n");
    EXPECT_TRUE(fs::is_directory(thumbnail / "inside"));
    EXPECT_EQ(hiddenNames(out), std::vector<std::string>{});
}

// A file that gets no result says why, in one line; the exit status stays 1 whatever the reason.
TEST_F(Qlmanage, AFileWithoutAResultSaysWhy) {
    yftest::ScopedEnv searchPath("QL_GENERATOR_PATH", nullptr);
    yftest::ScopedEnv home("HOME", dir.path().c_str());
    yftest::ScopedEnv local("MACOS_LOCAL_LIBRARY", dir.path().c_str());
    const fs::path unreadable = dir / "Unreadable.yftimage", untyped = dir / "Document.yftnone";
    yftest::writeFile(unreadable, "content");
    ASSERT_EQ(::chmod(unreadable.c_str(), 0), 0);
    yftest::writeFile(untyped, "content");
    const fs::path junk = dir / "Junk.ai";
    yftest::writeFile(junk, "not an Illustrator file");
    const std::string searched = (dir / "Library" / "QuickLook").string() + ", " + (dir / "QuickLook").string();
    const std::string type = "\"" + *contentTypeOfFile(untyped) + "\"";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string begins;  // what follows "qlmanage: no ... for FILE: "
        std::string ends = {};
        std::vector<std::string> extraEnv = {};
    } cases[] = {
        {"a missing file", {"-t", (dir / "missing.yftimage").string()}, "no such file", "no such file"},
        {"an unreadable file", {"-p", "-g", generator("image"), unreadable.string()},
         "the file cannot be read: Permission denied"},
        {"a type no generator handles", {"-t", untyped.string()},
         "no generator handles its type " + type + " (searched " + searched, "; QL_GENERATOR_PATH is not set)"},
        {"a type no generator in QL_GENERATOR_PATH handles", {"-p", untyped.string()},
         "no generator handles its type " + type + " (searched " + out.string() + ", " + searched,
         "; QL_GENERATOR_PATH is \"" + out.string() + "\")", {"QL_GENERATOR_PATH=" + out.string()}},
        // Only here a short limit: the others keep the fixture's, which hold on a busy machine
        // (a sanitizer's report of a crash alone can take more than a second there).
        {"a request past its time limit", {"-p", "-g", generator("hang"), document.string()},
         "the request took longer than 1 s", {}, {"QL_SERVICE_TIMEOUT=1"}},
        {"a generator that answers nothing", {"-t", "-g", YF_BUNDLE_DIR, junk.string()},
         "the generator gave no thumbnail"},
        // Signal 11 itself, or the abort of a sanitizer's report on it.
        {"a generator that crashes", {"-t", "-g", generator("crash"), document.string()},
         "the service ended on signal "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> argv{qlmanage(), "-o", out.string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        if (c.args.back() == unreadable.string() && ::geteuid() == 0) {
            // Root may read any file: as an ordinary user, to whom the folder is opened.
            fs::permissions(dir.path(), fs::perms::all);
            argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        }
        const auto r = yftest::run(argv, {}, c.extraEnv);
        EXPECT_EQ(r.status, 1);
        const std::string what = c.args[0] == "-t" ? "thumbnail" : "preview";
        const std::string start = "qlmanage: no " + what + " for " + c.args.back() + ": ";
        // qlmanage's own lines; the service's standard error (a sanitizer's report) comes through too.
        std::vector<std::string> said;
        std::istringstream lines(r.err);
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("qlmanage:")) said.push_back(line);
        ASSERT_EQ(said.size(), 1u) << r.err;
        EXPECT_TRUE(said[0].starts_with(start + c.begins)) << said[0];
        EXPECT_TRUE(said[0].ends_with(c.ends)) << said[0];
        EXPECT_EQ(r.out, "");
    }
}

// Ctrl-C, a hang-up or a kill while a preview is being written takes back what was written, as a
// failure does, then ends qlmanage as the signal asks. Sent at moments spread over the writing,
// which a first run, left alone, measures.
TEST_F(Qlmanage, ASignalWhileAPreviewIsWrittenTakesBackWhatWasWritten) {
    YF_REQUIRE_CORPUS();
    using Clock = std::chrono::steady_clock;
    std::chrono::microseconds writing{0};
    {
        yftest::BackgroundRun preview(manyPagePreview(out));
        ASSERT_TRUE(waitForTheFolderBeingBuilt(out, preview.pid()));
        const auto shown = Clock::now();
        while (!hiddenNames(out).empty()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        writing = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - shown);
        ASSERT_EQ(preview.finish().status, 0);
    }
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    int takenBack = 0;
    for (int i = 0; i < 9; ++i) {
        const int signal = signals[i % 3];
        const auto offset = writing * i / 9;
        SCOPED_TRACE(std::string(::strsignal(signal)) + " " + std::to_string(offset.count()) + " us into the writing");
        fs::remove_all(out);
        fs::create_directory(out);
        yftest::BackgroundRun preview(manyPagePreview(out));
        ASSERT_TRUE(waitForTheFolderBeingBuilt(out, preview.pid()));
        std::this_thread::sleep_for(offset);
        ::kill(preview.pid(), signal);
        const auto r = preview.finish();
        EXPECT_TRUE(r.status == 128 + signal || r.status == 0) << r.status << r.err;
        EXPECT_EQ(hiddenNames(out), std::vector<std::string>{});
        if (fs::exists(out / kManyPagePreviewName)) {
            EXPECT_TRUE(fs::exists(out / kManyPagePreviewName / "Preview.html")) << "a result is there whole";
        } else {
            EXPECT_TRUE(fs::is_empty(out));
            EXPECT_EQ(r.status, 128 + signal);
            ++takenBack;
        }
    }
    EXPECT_GT(takenBack, 0) << "no signal came while the preview was written";
}

// A folder left half built by a qlmanage killed outright (SIGKILL: nothing can take it back) goes
// when the next preview is written to the same name.
TEST_F(Qlmanage, AFolderLeftByAKilledRunGoesWithTheNextWriteToTheSameName) {
    YF_REQUIRE_CORPUS();
    std::vector<std::string> left;
    {
        yftest::BackgroundRun preview(manyPagePreview(out));
        ASSERT_TRUE(waitForTheFolderBeingBuilt(out, preview.pid()));
        // Stopped once the folder holds something: made and still empty, it would test less.
        using namespace std::chrono_literals;
        for (int i = 0; i < 60'000 && ::kill(preview.pid(), 0) == 0; ++i) {
            const std::vector<std::string> building = hiddenNames(out);
            std::error_code ec;
            if (building.size() == 1 && !fs::is_empty(out / building[0], ec)) break;
            std::this_thread::sleep_for(1ms);
        }
        ::kill(preview.pid(), SIGSTOP);
        left = hiddenNames(out);
        ::kill(preview.pid(), SIGKILL);
        EXPECT_EQ(preview.finish().status, 128 + SIGKILL);
    }
    ASSERT_EQ(left.size(), 1u) << "the run was stopped before the folder was put in place; run it again";
    ASSERT_EQ(hiddenNames(out), left);
    ASSERT_FALSE(fs::is_empty(out / left[0]));
    const auto r = yftest::run(manyPagePreview(out));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(hiddenNames(out), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(out / kManyPagePreviewName / "Preview.html"));
}
