// Content-type sniffing of the first bytes of a resource, after the WHATWG MIME Sniffing
// standard's rules for an unknown type (HTML and XML signatures after leading white space,
// PDF and PostScript, byte order marks, the image, audio/video, font and archive
// patterns, then text against binary). At most the first 512 bytes are looked at.
#pragma once

#include <string>
#include <string_view>

namespace quivlet::imgproxy {

// "image/png", "text/html; charset=utf-8", …, "application/octet-stream" when nothing fits.
std::string sniffContentType(std::string_view bytes);

}  // namespace quivlet::imgproxy
