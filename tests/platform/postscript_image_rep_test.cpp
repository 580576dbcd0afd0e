#include "platform/appkit/postscript_image_rep.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/appkit/image.hpp"
#include "platform/image_test_support.hpp"
#include "platform/system/child_process.hpp"
#include "support/test_support.hpp"

using namespace platform;
using imgtest::rgba;

namespace fs = std::filesystem;

namespace platform {
void PrintTo(const PostScriptBox& b, std::ostream* os) { *os << b.llx << " " << b.lly << " " << b.urx << " " << b.ury; }
}  // namespace platform

namespace {

constexpr RGBA8 kBlue{0, 0, 255, 255}, kRed{255, 0, 0, 255}, kClear{};

// A 40 x 20 point box away from the origin: blue in its left half, red in its right half.
const char* kEPS =
    "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 100 100 140 120\n"
    "0 0 1 setrgbcolor 100 100 20 20 rectfill 1 0 0 setrgbcolor 120 100 20 20 rectfill showpage\n";

std::string dosEPS(const std::string& postscript, std::uint32_t start, std::uint32_t length) {
    imgtest::LEW header;
    header.u8(0xC5).u8(0xD0).u8(0xD3).u8(0xC6).u32(start).u32(length).u32(0).u32(0).u32(0).u32(0).u16(0xFFFF);
    return header.s + postscript + "binary preview bytes \x01\x02";
}

TEST(PostScriptBoundingBox, FromTheHeaderComments) {
    const PostScriptBox tiger{17, 171, 567, 739};
    struct Case {
        const char* name;
        std::string header, trailer;
        std::optional<PostScriptBox> box;
    } cases[] = {
        {"plain", "%!PS-Adobe-2.0 EPSF-1.2\n%%BoundingBox: 17 171 567 739\n%%EndComments\n", "", tiger},
        {"any PostScript, not only EPSF", "%!PS-Adobe-3.0\n%%Creator: x\n%%BoundingBox: 17 171 567 739\n", "", tiger},
        {"old Macintosh line ends", "%!PS-Adobe-3.0\r%%BoundingBox: 17 171 567 739\r%AI5_FileFormat 3\r", "", tiger},
        {"Windows line ends", "%!PS-Adobe-3.0\r\n%%BoundingBox: 17 171 567 739\r\n", "", tiger},
        {"the high-resolution box wins, wherever it stands",
         "%!PS\n%%HiResBoundingBox: 0.5 1.25 9.5 10\n%%BoundingBox: 0 1 10 10\n", "", PostScriptBox{0.5, 1.25, 9.5, 10}},
        {"an unusable high-resolution box gives way",
         "%!PS\n%%BoundingBox: 0 1 10 10\n%%HiResBoundingBox: 0 0 0 0\n", "", PostScriptBox{0, 1, 10, 10}},
        {"the first box of the header", "%!PS\n%%BoundingBox: 0 1 10 10\n%%BoundingBox: 5 5 6 6\n", "",
         PostScriptBox{0, 1, 10, 10}},
        {"at the end: the trailer's last box", "%!PS\n%%BoundingBox: (atend)\n%%EndComments\n",
         "%%Trailer\n%%BoundingBox: 1 1 2 2\n%%BoundingBox: 17 171 567 739\n%%EOF\n", tiger},
        {"at the end, with no trailer", "%!PS\n%%BoundingBox: (atend)\n", "", std::nullopt},
        {"after the header", "%!PS\n%%EndComments\n%%BoundingBox: 17 171 567 739\n", "", std::nullopt},
        {"after the first line of code", "%!PS\n/x 1 def\n%%BoundingBox: 17 171 567 739\n", "", std::nullopt},
        {"empty", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 0 0\n", "", std::nullopt},
        {"upside down", "%!PS\n%%BoundingBox: 10 10 0 0\n", "", std::nullopt},
        {"three numbers", "%!PS\n%%BoundingBox: 0 0 10\n", "", std::nullopt},
        {"no numbers", "%!PS\n%%BoundingBox: a b c d\n", "", std::nullopt},
        {"absurd", "%!PS\n%%BoundingBox: 0 0 1e300 10\n", "", std::nullopt},
        {"none", "%!PS\n0 0 moveto\n", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(postScriptBoundingBox(c.header, c.trailer), c.box) << c.name;
}

TEST(PostScriptImageRep, DrawsTheBoxAtTheSizeAsked) {
    // A PostScript file that is no EPS, sets up an A4 page of its own and resets its graphics state:
    // the box still fills the picture.
    const std::string notEPSF =
        "%!PS-Adobe-3.0\n%%BoundingBox: 100 100 140 120\n%%EndComments\n"
        "<< /PageSize [595 842] >> setpagedevice initgraphics\n"
        "0 0 1 setrgbcolor 100 100 20 20 rectfill 1 0 0 setrgbcolor 120 100 20 20 rectfill showpage\n";
    yftest::TempDir dir;
    yftest::writeFile(dir / "art.eps", kEPS);
    for (auto rep : {PostScriptImageRep::withData(kEPS), PostScriptImageRep::withData(notEPSF),
                     PostScriptImageRep::withContentsOfFile(dir / "art.eps"),
                     PostScriptImageRep::withData(dosEPS(kEPS, 30, std::uint32_t(std::string(kEPS).size())))}) {
        ASSERT_TRUE(rep);
        EXPECT_EQ(rep->size(), (Size{40, 20}));
        for (auto [w, h] : {std::pair{40, 20}, {8, 4}}) {
            auto b = rep->render(w, h);
            ASSERT_TRUE(b) << w;
            ASSERT_EQ(b->width, w);
            ASSERT_EQ(b->height, h);
            EXPECT_EQ(rgba(*b, w / 4, h / 2), kBlue) << w;
            EXPECT_EQ(rgba(*b, 3 * w / 4, h / 2), kRed) << w;
        }
    }
}

TEST(PostScriptImageRep, WithoutABoxTheSameLetterPageOnEveryMachine) {
    // Blue along the top of a Letter page and nothing else; libpaper reads PAPERSIZE.
    yftest::ScopedEnv paper("PAPERSIZE", "a4");
    auto rep = PostScriptImageRep::withData("%!PS\n0 0 1 setrgbcolor 0 772 612 20 rectfill showpage\n");
    ASSERT_TRUE(rep);
    EXPECT_EQ(rep->size(), kPostScriptDefaultPage);
    auto b = rep->render(153, 198);
    ASSERT_TRUE(b);
    EXPECT_EQ(rgba(*b, 76, 1), kBlue);
    EXPECT_EQ(rgba(*b, 76, 10), kClear);
}

TEST(PostScriptImageRep, ThinStrokesAreNotDarkened) {
    // A hairline a tenth of a pixel wide, along the middle of a row of pixels: gs's anti-aliasing
    // alone gives that row about a quarter of full coverage (alpha 68); drawn at twice the size and
    // reduced, about half as much.
    auto rep = PostScriptImageRep::withData("%!PS\n%%BoundingBox: 0 0 40 40\n"
                                            "0.1 setlinewidth 0 20.5 moveto 40 20.5 lineto stroke showpage\n");
    ASSERT_TRUE(rep);
    auto b = rep->render(40, 40);
    ASSERT_TRUE(b);
    int darkest = 0;
    for (int y = 0; y < 40; ++y) darkest = std::max(darkest, int(rgba(*b, 20, y).a));
    EXPECT_GT(darkest, 0);
    EXPECT_LT(darkest, 50);
}

TEST(PostScriptImageRep, NoPictureFromWhatGhostscriptCannotDraw) {
    yftest::TempDir tmp;
    yftest::ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
    yftest::ScopedEnv limit(kPostScriptTimeLimitVariable, "1");
    const std::string box = "%!PS\n%%BoundingBox: 0 0 10 10\n";
    const std::string draw = "0 0 1 setrgbcolor 0 0 10 10 rectfill ";
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"never ends: killed at the limit", box + "{ } loop\n"},
        {"a PostScript error", box + "/undefined-name-here foo\n"},
        {"a PostScript error after drawing", box + draw + "/undefined-name-here foo showpage\n"},
        {"the document may not read files", box + "(/etc/passwd) (r) file pop " + draw + "showpage\n"},
        {"nothing drawn", box + "showpage\n"},
        {"a document cut short in its header", "%!PS-Adobe-3.0\n%%Creator: FreeHand 8.0\n%%BoundingBox: 0 0 10 10"},
    };
    for (const auto& c : cases) {
        auto rep = PostScriptImageRep::withData(c.bytes);
        ASSERT_TRUE(rep) << c.name;
        EXPECT_FALSE(rep->render(10, 10)) << c.name;
    }
    EXPECT_TRUE(fs::is_empty(tmp.path())) << "every scratch folder is removed";
}

// A document previewed from a file tries every name that file might have where gs works: the
// link to it beside gs's temporary folder (whose name a temporary file gives away), the working
// folder's parent, the process's descriptors. Written, renamed or deleted under any of them, the
// file stays as it was: gs may read it, never write it.
TEST(PostScriptImageRep, ADocumentCannotChangeTheFileItIsDrawnFrom) {
    const std::string attack = R"(%!PS-Adobe-3.0 EPSF-3.0
%%BoundingBox: 0 0 10 10
/attempt { mark 3 1 roll stopped cleartomark } def
/attack {
  dup { (w) file dup (overwritten) writestring closefile } attempt
  dup { (moved) renamefile } attempt
  { deletefile } attempt
} def
mark {
  (x) (w) .tempfile closefile
  dup length 1 sub { 2 copy get 47 eq { exit } if 1 sub } loop 0 exch getinterval
  dup (/document) concatstrings attack
  dup (/../document) concatstrings attack
  (/../../document) concatstrings attack
} stopped cleartomark
[ (document) (./document) (../document) (../../document) (/proc/self/cwd/document) (/proc/self/cwd/../document)
  0 1 31 { 2 string cvs (/proc/self/fd/) exch concatstrings } for ] { attack } forall
0 0 1 setrgbcolor 0 0 10 10 rectfill showpage
)";
    yftest::TempDir dir;
    const fs::path file = dir / "attack.eps";
    yftest::writeFile(file, attack);
    const auto rep = PostScriptImageRep::withContentsOfFile(file);
    ASSERT_TRUE(rep);
    const auto b = rep->render(10, 10);
    ASSERT_TRUE(b) << "the document ran to its end";
    EXPECT_EQ(rgba(*b, 5, 5), kBlue);
    EXPECT_EQ(yftest::readFile(file), attack);
}

// What gs lets a document do where the caller's environment widens its permissions, or where its
// temporary folder takes files: a document draws red when it managed, blue when it did not. None
// of it is allowed: gs gets no variable of the caller's, and no folder to write in.
TEST(PostScriptImageRep, ADocumentReadsAndWritesNoFileBeyondItsOwn) {
    yftest::TempDir outside;
    yftest::writeFile(outside / "secret", "secret");
    const std::string folder = outside.path().string();
    struct Case {
        const char* name;
        const char* variable;
        std::string value;
        std::string attempt;
    } cases[] = {
        {"temporary files, as many and as large as it likes", nullptr, "",
         "4 { (x) (w) .tempfile exch pop 16 { dup 65535 string writestring } repeat closefile } repeat"},
        {"a file anywhere, -dSAFER lifted through GS_OPTIONS", "GS_OPTIONS", "-dNOSAFER",
         "(" + folder + "/written) (w) file closefile"},
        {"a file in a folder that GS_LIB adds to the search path", "GS_LIB", folder,
         "(" + folder + "/secret) (r) file closefile"},
        {"a file in a folder that GS_FONTPATH adds to the font path", "GS_FONTPATH", folder,
         "(" + folder + "/secret) (r) file closefile"},
    };
    for (const auto& c : cases) {
        yftest::ScopedEnv variable(c.variable ? c.variable : "YF_TEST_NOTHING", c.variable ? c.value.c_str() : nullptr);
        const auto rep = PostScriptImageRep::withData("%!PS\n%%BoundingBox: 0 0 10 10\n{ " + c.attempt +
                                                      " } stopped { 0 0 1 } { 1 0 0 } ifelse setrgbcolor "
                                                      "0 0 10 10 rectfill showpage\n");
        ASSERT_TRUE(rep) << c.name;
        const auto b = rep->render(10, 10);
        ASSERT_TRUE(b) << c.name;
        EXPECT_EQ(rgba(*b, 5, 5), kBlue) << c.name;
    }
    EXPECT_FALSE(fs::exists(outside / "written"));
}

// A document can set the page, the resolution or the reduction aside (no page device setting
// holds against that): a picture of another size than the one asked for is refused as soon as its
// header comes, before gs draws it and long before it is read. Each document fills its whole page,
// so a picture drawn at its size and then scaled to the one asked for would not be empty.
TEST(PostScriptImageRep, APictureOfAnotherSizeIsRefused) {
    const std::string box = "%!PS\n%%BoundingBox: 0 0 10 10\n";
    struct Case {
        const char* name;
        std::string setup;
    } cases[] = {
        {"a larger page", "/FIXEDMEDIA false def << /PageSize [4000 4000] >> setpagedevice"},
        {"a larger page, with the media for it",
         "/FIXEDMEDIA false def << /InputAttributes << 0 << /PageSize [4000 4000] >> >> "
         "/PageSize [4000 4000] >> setpagedevice"},
        {"a finer resolution", "/FIXEDRESOLUTION false def << /HWResolution [144 144] >> setpagedevice"},
        {"no reduction", "<< /DownScaleFactor 1 >> setpagedevice"},
    };
    for (const auto& c : cases) {
        const auto rep = PostScriptImageRep::withData(box + c.setup + " 0 0 1 setrgbcolor clippath fill showpage\n");
        ASSERT_TRUE(rep) << c.name;
        EXPECT_FALSE(rep->render(10, 10)) << c.name;
    }
}

// The drawing is the document's first page, and it ends when that page has been shown: what the
// document does after it (page after page, with every page asked for, or a failure) costs no time
// and changes nothing. A page shown empty is still no picture, whatever comes after it.
TEST(PostScriptImageRep, TheDrawingEndsWithTheFirstPage) {
    const std::string box = "%!PS\n%%BoundingBox: 0 0 10 10\n";
    const std::string draw = "0 0 1 setrgbcolor 0 0 10 10 rectfill ";
    struct Case {
        const char* name;
        std::string bytes;
        bool picture;
    } cases[] = {
        {"pages without end", box + draw + "{ showpage } loop\n", true},
        {"pages without end, each of them asked for",
         box + "<< /LastPage 2147483647 /EndPage { pop pop true } bind /BeginPage { pop } bind >> setpagedevice " +
             draw + "{ showpage } loop\n",
         true},
        {"a failure after the page", box + draw + "showpage /undefined-name-here foo\n", true},
        {"the drawing on the second page only", box + "showpage " + draw + "showpage\n", false},
    };
    for (const auto& c : cases) {
        const auto rep = PostScriptImageRep::withData(c.bytes);
        ASSERT_TRUE(rep) << c.name;
        const auto b = rep->render(10, 10);
        ASSERT_EQ(b.has_value(), c.picture) << c.name;
        if (b) {
            EXPECT_EQ(rgba(*b, 5, 5), kBlue) << c.name;
        }
    }
}

TEST(PostScriptImageRep, OnlyPostScriptReachesGhostscript) {
    const std::string eps = kEPS;
    const auto length = std::uint32_t(eps.size());
    yftest::TempDir dir;
    // The section runs past the end; starts inside the header; is empty; or the file is only the
    // header, its offsets pointing far past its end.
    for (const std::string& bytes : {dosEPS(eps, 30, length + 1000), dosEPS(eps, 10, length), dosEPS(eps, 30, 0),
                                     dosEPS("", 32, 26562).substr(0, 30), std::string()}) {
        EXPECT_FALSE(dosEPSPostScript(bytes));
        EXPECT_FALSE(PostScriptImageRep::withData(bytes));
        yftest::writeFile(dir / "file.eps", bytes);
        EXPECT_FALSE(PostScriptImageRep::withContentsOfFile(dir / "file.eps"));
    }
    EXPECT_EQ(dosEPSPostScript(dosEPS(eps, 30, length)), eps);
    EXPECT_FALSE(PostScriptImageRep::withContentsOfFile(dir / "missing.eps"));
}

TEST(PostScriptImageRep, EachSizeIsDrawnOnceAndAllDrawingsShareOneTimeBudget) {
    yftest::CountedProgram gs("gs");
    auto rep = PostScriptImageRep::withData(kEPS);
    ASSERT_TRUE(rep);
    EXPECT_TRUE(rep->render(40, 20));
    EXPECT_TRUE(rep->render(40, 20));
    EXPECT_EQ(gs.runs(), 1) << "the same size again is the kept drawing";
    EXPECT_TRUE(rep->render(80, 40));
    EXPECT_EQ(gs.runs(), 2);

    yftest::ScopedEnv limit(kPostScriptTimeLimitVariable, "0.5");
    auto looping = PostScriptImageRep::withData("%!PS\n{ } loop\n");
    EXPECT_FALSE(looping->render(10, 10));
    EXPECT_FALSE(looping->render(20, 20));
    EXPECT_EQ(gs.runs(), 3) << "the time was spent: no second run";

    // Nothing starts past the process's deadline for its children.
    setChildrenDeadline(ChildWatch::Clock::now());
    EXPECT_FALSE(PostScriptImageRep::withData(kEPS)->render(40, 20));
    setChildrenDeadline(std::nullopt);
    EXPECT_EQ(gs.runs(), 3);
}

// gs started ahead of the drawing is the one that draws it; the next drawing starts its own. What
// a document prints goes to gs's standard error, never into the picture it writes to ours.
TEST(PostScriptImageRep, AnInterpreterStartedAheadDrawsTheNextDrawing) {
    yftest::CountedProgram gs("gs");
    preparePostScriptInterpreter();
    preparePostScriptInterpreter();
    auto rep = PostScriptImageRep::withData(std::string(kEPS).insert(std::string(kEPS).find("showpage"),
                                                                     "(noise on standard output) print flush "));
    ASSERT_TRUE(rep);
    auto b = rep->render(40, 20);
    ASSERT_TRUE(b);
    EXPECT_EQ(rgba(*b, 10, 10), kBlue);
    EXPECT_EQ(gs.runs(), 1) << "one start for the two preparations and the drawing";
    EXPECT_TRUE(rep->render(20, 10));
    EXPECT_EQ(gs.runs(), 2);
}

TEST(PostScriptImageRep, TimeLimitFromTheEnvironment) {
    {
        yftest::ScopedEnv limit(kPostScriptTimeLimitVariable, "2.5");
        EXPECT_EQ(postScriptTimeLimit(), std::chrono::milliseconds(2500));
    }
    for (const char* bad : {"", "zero", "-3", "0"}) {
        yftest::ScopedEnv limit(kPostScriptTimeLimitVariable, bad);
        EXPECT_EQ(postScriptTimeLimit(), kPostScriptTimeLimit) << bad;
    }
}

}  // namespace
