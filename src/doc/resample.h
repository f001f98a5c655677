#pragma once
// Resampling and exact quarter turns of the bound image, done here rather
// than by DevIL: its scaler applies no filter when it shrinks and computes
// buffer sizes in 32 bits, and its rotation by quarter turns corrupts the
// heap on images that are not square.

// Largest side and byte count an image may be scaled to.
inline constexpr int largest_side = 32768;
inline constexpr long long largest_image_bytes = 2147483647LL;

// Scales the bound image to `width` × `height` with resampling filter
// `filter_code` (0 nearest, 1 linear, 2 bilinear, 3 box, 4 triangle,
// 5 Bell, 6 B-spline, 7 Lanczos3, 8 Mitchell), the filter applied whether
// the image grows or shrinks. Pixel format and palette are kept (a paletted
// image is resampled by nearest index). False, and the image unchanged,
// for a side below 1 or above `largest_side` or more than
// `largest_image_bytes` of pixels.
bool image_resample(int width, int height, int filter_code);

// Turns the bound image by `turns` quarter turns in the direction DevIL's
// positive angles turn (`rotate(90)`), exactly: pixels moved, format and
// palette kept.
bool image_rotate_quarters(int turns);
