# Every outside library the project uses, found once. llama.cpp, ggml and whisper.cpp come
# from the dependency cache that scripts/setup builds (passed in CMAKE_PREFIX_PATH).
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network DBus Concurrent Test)
find_package(SQLite3 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(nlohmann_json REQUIRED)
find_package(ggml REQUIRED)
find_package(llama REQUIRED)
find_package(whisper REQUIRED)
find_package(Threads REQUIRED)

find_package(PkgConfig REQUIRED)
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
pkg_check_modules(ESPEAK REQUIRED IMPORTED_TARGET espeak-ng)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswresample libavutil)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse libpulse-simple)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
pkg_check_modules(ENCHANT REQUIRED IMPORTED_TARGET enchant-2)

# Folder of the cached shared libraries (llama_DIR is <prefix>/lib/cmake/llama), for the RPATH
# of every executable so nothing needs LD_LIBRARY_PATH.
get_filename_component(PELLORA_DEPS_LIBDIR "${llama_DIR}/../.." ABSOLUTE)
get_filename_component(PELLORA_DEPS_PREFIX "${PELLORA_DEPS_LIBDIR}" DIRECTORY)
set(CMAKE_BUILD_RPATH "${PELLORA_DEPS_LIBDIR}")
set(CMAKE_INSTALL_RPATH "${PELLORA_DEPS_LIBDIR}")
message(STATUS "llama.cpp / whisper.cpp from ${PELLORA_DEPS_PREFIX}")
