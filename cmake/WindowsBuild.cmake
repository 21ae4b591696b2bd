# Project settings of the Windows cross build (scripts/build-windows). They
# live here, not in the toolchain file, whose content keys the Qt cache.

# Folders that hold the cross-built libraries (pugixml, GoogleTest) and
# Debian's Boost headers. The toolchain confines package searches to its
# root paths, so they join those.
set(DEVICESCANNER_WINDOWS_DEPS "" CACHE STRING "Prefixes of the Windows libraries (;-separated)")
list(APPEND CMAKE_FIND_ROOT_PATH ${DEVICESCANNER_WINDOWS_DEPS})

# A program that runs without the toolchain's DLLs (libstdc++, winpthread).
add_link_options(-static)
# Unicode Win32 API throughout: paths cross the edge as UTF-16.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
# Boost's Windows error messages in UTF-8, as everything the programs print,
# rather than in the ANSI code page.
add_compile_definitions(BOOST_SYSTEM_USE_UTF8)

# A Windows test binary cannot run at build time on the build machine: list
# its tests when CTest runs them (under Wine) instead.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
