// The metadata reader on real files: it survives every corpus file, and what it reads agrees with
// exiftool, an independent reader of the same packets.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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
// (it prints a "======== <file>" line before each) since its start-up dominates.
constexpr std::string_view kSep = "~|~";  // joins list items; no value holds it
using Lists = std::map<std::string, std::vector<std::string>>;

std::map<std::string, Lists> exiftool(const std::vector<std::filesystem::path>& files) {
    std::vector<std::string> argv{"/usr/bin/exiftool", "-s", "-s", "-n", "-m", "-sep", std::string(kSep),
                                  "-XMP-xmpTPg:NPages", "-XMP-xmpTPg:MaxPageSizeW", "-XMP-xmpTPg:MaxPageSizeH",
                                  "-XMP-xmpTPg:FontName", "-XMP-xmpTPg:PlateNames",
                                  "-XMP-xmpTPg:SwatchColorantSwatchName", "-XMP-xmpTPg:ColorantSwatchName",
                                  "-XMP-xmpMM:ManifestReferenceFilePath"};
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
        const auto colon = line.find(": ");
        if (!lists || colon == std::string::npos) continue;
        auto& items = (*lists)[line.substr(0, colon)];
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

        EXPECT_EQ(field(info.array(BKXMPSwatchGroupColorantsKey), BKXMPSwatchGroupColorantSwatchNameKey),
                  expected["ColorantSwatchName"]);
        std::vector<std::string> groupSwatches;
        if (const Array* groups = info.array(BKXMPSwatchGroupsKey))
            for (const auto& g : *groups)
                for (const auto& n :
                     field(g.dictionary()->array(BKXMPSwatchGroupColorantsKey), BKXMPSwatchGroupColorantSwatchNameKey))
                    groupSwatches.push_back(n);
        EXPECT_EQ(groupSwatches, expected["SwatchColorantSwatchName"]);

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
