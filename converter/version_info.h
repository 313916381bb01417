/* The converter's version information, for its Windows version resource
 * (QpxConverter.rc includes this file, so it holds nothing but definitions). */
#ifndef QPX_CONVERTER_VERSION_INFO_H
#define QPX_CONVERTER_VERSION_INFO_H

#define QPX_CONVERTER_PRODUCT_NAME "QPX Converter"
#define QPX_CONVERTER_FILE_DESCRIPTION "Converts images to QPX files."
#define QPX_CONVERTER_PRODUCT_VERSION "0.01 Beta"
#define QPX_CONVERTER_FILE_VERSION "0.01 Beta"
#define QPX_CONVERTER_ORIGINAL_FILENAME "QpxConverter.exe"
/* The numeric form of 0.01 that a version resource carries beside the texts. */
#define QPX_CONVERTER_VERSION_NUMBERS 0, 1, 0, 0

#endif
