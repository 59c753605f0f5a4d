#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

namespace FeskNotch::Pacote {

// The application ships as a folder "fesk.notch.app" holding its executable and the metadata
// file "pacote.json": {"identificador": "zuviz.fesk.notch", "versao": "<short version>"}.

inline constexpr const char* nomeDoMetadado = "pacote.json";

// Mode bits no file or folder of an installed bundle carries: anyone but its owner able to write
// there could replace the executable.
inline constexpr mode_t bitsProibidos = S_IWGRP | S_IWOTH | S_ISUID | S_ISGID | S_ISVTX;

// The running executable.
std::filesystem::path executavel();

// The running bundle: the folder holding the executable ("…/fesk.notch.app" when installed).
std::filesystem::path pasta();

// The short version written in the metadata of the bundle at `pasta`; absent without a
// metadata file or when its "versao" is not text.
std::optional<std::string> versao(const std::filesystem::path& pasta);

// The bundle identifier in the metadata of the bundle at `pasta`; absent as the version is.
std::optional<std::string> identificador(const std::filesystem::path& pasta);

}  // namespace FeskNotch::Pacote
