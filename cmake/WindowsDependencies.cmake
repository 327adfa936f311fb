# What the Windows cross build takes from outside MinGW: the WebView2 SDK (NuGet),
# Brotli's decoder (Debian's source, built here), nlohmann-json (the host's headers)
# and the build-time tools, which run on the build machine.
enable_language(C)
enable_language(RC)

find_program(QUILLORA_PYTHON3 python3 REQUIRED)
set(QUILLORA_WINDOWS_DEPS "${PROJECT_SOURCE_DIR}/build/windows-deps" CACHE PATH
    "Where the WebView2 SDK and Brotli's source are kept, shared by the Windows build folders")
execute_process(COMMAND ${QUILLORA_PYTHON3} ${PROJECT_SOURCE_DIR}/cmake/windows/fetch_deps.py ${QUILLORA_WINDOWS_DEPS}
                RESULT_VARIABLE fetch_result)
if(NOT fetch_result EQUAL 0)
  message(FATAL_ERROR "Could not bring in the Windows build's dependencies (see above).")
endif()
include(${QUILLORA_WINDOWS_DEPS}/locations.cmake)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/webview2/restore.csproj)

# WebView2.h includes <EventToken.h>; MinGW spells it in lower case, and this file
# system tells the two apart.
set(webview2_shim ${PROJECT_BINARY_DIR}/webview2-shim)
file(CONFIGURE OUTPUT ${webview2_shim}/EventToken.h CONTENT "#include <eventtoken.h>\n")
# MinGW's __uuidof needs each interface's identifier declared with
# __CRT_UUID_DECL, which the SDK's MIDL output does not do: the shim's WebView2.h
# includes the SDK's and then declares them, read from the SDK's own header.
set(webview2_header ${QUILLORA_WEBVIEW2_SDK_DIR}/include/WebView2.h)
file(READ ${webview2_header} webview2_text)
string(REGEX MATCHALL "MIDL_INTERFACE\\(\"[0-9a-fA-F-]+\"\\)[ \t\r\n]+[A-Za-z0-9_]+" webview2_interfaces "${webview2_text}")
set(uuid_declarations "")
foreach(interface IN LISTS webview2_interfaces)
  string(REGEX REPLACE "MIDL_INTERFACE\\(\"([0-9a-fA-F-]+)\"\\)[ \t\r\n]+([A-Za-z0-9_]+)" "\\1;\\2" parts "${interface}")
  list(GET parts 0 uuid)
  list(GET parts 1 name)
  set(fields "0x")
  foreach(piece IN ITEMS "0;8" "9;4" "14;4" "19;2" "21;2" "24;2" "26;2" "28;2" "30;2" "32;2" "34;2")
    list(GET piece 0 at)
    list(GET piece 1 length)
    string(SUBSTRING "${uuid}" ${at} ${length} digits)
    if(fields STREQUAL "0x")
      string(APPEND fields "${digits}")
    else()
      string(APPEND fields ", 0x${digits}")
    endif()
  endforeach()
  string(APPEND uuid_declarations "__CRT_UUID_DECL(${name}, ${fields})\n")
endforeach()
list(LENGTH webview2_interfaces interface_count)
if(interface_count LESS 100)
  message(FATAL_ERROR "Found only ${interface_count} interfaces in ${webview2_header}")
endif()
set(shim_text "#pragma once\n#include \"${webview2_header}\"\n${uuid_declarations}")
file(CONFIGURE OUTPUT ${webview2_shim}/WebView2.h CONTENT "${shim_text}")
add_library(webview2_sdk INTERFACE)
# SYSTEM: the SDK's MSVC pragmas would otherwise trip our warnings.
target_include_directories(webview2_sdk SYSTEM INTERFACE ${webview2_shim} ${QUILLORA_WEBVIEW2_SDK_DIR}/include)
target_link_libraries(webview2_sdk INTERFACE ${QUILLORA_WEBVIEW2_SDK_DIR}/x64/WebView2Loader.dll.lib)
set(QUILLORA_WEBVIEW2_LOADER ${QUILLORA_WEBVIEW2_SDK_DIR}/x64/WebView2Loader.dll)
set_target_properties(webview2_sdk PROPERTIES WEBVIEW2_LOADER_DLL ${QUILLORA_WEBVIEW2_LOADER})

# Brotli's decoder from its own source; the shell links it by the name pkg-config
# gives it on Linux.
file(GLOB brotli_decoder_sources ${QUILLORA_BROTLI_SOURCE_DIR}/c/common/*.c ${QUILLORA_BROTLI_SOURCE_DIR}/c/dec/*.c)
add_library(brotli_decoder STATIC ${brotli_decoder_sources})
target_include_directories(brotli_decoder SYSTEM PUBLIC ${QUILLORA_BROTLI_SOURCE_DIR}/c/include)
add_library(PkgConfig::BROTLI ALIAS brotli_decoder)

# The host's header-only nlohmann-json, through a folder that holds only its link:
# the rest of the host's /usr/include never reaches the cross compiler.
set(json_include ${PROJECT_BINARY_DIR}/cross-include)
file(MAKE_DIRECTORY ${json_include})
file(CREATE_LINK /usr/include/nlohmann ${json_include}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${json_include})

# embed_files runs during the build, so it is built for the build machine.
include(ExternalProject)
set(host_tools_dir ${PROJECT_BINARY_DIR}/host-tools)
ExternalProject_Add(host_tools
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/cmake/host-tools
  BINARY_DIR ${host_tools_dir}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DQUILLORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${host_tools_dir}/embed_files)
add_executable(embed_files IMPORTED GLOBAL)
set_target_properties(embed_files PROPERTIES IMPORTED_LOCATION ${host_tools_dir}/embed_files)
