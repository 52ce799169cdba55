// Requests as the server decodes them: the first byte picks the method, the bytes up to the first
// newline are the path segments after the method name, the rest is the body.
#include "protocol/MethodCatalog.h"
#include "protocol/WireCodec.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const auto& methods = kestrova::allMethods();
    const kestrova::MethodSpec& method = methods[data[0] % methods.size()];
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const qsizetype newline = rest.indexOf('\n');
    const QByteArray path = newline < 0 ? QByteArray() : rest.left(newline);
    const QByteArray body = newline < 0 ? rest : rest.mid(newline + 1);
    QStringList segments;
    if (!path.isEmpty()) {
        for (const QByteArray& segment : path.split('/')) {
            const auto text = kestrova::wire::decodePathSegmentStrict(segment);
            if (!text)
                return 0; // refused, as the server does
            segments.append(*text);
        }
    }
    std::vector<kestrova::wire::Value> inputs;
    qsizetype supplied = 0;
    if (kestrova::wire::decodeRequest(method, segments, body, inputs, nullptr, &supplied)) {
        if (int(inputs.size()) != method.inputCount() || supplied > method.inputCount())
            __builtin_trap();
    }
    return 0;
}
