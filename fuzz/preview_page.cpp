// The preview page from document bytes, as a preview request makes it with the bundle's own
// template: the document info, the page images, the file and page facts, the row blocks of fonts,
// images and swatches, the switches. The bytes are taken for a document of one type, chosen by
// their length. gs is switched off and the screen is small, so each run stays fast.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/page_images.hpp"
#include "generator/plugin_frame.hpp"
#include "platform/quicklook/requests.hpp"

namespace {

constexpr fuzzing::DocumentType kTypes[] = {fuzzing::kIllustrator, fuzzing::kInDesign, fuzzing::kInDesignInterchange,
                                            fuzzing::kEPS, fuzzing::kFreeHand, fuzzing::kSwatches};

// One request for each type, made once: each loads the generator bundle on first use and keeps it,
// as the one request of a service process does, and takes each run's page in place of the last.
std::vector<platform::QLPreviewRequest> requests;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::preparePageImages();
    if (setenv("MACOS_SCREEN", "64x48", 1) != 0) std::abort();
    // A bundle of the template alone, with every section switched on in the settings.
    const std::filesystem::path bundle = fuzzing::scratchFolder() / "Fuzz.qlgenerator";
    std::filesystem::create_directories(bundle / "Contents/Resources");
    std::filesystem::copy_file(YF_PREVIEW_TEMPLATE, bundle / "Contents/Resources/MainPreview6.html");
    std::filesystem::create_directories(fuzzing::scratchFolder() / "Library/Preferences");
    fuzzing::writeScratchFile("Library/Preferences/com.carrowby.Carrowby.plist",
                              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                              "<key>Show Fonts In Preview</key><true/><key>Show Image Links In Preview</key><true/>"
                              "<key>Show Color Swatches In Preview</key><true/></dict></plist>\n");
    for (const fuzzing::DocumentType& type : kTypes) {
        const auto path = fuzzing::scratchFolder() / ("document." + std::string(type.extension));
        requests.emplace_back(platform::RequestDescription{
            platform::URL::fileURL(path.native()), std::string(type.identifier), {}, bundle});
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t which = size % std::size(kTypes);
    const fuzzing::DocumentType& type = kTypes[which];
    (void)fuzzing::writeScratchFile("document." + std::string(type.extension),
                                    std::string_view(reinterpret_cast<const char*>(data), size));
    platform::QLPreviewRequest& request = requests[which];
    const platform::RequestDescription& description = request.description();
    (void)GeneratePreviewForURL(nullptr, &request, &description.url, description.contentType->c_str(),
                                &description.options);
    return 0;
}
