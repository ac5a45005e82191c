#pragma once
// The Windows bitmap formats that no Debian library reads by itself: BMP
// files and the bitmaps inside ICO files.
#include <string_view>

#include "platform/picture_loader.hpp"

namespace zirok::platform::posix {

// A BMP file's bytes. Throws PictureLoadError (with `name` in the message).
PictureImage decodeBmpFile(std::string_view bytes, const std::string& name);

// An ICO file's bytes: its largest image. Throws PictureLoadError.
PictureImage decodeIcoFile(std::string_view bytes, const std::string& name);

// A PNG held in memory (icons may carry one). Throws PictureLoadError.
PictureImage decodePngBytes(std::string_view bytes, const std::string& name);

}  // namespace zirok::platform::posix
