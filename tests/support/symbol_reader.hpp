#pragma once
// Reads barcodes and QR codes back from PNG files with zbar, a decoder that
// shares nothing with the code that drew them.
#include <string>
#include <vector>

namespace zirok::testing {

struct DecodedSymbol {
    std::string type;  // zbar's name: "QR-Code", "EAN-13", "CODE-128", ...
    std::string data;
};

// Every symbol zbar finds in the PNG; empty when the file cannot be read.
std::vector<DecodedSymbol> readSymbols(const std::string& pngPath);

// Width and height of a PNG, and its share of dark pixels; {0, 0, 0} when it
// cannot be read.
struct PngSummary {
    int width = 0;
    int height = 0;
    double darkShare = 0;
};
PngSummary summarizePng(const std::string& pngPath);

}  // namespace zirok::testing
