#pragma once
// One shared QString per distinct text. A statistics run fills some two million grid cells from a
// few thousand distinct texts (figures, times, dates, names); cells that share their text cost
// neither an allocation nor memory of their own, and are cheap to measure, store and free.

#include <QString>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// Rows of UTF-8 cells as pooled QStrings, for one grid or table: a cell equal to the one above it
// in its column (the same employee, day or figure) is taken from there without a look-up.
class Row_Texts {
public:
    explicit Row_Texts(Text_Pool& pool) : pool_(pool) {}
    // The pooled text of a cell in column `col`.
    const QString& cell(std::size_t col, std::string_view utf8)
    {
        if (col >= above_.size()) above_.resize(col + 1);
        Above& a = above_[col];
        if (!a.set || a.text != utf8) {
            a.text.assign(utf8);
            a.shared = pool_.get(utf8);
            a.set = true;
        }
        return a.shared;
    }
    // The row's texts; with `leadingEmpty` an empty text first (column 0 of a grid).
    std::vector<QString> row(const std::vector<std::string>& cells, bool leadingEmpty = false)
    {
        std::vector<QString> out;
        out.reserve(cells.size() + 1);
        if (leadingEmpty) out.emplace_back();
        for (std::size_t k = 0; k < cells.size(); ++k) out.push_back(cell(k, cells[k]));
        return out;
    }

private:
    struct Above {
        std::string text;
        QString shared;
        bool set = false;
    };
    Text_Pool& pool_;
    std::vector<Above> above_;
};

} // namespace tessaly::calculation
