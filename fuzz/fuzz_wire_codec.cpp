// Answers as the client reads them: any bytes as the answer body of any method of the catalogue.
#include "protocol/MethodCatalog.h"
#include "protocol/WireCodec.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const auto& methods = kestrova::allMethods();
    const kestrova::MethodSpec& method = methods[data[0] % methods.size()];
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    std::vector<kestrova::wire::Value> outputs;
    QString error;
    if (kestrova::wire::decodeResponse(method, body, outputs, &error)) {
        // What decoded encodes again, and reads back to as many values.
        QByteArray again;
        if (kestrova::wire::encodeResponse(method, outputs, true, again)) {
            std::vector<kestrova::wire::Value> twice;
            if (!kestrova::wire::decodeResponse(method, again, twice) || twice.size() != outputs.size())
                __builtin_trap();
        }
    }
    kestrova::wire::decodeErrorBody(500, body);
    kestrova::wire::isSessionExpiredBody(body);
    return 0;
}
