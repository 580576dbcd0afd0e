// A PostScript Illustrator file made in memory, as Illustrator 8 and earlier wrote them: DSC 3.0
// header comments, no XMP packet, a line drawn.
#pragma once

#include <string>

namespace yftest {

// With creationDate as the text of its %%CreationDate comment; lines end with lineEnd.
inline std::string postScriptIllustratorFile(const std::string& creationDate, const std::string& lineEnd = "\n") {
    std::string out;
    for (const std::string& line :
         {std::string("%!PS-Adobe-3.0"), std::string("%%Creator: Adobe Illustrator(R) 8.0"),
          std::string("%%Title: (logo.ai)"), "%%CreationDate: " + creationDate,
          std::string("%%BoundingBox: 0 0 100 100"), std::string("%%EndComments"), std::string("%%EndProlog"),
          std::string("0 0 moveto 100 100 lineto stroke"), std::string("showpage"), std::string("%%EOF")})
        out += line + lineEnd;
    return out;
}

}  // namespace yftest
