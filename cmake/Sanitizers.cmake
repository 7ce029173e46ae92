# -DORVANTA_SANITIZE=<sanitizers, as -fsanitize= takes them>, e.g. address,undefined: everything
# built here (the app, its media and PDF modules, the tests, the test engine, the benchmarks) is
# compiled and linked with them. Empty, the default: none.
set(ORVANTA_SANITIZE "" CACHE STRING "Sanitizers to build everything with, e.g. address,undefined")

if(ORVANTA_SANITIZE)
  # Frame pointers: whole stacks in every report, at no cost worth measuring in such a build.
  add_compile_options("-fsanitize=${ORVANTA_SANITIZE}" -fno-omit-frame-pointer)
  add_link_options("-fsanitize=${ORVANTA_SANITIZE}")
  # GCC warns that sanitizers raise the rate of false "may be used uninitialized" warnings; here
  # it reports moving a std::optional<QString>. The plain build keeps the warning.
  add_compile_options(-Wno-maybe-uninitialized)
  set(ORVANTA_UBSAN_SUPPRESSIONS "${CMAKE_CURRENT_LIST_DIR}/sanitizers/ubsan.supp")
  configure_file("${CMAKE_CURRENT_LIST_DIR}/sanitizers/SanitizerDefaults.cpp.in"
    "${CMAKE_BINARY_DIR}/generated/SanitizerDefaults.cpp" @ONLY)
endif()

# Gives every executable defined under <dir> the sanitizers' default options, so that a test,
# the test engine it starts and the app report alike however they are started. Called once all
# targets exist.
function(orvanta_add_sanitizer_defaults dir)
  if(NOT ORVANTA_SANITIZE)
    return()
  endif()
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_sources(${target} PRIVATE "${CMAKE_BINARY_DIR}/generated/SanitizerDefaults.cpp")
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    orvanta_add_sanitizer_defaults("${subdir}")
  endforeach()
endfunction()

# Builds <target> without sanitizers: for the libraries tests preload into the built app, which
# load ahead of the sanitizer runtime and are called by it (its log_path makes it create
# folders, which they watch) before the runtime is ready to check anything.
function(orvanta_without_sanitizers target)
  if(ORVANTA_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=all)
    target_link_options(${target} PRIVATE -fno-sanitize=all)
  endif()
endfunction()
