// Whether this build checks for leaks (AddressSanitizer's leak checker runs at exit), for the
// code that must hand memory back or run the check itself: YF_LEAK_CHECKED is 1 in such builds,
// else 0. gcc says so with __SANITIZE_ADDRESS__, clang through __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define YF_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define YF_LEAK_CHECKED 1
#endif
#endif

#ifndef YF_LEAK_CHECKED
#define YF_LEAK_CHECKED 0
#endif
