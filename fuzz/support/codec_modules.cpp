// Linked into every target. The picture codecs are modules the platform library loads the first
// time a picture of their format comes by; libFuzzer takes its list of instrumented code when it
// starts, and one loaded later is left out of its coverage report. So every codec module is loaded
// here, while the program starts: a decoder given no bytes loads its module, then refuses them.
#include "platform/appkit/image_formats.hpp"

namespace {

const bool codecModulesLoaded = [] {
    for (const platform::ImageCodec& codec : platform::imageCodecs())
        if (codec.decode) codec.decode({});
    return true;
}();

}  // namespace
