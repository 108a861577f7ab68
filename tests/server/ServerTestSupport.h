#pragma once

// Frames, value lists and expected renders shared by the server's tests.

#include "Filter.h"
#include "VRPC/Messages.h"
#include "VRPC/ParamStr.h"
#include "VelmoraParams.h"

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace ServerTest {

using Selvo::Velmora_paramsUI;
using Selvo::VRPC::ptree;

// A deterministic A,R,G,B frame with some structure for the gradients.
inline std::vector<unsigned char> makeFrame(int width, int height, std::uint32_t seed)
{
    std::vector<unsigned char> px(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    std::uint32_t s = seed * 2654435761u + 1u;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            s = s * 1664525u + 1013904223u;
            unsigned char* p = &px[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = 255;
            p[1] = static_cast<unsigned char>((x * 255) / (width > 1 ? width - 1 : 1));
            p[2] = static_cast<unsigned char>(((x / 8 + y / 8) % 2) ? 200 : 40);
            p[3] = static_cast<unsigned char>((s >> 24) & 0x3f) + static_cast<unsigned char>(y % 128);
        }
    return px;
}

// The value list a plug-in sends: every value id and the combo.
inline std::string valueText(Velmora_paramsUI const& ui, int combo)
{
    ptree t;
    for (int id : Selvo::kValueItems) {
        ptree& e = t.add_child("param", ptree());
        e.put("id", id);
        e.put("value", ui[Selvo::uiFieldOf(id)]);
    }
    ptree& c = t.add_child("param", ptree());
    c.put("id", 27);
    c.put("value", combo);
    return Selvo::VRPC::serialize(t);
}

// The same value list with every value written as a host with
// fractional sliders sends it: "v.25", which reads back as v.
inline std::string fractionalValueText(Velmora_paramsUI const& ui, int combo)
{
    ptree t;
    for (int id : Selvo::kValueItems) {
        ptree& e = t.add_child("param", ptree());
        e.put("id", id);
        e.put("value", std::to_string(ui[Selvo::uiFieldOf(id)]) + ".25");
    }
    ptree& c = t.add_child("param", ptree());
    c.put("id", 27);
    c.put("value", combo);
    return Selvo::VRPC::serialize(t);
}

// Builds a locale that writes decimals with a comma ("de_DE.UTF-8") into
// `dir` and points LOCPATH at it, so that this process and its children
// can select it. False when this system cannot build or select it.
inline bool makeCommaDecimalLocale(std::string const& dir)
{
    std::string const cmd = "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == -1)
        return false;
    setenv("LOCPATH", dir.c_str(), 1);
    std::string const saved = std::setlocale(LC_NUMERIC, nullptr);
    bool const ok = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr &&
                    std::string(std::localeconv()->decimal_point) == ",";
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!ok)
        unsetenv("LOCPATH");
    return ok;
}

// A render request block of an 8-bit frame.
inline std::vector<char> renderBlock(int width, int height, std::string const& text,
                                     std::vector<unsigned char> const& px)
{
    Selvo::VRPC::RenderRequestHeader const h =
        Selvo::VRPC::make_render_header(width, height, static_cast<std::int32_t>(text.size()), 1);
    return Selvo::VRPC::encode_render_request(h, text, px.data(), px.size());
}

// What the engine paints for this frame and these settings, in-process.
inline std::vector<unsigned char> expectedPaint(int width, int height, std::vector<unsigned char> const& px,
                                                Velmora_paramsUI const& ui)
{
    std::vector<unsigned char> out(px.size());
    Selvo::Velmora_paramsCalc const calc(ui);
    Selvo::Filter(Selvo::Detail::SizeT<int>{width, height}, px.data(), width * 4, out.data(), width * 4, 0, calc);
    return out;
}

inline std::uint32_t statusOf(std::vector<char> const& reply)
{
    std::uint32_t s = 0xffffffffu;
    if (reply.size() >= 4)
        std::memcpy(&s, reply.data(), 4);
    return s;
}

// Settings that no built-in preset has, with the deformation on.
inline Velmora_paramsUI customSettings(int seed)
{
    Velmora_paramsUI ui;
    ui[Velmora_paramsUI::Seed] = seed;
    ui[Velmora_paramsUI::Region] = 2;
    ui[Velmora_paramsUI::ThicknessStroke] = 25;
    ui[Velmora_paramsUI::DeformationAmount] = 30;
    return ui;
}

} // namespace ServerTest
