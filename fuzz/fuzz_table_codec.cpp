// Result tables and date cells as they arrive: any bytes as a table object.
#include "protocol/TableCodec.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char*>(data), qsizetype(size));
    kestrova::MemTable table;
    if (kestrova::wire::decodeTable(json, table)) {
        // A decoded table encodes and decodes again to the same shape.
        kestrova::MemTable again;
        if (!kestrova::wire::decodeTable(kestrova::wire::encodeTable(table), again) ||
            again.rowCount() != table.rowCount() || again.columnCount() != table.columnCount())
            __builtin_trap();
    }
    if (const auto day = kestrova::wire::parseDateTimeText(std::string_view(json.constData(), size)))
        kestrova::wire::formatDateTimeText(*day);
    return 0;
}
