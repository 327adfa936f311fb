# Runs inside CPack on the staged files: CMake's strip keeps the compiler's .comment
# section, which Debian's own packages drop.
file(GLOB_RECURSE executables "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
foreach(executable IN LISTS executables)
  execute_process(COMMAND objcopy --remove-section=.comment --remove-section=.note "${executable}"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
