#pragma once

// Marks the library's public API. The library is built with hidden visibility, so in a shared
// build only what carries this mark is exported; everything else stays internal and may change
// without breaking programs linked against an older build.

#if defined(__GNUC__) || defined(__clang__)
#define VYR_PACKAGE_API __attribute__((visibility("default")))
#else
#define VYR_PACKAGE_API
#endif
