# The fuzz targets, shared by the `fuzz` preset and the sanitizer test build, which
# replays the findings kept under tests/fixtures/fuzz/.

# image loaders: name → the extension the loader is given as a hint
set(VISTORN_FUZZ_TARGETS
  "jpeg:jpg" "vips_formats:png" "bmp:bmp" "ico:ico" "pcx_dcx:pcx" "tga:tga" "wbmp:wbmp"
  "camera_raw:nef")

# the program's text files: name → harness and the library that holds the reader
set(VISTORN_FUZZ_TEXT_TARGETS
  "app_inf:FuzzAppInf.cpp:vistorn_base" "font_string:FuzzFontString.cpp:vistorn_base"
  "cache_lists:FuzzCacheLists.cpp:vistorn_library" "help_dat:FuzzHelpDat.cpp:vistorn_app")
