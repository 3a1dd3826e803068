# The deliverables and the folders each one is built from.
#   libVanduPlatform.so  platform/{fw,com,dbprov,crypto,desktop}
#   libVanduGrid.so      platform/gridkit
#   libVanduToolbox.so   platform/toolbox
#   libVanduLib.so       core/ oledb/
#   kelvo                app/ grid/ script/ res/ (KelvoApp), package/ (KelvoPackage),
#                        platform/vbscript (KelvoVbscript)
#   kelvo-script         tools/kelvo-script (the automation channel's client)
#   Agent/VanduAgentOleDb.zub  agents/oledb/
# Process-wide singletons live in the shared libraries only. The program's own modules are
# gathered in the static library KelvoApp so that tests link the same code the program runs.

# kelvo_sources(<var> <folder>...): every .cpp below the folders, re-globbed at build time.
function(kelvo_sources var)
  set(found "")
  foreach(folder IN LISTS ARGN)
    file(GLOB_RECURSE part CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c
      ${CMAKE_SOURCE_DIR}/${folder}/*.h)
    list(APPEND found ${part})
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# kelvo_library(<name> <kind> FOLDERS <folder>... LINKS <target>...)
# A library with no sources yet becomes an interface target, so that dependants still link.
function(kelvo_library name kind)
  cmake_parse_arguments(ARG "" "" "FOLDERS;LINKS" ${ARGN})
  kelvo_sources(srcs ${ARG_FOLDERS})
  set(compiled ${srcs})
  list(FILTER compiled INCLUDE REGEX "\\.(cpp|c)$")
  if(compiled)
    add_library(${name} ${kind} ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
  endif()
endfunction()

kelvo_library(VanduPlatform SHARED
  FOLDERS platform/fw platform/com platform/dbprov platform/crypto platform/desktop
  LINKS Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::PrintSupport
        PkgConfig::SQLITE3 PkgConfig::ODBC PkgConfig::LIBPQ PkgConfig::NETTLE ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS})
kelvo_library(VanduGrid SHARED FOLDERS platform/gridkit LINKS VanduPlatform)
kelvo_library(VanduToolbox SHARED FOLDERS platform/toolbox LINKS VanduPlatform)
kelvo_library(VanduLib SHARED FOLDERS core oledb LINKS VanduPlatform VanduGrid)
kelvo_library(KelvoVbscript STATIC FOLDERS platform/vbscript LINKS VanduPlatform)
kelvo_library(KelvoPackage STATIC FOLDERS package LINKS VanduLib)

# The program's modules, less its entry point.
kelvo_sources(app_srcs app grid script res)
list(FILTER app_srcs EXCLUDE REGEX "/app/main\\.cpp$")
set(app_compiled ${app_srcs})
list(FILTER app_compiled INCLUDE REGEX "\\.(cpp|c)$")
if(app_compiled)
  add_library(KelvoApp STATIC ${app_srcs})
  target_include_directories(KelvoApp PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(KelvoApp PUBLIC VanduLib VanduGrid VanduToolbox KelvoVbscript KelvoPackage)
else()
  add_library(KelvoApp INTERFACE)
  target_link_libraries(KelvoApp INTERFACE VanduLib VanduGrid VanduToolbox KelvoVbscript KelvoPackage)
endif()

if(EXISTS ${CMAKE_SOURCE_DIR}/app/main.cpp)
  add_executable(kelvo ${CMAKE_SOURCE_DIR}/app/main.cpp)
  target_link_libraries(kelvo PRIVATE KelvoApp)
endif()
# The sample grid a start without arguments opens, beside the program.
file(COPY ${CMAKE_SOURCE_DIR}/samples DESTINATION ${CMAKE_BINARY_DIR}/bin)

# kelvo-script: runs a .vbs against the running program over the automation channel.
add_executable(kelvo-script ${CMAKE_SOURCE_DIR}/tools/kelvo-script/kelvo_script.cpp)
target_include_directories(kelvo-script PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(kelvo-script PRIVATE KelvoVbscript VanduPlatform)

kelvo_sources(agent_srcs agents/oledb)
set(agent_compiled ${agent_srcs})
list(FILTER agent_compiled INCLUDE REGEX "\\.(cpp|c)$")
if(agent_compiled)
  add_library(VanduAgentOleDb MODULE ${agent_srcs})
  target_link_libraries(VanduAgentOleDb PRIVATE VanduLib VanduGrid)
  set_target_properties(VanduAgentOleDb PROPERTIES PREFIX "" SUFFIX ".zub"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/Agent)
endif()

# Everything a test, benchmark or fuzz target may call.
add_library(KelvoEverything INTERFACE)
target_link_libraries(KelvoEverything INTERFACE KelvoApp KelvoPackage VanduLib VanduGrid VanduToolbox VanduPlatform KelvoVbscript)

# The sample database beside the program, made from our script at build time.
add_executable(make_sample_db ${CMAKE_SOURCE_DIR}/scripts/sample/make_sample_db.cpp)
target_link_libraries(make_sample_db PRIVATE PkgConfig::SQLITE3)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/bin/Sample.db
  COMMAND make_sample_db ${CMAKE_SOURCE_DIR}/scripts/sample/kelvo-sample.sql
          ${CMAKE_BINARY_DIR}/bin/Sample.db
  DEPENDS make_sample_db ${CMAKE_SOURCE_DIR}/scripts/sample/kelvo-sample.sql
  COMMENT "Making the sample database")
add_custom_target(kelvo_sample_db ALL DEPENDS ${CMAKE_BINARY_DIR}/bin/Sample.db)
