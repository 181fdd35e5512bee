# Shared compile settings, linked by every target of the project.
add_library(tv_flags INTERFACE)
target_compile_features(tv_flags INTERFACE cxx_std_20)
target_compile_options(tv_flags INTERFACE -Wall -Wextra -Wno-unused-parameter)
target_compile_definitions(tv_flags INTERFACE QT_NO_CAST_FROM_ASCII QT_NO_KEYWORDS)
target_include_directories(tv_flags INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
# The sanitizer build is for running the tests, not for shipping: -O1 (what AddressSanitizer suggests) and line tables
# only (-g1, what its reports need for file and line) compile in little more than half the processor time of -O2 -g
# and link far smaller objects. They come after the build type's -O2 -g, so they are the ones that count.
if(TV_SANITIZE)
    target_compile_options(tv_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                              -fno-sanitize-recover=undefined -O1 -g1)
    target_link_options(tv_flags INTERFACE -fsanitize=address,undefined)
endif()
# The invariants the code states with assert() are checked in every build but Release (the one that ships): the build
# types' own flags define NDEBUG for RelWithDebInfo too, so the tests and the sanitizer build would never check them.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
    set(TV_ASSERTS_DEFAULT OFF)
else()
    set(TV_ASSERTS_DEFAULT ON)
endif()
option(TV_ASSERTS "Check the invariants stated with assert() (off by default in Release)" ${TV_ASSERTS_DEFAULT})
if(TV_ASSERTS)
    target_compile_options(tv_flags INTERFACE -UNDEBUG)
endif()
# Coverage for libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer (clang only; scripts/fuzz).
option(TV_FUZZ "Build the fuzz targets as libFuzzer programs (clang)" OFF)
if(TV_FUZZ)
    target_compile_options(tv_flags INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                                              -fno-sanitize-recover=undefined)
    target_link_options(tv_flags INTERFACE -fsanitize=address,undefined)
endif()

# Precompiled headers: the Qt and standard headers nearly every file includes, compiled once per target instead of
# once per file (about half of a typical file's compile in the sanitizer build). A compiler launcher such as ccache
# does not cache files compiled against them, so they are on by default only without one, as in a clean build.
if(CMAKE_CXX_COMPILER_LAUNCHER)
    set(TV_PCH_DEFAULT OFF)
else()
    set(TV_PCH_DEFAULT ON)
endif()
option(TV_PCH "Precompile the common Qt and standard headers" ${TV_PCH_DEFAULT})
if(TV_PCH)
    target_link_libraries(tv_flags INTERFACE Qt6::Core)
    target_precompile_headers(tv_flags INTERFACE <QByteArray> <QDate> <QDateTime> <QDir> <QFile> <QHash> <QList>
                              <QObject> <QString> <QStringList> <QVariant> <algorithm> <functional> <map> <memory>
                              <optional> <stdexcept> <string> <vector>)
endif()
