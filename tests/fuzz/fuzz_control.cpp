// Any bytes as what a client of the control socket sent: the request line is found, or the bytes
// are waited on or refused as too long, never more than the bound is taken as a request.
#include "platform/ControlSocket.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vantor;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const RequestLine line = ParseRequestLine(bytes);
    switch (line.state) {
    case RequestLine::State::Incomplete:
        if (bytes.contains('\n') || bytes.size() > ControlServer::kMaxRequestBytes)
            std::abort();
        break;
    case RequestLine::State::TooLong:
        if (bytes.indexOf('\n') >= 0 && bytes.indexOf('\n') <= ControlServer::kMaxRequestBytes)
            std::abort();
        break;
    case RequestLine::State::Complete:
        if (line.text.contains(u'\n') || line.text.toUtf8().size() > 4 * ControlServer::kMaxRequestBytes)
            std::abort();
        break;
    }
    return 0;
}
