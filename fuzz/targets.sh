# The fuzz targets, for the run scripts to source: each is built as fuzz_<name>.
fuzz_targets=(jpeg vips_formats bmp ico pcx_dcx tga wbmp camera_raw lossless_transform
              animation app_inf font_string cache_lists help_dat)
