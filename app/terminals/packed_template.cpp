/*
 * Converts a fingerprint template between 32-bit elements and a fixed-size byte form with a
 * separate sign byte, each function undoing the other for a full set of elements.
 */
#include "app/terminals/packed_template.h"

#include <cstdint>

namespace tessaly::terminals {

QByteArray Pack_Template(std::span<const qint32> elements)
{
    // Zero-filled, so the byte after the last entry needs no write of its own.
    QByteArray out(kPackedTemplateSize, '\0');
    for (int i = 0; i < kTemplateElements; ++i) {
        const qint64 e = i < static_cast<int>(elements.size()) ? elements[static_cast<size_t>(i)] : 0;
        // The magnitude of -2147483648 does not fit 32 signed bits, so it is taken in 64.
        const quint64 v = static_cast<quint64>(e < 0 ? -e : e);
        // For example -258 becomes the bytes 0, 0, 0, 1, 2, and 258 becomes 1, 0, 0, 1, 2.
        char* p = out.data() + 5 * i;
        p[0] = e < 0 ? 0 : 1;
        p[1] = static_cast<char>((v >> 24) & 0xFF);
        p[2] = static_cast<char>((v >> 16) & 0xFF);
        p[3] = static_cast<char>((v >> 8) & 0xFF);
        p[4] = static_cast<char>(v & 0xFF);
    }
    return out;
}

std::optional<std::vector<qint32>> Unpack_Template(const QByteArray& bytes)
{
    if (bytes.size() < kPackedTemplateNeeded) return std::nullopt;
    std::vector<qint32> out(kTemplateElements, 0);
    // Read as unsigned, or bytes above 127 could be sign-extended and spoil the magnitude.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (int i = 0; i < kTemplateElements; ++i) {
        const unsigned char* e = p + 5 * i;
        // Unsigned arithmetic: the magnitude 2^31 wraps to -2147483648 when negated.
        std::uint32_t v = (std::uint32_t(e[1]) << 24) | (std::uint32_t(e[2]) << 16) | (std::uint32_t(e[3]) << 8) | e[4];
        if (e[0] == 0) v = 0u - v;
        out[static_cast<size_t>(i)] = static_cast<qint32>(v);
    }
    return out;
}

} // namespace tessaly::terminals
