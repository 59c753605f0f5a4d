#pragma once

#include <QImage>
#include <QSize>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace FeskTestes {

// The screenshot set at a 180 × 22 screen without a notch: names in the order of rendering and
// pixel sizes with the margin.
const std::vector<std::pair<std::string, QSize>>& retratosEsperados();

// The file names of the set ("<name>.png").
std::set<std::string> nomesDosRetratos();

// The names of the entries of `pasta`.
std::set<std::string> nomesEm(const std::filesystem::path& pasta);

// The lines "retrato <name>" and "render" the renderer writes, in order, picked out of `erro`
// (other lines are left out).
std::vector<std::string> linhasDeRetrato(const std::string& erro);
std::vector<std::string> linhasDeRetratoEsperadas();

// Checks one picture of the set as gtest expectations: its size (160 × 120 smaller `limpos`),
// the background in both bottom corners (sRGB grey 0.82, or transparent `limpos`), and the
// outline's body black in good part with something drawn on it. Returns the image read.
QImage conferirRetrato(const std::filesystem::path& arquivo, QSize tamanho, bool limpos);

}  // namespace FeskTestes
