# rb_json: nlohmann/json, header-only, for the rbhost tool and its tests.
# Never linked into a plug-in DLL.
#
# The cross compilers must not search the build machine's /usr/include (its
# glibc headers would shadow mingw-w64's), so the include folder is one in the
# build tree that holds nothing but a link to the library's own folder.
set(RB_NLOHMANN_JSON_DIR /usr/include/nlohmann CACHE PATH "Folder holding nlohmann/json's json.hpp")
if(NOT EXISTS ${RB_NLOHMANN_JSON_DIR}/json.hpp)
  message(FATAL_ERROR "nlohmann/json is missing: no ${RB_NLOHMANN_JSON_DIR}/json.hpp. "
                      "Run scripts/install-deps.sh (Debian package nlohmann-json3-dev).")
endif()

set(rb_json_include ${CMAKE_BINARY_DIR}/nlohmann_json_include)
file(MAKE_DIRECTORY ${rb_json_include})
file(CREATE_LINK ${RB_NLOHMANN_JSON_DIR} ${rb_json_include}/nlohmann RESULT rb_json_link SYMBOLIC)
if(NOT rb_json_link EQUAL 0)
  message(FATAL_ERROR "cannot link ${rb_json_include}/nlohmann to ${RB_NLOHMANN_JSON_DIR}: ${rb_json_link}")
endif()

add_library(rb_json INTERFACE)
# SYSTEM: the library's own warnings are not ours to fix.
target_include_directories(rb_json SYSTEM INTERFACE ${rb_json_include})
