# Imported targets for every library the project uses, all from Debian packages (scripts/setup.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(IMGUI_PC REQUIRED IMPORTED_TARGET imgui)
find_package(spdlog REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(glm REQUIRED)
find_package(CLI11 QUIET)
if(RINGROAD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(RINGROAD_BENCH)
  find_package(benchmark QUIET)
endif()

add_library(ringroad_glm INTERFACE)
if(TARGET glm::glm)
  target_link_libraries(ringroad_glm INTERFACE glm::glm)
endif()
target_compile_definitions(ringroad_glm INTERFACE GLM_ENABLE_EXPERIMENTAL)

add_library(ringroad_cli11 INTERFACE)
if(TARGET CLI11::CLI11)
  target_link_libraries(ringroad_cli11 INTERFACE CLI11::CLI11)
endif()

# Dear ImGui's SDL2 and OpenGL3 backends ship as sources with the Debian package.
set(IMGUI_BACKENDS_DIR /usr/share/doc/libimgui-dev/examples/backends)
add_library(ringroad_imgui_backends STATIC
  ${IMGUI_BACKENDS_DIR}/imgui_impl_sdl.cpp
  ${IMGUI_BACKENDS_DIR}/imgui_impl_opengl3.cpp)
target_include_directories(ringroad_imgui_backends SYSTEM PUBLIC /usr/include/imgui/backends /usr/include/imgui)
target_link_libraries(ringroad_imgui_backends PUBLIC PkgConfig::IMGUI_PC PkgConfig::SDL2 PkgConfig::EPOXY)
set_target_properties(ringroad_imgui_backends PROPERTIES POSITION_INDEPENDENT_CODE ON)
