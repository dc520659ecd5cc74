# Installing the package: the two shared libraries with versioned SONAMEs,
# the public headers under include/kestrel/ with the tree's paths, the CMake
# package Kestrel (components Core and Widgets), pkg-config files, the two
# programs with the sample database and the manual page, and the licence.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KES_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Kestrel)

# Headers include each other as <kestrel/...>, so include/ alone is searched.
foreach(lib kestrel_core kestrel_widgets)
  target_include_directories(${lib} PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  set_target_properties(${lib} PROPERTIES INSTALL_RPATH "$ORIGIN")
endforeach()
set_target_properties(kestrel_core PROPERTIES EXPORT_NAME Core)
set_target_properties(kestrel_widgets PROPERTIES EXPORT_NAME Widgets)

install(TARGETS kestrel_core EXPORT KestrelCoreTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(TARGETS kestrel_widgets EXPORT KestrelWidgetsTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(EXPORT KestrelCoreTargets NAMESPACE Kestrel:: DESTINATION ${KES_CMAKE_DIR} COMPONENT dev)
install(EXPORT KestrelWidgetsTargets NAMESPACE Kestrel:: DESTINATION ${KES_CMAKE_DIR} COMPONENT dev)

# The public headers: every header of the library folders but internal/.
foreach(dir platform/rtl platform/db platform/design platform/ui toolkit components design
            package reports plot)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${dir}/
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kestrel/${dir} COMPONENT dev
    FILES_MATCHING PATTERN "*.h" PATTERN "internal" EXCLUDE)
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/generated/kestrel/Version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kestrel COMPONENT dev)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KestrelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/KestrelConfig.cmake INSTALL_DESTINATION ${KES_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KestrelConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KestrelConfig.cmake ${PROJECT_BINARY_DIR}/KestrelConfigVersion.cmake
  DESTINATION ${KES_CMAKE_DIR} COMPONENT dev)

file(RELATIVE_PATH KES_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
foreach(pc kestrel-core kestrel-widgets)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endforeach()

# The programs find the libraries, each other and the sample relative to
# themselves, so the installed tree can move.
set_target_properties(kestrel kestrel-desktop PROPERTIES
  INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
install(TARGETS kestrel kestrel-desktop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT app)
install(FILES ${PROJECT_BINARY_DIR}/apps/kestrel/kestrel-sample.db
  DESTINATION ${CMAKE_INSTALL_DATADIR}/kestrel COMPONENT app)
install(FILES ${PROJECT_SOURCE_DIR}/apps/kestrel/kestrel.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT app)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/kestrel COMPONENT runtime)
