/*
 * Checks that MIMETypeFromXMPType maps only the exact upper-case words JPEG, PNG, TIFF and PDF;
 * other words, lower case, a trailing blank and empty text all give none.
 */
#include "inspection/mime_type_from_xmp_type.hpp"

#include <gtest/gtest.h>

namespace {

TEST(MIMETypeFromXMPType, ExactFormatWordsOnly) {
    const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
        {"JPEG", "image/jpeg"}, {"PNG", "image/png"},   {"TIFF", "image/tiff"}, {"PDF", "application/pdf"},
        {"DNG", std::nullopt},  {"jpeg", std::nullopt}, {"JPEG ", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [word, mime] : cases) EXPECT_EQ(MIMETypeFromXMPType(word), mime) << word;
}

}  // namespace
