// Answer bodies as the client decodes them: any bytes under any coding it knows, with a small size
// limit so that a bomb is seen as one.
#include "protocol/ContentCoding.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const char* const codings[] = {"gzip", "deflate", "x-gzip", "identity"};
    const char* coding = codings[data[0] % 4];
    QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QString error;
    if (kestrova::coding::decode(coding, body, 1 << 20, error, 64)) {
        if (body.size() > (1 << 20))
            __builtin_trap();
        // What decoded compresses and reads back the same.
        QByteArray again = kestrova::coding::gzip(body);
        if (!kestrova::coding::decode("gzip", again, 1 << 20, error) || again != body)
            __builtin_trap();
    } else if (error.isEmpty()) {
        __builtin_trap();
    }
    return 0;
}
