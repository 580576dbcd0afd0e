/*
 * Exercises the XMP packet search over file handles. AuxilaryStringFromFileHandle and
 * AuxilaryScannerFromFileHandle each return one packet, AuxilaryStringsFromFileHandle returns the
 * distinct packets, and two scanner helpers read a PDF format element and a CreatorVersion number.
 * The search reads the file in windows of kPacketWindowSize bytes. Which windows it reads depends
 * on the type identifier, and each case also fixes where the handle is left afterwards. Synthetic
 * files are filler text with packets pasted at chosen offsets, written to a temporary folder by
 * FileFixture; a final test runs over a corpus of real files.
 */
#include "inspection/packet_finder.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <map>

#include "support/test_support.hpp"

namespace {

constexpr std::string_view kAI = "com.adobe.illustrator.ai-image";
constexpr std::string_view kINDD = "com.adobe.indesign-document";
constexpr std::string_view kINX = "com.adobe.indesign-interchange";
constexpr std::string_view kEPS = "com.adobe.encapsulated-postscript";
constexpr std::uint64_t kMB = 1024 * 1024;

// The search returns this packet lower-cased, with the white space after the element name dropped,
// as kFound below.
const std::string kPacket = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>";
// The packet text leaves out the white space after the element name: the scan of the body skips it.
const std::string kFound = "<x:xmpmetaxmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>";
// kHeader carries the standard packet id that the kINDD and kINX searches require; kOtherHeader
// differs in its id and its quoting.
const std::string kHeader = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
const std::string kOtherHeader = "<?xpacket begin='' id='Z5M0MpCehiHzreSzNTczkc9d'?>\n";

// Filler without any marker, with a packet text placed at each given offset.
std::string fileOf(std::uint64_t size, const std::map<std::uint64_t, std::string>& at) {
    std::string bytes;
    bytes.reserve(size);
    while (bytes.size() < size) bytes += "%%filler 0123456789 abcdef\r";
    bytes.resize(size);
    // Packets overwrite filler bytes in place, so the file keeps its size as long as each text
    // fits before the end.
    for (const auto& [offset, text] : at) bytes.replace(offset, text.size(), text);
    return bytes;
}

// Widens ASCII text to little-endian 16-bit units by putting a NUL after each byte.
std::string utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += {c, '\0'};
    return out;
}

struct FileCase {
    const char* name;
    std::string_view uti;
    std::string bytes;
    std::optional<std::string> packet;
    // The handle offset expected after the search, which shows how much of the file was read.
    std::uint64_t positionAfter;
};
// Prints only the case name, so a failure message does not dump megabytes of file bytes.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class FileFixture : public testing::Test {
protected:
    // Each call rewrites the same file and opens a new handle, so a second open in one test reads
    // the same bytes from offset 0.
    platform::FileHandle open(const std::string& bytes) {
        yftest::writeFile(dir_ / "doc", bytes);
        auto handle = platform::FileHandle::fileHandleForReadingAtPath(dir_ / "doc");
        if (!handle) throw std::runtime_error("cannot open the test file");
        return std::move(*handle);
    }
    yftest::TempDir dir_;
};

class PacketSearch : public FileFixture, public testing::WithParamInterface<FileCase> {};

TEST_P(PacketSearch, FindsThePacketAndLeavesTheHandleAfterTheLastWindowRead) {
    const auto& c = GetParam();
    platform::FileHandle handle = open(c.bytes);
    EXPECT_EQ(AuxilaryStringFromFileHandle(&handle, c.uti), c.packet);
    EXPECT_EQ(handle.offsetInFile(), c.positionAfter);

    // The first search has moved the first handle, so the scanner variant gets its own fresh
    // handle.
    platform::FileHandle again = open(c.bytes);
    auto scanner = AuxilaryScannerFromFileHandle(&again, c.uti);
    ASSERT_EQ(scanner.has_value(), c.packet.has_value());
    if (scanner) {
        EXPECT_EQ(scanner->string(), *c.packet);
        // The scanner covers only the packet text and starts at its beginning.
        EXPECT_EQ(scanner->scanLocation(), 0u);
    }
}

// kAI and kINX search only the first window, so a packet at 1 MB or one straddling the window edge
// is missed and the handle stops at kPacketWindowSize. kINDD needs a header with the standard id;
// a packet found in the last window leaves the handle at the end of the file, and otherwise the
// search falls back to the first window and stops after it. Files smaller than a window are read
// whole. kEPS accepts 16-bit text, drops NUL bytes and lower-cases the element names, and a body
// of white space alone counts as no packet.
INSTANTIATE_TEST_SUITE_P(Cases, PacketSearch, testing::Values(
    FileCase{"IllustratorPacketInFirstWindow", kAI, fileOf(2 * kMB, {{300000, kPacket}}), kFound, kPacketWindowSize},
    FileCase{"IllustratorPacketBeyondFirstWindow", kAI, fileOf(2 * kMB, {{kMB, kPacket}}), std::nullopt, kPacketWindowSize},
    FileCase{"PacketAcrossFirstWindowEdge", kAI, fileOf(2 * kMB, {{kPacketWindowSize - 20, kPacket}}), std::nullopt,
             kPacketWindowSize},
    FileCase{"InDesignPacketInLastWindow", kINDD, fileOf(2 * kMB, {{2 * kMB - 4000, kHeader + kPacket}}), kFound, 2 * kMB},
    FileCase{"InDesignWithoutStandardId", kINDD, fileOf(2 * kMB, {{100, kOtherHeader + kPacket}}), std::nullopt,
             kPacketWindowSize},
    FileCase{"InDesignWithoutAnyHeader", kINDD, fileOf(4000, {{100, kPacket}}), std::nullopt, 4000},
    FileCase{"InDesignSecondHeaderHasStandardId", kINDD,
             fileOf(8000, {{100, kOtherHeader + "<x:xmpmeta a='1'>first</x:xmpmeta>"}, {3000, kHeader + kPacket}}),
             kFound, 8000},
    FileCase{"InDesignUnclosedPacketInLastWindowFallsBackToFirst", kINDD,
             fileOf(2 * kMB, {{1000, kHeader + kPacket}, {2 * kMB - 3000, kHeader + "<x:xmpmeta a='1'>"}}), kFound,
             kPacketWindowSize},
    FileCase{"InterchangeSearchesOnlyTheFirstWindow", kINX, fileOf(2 * kMB, {{2 * kMB - 4000, kHeader + kPacket}}),
             std::nullopt, kPacketWindowSize},
    FileCase{"InterchangeNeedsTheStandardId", kINX, fileOf(5000, {{10, kOtherHeader + kPacket}}), std::nullopt, 5000},
    FileCase{"PacketIn16BitUnits", kEPS, fileOf(9000, {{500, utf16(kPacket)}}), kFound, 9000},
    FileCase{"NULRunsFirstAndLastAndWithinThePacket", kEPS,
             fileOf(9000, {{0, std::string(2, '\0') + "<x:x" + std::string(4, '\0') + "mpmeta a='1'>b</x:xmpmeta>"},
                           {8999, std::string(1, '\0')}}),
             "<x:xmpmetaa='1'>b</x:xmpmeta>", 9000},
    FileCase{"UpperCaseElements", kEPS, fileOf(9000, {{700, "<X:XMPMETA a=\"1\">body</X:XMPMETA>"}}),
             "<x:xmpmetaa=\"1\">body</x:xmpmeta>", 9000},
    FileCase{"WhiteSpaceBody", kEPS, fileOf(9000, {{700, "<x:xmpmeta \r\n </x:xmpmeta>"}}), std::nullopt, 9000},
    FileCase{"EmptyFile", kAI, "", std::nullopt, 0}),
    [](const auto& info) { return info.param.name; });

// A null handle gives no result from any of the three searches.
TEST(PacketSearch, NoHandleGivesNone) {
    EXPECT_FALSE(AuxilaryStringFromFileHandle(nullptr, kAI));
    EXPECT_FALSE(AuxilaryScannerFromFileHandle(nullptr, kAI));
    EXPECT_FALSE(AuxilaryStringsFromFileHandle(nullptr, kAI));
}

struct AllCase {
    const char* name;
    std::string bytes;
    std::optional<std::vector<std::string>> packets;
    std::uint64_t positionAfter;
};
void PrintTo(const AllCase& c, std::ostream* os) { *os << c.name; }

class AllPackets : public FileFixture, public testing::WithParamInterface<AllCase> {};

const std::string kOtherPacket = "<x:xmpmeta a='2'>other</x:xmpmeta>";

TEST_P(AllPackets, ListsDistinctPacketsInOrder) {
    const auto& c = GetParam();
    platform::FileHandle handle = open(c.bytes);
    EXPECT_EQ(AuxilaryStringsFromFileHandle(&handle, kINDD), c.packets);
    EXPECT_EQ(handle.offsetInFile(), c.positionAfter);
}

// Packets of the last window are listed in the order they appear, with repeats removed; when the
// last window holds none, the packets of the first window are listed instead. A packet stored in
// 16-bit units gives no list here.
INSTANTIATE_TEST_SUITE_P(Cases, AllPackets, testing::Values(
    AllCase{"SamePacketTwiceInLastWindow",
            fileOf(2 * kMB, {{2 * kMB - 9000, kPacket}, {2 * kMB - 6000, kOtherPacket}, {2 * kMB - 3000, kPacket}}),
            std::vector<std::string>{kFound, "<x:xmpmetaa='2'>other</x:xmpmeta>"}, 2 * kMB},
    AllCase{"FirstWindowOnlyWhenLastHasNone", fileOf(2 * kMB, {{10, kPacket}, {kMB, kOtherPacket}}),
            std::vector{kFound}, kPacketWindowSize},
    AllCase{"KeepsNulBytes", fileOf(9000, {{500, utf16(kPacket)}}), std::nullopt, 9000},
    AllCase{"None", fileOf(2 * kMB, {}), std::nullopt, kPacketWindowSize}),
    [](const auto& info) { return info.param.name; });

struct TextCase {
    const char* name;
    std::string text;
    std::int64_t expected;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class PDFCompatible : public testing::TestWithParam<TextCase> {};

TEST_P(PDFCompatible, LooksForTheFormatElement) {
    platform::Scanner scanner = platform::Scanner::bytes(GetParam().text);
    // The scan starts at offset 3, inside the opening element, and the search still finds the
    // format element further on.
    scanner.setScanLocation(3);
    EXPECT_EQ(PDFCompatibleFromAuxiliaryScanner(&scanner), GetParam().expected != 0);
}

// Element name and value match without regard to case, but blanks around the value prevent a
// match.
INSTANTIATE_TEST_SUITE_P(Cases, PDFCompatible, testing::Values(
    TextCase{"Plain", "<x:xmpmeta><dc:format>application/pdf</dc:format></x:xmpmeta>", 1},
    TextCase{"UpperCase", "<x:xmpmeta><DC:FORMAT>APPLICATION/PDF</DC:FORMAT></x:xmpmeta>", 1},
    TextCase{"BlanksInside", "<x:xmpmeta><dc:format> application/pdf </dc:format></x:xmpmeta>", 0},
    TextCase{"OtherFormat", "<x:xmpmeta><dc:format>image/jpeg</dc:format></x:xmpmeta>", 0}),
    [](const auto& info) { return info.param.name; });

class CreatorVersion : public testing::TestWithParam<TextCase> {};

TEST_P(CreatorVersion, ReadsTheFirstDictionaryThatHasIt) {
    platform::Scanner scanner = platform::Scanner::bytes(GetParam().text);
    // The scan location is placed at the end of the text before the search.
    scanner.setScanLocation(GetParam().text.size());
    EXPECT_EQ(CreatorVersionFromScanner(&scanner), GetParam().expected);
}

// The number must sit in a << >> dictionary, and a nested dictionary ahead of it hides it. A
// non-number gives 0, and a value beyond 32 bits is clamped to INT_MAX.
INSTANTIATE_TEST_SUITE_P(Cases, CreatorVersion, testing::Values(
    TextCase{"Single", "<< /CreatorVersion 21 >>", 21},
    TextCase{"SecondDictionary", "<< /Creator (x) >> text << /CreatorVersion -3 /Other 4 >>", -3},
    TextCase{"LetterInsteadOfNumber", "<< /CreatorVersion x >>", 0},
    TextCase{"NoDictionary", "/CreatorVersion 5", 0},
    TextCase{"InnerDictionaryHidesIt", "<< << /A 1 >> /CreatorVersion 5 >>", 0},
    TextCase{"ClampedTo32Bits", "<</CreatorVersion 99999999999>>", INT_MAX}),
    [](const auto& info) { return info.param.name; });

TEST(CreatorVersion, NoScannerGivesZeroAndNo) {
    EXPECT_EQ(CreatorVersionFromScanner(nullptr), 0);
    // A null scanner gives 0 for the version and false for the PDF check.
    EXPECT_FALSE(PDFCompatibleFromAuxiliaryScanner(nullptr));
}

}  // namespace

namespace {

// Maps a corpus file's extension to a type identifier; .indt gets the template identifier, and any
// other extension counts as public.jpeg, which still goes through the search.
std::string_view typeOfCorpusFile(const std::filesystem::path& file) {
    const std::string ext = file.extension().string();
    if (ext == ".ai") return kAI;
    if (ext == ".indd") return kINDD;
    if (ext == ".indt") return "com.adobe.indesign-template";
    if (ext == ".inx") return kINX;
    if (ext == ".eps") return kEPS;
    if (ext == ".ase") return "com.adobe.ase-file";
    return "public.jpeg";
}

// Distinct packets that AuxilaryStringsFromFileHandle lists for each corpus file that has any; the
// packet of AuxilaryStringFromFileHandle exists for exactly these files (checked against the corpus
// manifest: the others hold no x:xmpmeta element, or an old x:xapmeta one).
const std::map<std::string, std::size_t> kCorpusPackets = {
    {"filetype_fixture-normal.ai", 1}, {"filetype_fixture-without-pdf-compatibility.ai", 1},
    {"forbeslindesay_authentication_logo.ai", 1}, {"freifunktelgte_flyer.ai", 1}, {"gophervector_gopher.ai", 1},
    {"ibm_examplebank_icons.ai", 1}, {"lghs_logo.ai", 1}, {"minijinja_logo.ai", 1}, {"overlayscrollbars_v1_logo.ai", 1},
    {"rye_logo.ai", 1}, {"tika_testPDF_AdobeIllustrator_truncated.ai.pdf", 1},
    {"exiv2_eps-flat_minimal_xmp-garbage-before-endmarker.eps", 1}, {"exiv2_eps-flat_oodraw_ai-cs5-lev3-nodocthumb.eps", 1},
    {"exiv2_eps-flat_oodraw_ai-cs5-lev3-pre.eps", 1}, {"exiv2_eps-flat_oodraw_ai-cs5-lev3.eps", 1},
    {"exiv2_eps-flat_oodraw_ai-cs5-lev3_ns-xapGImg.eps", 1},
    {"exiv2_eps-flat_photoshop-cs5-binary_exiv2_missing-begin-xml-packet.eps", 1},
    {"exiv2_eps-flat_photoshop-e9-win-doseps.eps", 1}, {"exiv2_eps-nested_xmp_ai-cs5-lev3.eps", 2},
    {"exiv2_eps-nested_xmp_indesign-cs5-lev3.eps", 1}, {"filetype_fixture.eps", 1},
    {"exiftool_InDesign.indd", 1}, {"filetype_fixture.indd", 2}, {"indd_calendar_template.indt", 2},
    {"opf_Neddy_Flyer_HeatherRyan.indd", 8}, {"tika_testINDD.indd", 2}, {"exiftool_XMP.inx", 1},
    {"exiv2_exiv2-pre-in-xmp.xmp", 1}, {"magicknet_CorruptImage.jpg", 1}, {"magicknet_Snakeware.jpg", 1},
};

TEST(PacketSearchCorpus, EveryFileGivesItsPackets) {
    YF_REQUIRE_CORPUS();
    for (const auto& file : yftest::corpusFiles()) {
        SCOPED_TRACE(file.string());
        const std::string_view type = typeOfCorpusFile(file);
        const std::uint64_t size = std::filesystem::file_size(file);
        // Files missing from the map are expected to give no packet at all.
        const auto expected = kCorpusPackets.find(file.filename().string());
        const bool hasPackets = expected != kCorpusPackets.end();

        auto handle = platform::FileHandle::fileHandleForReadingAtPath(file);
        ASSERT_TRUE(handle);
        const auto packet = AuxilaryStringFromFileHandle(&*handle, type);
        // An ASSERT here stops the whole loop at the first file whose packet presence is wrong.
        ASSERT_EQ(packet.has_value(), hasPackets);
        if (packet) {
            EXPECT_TRUE(packet->starts_with("<x:xmpmeta") && packet->ends_with("</x:xmpmeta>"));
            // InDesign packets sit near the end, so a found one came from the last window.
            if (type == kINDD || type == "com.adobe.indesign-template") {
                EXPECT_NE(packet->find("Adobe InDesign"), std::string::npos);
                EXPECT_EQ(handle->offsetInFile(), size);
            } else {
                // Other types read no further than the first window, or the whole file when it is
                // smaller.
                EXPECT_EQ(handle->offsetInFile(), std::min(size, kPacketWindowSize));
            }
        }

        // A fresh handle, because the single search has moved the first one.
        auto again = platform::FileHandle::fileHandleForReadingAtPath(file);
        const auto packets = AuxilaryStringsFromFileHandle(&*again, type);
        // For files without packets, either nullopt or an empty list counts as 0.
        EXPECT_EQ(packets ? packets->size() : 0, hasPackets ? expected->second : 0);
    }
}

}  // namespace
