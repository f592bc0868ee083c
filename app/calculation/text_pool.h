#pragma once
// One shared QString per distinct text. A statistics run fills some two million grid cells from a
// few thousand distinct texts (figures, times, dates, names); cells that share their text cost
// neither an allocation nor memory of their own, and are cheap to measure, store and free.

#include <QString>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tessaly::calculation {

class Text_Pool {
public:
    // The pooled QString of a UTF-8 text.
    const QString& get(std::string_view utf8)
    {
        auto it = texts_.find(utf8);
        if (it == texts_.end())
            it = texts_.emplace(std::string(utf8), QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))).first;
        return it->second;
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, QString, Hash, std::equal_to<>> texts_;
};

} // namespace tessaly::calculation
