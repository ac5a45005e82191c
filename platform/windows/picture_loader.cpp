// Pictures through the system's own codecs (Windows Imaging Component): BMP,
// ICO, GIF, PNG and whatever else the system has a codec for.
#include "platform/picture_loader.hpp"

#include <windows.h>
// After windows.h, which it needs.
#include <wincodec.h>

#include <limits>
#include <string>

#include "platform/ansi_text.hpp"

namespace zirok::platform {

namespace {

constexpr auto kMostPixels = static_cast<unsigned>(kMaxPicturePixels);

template <typename T>
class ComRef {
  public:
    ComRef() = default;
    ~ComRef() {
        if (p_) p_->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    T** put() { return &p_; }
    T* operator->() const { return p_; }
    T* get() const { return p_; }

  private:
    T* p_ = nullptr;
};

[[noreturn]] void fail(const std::string& path, const std::string& why) {
    throw PictureLoadError("Cannot read picture \"" + path + "\": " + why);
}

void check(HRESULT hr, const std::string& path, const char* step) {
    if (FAILED(hr)) {
        char code[16];
        wsprintfA(code, "0x%08lX", static_cast<unsigned long>(hr));
        fail(path, std::string(step) + " failed (" + code + ")");
    }
}

}  // namespace

PictureImage loadPictureFile(const std::string& path) {
    // The calling thread may not have COM yet; a thread that has it in
    // another apartment keeps it (RPC_E_CHANGED_MODE), and WIC works in both.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    struct Uninit {
        bool owned;
        ~Uninit() {
            if (owned) CoUninitialize();
        }
    } uninit{SUCCEEDED(init)};

    // The codecs read the file as they need it; the size still refuses a
    // file no picture the register prints can need.
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    const std::u16string widePath = ansiToWide(path);
    if (GetFileAttributesExW(reinterpret_cast<LPCWSTR>(widePath.c_str()), GetFileExInfoStandard,
                             &attributes) &&
        (static_cast<std::uint64_t>(attributes.nFileSizeHigh) << 32 | attributes.nFileSizeLow) >
            kMaxPictureFileBytes) {
        fail(path, "the file is too large for any picture a register prints");
    }

    ComRef<IWICImagingFactory> factory;
    check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                           IID_IWICImagingFactory, reinterpret_cast<void**>(factory.put())),
          path, "creating the imaging factory");
    const std::u16string wide = ansiToWide(path);
    ComRef<IWICBitmapDecoder> decoder;
    check(factory->CreateDecoderFromFilename(reinterpret_cast<LPCWSTR>(wide.c_str()), nullptr,
                                             GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                             decoder.put()),
          path, "opening the file");
    ComRef<IWICBitmapFrameDecode> frame;
    check(decoder->GetFrame(0, frame.put()), path, "reading the first frame");
    // Through the factory's converter, so the library imports nothing beyond
    // COM itself.
    ComRef<IWICFormatConverter> converted;
    check(factory->CreateFormatConverter(converted.put()), path, "creating a pixel converter");
    check(converted->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                nullptr, 0.0, WICBitmapPaletteTypeCustom),
          path, "converting the pixels");
    UINT width = 0;
    UINT height = 0;
    check(converted->GetSize(&width, &height), path, "reading the size");
    if (width == 0 || height == 0 || width > kMostPixels / height) fail(path, "bad picture size");

    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4);
    check(converted->CopyPixels(nullptr, width * 4, static_cast<UINT>(bgra.size()), bgra.data()),
          path, "copying the pixels");
    PictureImage image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.resize(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        // Transparent parts are laid on white paper.
        const unsigned alpha = bgra[i * 4 + 3];
        const auto over = [alpha](unsigned c) { return (c * alpha + 255 * (255 - alpha)) / 255; };
        image.pixels[i] =
            over(bgra[i * 4 + 2]) << 16 | over(bgra[i * 4 + 1]) << 8 | over(bgra[i * 4]);
    }
    return image;
}

}  // namespace zirok::platform
