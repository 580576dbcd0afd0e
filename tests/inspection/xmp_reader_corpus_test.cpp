// The metadata reader on real files: it survives every corpus file, and what it reads agrees with
// exiftool, an independent reader of the same packets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "inspection/base64_extensions.hpp"
#include "inspection/document_info_keys.hpp"
#include "inspection/xmp_reader.hpp"
#include "support/test_support.hpp"

using platform::Array;
using platform::Dictionary;

namespace {

struct Reading {
    std::optional<Dictionary> info;
    std::string out;
};

Reading read(const std::filesystem::path& path) {
    const auto reader = BKXMPReader::sharedReader();
    if (!reader) return {};
    ::testing::internal::CaptureStdout();
    Reading r;
    r.info = reader->infoAtPath(std::string_view(path.string()));
    r.out = ::testing::internal::GetCapturedStdout();
    return r;
}

TEST(XMPReaderCorpus, EveryFileGivesADictionaryAndOnlyTheReaderLines) {
    YF_REQUIRE_CORPUS();
    for (const auto& file : yftest::corpusFiles()) {
        const Reading r = read(file);
        ASSERT_TRUE(r.info) << file;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(line.rfind("ERROR: ", 0) == 0 || line.rfind("Unable to open ", 0) == 0) << file << ": " << line;
    }
}

// exiftool's flattened tags for each file, one list per tag. exiftool runs once over all files
// (it prints a "======== <file>" line before each) since its start-up dominates. It scans for a
// packet where it cannot read the file's structure (a truncated PDF), as the toolkit does. Tags
// of the PostScript comments (the DSC lines) are listed with "PostScript" before their name.
constexpr std::string_view kSep = "~|~";  // joins list items; no value holds it
using Lists = std::map<std::string, std::vector<std::string>>;

std::map<std::string, Lists> exiftool(const std::vector<std::filesystem::path>& files) {
    std::vector<std::string> argv{"/usr/bin/exiftool", "-s", "-s", "-G1", "-n", "-m", "-scanForXMP", "-sep",
                                  std::string(kSep), "-XMP-xmpTPg:NPages", "-XMP-xmpTPg:MaxPageSizeW",
                                  "-XMP-xmpTPg:MaxPageSizeH", "-XMP-xmpTPg:FontName", "-XMP-xmpTPg:PlateNames",
                                  "-XMP-xmpTPg:SwatchColorant*", "-XMP-xmpTPg:Colorant*",
                                  "-XMP-xmpMM:ManifestReferenceFilePath", "-XMP-dc:Format", "-XMP-xmp:CreatorTool",
                                  "-XMP-xmp:CreateDate", "-XMP-xmp:ModifyDate", "-XMP-xmp:MetadataDate",
                                  "-XMP-xmp:Thumbnail*", "-PostScript:Creator", "-PostScript:CreateDate"};
    for (const auto& f : files) argv.push_back(f.string());
    const auto r = yftest::run(argv);
    std::map<std::string, Lists> all;
    Lists* lists = files.size() == 1 ? &all[files[0].string()] : nullptr;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("======== ", 0) == 0) {
            lists = &all[line.substr(9)];
            continue;
        }
        // "[Group] Tag: value"
        const auto group = line.find("] ");
        const auto colon = line.find(": ");
        if (!lists || !line.starts_with("[") || group == std::string::npos || colon == std::string::npos) continue;
        const std::string tag = line.substr(group + 2, colon - group - 2);
        auto& items = (*lists)[line.compare(0, group, "[PostScript") == 0 ? "PostScript" + tag : tag];
        const std::string rest = line.substr(colon + 2);
        for (std::size_t start = 0;;) {
            const auto end = rest.find(kSep, start);
            // The toolkit hands over no empty values, so empty items cannot be compared.
            std::string item = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!item.empty()) items.push_back(std::move(item));
            if (end == std::string::npos) break;
            start = end + kSep.size();
        }
    }
    return all;
}

// The values of one key over a list of records, skipping records without it.
std::vector<std::string> field(const Array* records, std::string_view key) {
    std::vector<std::string> out;
    if (!records) return out;
    for (const auto& v : *records)
        if (const auto* d = v.dictionary())
            if (const auto* s = d->string(key)) out.push_back(*s);
    return out;
}

// exiftool's date "2011:03:25 16:07:33+01:00" (seconds, fraction and zone each optional, "Z" for
// UTC): its seconds since 1970 with the fraction dropped, and whether the reader keeps it. The
// reader keeps every date that has a time and a zone.
struct ExiftoolDate {
    double unixSeconds = 0;
    bool kept = false;
};
std::optional<ExiftoolDate> exiftoolDate(const std::string& text) {
    std::tm tm{};
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%d:%d:%d %d:%d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                    &consumed) != 5)
        return std::nullopt;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    std::string_view rest = std::string_view(text).substr(std::size_t(consumed));
    double seconds = 0;
    if (rest.starts_with(":")) {
        std::size_t used = 0;
        seconds = std::floor(std::stod(std::string(rest.substr(1)), &used));
        rest.remove_prefix(1 + used);
    }
    int offset = 0;
    const bool zone = !rest.empty();
    if (rest == "Z") {
        rest = {};
    } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':') {
        offset = (std::stoi(std::string(rest.substr(1, 2))) * 60 + std::stoi(std::string(rest.substr(4, 2)))) * 60;
        if (rest[0] == '-') offset = -offset;
        rest = {};
    }
    if (!rest.empty()) return std::nullopt;
    return ExiftoolDate{double(timegm(&tm)) + seconds - offset, zone};
}

// The major DSC version of a PostScript document ("%!PS-Adobe-3.0" gives '3'; also inside a DOS
// EPS), or 0.
char dscVersion(const std::filesystem::path& file) {
    const std::string bytes = yftest::readFile(file);
    const auto at = bytes.find("%!PS-Adobe-");
    return at == std::string::npos || at + 11 >= bytes.size() ? '\0' : bytes[at + 11];
}

// The values of one key over a list of records as numbers, in the key's own type (the text
// exiftool prints is the text in the packet).
std::vector<double> numbers(const Array* records, std::string_view key) {
    std::vector<double> out;
    if (!records) return out;
    for (const auto& v : *records)
        if (const auto* d = v.dictionary())
            if (const auto* n = d->get(key)) out.push_back(n->doubleValue());
    return out;
}

// A colorant list compared field by field with exiftool's tags of the same prefix ("Colorant"
// for the document's, "SwatchColorant" for those of the swatch groups).
void expectColorantsAgree(const Array& colorants, Lists& expected, const std::string& prefix) {
    EXPECT_EQ(field(&colorants, BKXMPSwatchGroupColorantSwatchNameKey), expected[prefix + "SwatchName"]);
    EXPECT_EQ(field(&colorants, BKXMPSwatchGroupColorantModeKey), expected[prefix + "Mode"]);
    EXPECT_EQ(field(&colorants, BKXMPSwatchGroupColorantTypeKey), expected[prefix + "Type"]);
    const struct {
        const char* tag;
        std::string_view key;
        bool whole;  // read as an integer
    } components[] = {
        {"Cyan", BKXMPSwatchGroupColorantCyanKey, false}, {"Magenta", BKXMPSwatchGroupColorantMagentaKey, false},
        {"Yellow", BKXMPSwatchGroupColorantYellowKey, false}, {"Black", BKXMPSwatchGroupColorantBlackKey, false},
        {"Red", BKXMPSwatchGroupColorantRedKey, true},       {"Green", BKXMPSwatchGroupColorantGreenKey, true},
        {"Blue", BKXMPSwatchGroupColorantBlueKey, true},     {"Gray", BKXMPSwatchGroupColorantGrayKey, true},
        {"L", BKXMPSwatchGroupColorantLKey, false},          {"A", BKXMPSwatchGroupColorantAKey, true},
        {"B", BKXMPSwatchGroupColorantBKey, true},
    };
    for (const auto& c : components) {
        std::vector<double> want;
        for (const auto& text : expected[prefix + c.tag])
            want.push_back(c.whole ? double(std::stoi(text)) : double(std::stof(text)));
        EXPECT_EQ(numbers(&colorants, c.key), want) << prefix << c.tag;
    }
}

// Files exiftool reads but the toolkit must not: what the reader gives and prints instead.
struct Exception {
    const char* file;
    const char* why;
    bool printsError;
};
constexpr Exception kExceptions[] = {
    {"magicknet_CorruptImage.jpg", "the JPEG handler fails on the damaged segments", true},
    {"exiftool_XMP.inx", "its packet is not well-formed XML (a stray end tag), so scanning skips it", false},
};

TEST(XMPReaderCorpus, AgreesWithExiftool) {
    YF_REQUIRE_CORPUS();
    const auto reader = BKXMPReader::sharedReader();
    ASSERT_TRUE(reader);
    std::vector<std::filesystem::path> files;
    for (const std::string kind : {"ai", "eps", "indd", "inx", "xmpimg"})
        for (const auto& f : yftest::corpusFiles(kind)) files.push_back(f);
    auto oracle = exiftool(files);

    int compared = 0;
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        const Reading r = read(file);
        ASSERT_TRUE(r.info);
        const Dictionary& info = *r.info;
        Lists& expected = oracle[file.string()];

        const auto exception = std::find_if(std::begin(kExceptions), std::end(kExceptions),
                                            [&](const Exception& e) { return file.filename() == e.file; });
        if (exception != std::end(kExceptions)) {
            EXPECT_TRUE(info.empty()) << exception->why;
            EXPECT_EQ(r.out.rfind("ERROR: ", 0) == 0, exception->printsError) << r.out;
            EXPECT_FALSE(expected.empty()) << "exiftool should find metadata here";
            continue;
        }
        EXPECT_EQ(r.out, "");

        if (expected.count("NPages")) {
            ASSERT_TRUE(info.get(BKXMPNPagesKey));
            EXPECT_EQ(info.get(BKXMPNPagesKey)->intValue(), std::stoi(expected["NPages"].at(0)));
        } else {
            EXPECT_FALSE(info.contains(BKXMPNPagesKey));
        }
        const Dictionary* size = info.dictionary(BKXMPMaxPageSizeKey);
        for (const auto& [tag, key] :
             {std::pair{"MaxPageSizeW", BKXMPMaxPageSizeWKey}, {"MaxPageSizeH", BKXMPMaxPageSizeHKey}}) {
            if (!expected.count(tag)) continue;
            ASSERT_TRUE(size && size->get(key)) << tag;
            EXPECT_EQ(size->get(key)->floatValue(), std::stof(expected[tag].at(0))) << tag;
        }

        std::vector<std::string> fontNames;
        for (const auto& n : expected["FontName"]) fontNames.push_back(reader->_cleanedEmbeddedFontName(n));
        EXPECT_EQ(field(info.array(BKXMPFontsKey), BKXMPFontFontNameKey), fontNames);

        std::vector<std::string> plates;
        if (const Array* a = info.array(BKXMPPlateNamesKey))
            for (const auto& v : *a) plates.push_back(*v.string());
        EXPECT_EQ(plates, expected["PlateNames"]);

        const Array* colorants = info.array(BKXMPSwatchGroupColorantsKey);
        expectColorantsAgree(colorants ? *colorants : Array{}, expected, "Colorant");
        Array groupColorants;
        if (const Array* groups = info.array(BKXMPSwatchGroupsKey))
            for (const auto& g : *groups)
                if (const Array* colorants = g.dictionary()->array(BKXMPSwatchGroupColorantsKey))
                    for (const auto& c : *colorants) groupColorants.push_back(c);
        expectColorantsAgree(groupColorants, expected, "SwatchColorant");

        // The toolkit's PostScript handler, which takes files of DSC version 3, fills a packet's
        // missing creator tool from the document's %%Creator line.
        if (expected["CreatorTool"].empty() && dscVersion(file) == '3')
            expected["CreatorTool"] = expected["PostScriptCreator"];
        for (const auto& [tag, key] : {std::pair{"Format", BKXMPFormatKey}, {"CreatorTool", BKXMPCreatorToolKey}}) {
            const std::string* text = info.string(key);
            EXPECT_EQ(text ? std::vector<std::string>{*text} : std::vector<std::string>{}, expected[tag]) << tag;
        }
        for (const auto& [tag, key] : {std::pair{"CreateDate", BKXMPCreateDateKey},
                                       {"ModifyDate", BKXMPModifyDateKey},
                                       {"MetadataDate", BKXMPMetadataDateKey}}) {
            // Likewise a missing creation date from %%CreationDate, whose free forms ("3/25/11
            // 4:13 PM", "16.05.2011, 16:17 Uhr") are not compared here.
            if (std::string_view(tag) == "CreateDate" && expected[tag].empty() &&
                !expected["PostScriptCreateDate"].empty())
                continue;
            std::vector<double> want;
            for (const auto& text : expected[tag]) {
                const auto parsed = exiftoolDate(text);
                ASSERT_TRUE(parsed) << tag << ": a date form this test cannot read: " << text;
                if (parsed->kept) want.push_back(parsed->unixSeconds);
            }
            const platform::Value* date = info.get(key);
            EXPECT_EQ(date && date->date() ? std::vector<double>{date->date()->unixSeconds()} : std::vector<double>{},
                      want)
                << tag;
        }

        const Array* thumbnails = info.array(BKXMPThumbnailsKey);
        EXPECT_EQ(field(thumbnails, BKXMPThumbnailFormatKey), expected["ThumbnailFormat"]);
        for (const auto& [tag, key] :
             {std::pair{"ThumbnailWidth", BKXMPThumbnailWidthKey}, {"ThumbnailHeight", BKXMPThumbnailHeightKey}}) {
            std::vector<double> want;
            for (const auto& text : expected[tag]) want.push_back(std::stoi(text));
            EXPECT_EQ(numbers(thumbnails, key), want) << tag;
        }
        // exiftool decodes the picture and tells its length: "(Binary data 5055 bytes, ...)".
        std::vector<std::string> imageLengths;
        for (const auto& text : field(thumbnails, BKXMPThumbnailImageKey))
            imageLengths.push_back("(Binary data " +
                                   std::to_string(Base64Extensions::dataWithBase64String(text).size()) +
                                   " bytes, use -b option to extract)");
        EXPECT_EQ(imageLengths, expected["ThumbnailImage"]);

        std::vector<std::string> paths;
        if (const Array* manifest = info.array(BKXMPManifestKey))
            for (const auto& m : *manifest)
                if (const auto* form = m.dictionary()->string(BKXMPManifestLinkFormKey); form && *form == "EmbedByReference")
                    if (const auto* p = m.dictionary()->string(BKXMPManifestReferenceFilePathKey)) paths.push_back(*p);
        EXPECT_EQ(paths, expected["ManifestReferenceFilePath"]);
        ++compared;
    }
    EXPECT_GT(compared, 30);
}

}  // namespace
