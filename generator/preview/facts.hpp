// The first markers of the preview page: the instance key, the system and generator facts, the
// file's facts (name, kind, size, dates), the page count and size texts, the dark-mode texts, the
// update link, the double-click behaviour, and the script values that describe the page images.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "generator/preview/preview_state.hpp"
#include "platform/foundation/calendar_date.hpp"
#include "platform/foundation/paths.hpp"

// The address of the product page as the template writes it, replaced by the update link.
extern const std::string_view kYFProductPageAddress;

// The file facts, page texts, dark-mode texts, update link and click behaviour, in this order.
// Sets state.kindText.
void YFWriteFileAndPageFacts(YFPreviewState& state);
// The page script's numbers: the total page count, the page sizes, the rendered page count.
void YFWritePageScriptValues(YFPreviewState& state);

// The pieces, for the tests.

// The kind text of the file, HTML-escaped, with every registered sign then written "&reg;".
std::optional<std::string> YFKindTextForURL(const platform::URL& url);
// "" below 1, "1 Page", "%i Pages".
std::string YFPageCountText(std::int64_t totalPages);
// The note after the page count: " <small>(3)</small>", " <small>(12, 5 Previewed)</small>"...
std::string YFPageCountNote(std::int64_t totalPages, std::int64_t renderedPages);
// "612 x 792<br/>Points" from the page size record of the document info dictionary; "" without
// its width and height.
std::string YFLargestPageSizeText(const platform::Dictionary* info);
// The document's date under key, else the file system's date; none when neither has one.
std::optional<platform::Date> YFDocumentDate(const platform::Dictionary* info, std::string_view key,
                                             const std::optional<platform::Date>& fileDate);
// The date as the page shows it: to the whole second, in today's time zone, then the Finder's
// relative text, with today taken as given (the page takes it in the user's zone). None for a date
// that is no number.
std::optional<std::string> YFDateText(const platform::Date& date, const platform::CalendarDate& today);
