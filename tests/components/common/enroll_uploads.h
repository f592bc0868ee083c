#pragma once
// Enrollment uploads whose every template is its own: two uploads that got mixed up on the way
// (one's blocks committed as the other's) leave a stored record that matches neither.
#include <cstdint>
#include <span>
#include <vector>

#include "tessaly/automation/variant.h"
#include "tessaly/components/conversions.h"
#include "tessaly/components/records.h"

namespace tessaly::components::uploads {

// The host's template for an enroll number: no element equals the same element of another's.
inline std::vector<int32_t> hostTemplate(int32_t enroll) {
  std::vector<int32_t> elements(enroll_template::kElements);
  for (size_t k = 0; k < elements.size(); ++k)
    elements[k] = int32_t(uint32_t(enroll) * 2654435761u + uint32_t(k) * 40503u + 1u);
  return elements;
}

// The plain record a terminal must keep for that template, written with privilege 0.
inline std::vector<uint8_t> storedTemplate(int32_t enroll, int32_t backupByte) {
  std::vector<uint8_t> record(enroll_template::kSize, 0);
  arrayToRecord(automation::Variant::i4Array(hostTemplate(enroll)), record);
  scrambleTemplate(record);
  enroll_template::prepareForWrite(std::span<uint8_t, enroll_template::kSize>(record.data(), record.size()), 0,
                                   backupByte, enroll, EnrollForm::Wide);
  return record;
}

}  // namespace tessaly::components::uploads
