# Common settings for every target of the project.
function(kes_target_defaults target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  # Hidden by default: the libraries export what the public headers declare
  # in `namespace KES_API kes` (platform/rtl/Export.h) and nothing else.
  set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  # The package's headers are spelled as a host spells them
  # (<kestrel/components/KesTable.h>): the build tree's include folder maps
  # kestrel/ to the source root, and only that folder reaches a user. The
  # source root itself is private, for the programs' and tests' own headers
  # ("apps/kestrel/Options.h", "tests/support/..."). Generated headers
  # (<kestrel/Version.h>) are under generated/kestrel/.
  target_include_directories(${target}
    PUBLIC $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
           $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/generated>
    PRIVATE ${PROJECT_SOURCE_DIR})
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    # Floating point is exact to the operation: no fused multiply-adds the
    # source did not write (the statistics rely on exactly rounded products).
    # Private: in the public headers' inline code no double product feeds a
    # sum, and long double (x87) has no fused form, so a host compiles them
    # alike with or without the flag.
    target_compile_options(${target} PRIVATE -ffp-contract=off)
    if(KES_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
    if(KES_SANITIZE)
      target_compile_options(${target} PUBLIC
        -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
      target_link_options(${target} PUBLIC -fsanitize=address,undefined)
      # The leak checker's suppressions are the sanitizer build's, in each
      # of its programs.
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "EXECUTABLE")
        target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/LeakSuppressions.cpp)
      endif()
    endif()
  endif()
endfunction()

# kes_strict_warnings(target ...): the compiler as a reviewer of the
# product's code. A shadowed name and an implicit narrowing (a long double
# stored as a double, a count into 16 bits, an int into a byte) are warnings,
# errors under KES_WERROR; a narrowing that is meant is written as a named
# cast, which computes the same bits as the implicit one did.
function(kes_strict_warnings)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    foreach(target IN LISTS ARGN)
      target_compile_options(${target} PRIVATE -Wshadow -Wconversion)
    endforeach()
  endif()
endfunction()

# kes_add_library(name [SHARED|OBJECT] SOURCES ... DEPS ... PRIVATE_DEPS ...):
# a static library (position independent, so it can join a shared one)
# unless SHARED or OBJECT is given. DEPS are public, PRIVATE_DEPS private.
function(kes_add_library name)
  cmake_parse_arguments(ARG "SHARED;OBJECT" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(ARG_SHARED)
    add_library(${name} SHARED ${ARG_SOURCES})
  elseif(ARG_OBJECT)
    add_library(${name} OBJECT ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  kes_target_defaults(${name})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  if(ARG_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

# kes_folder_sources(out): the .cpp files of the calling folder. Sources are
# globbed per folder so that a module added to a folder is one file, not an
# edit here as well.
macro(kes_folder_sources out)
  file(GLOB ${out} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
endmacro()

# kes_add_test(name SOURCES ... DEPS ...): one GoogleTest executable, one line
# per test file in the callers.
function(kes_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  kes_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE KES_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  include(GoogleTest)
  # Every parameterized suite names its cases (a name generator), and the
  # test names are those words alone, without the printed parameter.
  gtest_discover_tests(${name} NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()

# kes_add_package_library(name ALIAS ns::name OBJECTS ... LAYERS ... DEPS ...):
# one of the package's two shared libraries. OBJECTS are the object
# libraries of its folders; LAYERS the static platform layers it carries
# whole, so that every function their headers declare is in the library a
# host links. A target of this build that links the library sees what a host
# sees, the exported interface alone: the layers do not come along (a test
# of a layer's internals links that layer itself).
function(kes_add_package_library name)
  cmake_parse_arguments(ARG "" "ALIAS;OUTPUT_NAME" "SOURCES;OBJECTS;LAYERS;DEPS;PRIVATE_DEPS" ${ARGN})
  kes_add_library(${name} SHARED SOURCES ${ARG_SOURCES}
                  DEPS ${ARG_DEPS} PRIVATE_DEPS ${ARG_OBJECTS} ${ARG_PRIVATE_DEPS})
  add_library(${ARG_ALIAS} ALIAS ${name})
  set(whole)
  foreach(layer IN LISTS ARG_LAYERS)
    list(APPEND whole $<TARGET_FILE:${layer}>)
    # For what the layer itself links (libpng, libdl); its code is in already.
    target_link_libraries(${name} PRIVATE ${layer})
  endforeach()
  target_link_options(${name} PRIVATE LINKER:--whole-archive ${whole} LINKER:--no-whole-archive)
  set_target_properties(${name} PROPERTIES
    OUTPUT_NAME ${ARG_OUTPUT_NAME}
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
    # Side by side, as installed: the statistics library loads the window
    # library from its own folder.
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib
    AUTOMOC OFF)
  if(NOT KES_SANITIZE)
    # Every symbol is found in the library or below it.
    target_link_options(${name} PRIVATE LINKER:--no-undefined)
  endif()
endfunction()
