// The addresses file managers hand over for a file on a share, read into server, share and path.
#include "share/address.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using share::Address;

std::string text(const std::optional<Address>& a) {
    return a ? share::rowText(*a) : "(keine)";
}

std::string fields(const std::optional<Address>& a) {
    return a ? a->server + "|" + a->share + "|" + a->path + "|" + a->user + "|" + a->domain + "|" +
                   std::to_string(a->port)
             : "(keine)";
}

TEST(ShareAddress, UrisAndGvfsFoldersNameTheSameFileAsTheFileManagersShowIt) {
    const struct {
        const char* given;
        const char* row;
    } cases[] = {
        {"smb://server/share/dir/a.txt", "smb://server/share/dir/a.txt"},
        {"SMB://server/share/", "smb://server/share"},
        {"smb://dom;user:geheim@server:4450/share/%C3%A4%20b.txt?x#y",
         "smb://dom;user@server:4450/share/ä b.txt"},
        {"smb://[::1]:445/share/a", "smb://[::1]:445/share/a"},
        {"smb://server/share/a%2Fb", "(keine)"}, // a slash inside a name
        {"smb://server/share/../etc", "(keine)"},
        {"smb://server/", "(keine)"},
        {"smb://server:0/share", "(keine)"},
        {"file:///tmp/a", "(keine)"},
        // What a row would read otherwise than the URI, or the server would take for a separator.
        {"smb://127.0.0.1/share/d/x%5C..%5C..%5Cy", "(keine)"},
        {"smb://server/sh%2Fare/x", "(keine)"},
        {"smb://server/share/a%0Ab", "(keine)"},
        {"smb://a%20b/share", "(keine)"},
        {"smb://server/sh:are", "(keine)"}, // Windows forbids it in a share's name
        {"smb://us%40er@server/share", "(keine)"},
        {"smb://d%3Bx;user@server/share", "(keine)"},
        {"smb://[nas]/share", "(keine)"},
        {"smb://::1/share", "(keine)"}, // an IPv6 literal without brackets
        {"/run/user/0/gvfs/smb-share:server=nas,share=daten/Ordner/a b.txt",
         "smb://nas/daten/Ordner/a b.txt"},
        {"/run/user/1000/gvfs/smb-share:domain=AG,port=4450,server=nas,share=d%20x,user=anna/a",
         "smb://AG;anna@nas:4450/d x/a"},
        {"/run/user/0//gvfs/./smb-share:server=nas,share=d/x/../a", "smb://nas/d/a"},
        {"/run/user/0/gvfs/smb-share:server=fe80%3A%3A1,share=d/a", "smb://[fe80::1]/d/a"},
        {"/run/user/0/../../../tmp/gvfs/smb-share:server=x,share=y/f", "(keine)"}, // lies in /tmp
        {"/run/user/0/gvfs/smb-share:server=nas/a", "(keine)"},                    // no share
        {"/run/user/0/gvfs/smb-share:server=nas,share=d%zz/a", "(keine)"},         // no escape
        {"/home/x/gvfs/smb-share:server=nas,share=d/a", "(keine)"}, // not a GVFS mount
    };
    for (const auto& c : cases) {
        const std::string_view given = c.given;
        const auto a = given.starts_with("/") ? share::fromGvfsPath(given) : share::fromUri(given);
        EXPECT_EQ(text(a), c.row) << c.given;
        if (a) { // the row's text leads back to the same file
            EXPECT_EQ(fields(share::fromRow(share::rowText(*a))), fields(a)) << c.given;
        }
    }
}

#ifndef _WIN32
TEST(ShareAddress, GvfsMountsBelowTheRuntimeFolderAreComparedNormalised) {
    const char* before = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = before ? before : "";
    ::setenv("XDG_RUNTIME_DIR", "/srv//rt/", 1);
    EXPECT_EQ(text(share::fromGvfsPath("/srv/x/../rt/gvfs/smb-share:server=a,share=b/c")),
              "smb://a/b/c");
    EXPECT_FALSE(share::fromGvfsPath("/srv/rt/x/gvfs/smb-share:server=a,share=b/c"));
    if (before)
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}
#endif

// A row writes its names unescaped; reading it back must give every field as the URI gave it,
// whatever a path holds that looks like a part of the authority.
TEST(ShareAddress, EveryRowReadsBackAsTheAddressItWasMadeOf) {
    const struct {
        const char* uri;
        const char* fields; // server|share|path|user|domain|port
    } cases[] = {
        {"smb://[::1]:4455/share", "[::1]|share||||4455"},
        {"smb://[fe80::1%25eth0]/share/a", "[fe80::1%eth0]|share|/a|||0"},
        {"smb://AG;anna:p%40ss@nas.example.org:4450/Daten%20alt/%C3%84rger%20%25%23%3F.txt",
         "nas.example.org|Daten alt|/Ärger %#?.txt|anna|AG|4450"},
        {"smb://nas/d/a@b;c:d/x%40evil:1", "nas|d|/a@b;c:d/x@evil:1|||0"},
        {"smb://a%2541@m%C3%BCller-pc_1/%C3%BC/", "müller-pc_1|ü||a%41||0"},
        {"smb://;anna@192.168.0.1/s$/%E2%82%AC/", "192.168.0.1|s$|/€|anna||0"},
    };
    for (const auto& c : cases) {
        const auto a = share::fromUri(c.uri);
        EXPECT_EQ(fields(a), c.fields) << c.uri;
        if (a) {
            EXPECT_EQ(fields(share::fromRow(share::rowText(*a))), c.fields) << c.uri;
        }
    }
}

} // namespace
