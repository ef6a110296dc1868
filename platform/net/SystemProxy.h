// The proxy a download goes through. On Windows the current user's system settings name it (a
// fixed proxy with its exceptions, or an auto-configuration script); elsewhere libcurl takes it
// from the environment (https_proxy, no_proxy) by itself.
#pragma once

#include <string>
#include <string_view>

namespace net {

// The proxy for `url` as libcurl takes it ("http://host:port"), or empty for a direct transfer.
// On Windows: the script that the user's settings name, run by the platform for `url`, decides
// first; without one, or when it fails, the fixed proxy decides (proxyForUrl). Automatic
// detection (WPAD) is not tried. Elsewhere always empty. Never throws beyond running out of
// memory.
std::string systemProxyFor(const std::string& url);

// The fixed proxy that `proxyList` names for `url`, unless `bypassList` exempts its host. The
// lists are written as Windows keeps them: `proxyList` one "host:port" for every scheme, or one
// per scheme ("http=host:port;https=host:port"); `bypassList` host patterns with '*' ("*.lan",
// "10.*"), "<local>" for host names without a dot; ';' or blanks between. The local host
// (localhost, 127.*, ::1) goes direct unless the exceptions hold "<-loopback>". Empty: direct.
std::string proxyForUrl(std::string_view url, std::string_view proxyList,
                        std::string_view bypassList);

}  // namespace net
