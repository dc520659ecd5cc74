# Run by cpack after it made the packages and before it copies them out
# (CPACK_POST_BUILD_SCRIPTS): package/deb/dbgsym.sh completes the debug
# symbol packages.
set(kes_ddebs ${CPACK_PACKAGE_FILES})
list(FILTER kes_ddebs INCLUDE REGEX "-dbgsym_[^/]*\\.ddeb$")
if(kes_ddebs)
  execute_process(COMMAND ${CPACK_KES_SOURCE_DIR}/package/deb/dbgsym.sh ${kes_ddebs}
    COMMAND_ERROR_IS_FATAL ANY)
endif()
