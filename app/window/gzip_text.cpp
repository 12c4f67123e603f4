/*
 * Compresses a whole text in one deflate call, into a buffer sized beforehand for the worst case.
 */
#include "app/window/gzip_text.h"

#include <stdexcept>

#include <zlib.h>

namespace kernwell {

std::string gzip_text(std::string_view text) {
    z_stream stream{};
    // 15 window bits, plus 16 for the gzip header and trailer instead of zlib's.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib could not start a gzip stream");
    std::string out(deflateBound(&stream, text.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    // deflateBound gives an upper limit, so the unused tail is cut off here.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    // Tested only after deflateEnd, so that throwing does not leak the stream's memory.
    if (status != Z_STREAM_END) throw std::runtime_error("zlib could not finish a gzip stream");
    return out;
}

}  // namespace kernwell
