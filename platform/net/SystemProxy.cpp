#include "platform/net/SystemProxy.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/text/Ascii.h"

namespace net {
namespace {

std::vector<std::string_view> entries(std::string_view list) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    while (start < list.size()) {
        const std::size_t end = std::min(list.find_first_of("; \t\r\n", start), list.size());
        if (end > start) result.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

struct UrlParts {
    std::string scheme;
    std::string host;  // lower case, an IPv6 address without its brackets
};

UrlParts partsOf(std::string_view url) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
    UrlParts parts;
    const std::string text(url);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
        return parts;
    }
    for (auto [part, out] :
         {std::pair{CURLUPART_SCHEME, &parts.scheme}, {CURLUPART_HOST, &parts.host}}) {
        char* value = nullptr;
        if (curl_url_get(parsed.get(), part, &value, 0) == CURLUE_OK) *out = value;
        curl_free(value);
    }
    parts.host = text::asciiLower(parts.host);
    if (parts.host.size() > 1 && parts.host.front() == '[') {
        parts.host = parts.host.substr(1, parts.host.size() - 2);
    }
    return parts;
}

// '*' stands for any run of characters; the rest is compared without regard to case.
bool wildcardMatch(std::string_view pattern, std::string_view text) {
    if (pattern.empty()) return text.empty();
    if (pattern.front() == '*') {
        for (std::size_t skip = 0; skip <= text.size(); ++skip) {
            if (wildcardMatch(pattern.substr(1), text.substr(skip))) return true;
        }
        return false;
    }
    return !text.empty() && text::asciiLower(pattern.front()) == text::asciiLower(text.front()) &&
           wildcardMatch(pattern.substr(1), text.substr(1));
}

bool isLoopback(std::string_view host) {
    return host == "localhost" || host == "::1" || host.starts_with("127.");
}

bool bypassed(std::string_view host, std::string_view bypassList) {
    const std::vector<std::string_view> patterns = entries(bypassList);
    const auto holds = [&](std::string_view token) {
        return std::find(patterns.begin(), patterns.end(), token) != patterns.end();
    };
    if (isLoopback(host) && !holds("<-loopback>")) return true;
    if (holds("<local>") && host.find_first_of(".:") == std::string_view::npos) return true;
    return std::any_of(patterns.begin(), patterns.end(), [&](std::string_view pattern) {
        if (const std::size_t scheme = pattern.find("://"); scheme != std::string_view::npos) {
            pattern.remove_prefix(scheme + 3);
        }
        return !pattern.starts_with('<') && wildcardMatch(pattern, host);
    });
}

}  // namespace

std::string proxyForUrl(std::string_view url, std::string_view proxyList,
                        std::string_view bypassList) {
    const UrlParts parts = partsOf(url);
    if (parts.host.empty() || bypassed(parts.host, bypassList)) return {};
    std::string_view chosen;
    for (std::string_view entry : entries(proxyList)) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos) {
            if (chosen.empty()) chosen = entry;
        } else if (text::asciiLower(entry.substr(0, equals)) == parts.scheme) {
            chosen = entry.substr(equals + 1);
            break;
        }
    }
    if (chosen.empty() || chosen.find("://") != std::string_view::npos) return std::string(chosen);
    return "http://" + std::string(chosen);
}

#ifndef _WIN32
std::string systemProxyFor(const std::string&) {
    return {};
}
#endif

}  // namespace net
