// Geometry in points, shared by the layers that lay things out (images, screens, requests).
#pragma once

namespace platform {

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

}  // namespace platform
