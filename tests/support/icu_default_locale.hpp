// The ICU default locale, which a user's LANG sets, changed for a test and restored after.
#pragma once

#include <unicode/locid.h>

namespace yftest {

// Locales whose default calendar is not the Gregorian one: Buddhist (Thai), Islamic Umm al-Qura
// (Saudi Arabian Arabic, with Arabic-Indic digits) and Persian.
inline constexpr const char* kOtherCalendarLocales[] = {"th_TH", "ar_SA", "fa_IR"};

class ScopedIcuDefaultLocale {
public:
    explicit ScopedIcuDefaultLocale(const char* name) : old_(icu::Locale::getDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    ~ScopedIcuDefaultLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(old_, status);
    }
    ScopedIcuDefaultLocale(const ScopedIcuDefaultLocale&) = delete;
    ScopedIcuDefaultLocale& operator=(const ScopedIcuDefaultLocale&) = delete;

private:
    icu::Locale old_;
};

}  // namespace yftest
