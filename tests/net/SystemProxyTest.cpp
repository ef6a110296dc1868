// Which proxy a download takes from the fixed settings as Windows keeps them.
#include <gtest/gtest.h>

#include <string>

#include "platform/net/SystemProxy.h"

namespace {

TEST(SystemProxyTest, TheFixedProxyForAnAddressAndItsExceptions) {
    struct Case {
        const char* url;
        const char* proxyList;
        const char* bypassList;
        std::string expected;
    };
    const Case cases[] = {
        {.url = "https://prices.example/a.xlsx",
         .proxyList = "proxy.lan:3128",
         .bypassList = "",
         .expected = "http://proxy.lan:3128"},
        {.url = "https://prices.example/a.xlsx", .proxyList = "", .bypassList = "", .expected = ""},
        // one proxy per scheme: the https one, never the http one
        {.url = "https://prices.example/",
         .proxyList = "http=h:80;https=s:8443;ftp=f:21",
         .bypassList = "",
         .expected = "http://s:8443"},
        {.url = "https://prices.example/",
         .proxyList = "HTTP=h:80 HTTPS=s:8443",
         .bypassList = "",
         .expected = "http://s:8443"},
        {.url = "https://prices.example/",
         .proxyList = "http=h:80",
         .bypassList = "",
         .expected = ""},
        {.url = "https://prices.example/",
         .proxyList = "socks=s:1080;https=https://s:443",
         .bypassList = "",
         .expected = "https://s:443"},
        // exceptions: patterns with '*', any case, ';' or blanks between
        {.url = "https://prices.example/",
         .proxyList = "p:1",
         .bypassList = "*.lan;*.EXAMPLE",
         .expected = ""},
        {.url = "https://prices.example/",
         .proxyList = "p:1",
         .bypassList = "*.lan  prices.*",
         .expected = ""},
        {.url = "https://prices.example/",
         .proxyList = "p:1",
         .bypassList = "*.lan;example",
         .expected = "http://p:1"},
        {.url = "https://10.1.2.3/", .proxyList = "p:1", .bypassList = "10.*", .expected = ""},
        {.url = "https://prices.example/",
         .proxyList = "p:1",
         .bypassList = "https://prices.example",
         .expected = ""},
        // <local>: a host name without a dot
        {.url = "https://fileserver/", .proxyList = "p:1", .bypassList = "<local>", .expected = ""},
        {.url = "https://prices.example/",
         .proxyList = "p:1",
         .bypassList = "<local>",
         .expected = "http://p:1"},
        // the local host goes direct unless the exceptions say <-loopback>
        {.url = "https://localhost:8443/", .proxyList = "p:1", .bypassList = "", .expected = ""},
        {.url = "https://127.0.0.1/", .proxyList = "p:1", .bypassList = "", .expected = ""},
        {.url = "https://[::1]:8443/", .proxyList = "p:1", .bypassList = "", .expected = ""},
        {.url = "https://localhost:8443/",
         .proxyList = "p:1",
         .bypassList = "<-loopback>",
         .expected = "http://p:1"},
        {.url = "not an address", .proxyList = "p:1", .bypassList = "", .expected = ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(net::proxyForUrl(c.url, c.proxyList, c.bypassList), c.expected)
            << c.url << " with \"" << c.proxyList << "\" except \"" << c.bypassList << "\"";
    }
}

}  // namespace
