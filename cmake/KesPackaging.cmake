# Debian packages with `cpack -G DEB`, one per install component, as the
# archive splits a C++ library:
#
#   libkestrel-core1     core     the statistics library (no Qt)
#   libkestrel-widgets1  widgets  the window library
#   libkestrel-dev       dev      headers, CMake package, pkg-config files
#   kestrel              app      kestrel, its window module and kestrel-desktop, the
#                                 sample, the manual
#   kestrel-doc          docs     the HTML reference (build the `docs` target first)
#
# and a -dbgsym package of build-id files for each package with binaries,
# which are stripped. Dependencies on other packages are computed from the
# binaries by dpkg-shlibdeps (dpkg-dev), including those on the package's
# own libraries (through the shlibs files that their packages carry); only
# libkestrel-dev, which has no binaries, states its own. The major version
# in the library packages' names is the SONAME's (package/abi/README.md).
set(KES_DEB_MAINTAINER "Kestrel Developers <kestrel-devel@lists.example.org>")
set(KES_DEB_RELEASE 1)
set(KES_DEB_VERSION ${PROJECT_VERSION}-${KES_DEB_RELEASE})
set(KES_SOVERSION ${PROJECT_VERSION_MAJOR})

set(KES_DEB_COMPONENTS core dev app)
if(KES_WINDOWS)
  list(APPEND KES_DEB_COMPONENTS widgets)
endif()
if(TARGET docs)
  list(APPEND KES_DEB_COMPONENTS docs)
endif()
set(KES_DEB_NAME_core libkestrel-core${KES_SOVERSION})
set(KES_DEB_NAME_widgets libkestrel-widgets${KES_SOVERSION})
set(KES_DEB_NAME_dev libkestrel-dev)
set(KES_DEB_NAME_app kestrel)
set(KES_DEB_NAME_docs kestrel-doc)

# Each package carries the copyright (the licence in Debian's format) and the
# changelog in its own documentation folder. These files exist for the
# packages alone: a plain `cmake --install` leaves them out.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE kes_license_lines)
set(KES_DEB_LICENSE "")
set(kes_after_copyright FALSE)
foreach(line IN LISTS kes_license_lines)
  if(line MATCHES "^Copyright")
    set(kes_after_copyright TRUE)
    continue()
  endif()
  if(NOT kes_after_copyright)
    continue()
  endif()
  if(line STREQUAL "")
    string(APPEND KES_DEB_LICENSE " .\n")
  else()
    string(APPEND KES_DEB_LICENSE " ${line}\n")
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n" "" KES_DEB_LICENSE "${KES_DEB_LICENSE}")
string(REGEX REPLACE "\n$" "" KES_DEB_LICENSE "${KES_DEB_LICENSE}")
set(kes_deb_dir ${PROJECT_BINARY_DIR}/deb)
configure_file(${PROJECT_SOURCE_DIR}/package/deb/copyright.in ${kes_deb_dir}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/package/deb/changelog.in ${kes_deb_dir}/changelog @ONLY)
# Compressed as the archive wants it: best compression, no name or time.
execute_process(COMMAND gzip -9nc ${kes_deb_dir}/changelog
  OUTPUT_FILE ${kes_deb_dir}/changelog.Debian.gz COMMAND_ERROR_IS_FATAL ANY)
foreach(component IN LISTS KES_DEB_COMPONENTS)
  install(FILES ${kes_deb_dir}/copyright ${kes_deb_dir}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${KES_DEB_NAME_${component}}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()
if(TARGET docs)
  install(DIRECTORY ${PROJECT_BINARY_DIR}/docs/html/
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${KES_DEB_NAME_docs}/html
    COMPONENT docs EXCLUDE_FROM_ALL)
endif()

set(CPACK_PACKAGE_NAME kestrel)
set(CPACK_PACKAGE_VENDOR "The Kestrel authors")
set(CPACK_PACKAGE_CONTACT "${KES_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL ${KES_DEB_COMPONENTS})

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KES_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KES_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SOURCE kestrel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# Each binary is stripped as it is split: its debug information goes to
# /usr/lib/debug/.build-id/ in the package's -dbgsym package (.ddeb).
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/KesDebPostBuild.cmake)
set(CPACK_KES_SOURCE_DIR ${PROJECT_SOURCE_DIR}) # for that script
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package's own libraries are found in this build, but dpkg-shlibdeps
# knows no package of theirs (it names what the system's packages provide):
# the packages that link them name them below, once each, with the version
# their shlibs files promise.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
foreach(component IN LISTS KES_DEB_COMPONENTS)
  string(TOUPPER ${component} c)
  set(CPACK_DEBIAN_${c}_PACKAGE_NAME ${KES_DEB_NAME_${component}})
endforeach()

set(CPACK_DEBIAN_CORE_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_CORE_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/package/deb/triggers)
# libpq is opened at the first connection to a server (platform/db), so it
# is no dependency of the binary; a user who reads from a server wants it.
set(CPACK_DEBIAN_CORE_PACKAGE_RECOMMENDS libpq5)
set(CPACK_DEBIAN_CORE_DESCRIPTION "statistics components for database applications (runtime)
Kestrel's data-aware statistics components read one numeric field of a
table or query of an SQLite database, a delimited text file or a PostgreSQL
server and give its count, total, mean, extremes, range, variance, standard
deviation, moments, skewness, kurtosis, median, mode and frequency classes.
.
This package contains the statistics library, which needs no windowing
system; the windows are in libkestrel-widgets${KES_SOVERSION}.")

set(CPACK_DEBIAN_WIDGETS_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_WIDGETS_PACKAGE_DEPENDS "${KES_DEB_NAME_core} (>= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_WIDGETS_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/package/deb/triggers)
set(CPACK_DEBIAN_WIDGETS_DESCRIPTION "statistics components for database applications (windows)
Kestrel's data-aware statistics components read one numeric field of a
table or query and give its summary statistics and frequency classes.
.
This package contains the window library on Qt 6 Widgets: the summary,
class table, plot and progress windows of the components.")

set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS OFF)
# What a host needs to compile and link against the headers: the libraries
# of this version and the development files of what the installed headers
# and CMake package name (SQLite, and Qt for the windows' headers).
set(kes_dev_depends "${KES_DEB_NAME_core} (= ${KES_DEB_VERSION})")
if(KES_WINDOWS)
  string(APPEND kes_dev_depends ", ${KES_DEB_NAME_widgets} (= ${KES_DEB_VERSION})")
endif()
if(KES_PUBLIC_SQLITE)
  string(APPEND kes_dev_depends ", libsqlite3-dev")
endif()
if(KES_WINDOWS)
  string(APPEND kes_dev_depends ", qt6-base-dev")
endif()
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${kes_dev_depends}")
set(CPACK_DEBIAN_DEV_DESCRIPTION "statistics components for database applications (development files)
Kestrel's data-aware statistics components read one numeric field of a
table or query and give its summary statistics and frequency classes.
.
This package contains the headers, the CMake package (find_package(Kestrel))
and the pkg-config files kestrel-core and kestrel-widgets.")

set(CPACK_DEBIAN_APP_PACKAGE_SECTION science)
set(kes_app_depends "${KES_DEB_NAME_core} (>= ${PROJECT_VERSION})")
if(KES_WINDOWS)
  string(APPEND kes_app_depends ", ${KES_DEB_NAME_widgets} (>= ${PROJECT_VERSION})")
endif()
set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS "${kes_app_depends}")
set(CPACK_DEBIAN_APP_DESCRIPTION "summary statistics of a database field from the command line
kestrel summarises one numeric field of an SQLite database, a CSV or TSV
file or a PostgreSQL server: its summary statistics, its frequency classes
and plots of them as PNG pictures, as text, CSV or JSON. kestrel-desktop
shows the same in windows.")

set(CPACK_DEBIAN_DOCS_PACKAGE_SECTION doc)
set(CPACK_DEBIAN_DOCS_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DOCS_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DOCS_DESCRIPTION "statistics components for database applications (reference)
Kestrel's data-aware statistics components read one numeric field of a
table or query and give its summary statistics and frequency classes.
.
This package contains the HTML reference of the public headers.")

include(CPack)
