# Quillora.exe: the Win32 backend's process entry, the program's logic and the
# executable's resources. Included from src/ on the Windows build.
# The embedded pages and icons are written by the build machine's embed_files.
add_dependencies(quillora_logic host_tools)

set(QUILLORA_EXECUTABLE_NAME Quillora.exe)
set(QUILLORA_VERSION_QUAD "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
set(QUILLORA_VERSION_QUAD_DOTS "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
# The build's year (SOURCE_DATE_EPOCH when set, so rebuilds agree).
string(TIMESTAMP QUILLORA_COPYRIGHT_YEAR "%Y" UTC)
set(QUILLORA_ICON_FILE ${PROJECT_SOURCE_DIR}/icons/icon.ico)
set(resources_src ${PROJECT_SOURCE_DIR}/shell/win32/resources)
set(resources_out ${PROJECT_BINARY_DIR}/resources)
set(QUILLORA_MANIFEST_FILE ${resources_out}/Quillora.manifest)
configure_file(${resources_src}/Quillora.manifest ${QUILLORA_MANIFEST_FILE} @ONLY)
configure_file(${resources_src}/Quillora.rc.in ${resources_out}/Quillora.rc @ONLY)
# The manifest alone, for the test programs.
set(QUILLORA_MANIFEST_RC ${resources_out}/manifest_only.rc)
file(CONFIGURE OUTPUT ${QUILLORA_MANIFEST_RC} CONTENT
     "#include <windows.h>\nCREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"${QUILLORA_MANIFEST_FILE}\"\n")
set_source_files_properties(${QUILLORA_MANIFEST_RC} PROPERTIES OBJECT_DEPENDS ${QUILLORA_MANIFEST_FILE})
set(QUILLORA_MANIFEST_RC ${QUILLORA_MANIFEST_RC} PARENT_SCOPE)
# windres sees neither file as a source of the .rc, so they are named here.
set_source_files_properties(${resources_out}/Quillora.rc PROPERTIES
                            OBJECT_DEPENDS "${QUILLORA_ICON_FILE};${QUILLORA_MANIFEST_FILE}")

# What the tests compare the resources against.
set(QUILLORA_RESOURCE_FACTS ${PROJECT_BINARY_DIR}/resources/expected.json)
file(CONFIGURE OUTPUT ${QUILLORA_RESOURCE_FACTS} CONTENT [=[{
  "version": "@PROJECT_VERSION@",
  "product_name": "@QUILLORA_PRODUCT_NAME@",
  "maker": "@QUILLORA_MAKER@",
  "copyright": "© @QUILLORA_COPYRIGHT_YEAR@ @QUILLORA_MAKER@",
  "original_filename": "@QUILLORA_EXECUTABLE_NAME@",
  "icon_sizes": [16, 24, 32, 48, 64, 256]
}
]=] @ONLY)
set(QUILLORA_RESOURCE_FACTS ${QUILLORA_RESOURCE_FACTS} PARENT_SCOPE)

include(WindowsSigning)
add_executable(Quillora WIN32 ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp ${resources_out}/Quillora.rc)
# The logic first: it calls the backend, which the linker then looks for after it.
target_link_libraries(Quillora PRIVATE quillora_win32_entry quillora_logic quillora_shell_win32 quillora_warnings)
# wWinMain is the entry; -mwindows makes it a GUI program, with no console.
target_link_options(Quillora PRIVATE -municode -mwindows)
set_target_properties(Quillora PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
# The loader is found beside the program. A signed build signs the program as it is
# linked, before anything copies it; new signing settings link it anew. The debug
# information stays beside it in Quillora.exe.debug, for reading crash dumps, and
# is not shipped: it was half the program's size.
quillora_sign_commands(sign_program $<TARGET_FILE:Quillora>)
add_custom_command(TARGET Quillora POST_BUILD
                   COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QUILLORA_WEBVIEW2_LOADER} ${PROJECT_BINARY_DIR}/
                   COMMAND ${CMAKE_OBJCOPY} --only-keep-debug Quillora.exe Quillora.exe.debug
                   COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=Quillora.exe.debug Quillora.exe
                   ${sign_program}
                   WORKING_DIRECTORY $<TARGET_FILE_DIR:Quillora>
                   VERBATIM)
if(QUILLORA_SIGNING)
  set_property(TARGET Quillora APPEND PROPERTY LINK_DEPENDS ${QUILLORA_SIGNING_SETTINGS})
endif()
include(WindowsInstallers)
