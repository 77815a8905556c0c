/* Writes the pictures the colour tests show, made without the program's own code so that
 * they check it rather than repeat it:
 *   DIR/plain.png      a 1600x1200 patch of R G B with no colour chunks (so sRGB),
 *   DIR/tagged.jpg     the same colour converted into Adobe RGB (1998), quality 98, 4:4:4,
 *                      with that profile embedded,
 *   DIR/adobe-rgb.icc  the profile's bytes, for a monitor that has it.
 * Prints the patch's Adobe RGB numbers: what the JPEG holds, and what an sRGB picture of the
 * patch should become on a monitor with that profile. */
/* jpeglib.h needs FILE and size_t declared before it. */
/* clang-format off */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>
/* clang-format on */

enum { Width = 1600, Height = 1200 };

static void die(const char* what) {
    fprintf(stderr, "colour_fixtures: %s\n", what);
    exit(1);
}

static char* joined(const char* dir, const char* name) {
    char* path = malloc(strlen(dir) + strlen(name) + 2);
    if (!path)
        die("out of memory");
    sprintf(path, "%s/%s", dir, name);
    return path;
}

/* Adobe RGB (1998): D65 white, its primaries, and a pure power curve of 563/256. */
static cmsHPROFILE adobeRgb(void) {
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(NULL, 563.0 / 256.0);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (!profile)
        die("lcms2 made no Adobe RGB profile");
    cmsMLU* description = cmsMLUalloc(NULL, 1);
    cmsMLUsetASCII(description, "en", "US", "Adobe RGB (1998)");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    return profile;
}

static unsigned char* patch(const unsigned char rgb[3]) {
    unsigned char* pixels = malloc((size_t)Width * Height * 3);
    if (!pixels)
        die("out of memory");
    for (size_t i = 0; i < (size_t)Width * Height; ++i)
        memcpy(pixels + i * 3, rgb, 3);
    return pixels;
}

static void writePng(const char* path, const unsigned char* pixels) {
    FILE* file = fopen(path, "wb");
    if (!file)
        die("cannot write the PNG");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    if (!png || !info || setjmp(png_jmpbuf(png)))
        die("libpng failed");
    png_init_io(png, file);
    png_set_IHDR(png, info, Width, Height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < Height; ++y)
        png_write_row(png, pixels + (size_t)y * Width * 3);
    png_write_end(png, NULL);
    png_destroy_write_struct(&png, &info);
    fclose(file);
}

static void writeJpeg(const char* path, const unsigned char* pixels, const unsigned char* icc,
                      unsigned iccSize) {
    FILE* file = fopen(path, "wb");
    if (!file)
        die("cannot write the JPEG");
    struct jpeg_compress_struct jpeg;
    struct jpeg_error_mgr errors;
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_compress(&jpeg);
    jpeg_stdio_dest(&jpeg, file);
    jpeg.image_width = Width;
    jpeg.image_height = Height;
    jpeg.input_components = 3;
    jpeg.in_color_space = JCS_RGB;
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, 98, TRUE);
    for (int c = 0; c < 3; ++c) {
        jpeg.comp_info[c].h_samp_factor = 1;
        jpeg.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&jpeg, TRUE);
    jpeg_write_icc_profile(&jpeg, icc, iccSize);
    while (jpeg.next_scanline < jpeg.image_height) {
        JSAMPROW row = (JSAMPROW)(pixels + (size_t)jpeg.next_scanline * Width * 3);
        jpeg_write_scanlines(&jpeg, &row, 1);
    }
    jpeg_finish_compress(&jpeg);
    jpeg_destroy_compress(&jpeg);
    fclose(file);
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: colour_fixtures DIR R G B\n");
        return 2;
    }
    const unsigned char srgb[3] = {(unsigned char)atoi(argv[2]), (unsigned char)atoi(argv[3]),
                                   (unsigned char)atoi(argv[4])};

    cmsHPROFILE adobe = adobeRgb();
    cmsUInt32Number iccSize = 0;
    if (!cmsSaveProfileToMem(adobe, NULL, &iccSize))
        die("cannot save the profile");
    unsigned char* icc = malloc(iccSize);
    if (!icc || !cmsSaveProfileToMem(adobe, icc, &iccSize))
        die("cannot save the profile");

    /* As a monitor conversion does it: perceptual with black-point compensation, which for
     * two matrix profiles is the relative colorimetric result. */
    cmsHPROFILE srgbProfile = cmsCreate_sRGBProfile();
    cmsHTRANSFORM toAdobe = cmsCreateTransform(srgbProfile, TYPE_RGB_8, adobe, TYPE_RGB_8,
                                               INTENT_PERCEPTUAL, cmsFLAGS_BLACKPOINTCOMPENSATION);
    if (!toAdobe)
        die("lcms2 made no transform");
    unsigned char inAdobe[3];
    cmsDoTransform(toAdobe, srgb, inAdobe, 1);
    cmsDeleteTransform(toAdobe);
    cmsCloseProfile(srgbProfile);
    cmsCloseProfile(adobe);

    const char* dir = argv[1];
    char* path = joined(dir, "adobe-rgb.icc");
    FILE* file = fopen(path, "wb");
    if (!file || fwrite(icc, 1, iccSize, file) != iccSize || fclose(file) != 0)
        die("cannot write the profile");
    free(path);

    unsigned char* pixels = patch(srgb);
    path = joined(dir, "plain.png");
    writePng(path, pixels);
    free(path);
    free(pixels);

    pixels = patch(inAdobe);
    path = joined(dir, "tagged.jpg");
    writeJpeg(path, pixels, icc, iccSize);
    free(path);
    free(pixels);
    free(icc);

    printf("%d %d %d\n", inAdobe[0], inAdobe[1], inAdobe[2]);
    return 0;
}
