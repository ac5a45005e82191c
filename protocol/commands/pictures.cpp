/*
 * Transfers the logo and pictures to the register and prints them. Commands that carry image bytes
 * build their parameter fields first, then call exchangeWithBlock with the bytes. Stored picture
 * printing and logo deletion use a plain exchange. Loading and deleting the logo also update the
 * logo flag through SetLogoFlag after an Ok result, and the outcome of that update is not
 * returned.
 */
#include "protocol/commands/pictures.hpp"

#include "protocol/commands/command_support.hpp"
#include "protocol/commands/table_commands.hpp"

namespace zirok::protocol {

namespace {

constexpr std::uint8_t kLoadLogo = 0x15;
constexpr std::uint8_t kDeleteLogo = 0x16;
constexpr std::uint8_t kLoadPicture = 0x18;
constexpr std::uint8_t kPrintPicture = 0x55;
constexpr std::uint8_t kPrintStoredPicture = 0x56;
constexpr std::uint8_t kPrintPngPicture = 0x67;
constexpr int kDeleteLogoTimeoutMs = 90000;

}  // namespace

Result LoadLogo(RegisterSession& session, std::string_view bmp) {
    if (!session.transportLoaded()) return result::NotConnected;
    // The length counts the ESC byte that leads the block on the line.
    detail::startRequest(session).appendInt(static_cast<std::int64_t>(bmp.size()) + 1);
    const Result outcome = session.exchangeWithBlock(kLoadLogo, bmp);
    // The flag is set only after the register accepted the logo, so a failed transfer leaves it
    // unchanged.
    if (outcome == result::Ok) SetLogoFlag(session, true);
    return outcome;
}

Result DeleteLogo(RegisterSession& session) {
    if (!session.transportLoaded()) return result::NotConnected;
    detail::startRequest(session);
    const Result outcome = session.exchange(kDeleteLogo, {.timeoutMs = kDeleteLogoTimeoutMs});
    if (outcome == result::Ok) SetLogoFlag(session, false);
    return outcome;
}

Result LoadPicture(RegisterSession& session, int width, int height, int number,
                   std::string_view raster) {
    if (!session.transportLoaded()) return result::NotConnected;
    auto& params = detail::startRequest(session);
    params.appendInt(width);
    params.appendInt(height);
    // Fixed zero field, then the picture number sent twice in a row.
    params.appendInt(0);
    params.appendInt(number);
    params.appendInt(number);
    return session.exchangeWithBlock(kLoadPicture, raster);
}

Result PrintPicture(RegisterSession& session, int width, int height, int alignment,
                    std::string_view raster) {
    if (!session.transportLoaded()) return result::NotConnected;
    auto& params = detail::startRequest(session);
    params.appendInt(width);
    params.appendInt(height);
    // Unlike PrintPngPicture, no byte count is sent before the raster.
    params.appendInt(alignment);
    return session.exchangeWithBlock(kPrintPicture, raster);
}

Result PrintStoredPicture(RegisterSession& session, int alignment, int number) {
    if (!session.transportLoaded()) return result::NotConnected;
    auto& params = detail::startRequest(session);
    params.appendInt(alignment);
    params.appendInt(number);
    // The picture is referred to by number, so no block follows.
    return session.exchange(kPrintStoredPicture);
}

Result PrintPngPicture(RegisterSession& session, int width, int height, int alignment,
                       std::string_view png) {
    if (!session.transportLoaded()) return result::NotConnected;
    auto& params = detail::startRequest(session);
    // The PNG byte count comes first here, without the extra byte LoadLogo adds for ESC.
    params.appendInt(static_cast<std::int64_t>(png.size()));
    params.appendInt(width);
    params.appendInt(height);
    params.appendInt(alignment);
    return session.exchangeWithBlock(kPrintPngPicture, png);
}

}  // namespace zirok::protocol
