// Sorting a content type identifier into the document families the generator handles. The tests
// compare whole texts exactly: no extension, content or type conformance is consulted, so a type
// that merely conforms to EPS is not EPS here.
#pragma once

#include <optional>
#include <string_view>

bool YFutiIsIllustrator(std::optional<std::string_view> uti);
bool YFutiIsInDesign(std::optional<std::string_view> uti);  // not the interchange format
bool YFutiIsInDesignINX(std::optional<std::string_view> uti);
bool YFutiIsEPS(std::optional<std::string_view> uti);
bool YFutiIsFreehand(std::optional<std::string_view> uti);
bool YFutiIsASE(std::optional<std::string_view> uti);

// The one gate every request asks first; it turns no type away.
bool YFShouldProcessUTI(std::optional<std::string_view> uti);
