// The two thumbnail tools end to end: the built programs, the real service program and test
// generator bundles that return known pictures ("yftpicture" files: 200 x 150, "yftimage": 3 x 2,
// "yftnoisy": 3 x 2 after writing to its standard output, "yftcrash": dies).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/appkit/image_formats.hpp"
#include "platform/image_file_checks.hpp"
#include "support/request_time_limits.hpp"
#include "support/test_support.hpp"

namespace fs = std::filesystem;
using imgtest::ImageFileInfo;
using imgtest::imageFileInfo;

namespace {

// Each test gets its own fixture: a fresh folder with one input per test generator kind, plus a
// constructed limits object.
class Tools : public ::testing::Test {
protected:
    // limits is declared before dir, so its variables are set before any tool runs. Every child
    // picks them up, because each run copies the environment at the time of the call.
    yftest::ScopedRequestTimeLimits limits;

    void SetUp() override {
        // The file extension alone selects the test generator, so every file gets the same filler
        // text.
        for (const char* name : {"picture.yftpicture", "small.yftimage", "loud.yftnoisy", "boom.yftcrash",
                                 "unknown.nothing"})
            yftest::writeFile(dir / name, "any bytes: the test generators do not read them");
    }

    // Only the test generators answer: no user or local Library folder is searched.
    std::vector<std::string> env() const {
        // The home and local folders named here are never created inside dir.
        return {"QL_GENERATOR_PATH=" + (yftest::buildDir() / "tests/generators").string(),
                "HOME=" + (dir / "home").string(), "MACOS_LOCAL_LIBRARY=" + (dir / "local").string()};
    }

    yftest::RunResult pictlet(std::vector<std::string> args) const {
        // The program's full path goes in as argv[0], because run starts it without a PATH search.
        args.insert(args.begin(), (yftest::binDir() / "pictlet").string());
        return yftest::run(args, {}, env());
    }
    yftest::RunResult iconcast(std::vector<std::string> args) const {
        args.insert(args.begin(), (yftest::binDir() / "iconcast").string());
        return yftest::run(args, {}, env());
    }
    // Through the shell, for a working directory or a standard output of the test's choosing.
    yftest::RunResult iconcastShell(const std::string& redirection, const std::string& args) const {
        // args are pasted into the shell line as they are, so callers quote them. exec makes the
        // status the tool's own, not the shell's, and cd lets relative names such as
        // picture.yftpicture resolve inside dir.
        const std::string line =
            "cd '" + dir.path().string() + "' && exec '" + (yftest::binDir() / "iconcast").string() + "' " + args + " " +
            redirection;
        return yftest::run({"/bin/sh", "-c", line}, {}, env());
    }

    // As an ordinary user: root may write any file, so a refusal that rests on a file's mode is
    // only seen without root's rights. The folder is opened to that user.
    yftest::RunResult asOrdinaryUser(std::vector<std::string> args) const {
        // When not running as root, the arguments are run unchanged. As root, setpriv drops to an
        // unprivileged uid and gid with no extra groups. Opening the folder to everyone lets that
        // user create files next to the destination.
        if (::geteuid() == 0) {
            fs::permissions(dir.path(), fs::perms::all);
            args.insert(args.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        }
        return yftest::run(args, {}, env());
    }

    // iconcast with a standard output whose reader has already gone, as after `| head -c 10`.
    yftest::RunResult iconcastIntoClosedPipe(std::vector<std::string> args) const {
        // The child is started by hand because run would give it a pipe that someone reads. Here
        // the pipe's reader must already be gone.
        args.insert(args.begin(), (yftest::binDir() / "iconcast").string());
        std::vector<std::string> envStore = yftest::environmentWith(env());
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : envStore) envp.push_back(e.data());
        envp.push_back(nullptr);
        // Standard error goes to a file in dir, since standard output is taken by the dead pipe.
        const std::string errPath = path("stderr.txt");
        int fds[2];
        // A failed pipe returns a RunResult whose status is -1. The read end is closed before
        // fork, so no process anywhere can read what the tool writes.
        if (::pipe2(fds, O_CLOEXEC) != 0) return {};
        ::close(fds[0]);
        const pid_t pid = ::fork();
        // In the child, status 126 marks a failed redirection and 127 a failed exec, so neither
        // can be mistaken for the tool's own status 8.
        if (pid == 0) {
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (err < 0 || ::dup2(fds[1], 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        yftest::RunResult r;
        // Same mapping as run: exit status, or 128 plus the signal.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.err = yftest::readFile(errPath);
        return r;
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::optional<ImageFileInfo> written(const std::string& name) const {
        // A missing file gives nullopt, so comparing it with an expected ImageFileInfo fails when
        // no output was written.
        if (!fs::exists(dir / name)) return std::nullopt;
        return imageFileInfo(yftest::readFile(dir / name));
    }

    yftest::TempDir dir;
};

// Everything after the program name in pictlet's usage line. The name itself is argv[0] as it was
// invoked.
const std::string kPictletUsageTail = " source destination type width height [quality]\n";

}  // namespace

// ---- pictlet ----

TEST_F(Tools, PictletShortCommandLineGivesUsageNamingTheProgramAsInvoked) {
    const std::string invoked = (yftest::binDir() / "pictlet").string();
    // Counts 0 to 4 each keep a prefix of the five required arguments, so every run is one or more
    // short.
    for (std::size_t count = 0; count < 5; ++count) {
        std::vector<std::string> args = {path("picture.yftpicture"), path("out.png"), "public.png", "64", "64"};
        args.resize(count);
        const auto r = pictlet(args);
        EXPECT_EQ(r.status, 1) << count;
        EXPECT_EQ(r.out, "Usage:\n" + invoked + kPictletUsageTail) << count;
        EXPECT_EQ(r.err, "") << count;
    }
}

TEST_F(Tools, PictletRefusesMalformedNumbersAndEmptySourceWithUsage) {
    // Each case spoils one field, or leaves the source empty, of an otherwise valid six-argument
    // line.
    struct Case { std::string source, width, height, quality; } cases[] = {
        {path("picture.yftpicture"), "abc", "64", "1"},
        {path("picture.yftpicture"), "64", "", "1"},
        {path("picture.yftpicture"), "99999999999", "64", "1"},  // beyond a 32-bit int
        {path("picture.yftpicture"), "64", "64", "x0.5"},
        {path("picture.yftpicture"), "64", "64", "1e50"},       // beyond a float
        // Not decimal numbers, though the C library reads them as floats.
        {path("picture.yftpicture"), "64", "64", "nan"},
        {path("picture.yftpicture"), "64", "64", " -inf"},
        {path("picture.yftpicture"), "64", "64", "Infinity"},
        {path("picture.yftpicture"), "64", "64", "0x1p-1"},
        {path("picture.yftpicture"), "64", "64", "+0X.8"},
        {"", "64", "64", "1"},
    };
    for (const auto& c : cases) {
        const auto r = pictlet({c.source, path("out.png"), "public.png", c.width, c.height, c.quality});
        EXPECT_EQ(r.status, 1) << c.width << " " << c.height << " " << c.quality;
        EXPECT_TRUE(r.out.starts_with("Usage:\n")) << c.width << " " << c.height << " " << c.quality;
        EXPECT_FALSE(fs::exists(dir / "out.png"));
    }
}

TEST_F(Tools, PictletWritesEachTypeFittedToTheSizeAndPrintsNothing) {
    // The 200 x 150 picture is scaled to fit inside the box, keeping its shape. 64 x 64 scales by
    // 0.32 to 64 x 48, a 300 x 40 box scales by 40/150 to 53 x 40, and a 50 x 500 box scales by
    // 0.25 to 50 x 37.5, rounded to 38. Text after a number, as in "100px", is accepted.
    struct Case { std::string type, width, height; int w, h; } cases[] = {
        {"public.png", "64", "64", 64, 48},        {"public.jpeg", "100px", "100", 100, 75},
        {"public.tiff", "300", "40", 53, 40},      {"com.compuserve.gif", " +50", "500", 50, 38},
        {"com.microsoft.bmp", "1000", "1000", 200, 150},  // never enlarged
        {"public.jpeg-2000", "-1", "-1", 200, 150},       // negative: a huge unsigned size
    };
    for (const auto& c : cases) {
        // The output is named "out" with no extension, so the type argument alone decides the
        // format.
        const auto r = pictlet({path("picture.yftpicture"), path("out"), c.type, c.width, c.height});
        EXPECT_EQ(r.status, 0) << c.type << r.err;
        EXPECT_EQ(r.out + r.err, "") << c.type;
        EXPECT_EQ(written("out"), (ImageFileInfo{c.type, c.w, c.h})) << c.type;
    }
}

TEST_F(Tools, PictletQualityIsTheSixthArgumentOnlyWhenThereAreExactlySix) {
    // A 200 x 200 box keeps the full 200 x 150 picture, so only the quality changes the file size.
    auto jpegSize = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {path("picture.yftpicture"), path("q.jpg"), "public.jpeg", "200", "200"};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(pictlet(args).status, 0);
        return yftest::readFile(dir / "q.jpg").size();
    };
    // With no sixth argument, quality is at its best. "0.5x" is read as 0.5, and a seventh
    // argument makes pictlet ignore the sixth.
    const auto best = jpegSize({});
    EXPECT_LT(jpegSize({"0.5x"}), best);
    EXPECT_EQ(jpegSize({"1.0"}), best);
    EXPECT_EQ(jpegSize({"0.5", "ignored"}), best);
}

TEST_F(Tools, PictletFailuresSayErrorGeneratingThumbnail) {
    // A folder named as the destination must make pictlet fail without the folder being replaced.
    fs::create_directory(dir / "taken");
    struct Case { std::string source, destination, type; } cases[] = {
        {path("unknown.nothing"), path("out.png"), "public.png"},     // no generator for the type
        {path("missing.yftpicture"), path("out.png"), "public.png"},  // no such file
        {path("boom.yftcrash"), path("out.png"), "public.png"},       // the generator dies
        {path("picture.yftpicture"), path("out.png"), "image/png"},   // not a writable type
        {path("picture.yftpicture"), path("no/such/out.png"), "public.png"},
        {path("picture.yftpicture"), path("taken"), "public.png"},    // a folder is in the way
    };
    for (const auto& c : cases) {
        const auto r = pictlet({c.source, c.destination, c.type, "64", "64"});
        EXPECT_EQ(r.status, 1) << c.source << " " << c.destination;
        // What a dying service says (a sanitizer's report, say) may come first on standard error.
        EXPECT_TRUE(r.err.ends_with("Error generating thumbnail\n")) << c.source << " " << c.destination << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(dir / "out.png"));
    }
    // The folder at the destination is still a folder after pictlet fails.
    EXPECT_TRUE(fs::is_directory(dir / "taken"));
}

// A destination is understood as a shell redirection understands it: links are followed (a
// dangling one too) and stay links, and a file the user may not write is refused, not replaced.
TEST_F(Tools, DestinationsFollowLinksAndRespectPermissions) {
    // One table row per tool, so both go through the same link and permission checks. pictlet fits
    // the picture to 64 x 48, iconcast makes a square 64 x 64, and their refusal statuses and
    // messages differ.
    struct Tool {
        const char* name;
        std::function<std::vector<std::string>(const std::string& destination)> args;
        ImageFileInfo picture;
        int refusedStatus;
        std::string refusedMessage;
    };
    const Tool tools[] = {
        {"pictlet",
         [&](const std::string& d) {
             return std::vector<std::string>{
                 (yftest::binDir() / "pictlet").string(), path("picture.yftpicture"), d, "public.png", "64", "64"};
         },
         {"public.png", 64, 48}, 1, "Error generating thumbnail\n"},
        {"iconcast",
         [&](const std::string& d) {
             return std::vector<std::string>{
                 (yftest::binDir() / "iconcast").string(), "-i", path("picture.yftpicture"), "-o", d, "-w", "64", "-h",
                 "64"};
         },
         {"public.png", 64, 64}, 6, "error: failed to generate icon\n"},
    };
    for (const Tool& tool : tools) {
        SCOPED_TRACE(tool.name);
        yftest::writeFile(dir / "real.png", "old bytes");
        // The relative target resolves next to the link. The dangling link names made.png, which
        // does not exist until the tool writes through it.
        fs::create_symlink("real.png", dir / "link.png");
        fs::create_symlink(dir / "made.png", dir / "dangling.png");
        for (const char* link : {"link.png", "dangling.png"}) {
            const auto r = yftest::run(tool.args(path(link)), {}, env());
            EXPECT_EQ(r.status, 0) << link << r.err;
            EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
        }
        EXPECT_EQ(written("real.png"), tool.picture);
        EXPECT_EQ(written("made.png"), tool.picture);

        const fs::path locked = dir / "locked.png";
        yftest::writeFile(locked, "keep me");
        // Mode 0444 refuses writing only to a user without root's rights, which is why
        // asOrdinaryUser runs the refusal check.
        ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
        const auto r = asOrdinaryUser(tool.args(locked.string()));
        EXPECT_EQ(r.status, tool.refusedStatus) << r.err;
        EXPECT_TRUE(r.err.ends_with(tool.refusedMessage)) << r.err;
        EXPECT_TRUE(yftest::readFile(locked) == "keep me") << "the file is not replaced";
        struct stat st {};
        ASSERT_EQ(::stat(locked.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u) << "the mode is left as it was";

        for (const char* name : {"real.png", "link.png", "dangling.png", "made.png", "locked.png"})
            fs::remove(dir / name);
        // Only SetUp's five inputs may remain. Any temporary file the tool made next to a
        // destination would raise the count.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 5)
            << "no temporary file is left behind";
    }
}

// ---- iconcast ----

TEST_F(Tools, IconcastOptionFormsAndOrder) {
    // With no -o, output is empty (standard output), the type is PNG and quality is 1.00.
    const std::string tail = ", output: , type: public.png, quality: 1.00\n";
    // The cases cover "--name=value", a single dash before long names, a value attached to -w,
    // prefixes such as -wid and --in, leading-number reading ("12abc" gives 12), and the last of a
    // repeated option winning. They also show that stray words are ignored and that "-q abc" gives
    // quality 0.00.
    struct Case { std::vector<std::string> args; std::string settings; } cases[] = {
        {{"-v", "-i", "picture.ai"}, "width: 512, height: 512, input: picture.ai" + tail},
        {{"--width=200", "-v", "-i", "x"}, "width: 200, height: 512, input: x" + tail},
        {{"-width", "200", "-v", "-i", "x"}, "width: 200, height: 512, input: x" + tail},
        {{"-w", "200", "-v", "-i", "x"}, "width: 200, height: 512, input: x" + tail},
        {{"-w200", "-v", "-i", "x"}, "width: 200, height: 512, input: x" + tail},
        {{"-wid", "200", "-verb", "--in=x"}, "width: 200, height: 512, input: x" + tail},
        {{"-w", "12abc", "-h", " -3", "-v", "-i", "x"}, "width: 12, height: -3, input: x" + tail},
        {{"-w", "10", "-w", "20", "-i", "y", "-i", "x", "-v"}, "width: 20, height: 512, input: x" + tail},
        {{"stray", "-v", "words", "-i", "x"}, "width: 512, height: 512, input: x" + tail},
        {{"-q", "abc", "-v", "-i", "x", "-o", "out.tif", "-type", "public.tiff"},
         "width: 512, height: 512, input: x, output: out.tif, type: public.tiff, quality: 0.00\n"},
    };
    for (const auto& c : cases) {
        // The inputs do not exist, so each run stops after its settings line.
        const auto r = iconcastShell("", [&] {
            std::string joined;
            // Each argument is put in single quotes so values such as " -3" keep their spaces
            // through the shell.
            for (const auto& a : c.args) joined += "'" + a + "' ";
            return joined;
        }());
        // -v prints the settings line on standard error before the generation fails with status 5.
        EXPECT_EQ(r.err, c.settings + "error: failed to generate icon\n") << c.args[0];
        EXPECT_EQ(r.status, 5) << c.args[0];
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(Tools, IconcastStopsWithTheStatusOfEachOptionFailure) {
    // 4 means no input, 2 an unsupported type and 3 a number that is not valid or out of range.
    // "1e-50" is too small for a float and is refused like "1e50".
    struct Case { std::vector<std::string> args; int status; std::string err; } cases[] = {
        {{}, 4, "error: input file name must be specified\n"},
        {{"-v"}, 4, "error: input file name must be specified\n"},
        {{"-t", "image/png", "-x"}, 2, "error: image type not supported\n"},
        {{"-w", "abc", "-i", "x"}, 3, "error: invalid width\n"},
        {{"-h", "99999999999999999999", "-i", "x"}, 3, "error: invalid height\n"},
        {{"-q", "1e50", "-i", "x"}, 3, "error: invalid quality\n"},
        {{"-i", "x", "-q", "1e-50"}, 3, "error: invalid quality\n"},
    };
    for (const auto& c : cases) {
        const auto r = iconcast(c.args);
        EXPECT_EQ(r.status, c.status) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(r.err, c.err) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(Tools, IconcastUnknownOptionOrMissingArgumentGivesTheUsageLine) {
    // An option that needs a value but comes last, such as -i or -w, counts as a missing argument
    // and also gives status 1.
    for (std::vector<std::string> args : {std::vector<std::string>{"-x"}, {"-i", "x", "--bogus"}, {"-i"},
                                          {"-i", "x", "-w"}}) {
        const auto r = iconcast(args);
        EXPECT_EQ(r.status, 1) << args.back();
        // The parser's own diagnostic comes first, then the usage line with the base name.
        EXPECT_TRUE(r.err.ends_with("\niconcast [options]\n")) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(Tools, IconcastListsTheWritableTypesAndStops) {
    const std::string list =
        "public.jpeg\npublic.png\ncom.compuserve.gif\npublic.tiff\ncom.microsoft.bmp\npublic.jpeg-2000\n";
    // Listing wins over everything else on the line, even a bad width or a given input. It prints
    // on standard error and stops with status 9.
    for (std::vector<std::string> args : {std::vector<std::string>{"-l"}, {"--listtypes"}, {"-i", "x", "-list", "-w", "bad"}}) {
        const auto r = iconcast(args);
        EXPECT_EQ(r.status, 9);
        EXPECT_EQ(r.err, list);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(Tools, IconcastWritesOnlyImageDataToStandardOutput) {
    // Standard output is a pipe here, read whole and decoded. The noisy generator prints while it
    // works; none of that may reach our standard output.
    for (const char* input : {"picture.yftpicture", "loud.yftnoisy"}) {
        // With no -o and no -w or -h, the icon goes to standard output at the default 512.
        const auto r = iconcast({"-i", path(input)});
        ASSERT_EQ(r.status, 0) << input << r.err;
        const auto info = imageFileInfo(r.out);
        ASSERT_TRUE(info) << input;
        EXPECT_EQ(info->type, "public.png");
        EXPECT_EQ(info->width, info->height) << "icons are square";
        EXPECT_LE(info->width, 512);
        // The top byte of the corner pixel is read as its alpha. A value of zero shows the picture
        // was padded to a square without being filled.
        EXPECT_EQ(platform::decodePNG(r.out)->at(0, 0) >> 24, 0u) << "the corner is transparent";
    }
    // A 64 x 100 request still gives a square icon, 64 on each side.
    const auto r = iconcast({"-i", path("picture.yftpicture"), "-t", "public.jpeg", "-w", "64", "-h", "100"});
    EXPECT_EQ(imageFileInfo(r.out), (ImageFileInfo{"public.jpeg", 64, 64}));
}

TEST_F(Tools, IconcastWritesFilesAtTheGivenQuality) {
    auto run = [&](const std::string& quality) {
        const auto r = iconcast({"-input", path("picture.yftpicture"), "-output", path("icon.jpg"), "-type",
                                 "public.jpeg", "-quality", quality, "-width", "64", "-height", "64"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out + r.err, "");
        EXPECT_EQ(written("icon.jpg"), (ImageFileInfo{"public.jpeg", 64, 64}));
        return yftest::readFile(dir / "icon.jpg").size();
    };
    // Both runs write the same 64 x 64 JPEG, so lower quality must give fewer bytes.
    EXPECT_LT(run("0.5"), run("1.0"));
}

TEST_F(Tools, IconcastOutputStatuses) {
    fs::create_directory(dir / "taken");
    // 5 means the generation failed, 6 the file could not be created, and 7 the destination is a
    // folder. "-o -" writes a file named "-", while an empty -o means standard output.
    struct Case { std::string args; int status; } cases[] = {
        {"-i unknown.nothing", 5}, {"-i missing.yftpicture", 5}, {"-i boom.yftcrash", 5},
        {"-i picture.yftpicture -o no/such/icon.png", 6},
        {"-i picture.yftpicture -o taken", 7},
        {"-i picture.yftpicture -o - -w 32", 0},  // "-" is a file name, not standard output
        {"-i picture.yftpicture -o ''", 0},       // empty: standard output
    };
    for (const auto& c : cases) {
        // Names are relative, so iconcastShell's cd makes them resolve inside dir.
        const auto r = iconcastShell("", c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        if (c.status == 0) {
            EXPECT_EQ(r.err, "") << c.args;
        } else {
            EXPECT_TRUE(r.err.ends_with("error: failed to generate icon\n")) << c.args << r.err;
        }
    }
    EXPECT_EQ(written("-"), (ImageFileInfo{"public.png", 32, 32}));
    EXPECT_TRUE(fs::is_directory(dir / "taken"));
    // Nothing was created inside the folder that stood at the destination.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dir / "taken"), {}), std::vector<fs::path>{});
}

TEST_F(Tools, IconcastReportsAStandardOutputThatTakesTooLittle) {
    // Writes to /dev/full always fail, so the icon cannot be delivered and iconcast reports status
    // 8.
    const auto full = iconcastShell(">/dev/full", "-i picture.yftpicture");
    EXPECT_EQ(full.status, 8);
    EXPECT_EQ(full.err, "error: failed to generate icon\n");
    // A reader that went away: no death by SIGPIPE, the same status and message.
    const auto closed = iconcastIntoClosedPipe({"-i", path("picture.yftpicture"), "-w", "500", "-h", "500"});
    EXPECT_EQ(closed.status, 8);
    EXPECT_EQ(closed.err, "error: failed to generate icon\n");
}

// The product bundle through the real service on real files: whatever the generator makes of a
// file (and whatever it prints while reading it), the tools either write a decodable image or
// fail with their own message, and iconcast's standard output holds image bytes or nothing.
TEST_F(Tools, ProductBundleOnCorpusFiles) {
    YF_REQUIRE_CORPUS();
    // The product bundle's parent folder becomes the generator path, so the real generator answers
    // instead of the test ones.
    const std::vector<std::string> productEnv = {
        "QL_GENERATOR_PATH=" + yftest::bundleDir().parent_path().string(), "HOME=" + (dir / "home").string(),
        "MACOS_LOCAL_LIBRARY=" + (dir / "local").string()};
    for (const char* kind : {"ai", "eps", "indd", "inx", "ase"}) {
        // corpusFiles is sorted, so front() is the same file of each kind on every run.
        const auto files = yftest::corpusFiles(kind);
        ASSERT_FALSE(files.empty()) << kind;
        const std::string input = files.front().string();
        const auto p = yftest::run({(yftest::binDir() / "pictlet").string(), input, path("thumb.png"), "public.png",
                                    "128", "128"},
                                   {}, productEnv);
        // The test accepts either outcome, but each must hold: on success a decodable thumbnail of
        // at most 128 on its longer side, on failure the message and no file.
        if (p.status == 0) {
            const auto info = written("thumb.png");
            ASSERT_TRUE(info) << input;
            EXPECT_LE(std::max(info->width, info->height), 128) << input;
        } else {
            EXPECT_EQ(p.err, "Error generating thumbnail\n") << input;
            EXPECT_FALSE(fs::exists(dir / "thumb.png")) << input;
        }
        EXPECT_EQ(p.out, "") << input;
        fs::remove(dir / "thumb.png");

        // No -o, so the icon goes to standard output, which on failure must be empty.
        const auto i = yftest::run({(yftest::binDir() / "iconcast").string(), "-i", input, "-w", "64", "-h", "64"},
                                   {}, productEnv);
        if (i.status == 0) {
            const auto info = imageFileInfo(i.out);
            ASSERT_TRUE(info) << input;
            EXPECT_EQ(info->type, "public.png") << input;
        } else {
            EXPECT_EQ(i.status, 5) << input << i.err;
            EXPECT_EQ(i.out, "") << input;
        }
    }
}

// Linux file names are bytes: a Latin-1 name from an old archive, or one holding bytes no encoding
// gives, still gets its thumbnail through every program and its page; the outputs keep the
// original bytes in their names, and the page shows each byte that is not UTF-8 as U+FFFD.
TEST_F(Tools, NamesThatAreNotUTF8GetTheirThumbnailAndPage) {
    YF_REQUIRE_CORPUS();
    const std::vector<std::string> productEnv = {
        "QL_GENERATOR_PATH=" + yftest::bundleDir().parent_path().string(), "HOME=" + (dir / "home").string(),
        "MACOS_LOCAL_LIBRARY=" + (dir / "local").string()};
    // A fixed corpus file is copied under names whose bytes are not valid UTF-8.
    const fs::path source = yftest::corpusDir() / "ai/lghs_logo.ai";
    const struct {
        std::string stem, shown;
    } names[] = {{"caf\xE9", "caf\uFFFD"}, {"x\xFF\xFE", "x\uFFFD\uFFFD"}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.shown);
        const std::string input = path(n.stem + ".ai");
        fs::copy_file(source, input);

        const auto p = yftest::run({(yftest::binDir() / "pictlet").string(), input, path(n.stem + ".png"),
                                    "public.png", "128", "128"},
                                   {}, productEnv);
        EXPECT_EQ(p.status, 0) << p.err;
        EXPECT_TRUE(written(n.stem + ".png"));

        const auto i = yftest::run({(yftest::binDir() / "iconcast").string(), "-i", input, "-o",
                                    path(n.stem + ".icon.png"), "-w", "64", "-h", "64"},
                                   {}, productEnv);
        EXPECT_EQ(i.status, 0) << i.err;
        EXPECT_TRUE(written(n.stem + ".icon.png"));

        const fs::path out = dir / "out";
        fs::create_directories(out);
        // -t and -p ask qlmanage for both a thumbnail and a preview in out. Their names are the
        // input's full file name plus ".png" or ".qlpreview".
        const auto q = yftest::run({(yftest::binDir() / "qlmanage").string(), "-t", "-p", "-s", "64", "-o",
                                    out.string(), input},
                                   {}, productEnv);
        EXPECT_EQ(q.status, 0) << q.err;
        EXPECT_TRUE(imageFileInfo(yftest::readFile(out / (n.stem + ".ai.png"))));
        const std::string page = yftest::readFile(out / (n.stem + ".ai.qlpreview/Preview.html"));
        EXPECT_NE(page.find("<title>" + n.shown + ".ai</title>"), std::string::npos);
        // The raw bytes of the name must not appear anywhere in the page, only their replacements.
        EXPECT_EQ(page.find(n.stem), std::string::npos);
    }
}
