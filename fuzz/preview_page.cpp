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

#include "fuzz/page_images.hpp"
#include "generator/plugin_frame.hpp"
#include "platform/quicklook/requests.hpp"

namespace {

constexpr fuzzing::DocumentType kTypes[] = {fuzzing::kIllustrator, fuzzing::kInDesign, fuzzing::kInDesignInterchange,
                                            fuzzing::kEPS, fuzzing::kFreeHand, fuzzing::kSwatches};

std::filesystem::path bundle;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::preparePageImages();
    if (setenv("MACOS_SCREEN", "320x240", 1) != 0) std::abort();
    // A bundle of the template alone, with every section switched on in the settings.
    bundle = fuzzing::scratchFolder() / "Fuzz.qlgenerator";
    std::filesystem::create_directories(bundle / "Contents/Resources");
    std::filesystem::copy_file(YF_PREVIEW_TEMPLATE, bundle / "Contents/Resources/MainPreview6.html");
    std::filesystem::create_directories(fuzzing::scratchFolder() / "Library/Preferences");
    fuzzing::writeScratchFile("Library/Preferences/com.carrowby.Carrowby.plist",
                              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                              "<key>Show Fonts In Preview</key><true/><key>Show Image Links In Preview</key><true/>"
                              "<key>Show Color Swatches In Preview</key><true/></dict></plist>\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzzing::DocumentType& type = kTypes[size % std::size(kTypes)];
    const auto path = fuzzing::writeScratchFile("document." + std::string(type.extension),
                                                std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string identifier(type.identifier);
    platform::RequestDescription description{platform::URL::fileURL(path.native()), identifier, {}, bundle};
    platform::QLPreviewRequest request(description);
    (void)GeneratePreviewForURL(nullptr, &request, &description.url, identifier.c_str(), &description.options);
    return 0;
}
