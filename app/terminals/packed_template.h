#pragma once
// The database form of one fingerprint template: 459 entries of five bytes (a sign byte, 1 for
// zero or above and 0 for a negative element, then the magnitude big-endian) and one zero byte,
// 2296 bytes in all.
//
//   QByteArray bytes = Pack_Template(elements);          // elements 0..458 of the template
//   std::optional<std::vector<qint32>> back = Unpack_Template(bytes);   // none when too short

#include <QByteArray>
#include <optional>
#include <span>
#include <vector>

namespace tessaly::terminals {

inline constexpr int kTemplateElements = 459;
inline constexpr int kPackedTemplateSize = 2296;
// The bytes an unpack reads: the last entry ends at 2294.
inline constexpr int kPackedTemplateNeeded = kTemplateElements * 5;

// Packs elements 0..458; missing elements pack as 0.
QByteArray Pack_Template(std::span<const qint32> elements);
// The 459 elements, or none when the value holds fewer than 2295 bytes. A sign byte other than
// 0 leaves the element positive.
std::optional<std::vector<qint32>> Unpack_Template(const QByteArray& bytes);

} // namespace tessaly::terminals
