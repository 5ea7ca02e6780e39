# The files that let the desktop reach the app over the session bus: D-Bus activation (a call
# starts the app), GNOME Shell's search provider and the KRunner runner.
include(GNUInstallDirs)
set(PELLORA_INSTALLED_BINARY "${CMAKE_INSTALL_FULL_BINDIR}/pellora")
configure_file(${PROJECT_SOURCE_DIR}/data/integrations/org.pellora.PelloraAI.service.in
               ${PROJECT_BINARY_DIR}/data/org.pellora.PelloraAI.service @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/data/org.pellora.PelloraAI.service
        DESTINATION ${CMAKE_INSTALL_DATADIR}/dbus-1/services)
install(FILES ${PROJECT_SOURCE_DIR}/data/integrations/pellora-search-provider.ini
        DESTINATION ${CMAKE_INSTALL_DATADIR}/gnome-shell/search-providers)
install(FILES ${PROJECT_SOURCE_DIR}/data/integrations/pellora-krunner.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/krunner/dbusplugins)
