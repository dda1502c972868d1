# The browser page: galaxy-idle.js and galaxy-idle.wasm (the game) and galaxy-idle.data (assets/,
# mounted at /assets, less the background music, which the page fetches after its first frame),
# linked in the build folder; then web/stage.py copies exactly the page's files into site/, the
# folder the server is given (`--web build/web/site`), with the manifest, icons, service worker and
# the compressed siblings of each file.
add_executable(galaxy-idle game/web_main.cpp)
target_link_libraries(galaxy-idle PRIVATE gi_app)
target_compile_definitions(galaxy-idle PRIVATE GI_VERSION="${PROJECT_VERSION}")
set_target_properties(galaxy-idle PROPERTIES SUFFIX ".js")
file(GLOB_RECURSE gi_web_assets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
# The late assets: left out of the data file, staged beside the page, fetched after the first frame.
file(GLOB gi_late_assets RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/Resources/Music/BK/*)
set(gi_late_js "")
foreach(f IN LISTS gi_late_assets)
  string(APPEND gi_late_js "  \"/${f}\": \"${f}\",\n")
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/late_assets.js
  CONTENT "// Written by web/web.cmake: the assets the page fetches after its first frame.\nModule.giLateAssets = {\n${gi_late_js}};\n")
set_property(TARGET galaxy-idle APPEND PROPERTY LINK_DEPENDS ${gi_web_assets} ${CMAKE_SOURCE_DIR}/web/pre.js
  ${CMAKE_BINARY_DIR}/late_assets.js)
target_link_options(galaxy-idle PRIVATE
  -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432 -lidbfs.js
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free
  "SHELL:--pre-js ${CMAKE_BINARY_DIR}/late_assets.js"
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/pre.js"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
  "SHELL:--exclude-file */Resources/Music/BK/*")
set(gi_site_sources web/index.html web/manifest.json web/sw.js web/icons.py web/stage.py)
list(TRANSFORM gi_site_sources PREPEND ${CMAKE_SOURCE_DIR}/)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/site/sw.js
  COMMAND python3 ${CMAKE_SOURCE_DIR}/web/stage.py ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}
          ${CMAKE_BINARY_DIR}/site
  DEPENDS galaxy-idle ${gi_site_sources} ${gi_web_assets}
  COMMENT "Staging the page into site/")
add_custom_target(gi_site ALL DEPENDS ${CMAKE_BINARY_DIR}/site/sw.js)
