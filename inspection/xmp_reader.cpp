// The adapter over the XMP Toolkit. This file is the only one that instantiates the toolkit's
// client templates (for std::string) and the only one that calls it.
#include <string>
#define TXMP_STRING_TYPE std::string
#define XMP_INCLUDE_XMPFILES 1
#include "XMP.incl_cpp"
#include "XMP.hpp"

#include "inspection/xmp_reader.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <memory>



#include "inspection/document_info_keys.hpp"
#include "inspection/postscript_creation_date.hpp"
#include "platform/foundation/diagnostics.hpp"
#include "platform/foundation/escapes.hpp"
#include "platform/foundation/paths.hpp"
#include "platform/foundation/unicode.hpp"
#include "platform/foundation/utf.hpp"

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

// Open flags of the two attempts: a format handler that reads only the XMP, then packet scanning.
constexpr XMP_OptionBits kOpenWithHandler =
    kXMPFiles_OpenForRead | kXMPFiles_OpenOnlyXMP | kXMPFiles_OpenUseSmartHandler;  // 0x25
constexpr XMP_OptionBits kOpenByScanning = kXMPFiles_OpenForRead | kXMPFiles_OpenUsePacketScanning;  // 0x41
static_assert(kOpenWithHandler == 0x25 && kOpenByScanning == 0x41);

void printLine(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Without a callback the toolkit recovers silently from "recoverable" faults such as malformed
// packet XML and hands back an empty object; refusing to recover turns them into XMP_Error.
bool refuseRecovery(void*, XMP_ErrorSeverity, XMP_Int32, XMP_StringPtr) { return false; }

// A URL text as the platform's URL parser takes it: only characters that may appear in a URL,
// every "%" starting an escape, at most one "#". A plain blank makes it unparsable.
constexpr std::string_view kURLPunctuation = "-._~:/?[]@!$&'()*+,;=";

bool parsesAsURL(std::string_view text) {
    if (text.empty()) return false;
    int hashes = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            if (text.size() - i < 3 || platform::hexDigitValue(text[i + 1]) < 0 ||
                platform::hexDigitValue(text[i + 2]) < 0)
                return false;
            i += 2;
        } else if (c == '#') {
            if (++hashes > 1) return false;
        } else if (c >= 0x80 || (!std::isalnum(c) && kURLPunctuation.find(static_cast<char>(c)) == std::string_view::npos)) {
            return false;
        }
    }
    return true;
}

// The path of a parsed URL with its escapes decoded, as the platform's URL gives it: none for an
// opaque URL ("mailto:x"), for an empty path, or when the decoded bytes are not UTF-8.
std::optional<std::string> pathOfURL(std::string_view text) {
    std::string_view rest = text;
    std::size_t i = 0;
    if (!rest.empty() && std::isalpha(static_cast<unsigned char>(rest[0]))) {
        i = 1;
        while (i < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[i])) || rest[i] == '+' ||
                                   rest[i] == '-' || rest[i] == '.'))
            ++i;
        if (i < rest.size() && rest[i] == ':') {
            rest.remove_prefix(i + 1);
            if (rest.starts_with("//")) {
                rest.remove_prefix(2);
                const std::size_t end = rest.find_first_of("/?#");
                rest.remove_prefix(end == rest.npos ? rest.size() : end);
            } else if (!rest.starts_with("/")) {
                return std::nullopt;
            }
        }
    }
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string path = platform::percentDecoded(rest);
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty() || !platform::isValidUTF8(path)) return std::nullopt;
    return path;
}

// One reading of a metadata object into the document info dictionary. Every read may throw the
// toolkit's error; records and lists are stored only once complete, so an error leaves out
// whatever was still being filled.
class PropertyReader {
public:
    // postScriptPath: the document's path when the toolkit's PostScript handler read it, else null.
    PropertyReader(BKXMPReader& reader, const SXMPMeta& meta, const std::string* postScriptPath)
        : reader_(reader), meta_(meta), postScriptPath_(postScriptPath) {}

    void readInto(Dictionary& info) {
        if (property(kXMP_NS_DC, "format")) info.set(BKXMPFormatKey, text());
        if (property(kXMP_NS_XMP, "CreatorTool")) info.set(BKXMPCreatorToolKey, text());
        readDate(info, "CreateDate", BKXMPCreateDateKey, postScriptPath_);
        readDate(info, "ModifyDate", BKXMPModifyDateKey);
        readDate(info, "MetadataDate", BKXMPMetadataDateKey);
        readThumbnails(info);
        readPageInfo(info);
        if (property(kXMP_NS_XMP_PagedFile, "NPages")) info.set(BKXMPNPagesKey, integer());
        readMaxPageSize(info);
        readFonts(info);
        readPlateNames(info);
        readColorants(info);
        readManifest(info);
    }

private:
    static constexpr const char* kTPg = kXMP_NS_XMP_PagedFile;

    bool property(const char* ns, const char* name) { return meta_.GetProperty(ns, name, &value_, nullptr); }
    bool field(const char* ns, const std::string& structPath, const char* fieldNS, const char* name) {
        return meta_.GetStructField(ns, structPath.c_str(), fieldNS, name, &value_, nullptr);
    }
    std::string itemPath(const char* ns, const std::string& array, XMP_Index i) {
        std::string path;
        SXMPUtils::ComposeArrayItemPath(ns, array.c_str(), i, &path);
        return path;
    }
    std::string fieldPath(const char* ns, const std::string& structPath, const char* fieldNS, const char* name) {
        std::string path;
        SXMPUtils::ComposeStructFieldPath(ns, structPath.c_str(), fieldNS, name, &path);
        return path;
    }

    Value text() const { return Value(value_); }
    Value integer() const { return Value(Value(value_).intValue()); }
    Value real() const { return Value(Value(value_).floatValue()); }

    // Reads the named fields of a structure into a record, each with its conversion.
    struct Field {
        const char* ns;
        const char* name;
        std::string_view key;
        Value (PropertyReader::*convert)() const;
    };
    void readFields(Dictionary& record, const char* ns, const std::string& structPath,
                    std::initializer_list<Field> fields) {
        for (const Field& f : fields)
            if (field(ns, structPath, f.ns, f.name)) record.set(f.key, (this->*f.convert)());
    }

    // An array of structures (ns:array) read item by item into records; items with none of the
    // fields are left out, and the key is set only when some record was read.
    void readRecordArray(Dictionary& info, const char* ns, const char* array, std::string_view key,
                         std::initializer_list<Field> fields) {
        Array list;
        const XMP_Index n = meta_.CountArrayItems(ns, array);
        for (XMP_Index i = 1; i <= n; ++i) {
            Dictionary record;
            readFields(record, ns, itemPath(ns, array, i), fields);
            if (!record.empty()) list.emplace_back(std::move(record));
        }
        if (!list.empty()) info.set(key, std::move(list));
    }

    // postScriptPath: where to look for the document's %%CreationDate comment, or null.
    void readDate(Dictionary& info, const char* name, std::string_view key,
                  const std::string* postScriptPath = nullptr) {
        XMP_DateTime date;
        if (!meta_.GetProperty_Date(kXMP_NS_XMP, name, &date, nullptr)) return;
        const std::optional<PostScriptCreationDate> comment =
            postScriptPath ? creationDateCommentReadAs(date, *postScriptPath) : std::nullopt;
        if (auto d = comment ? comment->moment() : reader_.dateFromXMPDate(date)) info.set(key, *d);
    }

    // The document's %%CreationDate comment, read as written, when the date record is the toolkit's
    // reading of it: the comment's date, minute and second, and the hour and zone the toolkit makes
    // of it (12 PM as 23, every time UTC unless the comment gives an offset in figures). The handler
    // writes the comment into xmp:CreateDate only where the packet has none, but whether it took the
    // packet at all depends on its header hints and the document's /DOCINFO, which it reads through
    // the whole file; the value itself tells. A packet's own date could only be taken for the
    // comment's by naming the same wall time to the second in the zone the toolkit gives the comment.
    static std::optional<PostScriptCreationDate> creationDateCommentReadAs(const XMP_DateTime& date,
                                                                           const std::string& path) {
        if (!date.hasDate || !date.hasTime || !date.hasTimeZone || date.nanoSecond != 0) return std::nullopt;
        const std::optional<std::string> text = postScriptCreationDateComment(path);
        const std::optional<PostScriptCreationDate> comment = text ? readPostScriptCreationDate(*text) : std::nullopt;
        const int offset = date.tzSign * (date.tzHour * 60 + date.tzMinute);
        if (!comment || date.year != comment->year || date.month != comment->month || date.day != comment->day ||
            date.hour != comment->toolkitHour || date.minute != comment->minute || date.second != comment->second ||
            offset != comment->toolkitOffsetMinutes)
            return std::nullopt;
        return comment;
    }

    void readThumbnails(Dictionary& info) {
        readRecordArray(info, kXMP_NS_XMP, "Thumbnails", BKXMPThumbnailsKey,
                        {{kXMP_NS_XMP_Image, "width", BKXMPThumbnailWidthKey, &PropertyReader::integer},
                         {kXMP_NS_XMP_Image, "height", BKXMPThumbnailHeightKey, &PropertyReader::integer},
                         {kXMP_NS_XMP_Image, "format", BKXMPThumbnailFormatKey, &PropertyReader::text},
                         {kXMP_NS_XMP_Image, "image", BKXMPThumbnailImageKey, &PropertyReader::text}});
    }

    void readPageInfo(Dictionary& info) {
        readRecordArray(info, kXMP_NS_XMP, "PageInfo", BKXMPPageInfoKey,
                        {{kTPg, "PageNumber", BKXMPPageInfoPageNumberKey, &PropertyReader::integer},
                         {kXMP_NS_XMP_Image, "width", BKXMPPageInfoWidthKey, &PropertyReader::integer},
                         {kXMP_NS_XMP_Image, "height", BKXMPPageInfoHeightKey, &PropertyReader::integer},
                         {kXMP_NS_XMP_Image, "format", BKXMPPageInfoFormatKey, &PropertyReader::text},
                         {kXMP_NS_XMP_Image, "image", BKXMPPageInfoImageKey, &PropertyReader::text}});
    }

    void readMaxPageSize(Dictionary& info) {
        Dictionary record;
        readFields(record, kTPg, "MaxPageSize",
                   {{kXMP_NS_XMP_Dimensions, "w", BKXMPMaxPageSizeWKey, &PropertyReader::real},
                    {kXMP_NS_XMP_Dimensions, "h", BKXMPMaxPageSizeHKey, &PropertyReader::real},
                    {kXMP_NS_XMP_Dimensions, "unit", BKXMPMaxPageSizeUnitKey, &PropertyReader::text}});
        if (!record.empty()) info.set(BKXMPMaxPageSizeKey, std::move(record));
    }

    Value cleanedName() const { return Value(reader_._cleanedEmbeddedFontName(value_)); }
    // "True", "TRUE" and "true" are true; anything else ("1", "yes", " true") is false.
    Value composite() const {
        std::string lower = value_;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return Value(lower == "true");
    }

    void readFonts(Dictionary& info) {
        readRecordArray(info, kTPg, "Fonts", BKXMPFontsKey,
                        {{kXMP_NS_XMP_Font, "composite", BKXMPFontCompositeKey, &PropertyReader::composite},
                         {kXMP_NS_XMP_Font, "fontFace", BKXMPFontFontFaceKey, &PropertyReader::text},
                         {kXMP_NS_XMP_Font, "fontFamily", BKXMPFontFontFamilyKey, &PropertyReader::cleanedName},
                         {kXMP_NS_XMP_Font, "fontName", BKXMPFontFontNameKey, &PropertyReader::cleanedName},
                         {kXMP_NS_XMP_Font, "fontFileName", BKXMPFontFontFileNameKey, &PropertyReader::text},
                         {kXMP_NS_XMP_Font, "fontType", BKXMPFontFontFileTypeKey, &PropertyReader::text},
                         {kXMP_NS_XMP_Font, "versionString", BKXMPFontVersionStringKey, &PropertyReader::text}});
    }

    void readPlateNames(Dictionary& info) {
        Array list;
        const XMP_Index n = meta_.CountArrayItems(kTPg, "PlateNames");
        for (XMP_Index i = 1; i <= n; ++i)
            if (meta_.GetArrayItem(kTPg, "PlateNames", i, &value_, nullptr)) list.emplace_back(value_);
        if (!list.empty()) info.set(BKXMPPlateNamesKey, std::move(list));
    }

    // Pass 0 reads the document's own xmpTPg:Colorants; pass g reads swatch group g and its
    // xmpG:Colorants. The document's colorants are stored as soon as pass 0 ends, so an error in a
    // later pass keeps them.
    void readColorants(Dictionary& info) {
        Array groups;
        const XMP_Index n = meta_.CountArrayItems(kTPg, "SwatchGroups");
        for (XMP_Index g = 0; g <= n; ++g) {
            std::string colorantsPath = "Colorants";
            const char* colorantsSchema = kTPg;
            Dictionary group;
            if (g > 0) {
                const std::string item = itemPath(kTPg, "SwatchGroups", g);
                readFields(group, kTPg, item,
                           {{kXMP_NS_XMP_Graphics, "groupName", BKXMPSwatchGroupGroupNameKey, &PropertyReader::text},
                            {kXMP_NS_XMP_Graphics, "groupType", BKXMPSwatchGroupGroupTypeKey, &PropertyReader::integer}});
                colorantsPath = fieldPath(kTPg, item, kXMP_NS_XMP_Graphics, "Colorants");
                colorantsSchema = kXMP_NS_XMP_Graphics;
            }
            Array colorants;
            const XMP_Index m = meta_.CountArrayItems(kTPg, colorantsPath.c_str());
            for (XMP_Index j = 1; j <= m; ++j) {
                const std::string path = itemPath(colorantsSchema, colorantsPath, j);
                Dictionary colorant = readColorant(path);
                if (!colorant.empty()) colorants.emplace_back(std::move(colorant));
            }
            if (g == 0) {
                if (!colorants.empty()) info.set(BKXMPSwatchGroupColorantsKey, std::move(colorants));
            } else {
                if (!colorants.empty()) group.set(BKXMPSwatchGroupColorantsKey, std::move(colorants));
                if (!group.empty()) groups.emplace_back(std::move(group));
            }
        }
        if (!groups.empty()) info.set(BKXMPSwatchGroupsKey, std::move(groups));
    }

    Dictionary readColorant(const std::string& path) {
        constexpr const char* G = kXMP_NS_XMP_Graphics;
        Dictionary c;
        if (field(kTPg, path, G, "swatchName")) c.set(BKXMPSwatchGroupColorantSwatchNameKey, text());
        std::optional<std::string> mode;
        if (field(kTPg, path, G, "mode")) {
            c.set(BKXMPSwatchGroupColorantModeKey, text());
            mode = value_;
            for (char& ch : *mode)
                if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        }
        if (field(kTPg, path, G, "type")) c.set(BKXMPSwatchGroupColorantTypeKey, text());
        if (field(kTPg, path, G, "tint")) c.set(BKXMPSwatchGroupColorantTintKey, real());
        if (!mode) return c;
        if (*mode == "GRAY") {
            readFields(c, kTPg, path, {{G, "gray", BKXMPSwatchGroupColorantGrayKey, &PropertyReader::integer}});
        } else if (*mode == "RGB") {
            readFields(c, kTPg, path,
                       {{G, "red", BKXMPSwatchGroupColorantRedKey, &PropertyReader::integer},
                        {G, "green", BKXMPSwatchGroupColorantGreenKey, &PropertyReader::integer},
                        {G, "blue", BKXMPSwatchGroupColorantBlueKey, &PropertyReader::integer}});
        } else if (*mode == "CMYK") {
            readFields(c, kTPg, path,
                       {{G, "cyan", BKXMPSwatchGroupColorantCyanKey, &PropertyReader::real},
                        {G, "magenta", BKXMPSwatchGroupColorantMagentaKey, &PropertyReader::real},
                        {G, "yellow", BKXMPSwatchGroupColorantYellowKey, &PropertyReader::real},
                        {G, "black", BKXMPSwatchGroupColorantBlackKey, &PropertyReader::real}});
        } else if (*mode == "LAB") {
            readFields(c, kTPg, path,
                       {{G, "L", BKXMPSwatchGroupColorantLKey, &PropertyReader::real},
                        {G, "A", BKXMPSwatchGroupColorantAKey, &PropertyReader::integer},
                        {G, "B", BKXMPSwatchGroupColorantBKey, &PropertyReader::integer}});
        }
        return c;
    }

    void readManifest(Dictionary& info) {
        constexpr const char* MM = kXMP_NS_XMP_MM;
        constexpr const char* Mfs = kXMP_NS_XMP_ManifestItem;
        constexpr const char* Ref = kXMP_NS_XMP_ResourceRef;
        Array list;
        const XMP_Index n = meta_.CountArrayItems(MM, "Manifest");
        for (XMP_Index i = 1; i <= n; ++i) {
            const std::string item = itemPath(MM, "Manifest", i);
            Dictionary record;
            std::string linkForm;
            if (field(MM, item, Mfs, "linkForm")) {
                linkForm = value_;
                record.set(BKXMPManifestLinkFormKey, text());
            }
            if (linkForm == "EmbedByReference") {
                const std::string ref = fieldPath(MM, item, Mfs, "reference");
                readFields(record, MM, ref,
                           {{Ref, "filePath", BKXMPManifestReferenceFilePathKey, &PropertyReader::text},
                            {Ref, "instanceID", BKXMPManifestReferenceInstanceIDKey, &PropertyReader::text},
                            {Ref, "documentID", BKXMPManifestReferenceDocumentIDKey, &PropertyReader::text}});
            } else if (linkForm == "ReferenceStream") {
                const std::string ref = fieldPath(MM, item, Mfs, "reference");
                if (field(MM, ref, Ref, "lastURL") && parsesAsURL(value_)) {
                    record.set(BKXMPManifestReferenceLastURLKey, platform::URL{value_});
                    if (auto path = pathOfURL(value_)) record.set(BKXMPManifestReferenceFilePathKey, *path);
                }
            }
            readFields(record, MM, item,
                       {{MM, "placedXResolution", BKXMPManifestPlacedXResolutionKey, &PropertyReader::real},
                        {MM, "placedYResolution", BKXMPManifestPlacedYResolutionKey, &PropertyReader::real},
                        {MM, "placedResolutionUnit", BKXMPManifestPlacedResolutionUnitKey, &PropertyReader::text}});
            if (!record.empty()) list.emplace_back(std::move(record));
        }
        if (!list.empty()) info.set(BKXMPManifestKey, std::move(list));
    }

    BKXMPReader& reader_;
    const SXMPMeta& meta_;
    const std::string* postScriptPath_;
    std::string value_;
};

std::shared_ptr<BKXMPReader>& sharedInstance() {
    static std::shared_ptr<BKXMPReader> instance;
    return instance;
}

}  // namespace

std::shared_ptr<BKXMPReader> BKXMPReader::sharedReader() {
    auto& instance = sharedInstance();
    if (!instance) instance = create();
    return instance;
}

void BKXMPReader::invalidateSharedReader() { sharedInstance().reset(); }

std::shared_ptr<BKXMPReader> BKXMPReader::create() {
    bool metaStarted = false;
    try {
        metaStarted = SXMPMeta::Initialize();
    } catch (const XMP_Error&) {
        metaStarted = false;
    }
    if (!metaStarted) {
        platform::writeDiagnostic("Unable to initialize document meta parser");
        return nullptr;
    }
    SXMPMeta::SetDefaultErrorCallback(refuseRecovery);

    // Generic Unix clients must tell the file handlers to ignore local text encodings: without
    // that option the toolkit refuses to start here (it throws rather than returning false).
    bool filesStarted = false;
    try {
        filesStarted = SXMPFiles::Initialize(kXMPFiles_IgnoreLocalText);
    } catch (const XMP_Error&) {
        filesStarted = false;
    }
    if (!filesStarted) {
        SXMPMeta::Terminate();
        platform::writeDiagnostic("Unable to initialize document files parser");
        return nullptr;
    }
    return std::shared_ptr<BKXMPReader>(new BKXMPReader());
}

BKXMPReader::~BKXMPReader() {
    SXMPFiles::Terminate();
    SXMPMeta::Terminate();
}

std::optional<platform::Dictionary> BKXMPReader::infoAtPath(std::optional<std::string_view> path) {
    if (!path || path->empty()) return std::nullopt;
    const std::string expanded = platform::stringByExpandingTildeInPath(*path);
    bool isDirectory = false;
    if (!platform::fileExistsAtPath(expanded, &isDirectory) || isDirectory) return std::nullopt;

    Dictionary info;
    try {
        SXMPFiles file;
        if (!file.OpenFile(expanded, kXMP_UnknownFile, kOpenWithHandler) &&
            !file.OpenFile(expanded, kXMP_UnknownFile, kOpenByScanning)) {
            printLine("Unable to open " + expanded);
            return info;
        }
        SXMPMeta meta;
        file.GetXMP(&meta);
        // The PostScript handler reconciles the document's own comments into its metadata.
        XMP_FileFormat format = kXMP_UnknownFile;
        file.GetFileInfo(nullptr, nullptr, &format, nullptr);
        const bool postScript = format == kXMP_PostScriptFile || format == kXMP_EPSFile;
        file.CloseFile();
        PropertyReader(*this, meta, postScript ? &expanded : nullptr).readInto(info);
    } catch (const XMP_Error& e) {
        const char* message = e.GetErrMsg();
        printLine(std::string("ERROR: ") + (message ? message : ""));
    }
    return info;
}

std::optional<platform::Date> BKXMPReader::dateFromXMPDate(XMP_DateTime date) {
    // Design tools write dates to the minute or with a fraction of a second; the toolkit's text then
    // has no seconds ("10:20" when they are zero) or a fraction, and one fixed pattern would lose
    // such a date. The fraction is dropped (a date never moves to the next second) and both forms
    // the toolkit can then write, with and without seconds, are read. A date without a time or a
    // time zone still gives none: its moment is not known.
    date.nanoSecond = 0;
    std::string iso;
    SXMPUtils::ConvertFromDate(date, &iso);

    // A fixed form, not the user's (the POSIX locale and the Gregorian calendar: see dateFromText);
    // the offset comes from the text, and the whole text must match.
    for (std::string_view pattern : {"yyyy-MM-dd'T'HH:mm:ssZZZZZ", "yyyy-MM-dd'T'HH:mmZZZZZ"})
        if (std::optional<platform::Date> parsed = platform::dateFromText(iso, pattern)) return parsed;
    return std::nullopt;
}

namespace {

bool isPrintableASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
}

// What the subset-prefix expression below finds in a name of printable ASCII, where "." matches
// every character: the text after the first six capitals followed by a plus sign. Font names are
// nearly always such; reading them here keeps ICU's regular expressions (and loading ICU) out of
// the thumbnail of every document with fonts. A test holds the answers against the expression's.
std::optional<std::string> afterSubsetPrefix(std::string_view name) {
    const auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
    for (std::size_t i = 0; i + 7 <= name.size(); ++i)
        if (name[i + 6] == '+' && std::all_of(name.begin() + i, name.begin() + i + 6, capital))
            return std::string(name.substr(i + 7));
    return std::nullopt;
}

}  // namespace

std::string BKXMPReader::_cleanedEmbeddedFontName(std::string_view name) {
    // A subset font's name starts with six capitals and a plus sign ("ABCDEF+Helvetica").
    std::optional<std::string> rest = isPrintableASCII(name)
                                          ? afterSubsetPrefix(name)
                                          : platform::firstMatchGroup("([A-Z]{6}\\+)(.*)", name, 2);
    return rest ? std::move(*rest) : std::string(name);
}
