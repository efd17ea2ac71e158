// The addresses file managers hand over for a file on a share, read into server, share and path.
#include "share/address.h"

#include <gtest/gtest.h>

namespace {

using share::Address;

std::string text(const std::optional<Address>& a) {
    return a ? share::rowText(*a) : "(keine)";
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
        {"smb://server/share/a%00b", "(keine)"},
        {"smb://server/", "(keine)"},
        {"smb://server:0/share", "(keine)"},
        {"file:///tmp/a", "(keine)"},
        {"/run/user/0/gvfs/smb-share:server=nas,share=daten/Ordner/a b.txt",
         "smb://nas/daten/Ordner/a b.txt"},
        {"/run/user/1000/gvfs/smb-share:domain=AG,port=4450,server=nas,share=d%20x,user=anna/a",
         "smb://AG;anna@nas:4450/d x/a"},
        {"/run/user/0/gvfs/smb-share:server=nas/a", "(keine)"},     // no share
        {"/run/user/0/gvfs/sftp:host=nas/a", "(keine)"},            // another backend
        {"/home/x/gvfs/smb-share:server=nas,share=d/a", "(keine)"}, // not a GVFS mount
    };
    for (const auto& c : cases) {
        const std::string_view given = c.given;
        const auto a = given.starts_with("/") ? share::fromGvfsPath(given) : share::fromUri(given);
        EXPECT_EQ(text(a), c.row) << c.given;
        if (a) { // the row's text leads back to the same file
            EXPECT_EQ(text(share::fromRow(share::rowText(*a))), c.row);
        }
    }
}

} // namespace
