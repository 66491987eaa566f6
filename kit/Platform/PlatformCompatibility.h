#pragma once

#include <QString>

/// Where the user's folders are and which platform this build is for, asked in one place so
/// both programs answer alike.
namespace PlatformCompatibility {

/// The user's Documents folder; the home folder when the desktop names none.
QString documentsDirectory();

/// The user's cache folder: $XDG_CACHE_HOME when it is an absolute path, else the home
/// folder's ".cache". Nothing in either program keeps a cache there yet.
QString cacheDirectory();

/// Fixed when the kit is built, never looked up at run time.
inline constexpr bool isMacOS = false;
inline constexpr bool isiOS = false;
inline constexpr bool isMacCatalyst = false;
inline constexpr bool isLinux = true;

} // namespace PlatformCompatibility
