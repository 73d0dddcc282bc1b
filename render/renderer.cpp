/*
 * Fallback text measuring and gradient painting, for renderers that do not override them.
 */
#include "render/renderer.h"

namespace velmorant::ui {

double Renderer::text_width(const char* utf8, const TextStyle& style) {
    std::size_t characters = 0;
    // Skips UTF-8 continuation bytes, so each code point counts once; a null string measures 0.
    for (const char* p = utf8; p && *p; ++p)
        if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) ++characters;
    return static_cast<double>(characters) * style.size * (style.weight ? 0.64 : 0.57);
}

void Renderer::gradient(const Rect& rect, double radius, const Color& from, const Color& to) {
    fill(rect, radius, {(from.r + to.r) / 2, (from.g + to.g) / 2, (from.b + to.b) / 2, (from.a + to.a) / 2});
}

} // namespace velmorant::ui
