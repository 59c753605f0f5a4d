#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace FeskCore {

class DriveAPI;
class Sessao;

namespace Miniatura {

// Upper-case extensions of the photos and videos that get a thumbnail.
const std::set<std::string>& extensoes();

// True when the upper-cased last extension of `url` is in extensoes().
bool cabe(const std::filesystem::path& url);

inline constexpr std::size_t bytesMaximos = 204'800;

// The JPEG thumbnail of the file (at most 320 x 320 pixels, at most `limite` bytes), or nothing
// when the file cannot be rendered or does not fit even at the lowest quality. Never throws for a
// bad file and writes nothing to the terminal. A 320 x 320 JPEG stays far below bytesMaximos in
// practice, so only a smaller `limite` shows the lower qualities at work.
std::optional<std::string> jpeg(const std::filesystem::path& url,
                                std::size_t limite = bytesMaximos);

}  // namespace Miniatura

// The thumbnail job of one uploaded file: `arquivo` is the id the service gave the file, `url` the
// local file. Makes the thumbnail, asks the service where to put it, sends it in one PUT through
// `sessao` and reports it done. Every failure ends the job quietly: the upload never hears of it.
void enviarMiniatura(const DriveAPI& api, Sessao& sessao, const std::string& arquivo,
                     const std::filesystem::path& url) noexcept;

}  // namespace FeskCore
