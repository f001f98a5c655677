// What the program makes of a decoder's answer: the header, then the body of
// a document, a palette or a failure, as a hostile decoder might send them.
#include "fuzz_support.h"

#include "doc/animation.h"
#include "formats/generic/decoder_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zarn::fuzz::setup();
    if (size < decoder_stream::reply_header_size)
        return 0;
    uint32_t status = 0;
    uint64_t body_size = 0;
    if (!read_reply_header(data, status, body_size))
        return 0;
    zarn::byte_reader body(data + decoder_stream::reply_header_size,
                           size - decoder_stream::reply_header_size);
    // A shared body is read from its memory as any other from the socket.
    if (status == decoder_stream::failed) {
        read_failed_body(body);
        return 0;
    }
    // The header's first bit picks the kind of body, as the request would.
    if (data[8] & 1) {
        rgba_palette palette[256];
        read_palette_body(body, palette);
    } else {
        scoped_animation doc;
        read_document_body(body, doc.get());
    }
    return 0;
}
