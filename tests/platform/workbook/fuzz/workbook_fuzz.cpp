// libFuzzer entry for the workbook reader: any bytes give a workbook or a clear Error, never a
// crash, a hang or unbounded memory.
#include "tessaly/workbook/workbook.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tessaly::workbook::Limits limits;
    limits.maxPartBytes = 8 << 20;
    try {
        const auto book = tessaly::workbook::Workbook::fromBytes(
            QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), limits);
        for (int r = 1; r <= book.rows(); ++r)
            for (int c = 1; c <= book.cols(); ++c) (void)book.cell(r, c).text();
    } catch (const tessaly::workbook::Error&) {
    }
    return 0;
}
