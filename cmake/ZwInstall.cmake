# `cmake --install` and `cpack`: both programs, the desktop entry (which also declares the
# zeltoworks:// scheme, so the GitHub callback reaches the running application), the icon in
# the hicolor theme's sizes, and the AppStream description, in the freedesktop places.
include(GNUInstallDirs)

install(TARGETS zeltoworks zelto RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/zeltoworks.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# Named after its AppStream id, which is reverse-DNS; the desktop entry keeps the name the
# desktop's handler settings use.
configure_file(${PROJECT_SOURCE_DIR}/resources/com.zeltoworks.ZeltoWorks.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/install/com.zeltoworks.ZeltoWorks.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/install/com.zeltoworks.ZeltoWorks.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icon: scalable as drawn, and as bitmaps in the theme's usual sizes, rendered with Qt's own
# SVG renderer at build time.
set(ZW_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(ZW_ICON_SOURCE ${PROJECT_SOURCE_DIR}/resources/icons/zeltoworks.svg)
set(ZW_ICON_FOLDER ${PROJECT_BINARY_DIR}/install/hicolor)
add_executable(zw-render-icon ${PROJECT_SOURCE_DIR}/cmake/RenderIcon.cpp)
target_link_libraries(zw-render-icon PRIVATE Qt6::Gui Qt6::Svg)
set(ZW_ICON_FILES)
foreach(size IN LISTS ZW_ICON_SIZES)
  list(APPEND ZW_ICON_FILES ${ZW_ICON_FOLDER}/${size}x${size}/apps/zeltoworks.png)
endforeach()
add_custom_command(
  OUTPUT ${ZW_ICON_FILES}
  # A sanitized build's helper must not fail the build over what Qt keeps until exit.
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:zw-render-icon> ${ZW_ICON_SOURCE} ${ZW_ICON_FOLDER} ${ZW_ICON_SIZES}
  DEPENDS zw-render-icon ${ZW_ICON_SOURCE}
  COMMENT "Rendering the application icon for the hicolor theme"
  VERBATIM)
add_custom_target(zw-icons ALL DEPENDS ${ZW_ICON_FILES})
install(FILES ${ZW_ICON_SOURCE} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size IN LISTS ZW_ICON_SIZES)
  install(FILES ${ZW_ICON_FOLDER}/${size}x${size}/apps/zeltoworks.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# `cpack` in the build folder makes a Debian package whose dependencies are Debian's packages.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zeltoworks)
set(CPACK_PACKAGE_VENDOR "ZeltoWorks")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Review and commit what your AI coding agent changed")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "ZeltoWorks team")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Git companion for repositories an AI coding agent changes\n ZeltoWorks shows what changed, lets you review, stage and commit it, and\n comes with zelto, a command-line tool for the same AI service.")
# git is run as a program; xdg-utils registers the Markdown handler; Qt's SVG module also draws
# the icons. The platform plugins ship in libqt6gui6 on Debian 12.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6, libstdc++6, libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6network6 (>= 6.4), libqt6dbus6 (>= 6.4), libqt6printsupport6 (>= 6.4), libqt6svg6 (>= 6.4), libqt6concurrent6 (>= 6.4), libsecret-1-0, git, xdg-utils")
# pkexec installs zelto for every user; a Secret Service keeps the keys.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec, gnome-keyring | keepassxc")
include(CPack)
