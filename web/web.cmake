# The browser page: galaxy-idle.js and galaxy-idle.wasm (the game), galaxy-idle.data (assets/,
# mounted at /assets) and index.html, all in the build folder, served as they are.
add_executable(galaxy-idle game/web_main.cpp)
target_link_libraries(galaxy-idle PRIVATE gi_app)
target_compile_definitions(galaxy-idle PRIVATE GI_VERSION="${PROJECT_VERSION}")
set_target_properties(galaxy-idle PROPERTIES SUFFIX ".js")
file(GLOB_RECURSE gi_web_assets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
set_property(TARGET galaxy-idle APPEND PROPERTY LINK_DEPENDS ${gi_web_assets} ${CMAKE_SOURCE_DIR}/web/pre.js)
target_link_options(galaxy-idle PRIVATE
  -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432 -lidbfs.js
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/pre.js"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets")
# Beside each file its gzip form, which the game's server sends to browsers that accept it.
add_custom_command(TARGET galaxy-idle POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/web/index.html
          ${CMAKE_BINARY_DIR}/index.html
  COMMAND gzip -9 -n -k -f galaxy-idle.js galaxy-idle.wasm galaxy-idle.data index.html
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
