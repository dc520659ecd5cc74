# The binary interface of the two libraries: package/abi/<SONAME>.symbols
# lists what each exports of namespace kes in the Release build with
# Debian's compiler (GCC 12). `abi-symbols` writes the lists from this build;
# the test abi_symbols_<library> fails when this build exports a symbol that
# its list lacks or lacks one that it has. Other compilers, build types,
# sanitizer and fuzz builds inline differently and export another set of
# template instances: they have the target but not the test.
set(KES_ABI_DIR ${PROJECT_SOURCE_DIR}/package/abi)
set(KES_ABI_LIBRARIES kestrel_core)
if(KES_WINDOWS)
  list(APPEND KES_ABI_LIBRARIES kestrel_widgets)
endif()

set(update)
foreach(lib IN LISTS KES_ABI_LIBRARIES)
  list(APPEND update COMMAND ${KES_ABI_DIR}/symbols.sh $<TARGET_FILE:${lib}>
       ${KES_ABI_DIR}/$<TARGET_SONAME_FILE_NAME:${lib}>.symbols --update)
endforeach()
add_custom_target(abi-symbols ${update}
  DEPENDS ${KES_ABI_LIBRARIES}
  COMMENT "Writing the lists of exported symbols under package/abi/"
  VERBATIM)

if(CMAKE_BUILD_TYPE STREQUAL "Release" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12 AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13
   AND NOT KES_SANITIZE AND NOT KES_FUZZ AND (BUILD_TESTING OR KES_BUILD_TESTS))
  foreach(lib IN LISTS KES_ABI_LIBRARIES)
    add_test(NAME abi_symbols_${lib}
      COMMAND ${KES_ABI_DIR}/symbols.sh $<TARGET_FILE:${lib}>
              ${KES_ABI_DIR}/$<TARGET_SONAME_FILE_NAME:${lib}>.symbols)
  endforeach()
endif()
