#pragma once

#include <filesystem>

namespace FeskNotch::Lugares {

// The user's places, taken from the environment at every call so that a changed HOME or XDG_*
// variable takes effect at once.

// $HOME, else the home folder of the user database.
std::filesystem::path casa();

// $XDG_CONFIG_HOME, else ~/.config.
std::filesystem::path configuracao();

// $XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path dados();

// $XDG_STATE_HOME, else ~/.local/state.
std::filesystem::path estado();

// $XDG_CACHE_HOME, else ~/.cache.
std::filesystem::path cache();

}  // namespace FeskNotch::Lugares
