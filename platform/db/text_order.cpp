/*
 * Compares two texts byte by byte with ASCII capitals folded, and turns distinct texts into dense
 * integer ranks under that comparison. Ids count up in the order of adding; rank() then sorts them
 * and fills the table rankOf() indexes, so an id added later has no entry until rank() runs again.
 */
#include "platform/db/text_order.h"

#include <algorithm>

namespace tessaly::db {

int textOrder(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t k = 0; k < n; ++k) {
        auto fold = [](char ch) {
            const auto u = static_cast<unsigned char>(ch);
            return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
        };
        const unsigned x = fold(a[k]), y = fold(b[k]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

std::uint32_t TextRanks::add(std::string_view text)
{
    auto it = ids_.find(text);
    if (it == ids_.end()) {
        it = ids_.emplace(std::string(text), static_cast<std::uint32_t>(texts_.size())).first;
        // The view must point at the map's own key, since the caller's text may be gone after the
        // call.
        texts_.push_back(it->first);
    }
    return it->second;
}

void TextRanks::rank()
{
    std::vector<std::uint32_t> byText(texts_.size());
    for (std::uint32_t k = 0; k < byText.size(); ++k) byText[k] = k;
    std::sort(byText.begin(), byText.end(), [&](std::uint32_t a, std::uint32_t b) { return textOrder(texts_[a], texts_[b]) < 0; });
    ranks_.assign(texts_.size(), 0);
    std::uint32_t rank = 0;
    for (std::size_t k = 0; k < byText.size(); ++k) {
        // Neighbours that compare equal keep one rank: "Bob", "bob" and "Cy" get 0, 0 and 1.
        if (k > 0 && textOrder(texts_[byText[k - 1]], texts_[byText[k]]) != 0) ++rank;
        ranks_[byText[k]] = rank;
    }
}

} // namespace tessaly::db
