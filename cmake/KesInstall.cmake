# Installing the package: the two shared libraries with versioned SONAMEs,
# the public headers under include/kestrel/ with the tree's paths, the CMake
# package Kestrel (components Core and Widgets), pkg-config files, the two
# programs and kestrel's window module with the sample database and the
# manual page, and the licence.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KES_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Kestrel)

# The libraries and programs of this build: the windows' only with Qt.
set(KES_INSTALLED_LIBRARIES kestrel_core)
set(KES_INSTALLED_PROGRAMS kestrel)
if(KES_WINDOWS)
  list(APPEND KES_INSTALLED_LIBRARIES kestrel_widgets)
  list(APPEND KES_INSTALLED_PROGRAMS kestrel-desktop)
endif()

# Headers include each other as <kestrel/...>, so include/ alone is searched.
foreach(lib IN LISTS KES_INSTALLED_LIBRARIES)
  target_include_directories(${lib} PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endforeach()
set_target_properties(kestrel_core PROPERTIES EXPORT_NAME Core)
install(TARGETS kestrel_core EXPORT KestrelCoreTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT core NAMELINK_COMPONENT dev)
install(EXPORT KestrelCoreTargets NAMESPACE Kestrel:: DESTINATION ${KES_CMAKE_DIR} COMPONENT dev)
if(KES_WINDOWS)
  set_target_properties(kestrel_widgets PROPERTIES EXPORT_NAME Widgets)
  install(TARGETS kestrel_widgets EXPORT KestrelWidgetsTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT widgets NAMELINK_COMPONENT dev)
  install(EXPORT KestrelWidgetsTargets NAMESPACE Kestrel:: DESTINATION ${KES_CMAKE_DIR} COMPONENT dev)
endif()

# The public headers: every header of the library folders but internal/.
set(KES_HEADER_DIRS platform/rtl platform/db platform/design toolkit components design package)
if(KES_WINDOWS)
  list(APPEND KES_HEADER_DIRS platform/ui reports plot)
endif()
foreach(dir IN LISTS KES_HEADER_DIRS)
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

if(KES_PUBLIC_SQLITE)
  set(KES_PC_SQLITE Requires)
else()
  set(KES_PC_SQLITE Requires.private)
endif()
file(RELATIVE_PATH KES_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
set(KES_PC_FILES kestrel-core)
if(KES_WINDOWS)
  list(APPEND KES_PC_FILES kestrel-widgets)
endif()
foreach(pc IN LISTS KES_PC_FILES)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endforeach()

# The programs find each other and the sample relative to themselves, and
# the statistics library finds the window library next to itself. The
# libraries themselves are found by the loader's search, as a distribution
# installs them; for a prefix outside it (/opt/...), KES_INSTALL_RPATH gives
# every installed binary a RUNPATH to the installed library folder.
option(KES_INSTALL_RPATH "Installed binaries find the libraries relative to themselves" OFF)
if(KES_INSTALL_RPATH)
  set_target_properties(${KES_INSTALLED_LIBRARIES} PROPERTIES INSTALL_RPATH "$ORIGIN")
  set_target_properties(${KES_INSTALLED_PROGRAMS} PROPERTIES
    INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  if(KES_WINDOWS)
    set_target_properties(kestrel_windows_module PROPERTIES INSTALL_RPATH "$ORIGIN/..")
  endif()
endif()
install(TARGETS ${KES_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT app)
if(KES_WINDOWS)
  # kestrel's window commands, which it finds from its own folder
  # (apps/kestrel/CMakeLists.txt): the program's private part, no library
  # for hosts.
  install(TARGETS kestrel_windows_module
    LIBRARY DESTINATION ${KES_WINDOW_MODULE_INSTALL_DIR} COMPONENT app)
endif()
install(FILES ${PROJECT_BINARY_DIR}/apps/kestrel/kestrel-sample.db
  DESTINATION ${CMAKE_INSTALL_DATADIR}/kestrel COMPONENT app)
# Compressed, as man reads it and as the archive ships it.
execute_process(COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/apps/kestrel/kestrel.1
  OUTPUT_FILE ${PROJECT_BINARY_DIR}/kestrel.1.gz COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/apps/kestrel/kestrel.1)
install(FILES ${PROJECT_BINARY_DIR}/kestrel.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT app)
if(KES_WINDOWS)
  # kestrel-desktop takes kestrel's command lines: the same page.
  file(WRITE ${PROJECT_BINARY_DIR}/kestrel-desktop.1 ".so man1/kestrel.1\n")
  execute_process(COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/kestrel-desktop.1
    OUTPUT_FILE ${PROJECT_BINARY_DIR}/kestrel-desktop.1.gz COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${PROJECT_BINARY_DIR}/kestrel-desktop.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT app)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/kestrel COMPONENT app)
