// A full-width 576 × 126 picture turned into the logo's BMP bytes and into a
// printing raster: what the application waits for before the transfer starts.
#include <benchmark/benchmark.h>

#include "service-object/picture_bytes.hpp"

namespace {

// Bits 16 to 23 of each pixel hold the level, bits 8 to 15 hold 255 − level, and bits 0 to 7 hold
// level / 2. The level rises across the width and shifts by one per row. For example, x = 0, y = 0
// gives 0x00FF00, and x = 575, y = 0 gives level 255.
zirok::platform::PictureImage gradient() {
    zirok::platform::PictureImage picture{576, 126, {}};
    picture.pixels.reserve(576 * 126);
    for (int y = 0; y < 126; ++y) {
        for (int x = 0; x < 576; ++x) {
            const auto level = static_cast<std::uint32_t>((x * 255 / 575 + y) % 256);
            picture.pixels.push_back(level << 16 | (255 - level) << 8 | (level / 2));
        }
    }
    return picture;
}

// The picture is built outside the loop, so only logo preparation and BMP encoding are timed.
void LogoBytes(benchmark::State& state) {
    const auto picture = gradient();
    for (auto _ : state) {
        std::string bmp = zirok::so::monochromeBmp(zirok::so::prepareLogo(picture));
        benchmark::DoNotOptimize(bmp);
    }
}
BENCHMARK(LogoBytes)->Unit(benchmark::kMicrosecond);

// Each iteration times the thresholding, the BMP encoding and the building of the inverted raster
// from those bytes.
void PrintRaster(benchmark::State& state) {
    const auto picture = gradient();
    for (auto _ : state) {
        const std::string bmp = zirok::so::monochromeBmp(zirok::so::thresholdMonochrome(picture));
        auto raster = zirok::so::invertedRaster(bmp, picture.width, picture.height);
        benchmark::DoNotOptimize(raster);
    }
}
BENCHMARK(PrintRaster)->Unit(benchmark::kMicrosecond);

}  // namespace
