#pragma once
// Texts ordered as the databases' case-insensitive text columns order them, so that a read whose
// ORDER BY would cost the engine a sort of every row can be read in key order and sorted here.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessaly::db {

// SQLite NOCASE and PostgreSQL citext under the "C" collation the databases are created with:
// bytes compared as unsigned with the ASCII letters folded to lower case, a text before every
// longer text it begins. Negative, 0 or positive.
int textOrder(std::string_view a, std::string_view b);

// Ranks of texts under textOrder, for sorting many rows by few distinct texts: texts the order
// holds equal share a rank, so a sort by ranks orders exactly as a sort by the texts.
class TextRanks {
public:
    // Adds a text (once per distinct text) and returns its id.
    std::uint32_t add(std::string_view text);
    // Ranks the texts added so far; call after the last add, before rankOf.
    void rank();
    std::uint32_t rankOf(std::uint32_t id) const { return ranks_[id]; }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> ids_;
    std::vector<std::string_view> texts_; // by id; the map's keys stay where they are
    std::vector<std::uint32_t> ranks_;    // by id
};

} // namespace tessaly::db
