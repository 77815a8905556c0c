# The tests' writers of small animations (tests/imaging/AnimationFixtures.cpp), for the
# programs outside the tests that make animations too: the fuzz seed maker and the
# benchmark. They encode through giflib and libwebp's muxer and write APNG over zlib.
function(vistorn_animation_writers target)
  find_package(GIF 5 REQUIRED)
  find_package(ZLIB REQUIRED)
  pkg_check_modules(ANIMATION_WEBPMUX REQUIRED IMPORTED_TARGET libwebpmux)
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/imaging/AnimationFixtures.cpp)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/imaging)
  target_link_libraries(${target} PRIVATE GIF::GIF ZLIB::ZLIB PkgConfig::ANIMATION_WEBPMUX)
endfunction()
