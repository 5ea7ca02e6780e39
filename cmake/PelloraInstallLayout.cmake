# Where the app's binary lives. `pellora` in the binaries' folder is a small command
# (src/launcher) that starts the app's binary, `pellora-app`, which sits with the libraries it
# brings along in <libdir>/pellora. The build tree keeps the two in the same places relative to
# each other (build/src/pellora and build/<libdir>/pellora/pellora-app), so the command finds the
# app the same way in both: PELLORA_APP_FROM_LAUNCHER, relative to the command's folder. (Two
# executables both named "pellora" would clash in Ninja's short target names.)
include(GNUInstallDirs)
set(PELLORA_APP_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/pellora)
file(RELATIVE_PATH _pellora_app_dir_from_launcher ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/pellora)
set(PELLORA_APP_FROM_LAUNCHER ${_pellora_app_dir_from_launcher}/pellora-app)
cmake_path(SET PELLORA_APP_BUILD_DIR NORMALIZE "${PROJECT_BINARY_DIR}/src/${_pellora_app_dir_from_launcher}")
cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${PELLORA_APP_BUILD_DIR}" _pellora_app_dir_in_build)
if(NOT _pellora_app_dir_in_build)
    message(FATAL_ERROR "The app's binary would be built outside the build folder (${PELLORA_APP_BUILD_DIR}): "
                        "choose CMAKE_INSTALL_BINDIR and CMAKE_INSTALL_LIBDIR under one prefix.")
endif()
