# The files that let the desktop reach the app over the session bus: D-Bus activation (a call
# starts the app), GNOME Shell's search provider and the KRunner runner.
include(GNUInstallDirs)
# The activation file names the installed command by its full path, so it is written when the
# app is installed: `cmake --install --prefix` chooses the prefix then, not when configuring.
if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
    set(_pellora_installed_binary "${CMAKE_INSTALL_BINDIR}/pellora")
else()
    set(_pellora_installed_binary "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/pellora")
endif()
install(CODE "
    set(PELLORA_INSTALLED_BINARY \"${_pellora_installed_binary}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/data/integrations/org.pellora.PelloraAI.service.in\"
                   \"${PROJECT_BINARY_DIR}/data/org.pellora.PelloraAI.service\" @ONLY)
")
install(FILES ${PROJECT_BINARY_DIR}/data/org.pellora.PelloraAI.service
        DESTINATION ${CMAKE_INSTALL_DATADIR}/dbus-1/services)
install(FILES ${PROJECT_SOURCE_DIR}/data/integrations/pellora-search-provider.ini
        DESTINATION ${CMAKE_INSTALL_DATADIR}/gnome-shell/search-providers)
install(FILES ${PROJECT_SOURCE_DIR}/data/integrations/pellora-krunner.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/krunner/dbusplugins)
